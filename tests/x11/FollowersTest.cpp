// The layout rule on plain X11: when tavelon changes one output's size on a private dummy X
// server, the outputs beside it follow its edges in the same server grab and the screen fits
// the new layout, so that the desktop stays in one piece; xrandr shows the result. Three
// outputs in a row, and a staggered pair.
#include <gtest/gtest.h>

#include <memory>

#include "Sim.h"
#include "X11Run.h"

namespace {

class Followers : public testing::Test {
 protected:
  static void SetUpTestSuite() { Server = std::make_unique<DummyXServer>(3); }
  static void TearDownTestSuite() { Server.reset(); }
  static std::unique_ptr<DummyXServer> Server;
};
std::unique_ptr<DummyXServer> Followers::Server;

// Three outputs of 1024x768 in a row, DUMMY0 primary at the origin.
const std::vector<std::string> Row = {"--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--primary",
                                      "--output", "DUMMY1", "--mode", "1024x768", "--pos", "1024x0",
                                      "--output", "DUMMY2", "--mode", "1024x768", "--pos", "2048x0",
                                      "--fb",     "3072x768"};
// A pair: DUMMY1 right of DUMMY0, lower by the given number of lines; DUMMY2 off.
std::vector<std::string> Staggered(int lines) {
  return {"--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--primary",
          "--output", "DUMMY1", "--mode", "1024x768", "--pos", "1024x" + std::to_string(lines),
          "--output", "DUMMY2", "--off", "--fb", "2048x" + std::to_string(768 + lines)};
}

struct Case {
  const char* What;
  std::vector<std::string> Layout;  // xrandr arguments that set it up
  std::vector<std::string> Arguments;
  XrandrState After;
};

TEST_F(Followers, NeighboursFollowTheChangedEdges) {
  const Case cases[] = {
      {"row, the first grows: the other two move right", Row, {"/D0", "/X1280", "/Y720"},
       {"3328x768",
        {"DUMMY0 primary 1280x720+0+0 1280x720_70 70.00", "DUMMY1 1024x768+1280+0 1024x768 60.00",
         "DUMMY2 1024x768+2304+0 1024x768 60.00"}}},
      {"row, the first shrinks: the other two close the gap", Row, {"/D0", "/X800", "/Y600"},
       {"2848x768",
        {"DUMMY0 primary 800x600+0+0 800x600 60.32", "DUMMY1 1024x768+800+0 1024x768 60.00",
         "DUMMY2 1024x768+1824+0 1024x768 60.00"}}},
      {"row, the middle one shrinks: only the last moves", Row, {"/D1", "/X800", "/Y600"},
       {"2848x768",
        {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 800x600+1024+0 800x600 60.32",
         "DUMMY2 1024x768+1824+0 1024x768 60.00"}}},
      {"staggered pair, still beside the shrunk edge: it keeps its height", Staggered(500), {"/D0", "/X800", "/Y600"},
       {"1824x1268", {"DUMMY0 primary 800x600+0+0 800x600 60.32", "DUMMY1 1024x768+800+500 1024x768 60.00", "DUMMY2 off"}}},
      {"staggered pair, below the shrunk bottom edge: it follows that edge too", Staggered(700),
       {"/D0", "/X800", "/Y600"},
       {"1824x1300", {"DUMMY0 primary 800x600+0+0 800x600 60.32", "DUMMY1 1024x768+800+532 1024x768 60.00", "DUMMY2 off"}}},
      {"staggered pair, the first grows: the second moves right", Staggered(500), {"/D0", "/X1280", "/Y720"},
       {"2304x1268",
        {"DUMMY0 primary 1280x720+0+0 1280x720_70 70.00", "DUMMY1 1024x768+1280+500 1024x768 60.00", "DUMMY2 off"}}},
  };
  for (const Case& change : cases) {
    SCOPED_TRACE(change.What);
    Server->Xrandr(change.Layout);
    const RunResult run = RunTavelon(*Server, change.Arguments);
    EXPECT_NE(run.Out.find("Successful Change: "), std::string::npos) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "");
    const XrandrState after = QueryState(*Server);
    EXPECT_EQ(after.Screen, change.After.Screen);
    EXPECT_EQ(after.Outputs, change.After.Outputs);
  }
}

}  // namespace
