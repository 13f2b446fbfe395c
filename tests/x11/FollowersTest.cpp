// The layout rule on plain X11: when tavelon changes one output's size on a private dummy X
// server, the outputs beside it follow its edges in the same server grab and the screen fits
// the new layout, so that the desktop stays in one piece; xrandr shows the result. Three
// outputs in a row, a staggered pair, and a mirrored pair beside a third output.
#include <gtest/gtest.h>

#include <memory>
#include <span>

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

// Each case's layout set up, the change made, and xrandr's view after it.
void ExpectChanges(const DummyXServer& server, std::span<const Case> cases) {
  for (const Case& change : cases) {
    SCOPED_TRACE(change.What);
    server.Xrandr(change.Layout);
    const RunResult run = RunTavelon(server, change.Arguments);
    EXPECT_NE(run.Out.find("Successful Change: "), std::string::npos) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "");
    const XrandrState after = QueryState(server);
    EXPECT_EQ(after.Screen, change.After.Screen);
    EXPECT_EQ(after.Outputs, change.After.Outputs);
  }
}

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
  ExpectChanges(*Server, cases);
}

// DUMMY0 and DUMMY1 at the same place and size (a mirror), DUMMY2 on their right; DUMMY0
// primary. Each member of the pair at its own mode of the size: "800x600" at 60.32 or 56.25 Hz.
std::vector<std::string> Mirrored(const std::string& size, const std::string& rate0, const std::string& rate1) {
  const std::string right = size.substr(0, size.find('x'));
  return {"--output", "DUMMY0", "--mode",  size, "--rate", rate0, "--pos", "0x0", "--primary",
          "--output", "DUMMY1", "--mode",  size, "--rate", rate1, "--pos", "0x0",
          "--output", "DUMMY2", "--mode",  "1024x768", "--pos", right + "x0",
          "--fb",     std::to_string(std::stoi(right) + 1024) + "x768"};
}

// A mirrored pair changes size as one, whichever member is named: both take the new size,
// each its own mode by the refresh rules (a rate asked for, else its own refresh kept or the
// nearest), and DUMMY2 follows their right edge.
TEST_F(Followers, MirroredPairChangesAsOne) {
  const std::vector<std::string> pair = Mirrored("1024x768", "60", "60");
  const XrandrState shrunk = {"1824x768",
                              {"DUMMY0 primary 800x600+0+0 800x600 60.32", "DUMMY1 800x600+0+0 800x600 60.32",
                               "DUMMY2 1024x768+800+0 1024x768 60.00"}};
  const Case cases[] = {
      {"the primary member named", pair, {"/D0", "/X800", "/Y600"}, shrunk},
      {"the other member named", pair, {"/D1", "/X800", "/Y600"}, shrunk},
      {"a rate asked: both at it", pair, {"/D0", "/X1280", "/Y720", "/F45"},
       {"2304x768",
        {"DUMMY0 primary 1280x720+0+0 1280x720_45 45.00", "DUMMY1 1280x720+0+0 1280x720_45 45.00",
         "DUMMY2 1024x768+1280+0 1024x768 60.00"}}},
      {"no rate asked: each the nearest to its own refresh", Mirrored("800x600", "60.32", "56.25"),
       {"/D0", "/X1280", "/Y720"},
       {"2304x768",
        {"DUMMY0 primary 1280x720+0+0 1280x720_70 70.00", "DUMMY1 1280x720+0+0 1280x720_45 45.00",
         "DUMMY2 1024x768+1280+0 1024x768 60.00"}}},
  };
  ExpectChanges(*Server, cases);
}

// A member of the pair without a mode of the size asked for (or of the rate asked for): the
// change and its test are DISP_CHANGE_BADMODE, and the server is as it was, byte for byte in
// xrandr --verbose. The modes are taken from the member for the case and given back after.
TEST_F(Followers, MirrorMemberWithoutTheSizeChangesNothing) {
  const struct {
    const char* What;
    std::string Member;              // the output whose modes are taken
    std::vector<std::string> Taken;  // of its 1280x720 modes
    std::vector<std::string> Arguments;
  } cases[] = {
      {"the other member lacks the size", "DUMMY1", {"1280x720_45", "1280x720_70"}, {"/D0", "/X1280", "/Y720"}},
      {"the same, tested", "DUMMY1", {"1280x720_45", "1280x720_70"}, {"/T", "/D0", "/X1280", "/Y720"}},
      {"the other member lacks the rate", "DUMMY1", {"1280x720_70"}, {"/D0", "/X1280", "/Y720", "/F70"}},
      {"the same, tested", "DUMMY1", {"1280x720_70"}, {"/T", "/D0", "/X1280", "/Y720", "/F70"}},
      {"the primary member lacks the size", "DUMMY0", {"1280x720_45", "1280x720_70"}, {"/D1", "/X1280", "/Y720"}},
  };
  for (const auto& change : cases) {
    SCOPED_TRACE(std::string(change.What) + ": " + ::testing::PrintToString(change.Arguments));
    Server->Xrandr(Mirrored("1024x768", "60", "60"));
    for (const std::string& mode : change.Taken) Server->Xrandr({"--delmode", change.Member, mode});
    const std::string before = Server->Xrandr({"--verbose"});
    const RunResult run = RunTavelon(*Server, change.Arguments);
    const std::string after = Server->Xrandr({"--verbose"});
    for (const std::string& mode : change.Taken) Server->Xrandr({"--addmode", change.Member, mode});
    EXPECT_NE(run.Out.find(Lines({"Error DISP_CHANGE_BADMODE", ""})), std::string::npos) << run.Out << run.Err;
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(after == before) << "xrandr --verbose tells of a change";
  }
}

}  // namespace
