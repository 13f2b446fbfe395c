// Resolution and primary changes made by tavelon on a private dummy X server, proven by
// what xrandr reports afterwards.
#include <gtest/gtest.h>

#include <memory>

#include "Sim.h"
#include "X11Run.h"

namespace {

class Changes : public testing::Test {
 protected:
  // The suite runs on one server, started once for all tests in it; the broadcast modes added
  // below stay on it for every test.
  static void SetUpTestSuite() {
    Server = std::make_unique<DummyXServer>(2);
    // Broadcast timings for DUMMY0: 1080 lines at 59.94 Hz, interlaced at 60 Hz and at 50 Hz;
    // 720 lines at 59.94 and 60 Hz. Pixel clock in MHz, then horizontal and vertical
    // display, sync start and end, total.
    const std::vector<std::vector<std::string>> modes = {
        {"1920x1080_5994", "148.352", "1920", "2008", "2052", "2200", "1080", "1084", "1089", "1125"},
        {"1920x1080i_60", "74.25", "1920", "2008", "2052", "2200", "1080", "1084", "1094", "1125", "Interlace"},
        {"1920x1080_50", "148.5", "1920", "2448", "2492", "2640", "1080", "1084", "1089", "1125"},
        {"1280x720_60", "74.25", "1280", "1390", "1430", "1650", "720", "725", "730", "750"},
        {"1280x720_5994", "74.176", "1280", "1390", "1430", "1650", "720", "725", "730", "750"},
    };
    // Only DUMMY0 is named here, so the /D0 cases at 1920x1080 and 1280x720 can find these
    // timings; the 1280x720_70 and 1280x720_45 modes that DUMMY1 ends at come from the server
    // itself.
    Server->AddModes(modes, {"DUMMY0"});
  }
  // Releasing the pointer ends the server once the last test of the suite is done.
  static void TearDownTestSuite() { Server.reset(); }
  // Every test starts from the layout the server was set up with.
  void SetUp() override {
    // The Xrandr steps of one test or case change the shared server, so the two-output layout is
    // put back before each test; loops inside a test call this again for each case.
    RestoreTwoOutputLayout(*Server);
  }
  static std::unique_ptr<DummyXServer> Server;
};
// Out-of-class definition of the static member, starting empty until SetUpTestSuite fills it.
std::unique_ptr<DummyXServer> Changes::Server;

// Two 1024x768 outputs side by side give a 1024+1024 = 2048 wide, 768 high screen. Cases whose
// change is refused expect this state unchanged.
const XrandrState SetUpState = {
    "2048x768", {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1024x768+1024+0 1024x768 60.00"}};

// One row of the resolution table: the layout steps, the tavelon command line, the line it must
// print and the xrandr state it must leave.
struct ResolutionCase {
  const char* What;
  std::vector<std::vector<std::string>> Setup;  // xrandr steps before the run
  std::vector<std::string> Arguments;
  std::string Outcome;  // the line after "Changing resolution ..."
  // Screen size and one line per output as QueryState reports them, compared in order.
  XrandrState After;
};

TEST_F(Changes, ResolutionChanges) {
  // Expected screens follow from the outputs' edges. For example, DUMMY1 at x 1024 set to 1280x720
  // gives a width of 1024+1280 = 2304 and a height of max(768, 720) = 768. DUMMY1 moved below to
  // 0x768 gives max(1024, 1280) = 1280 by 768+720 = 1488.
  const ResolutionCase cases[] = {
      {"screen grows", {}, {"/D1", "/X1280", "/Y720"}, "Successful Change: DUMMY1 The X.Org Foundation",
       {"2304x768", {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1280x720+1024+0 1280x720_70 70.00"}}},
      {"screen shrinks", {}, {"/D1", "/X640", "/Y480"}, "Successful Change: DUMMY1 The X.Org Foundation",
       {"1664x768", {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 640x480+1024+0 640x480 59.94"}}},
      {"position kept, the output on the right follows the shrunk edge", {}, {"/D0", "/X800", "/Y600"},
       "Successful Change: DUMMY0 The X.Org Foundation",
       {"1824x768", {"DUMMY0 primary 800x600+0+0 800x600 60.32", "DUMMY1 1024x768+800+0 1024x768 60.00"}}},
      {"nearest refresh to 56 Hz", {{"--output", "DUMMY1", "--mode", "800x600", "--rate", "56.25"}},
       {"/D1", "/X1280", "/Y720"}, "Successful Change: DUMMY1 The X.Org Foundation",
       {"2304x768", {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1280x720+1024+0 1280x720_45 45.00"}}},
      {"output below: switched off while the screen shrinks, then set", {{"--output", "DUMMY1", "--pos", "0x768"}},
       {"/D1", "/X1280", "/Y720"}, "Successful Change: DUMMY1 The X.Org Foundation",
       {"1280x1488", {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1280x720+0+768 1280x720_70 70.00"}}},
      {"progressive at 59.94 Hz before interlaced at 60 Hz, from 60 Hz", {}, {"/D0", "/X1920", "/Y1080"},
       "Successful Change: DUMMY0 The X.Org Foundation",
       {"2944x1080",
        {"DUMMY0 primary 1920x1080+0+0 1920x1080_5994 59.94", "DUMMY1 1024x768+1920+0 1024x768 60.00"}}},
      {"59.94 Hz kept exactly, not the rounded 60", {{"--output", "DUMMY0", "--mode", "1920x1080_5994"}},
       {"/D0", "/X1280", "/Y720"}, "Successful Change: DUMMY0 The X.Org Foundation",
       {"2048x768", {"DUMMY0 primary 1280x720+0+0 1280x720_5994 59.94", "DUMMY1 1024x768+1024+0 1024x768 60.00"}}},
      {"same size at 59.94 Hz stays beside an interlaced 60 Hz", {{"--output", "DUMMY0", "--mode", "1920x1080_5994"}},
       {"/D0", "/X1920", "/Y1080"}, "Successful Change: DUMMY0 The X.Org Foundation",
       {"2048x1080",
        {"DUMMY0 primary 1920x1080+0+0 1920x1080_5994 59.94", "DUMMY1 1024x768+1024+0 1024x768 60.00"}}},
      {"panning area kept, screen held by it", {{"--output", "DUMMY0", "--panning", "2048x1536"}},
       {"/D0", "/X800", "/Y600"}, "Successful Change: DUMMY0 The X.Org Foundation",
       {"2048x1536", {"DUMMY0 primary 2048x1536+0+0 800x600 60.32", "DUMMY1 1024x768+1024+0 1024x768 60.00"}}},
      {"another output's panning holds the screen", {{"--output", "DUMMY0", "--panning", "2048x1536"}},
       {"/D1", "/X640", "/Y480"}, "Successful Change: DUMMY1 The X.Org Foundation",
       {"2048x1536", {"DUMMY0 primary 2048x1536+0+0 1024x768 60.00", "DUMMY1 640x480+1024+0 640x480 59.94"}}},
      {"mode wider than the panning area: refused, nothing changed",
       {{"--output", "DUMMY0", "--panning", "1100x800"}}, {"/D0", "/X1280", "/Y720"}, "Error DISP_CHANGE_FAILED",
       {"2048x800", {"DUMMY0 primary 1100x800+0+0 1024x768 60.00", "DUMMY1 1024x768+1024+0 1024x768 60.00"}}},
      {"size not offered", {}, {"/D1", "/X1234", "/Y768"}, "Error DISP_CHANGE_BADMODE", SetUpState},
      {"width offered, height not", {}, {"/D0", "/X1024", "/Y720"}, "Error DISP_CHANGE_BADMODE",
       SetUpState},
      {"output without a CRTC", {{"--output", "DUMMY1", "--off"}}, {"/D1", "/X800", "/Y600"},
       "Error DISP_CHANGE_FAILED",
       {"1024x768", {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 off"}}},
  };
  for (const ResolutionCase& change : cases) {
    // The fixture calls SetUp once per test, so each case restores the layout itself before
    // applying its own steps.
    SetUp();
    // Each step is one xrandr invocation, applied in table order, before tavelon runs.
    for (const std::vector<std::string>& step : change.Setup) Server->Xrandr(step);
    const RunResult run = RunTavelon(*Server, change.Arguments);
    // This is a search, not an equality: the run also prints the current resolution and the
    // "Changing resolution" line before the outcome, as the full report below shows.
    EXPECT_NE(run.Out.find(Lines({change.Outcome, ""})), std::string::npos) << change.What << "\n" << run.Out;
    // Refusals such as DISP_CHANGE_BADMODE still end with exit code 0, so the code alone does not
    // tell success from refusal.
    EXPECT_EQ(run.ExitCode, 0) << change.What;
    // The server is read back after the run, so a refused change is proven by the state matching
    // SetUpState or the setup layout.
    const XrandrState after = QueryState(*Server);
    EXPECT_EQ(after.Screen, change.After.Screen) << change.What;
    EXPECT_EQ(after.Outputs, change.After.Outputs) << change.What;
  }
}

TEST_F(Changes, WholeReportOfAChange) {
  // This runs on the layout restored by SetUp, so device 1 reports 1024-768 before the change.
  const RunResult run = RunTavelon(*Server, {"/Q", "/D1", "/X800", "/Y600"});
  // Compared whole: these three lines and nothing else, in this order.
  EXPECT_EQ(run.Out, Lines({"Device 1 Current resolution: 1024-768 Bits: 32", "Changing resolution to 800x600 on device 1",
                            "Successful Change: DUMMY1 The X.Org Foundation", ""}));
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.ExitCode, 0);
}

TEST_F(Changes, PrimaryMovesAndTheSecondListingShowsIt) {
  // /P1 produces the device listing both before and after the change, with the success line
  // between them.
  const RunResult run = RunTavelon(*Server, {"/P1"});
  const std::string head0 = Lines({"Device Num: 0 Device Name: \"DUMMY0\"  ", "Device String: \"The X.Org Foundation\"",
                                   "DISPLAY_DEVICE_ATTACHED_TO_DESKTOP"});
  const std::string head1 = Lines({"Device Num: 1 Device Name: \"DUMMY1\"  ", "Device String: \"The X.Org Foundation\"",
                                   "DISPLAY_DEVICE_ATTACHED_TO_DESKTOP"});
  // The primary flag line sits between a device's header and its resolution lines. It belongs to
  // device 0 in the first listing and to device 1 in the second.
  const std::string primary = Lines({"DISPLAY_DEVICE_PRIMARY_DEVICE"});
  const std::string rest = Lines({"", "resolution: 1024-768 Bits: 32", "", ""});
  // The sequence is the first listing, then a blank line, the success line, the second listing and
  // a final blank line.
  EXPECT_EQ(run.Out, head0 + primary + rest + head1 + rest + Lines({""}) +
                         Lines({"Successful: Primary set to 1  DUMMY1 The X.Org Foundation", ""}) + head0 + rest +
                         head1 + primary + rest + Lines({""}));
  EXPECT_EQ(run.ExitCode, 0);
  // DUMMY0 loses "primary" and DUMMY1 gains it, while positions and modes stay as before.
  EXPECT_EQ(QueryState(*Server).Outputs,
            (std::vector<std::string>{"DUMMY0 1024x768+0+0 1024x768 60.00", "DUMMY1 primary 1024x768+1024+0 1024x768 60.00"}));
}

// The server's primary output is one tavelon does not list as attached: no listed device is
// flagged primary, or the flagged one is off. /P0 then makes the change, and DUMMY0 becomes
// the primary output.
TEST_F(Changes, PrimaryOnAnOutputThatIsNotAttached) {
  // Each case pairs a label for failure messages with one xrandr step that leaves the primary
  // outside the listed attached devices.
  const std::tuple<const char*, std::vector<std::string>> cases[] = {
      {"primary output not listed", {"--output", "DUMMY5", "--primary"}},
      {"primary output off", {"--output", "DUMMY1", "--off", "--primary"}},
  };
  for (const auto& [what, setup] : cases) {
    SetUp();
    // Applied after SetUp, so each case starts from DUMMY0 primary with both outputs on.
    Server->Xrandr(setup);
    const RunResult run = RunTavelon(*Server, {"/Q", "/P0"});
    EXPECT_EQ(run.Out, Lines({"Successful: Primary set to 0  DUMMY0 The X.Org Foundation", ""})) << what;
    EXPECT_EQ(run.ExitCode, 0) << what;
    // Only DUMMY0's line is checked, because in the second case DUMMY1 stays off.
    EXPECT_EQ(QueryState(*Server).Outputs.at(0), "DUMMY0 primary 1024x768+0+0 1024x768 60.00") << what;
  }
}

// An output that is off cannot become the primary display: the change and its test answer
// the same, DISP_CHANGE_FAILED, and the server's primary output stays.
TEST(PrimaryOff, TestAnswersAsTheChange) {
  // A server of its own with three outputs, separate from the fixture's, so turning DUMMY1 off
  // here touches no other test.
  DummyXServer server(3);
  server.Xrandr({"--output", "DUMMY0", "--primary", "--output", "DUMMY1", "--off"});
  const std::string before = server.Xrandr({"--query"});
  // Needs a third output still on. The check is fatal, because without DUMMY2 the comparisons
  // below would test a different layout.
  ASSERT_NE(before.find("DUMMY2 connected"), std::string::npos) << before;
  // The same request is run first as a test (/T) and then as the change itself; both must give the
  // same answer.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"/Q", "/T", "/P1"}, {"/Q", "/P1"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const RunResult run = RunTavelon(server, arguments);
    EXPECT_EQ(run.Out, Lines({"Error DISP_CHANGE_FAILED", ""}));
    EXPECT_EQ(run.ExitCode, 0);
    // The full xrandr query must be identical to the one taken before, so neither run changed the
    // primary or any output.
    EXPECT_EQ(server.Xrandr({"--query"}), before);
  }
}

}  // namespace
