// Mutter as the X11 compositor of a private Xorg dummy server, on a private session bus: the
// outputs offer several modes, so real resolution changes go through Mutter's interface.
// Each run is checked with GetCurrentState and with xrandr, the X server's own client.
#include <gtest/gtest.h>

#include <memory>

#include "MutterRun.h"
#include "Sim.h"
#include "X11Run.h"

namespace {

class MutterOnX11 : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Server = std::make_unique<DummyXServer>(2);
    Session = std::make_unique<MutterSession>(MutterSession::Kind::X11Compositor, Server->Display);
  }
  static void TearDownTestSuite() {
    Session.reset();
    Server.reset();
  }
  static RunResult Run(const std::vector<std::string>& arguments) {
    return RunTavelon({Session->BusAddress, Server->Display}, arguments);
  }
  static std::unique_ptr<DummyXServer> Server;
  static std::unique_ptr<MutterSession> Session;
};
std::unique_ptr<DummyXServer> MutterOnX11::Server;
std::unique_ptr<MutterSession> MutterOnX11::Session;

// Steps in order, each from the layout the one before left.
struct Step {
  std::vector<std::string> Arguments;
  std::string Outcome;
  std::vector<std::string> Mutter;  // as GetCurrentState tells it
  std::vector<std::string> Xrandr;  // as xrandr --query tells it
};

TEST_F(MutterOnX11, ChangesGoThroughMutterAndKeepTheLayoutAdjacent) {
  const Step steps[] = {
      {{}, "",
       {"DUMMY0 1024x768@60.004 +0+0 primary", "DUMMY1 1024x768@60.004 +1024+0"},
       {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1024x768+1024+0 1024x768 60.00"}},
      // 800x600 at 60.32 Hz and 56.25 Hz: the one nearer the current 60 Hz; DUMMY1 follows
      // the shrunk right edge.
      {{"/Q", "/D0", "/X800", "/Y600"}, "Successful Change: DUMMY0 Unknown Display",
       {"DUMMY0 800x600@60.317 +0+0 primary", "DUMMY1 1024x768@60.004 +800+0"},
       {"DUMMY0 primary 800x600+0+0 800x600 60.32", "DUMMY1 1024x768+800+0 1024x768 60.00"}},
      // 1280x720 at 45 Hz and 70 Hz: 70 is nearer 60.
      {{"/Q", "/D1", "/X1280", "/Y720"}, "Successful Change: DUMMY1 Unknown Display",
       {"DUMMY0 800x600@60.317 +0+0 primary", "DUMMY1 1280x720@70.000 +800+0"},
       {"DUMMY0 primary 800x600+0+0 800x600 60.32", "DUMMY1 1280x720+800+0 1280x720_70 70.00"}},
      {{"/Q", "/D0", "/X1234", "/Y600"}, "Error DISP_CHANGE_BADMODE",
       {"DUMMY0 800x600@60.317 +0+0 primary", "DUMMY1 1280x720@70.000 +800+0"},
       {"DUMMY0 primary 800x600+0+0 800x600 60.32", "DUMMY1 1280x720+800+0 1280x720_70 70.00"}},
      {{"/Q", "/P1"}, "Successful: Primary set to 1  DUMMY1 Unknown Display",
       {"DUMMY0 800x600@60.317 +0+0", "DUMMY1 1280x720@70.000 +800+0 primary"},
       {"DUMMY0 800x600+0+0 800x600 60.32", "DUMMY1 primary 1280x720+800+0 1280x720_70 70.00"}},
      {{"/Q", "/D0", "/X1024", "/Y768"}, "Successful Change: DUMMY0 Unknown Display",
       {"DUMMY0 1024x768@60.004 +0+0", "DUMMY1 1280x720@70.000 +1024+0 primary"},
       {"DUMMY0 1024x768+0+0 1024x768 60.00", "DUMMY1 primary 1280x720+1024+0 1280x720_70 70.00"}},
  };
  for (const Step& step : steps) {
    if (!step.Arguments.empty()) {
      const RunResult run = Run(step.Arguments);
      EXPECT_NE(run.Out.find(Lines({step.Outcome})), std::string::npos) << run.Out;
      EXPECT_EQ(run.ExitCode, 0);
    }
    const std::string what = step.Arguments.empty() ? "start" : step.Arguments[1];
    EXPECT_EQ(QueryState(*Session).Monitors, step.Mutter) << what;
    EXPECT_EQ(QueryState(*Server).Outputs, step.Xrandr) << what;
  }
}

// The X11 service tells Mutter's window manager by its EWMH check window.
TEST_F(MutterOnX11, TheX11ServiceTellsGnomesWindowManager) {
  RunOptions options;
  options.Environment = {{"DISPLAY", Server->Display}};
  options.TimeoutSeconds = 20;
  EXPECT_EQ(RunProgram(WM_PROBE_PATH, options).Out, "1\n");
}

TEST_F(MutterOnX11, ServiceChosenByTheNamesOwner) {
  const MutterSession emptyBus(std::vector<std::string>{});
  const struct {
    const char* What;
    std::string BusAddress;
    std::string Description;  // Mutter's display-name, or the X server's vendor
  } cases[] = {
      {"Mutter owns the name", Session->BusAddress, "Unknown Display"},
      {"a bus where nobody owns it", emptyBus.BusAddress, "The X.Org Foundation"},
      {"a bus address with no bus", "unix:path=/nonexistent/bus", "The X.Org Foundation"},
      {"no session bus", "", "The X.Org Foundation"},
  };
  for (const auto& choice : cases) {
    const RunResult run = RunTavelon({choice.BusAddress, Server->Display}, {});
    EXPECT_NE(run.Out.find(Lines({"Device Num: 0 Device Name: \"DUMMY0\"  ",
                                  "Device String: \"" + choice.Description + "\""})),
              std::string::npos)
        << choice.What << "\n" << run.Out;
    EXPECT_EQ(run.ExitCode, 0) << choice.What;
  }
  // Set but empty is no address: not even the bus sd-bus would find in XDG_RUNTIME_DIR,
  // here the folder of Mutter's own bus socket.
  const std::string socket = Session->BusAddress.substr(std::string("unix:path=").size());
  RunOptions emptyAddress;
  emptyAddress.Environment = {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"DISPLAY", Server->Display},
                              {"XDG_RUNTIME_DIR", socket.substr(0, socket.rfind('/'))}};
  emptyAddress.TimeoutSeconds = 20;
  const RunResult run = RunProgram(TAVELON_PATH, emptyAddress);
  EXPECT_NE(run.Out.find(Lines({"Device String: \"The X.Org Foundation\""})), std::string::npos)
      << "an empty bus address\n" << run.Out;
}

// Three outputs for the layouts people have. DUMMY0 and DUMMY2 also offer 2560x1600 (scales
// 1 to 3 in Mutter), 1280x800 progressive at 59.997 Hz and interlaced at 60.004 Hz, the rate
// of the 1024x768 they start in, and 800x600 at 75 Hz besides the 60.317 and 56.25 Hz every
// output has; DUMMY1 offers none of these.
class MutterLayouts : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Server = std::make_unique<DummyXServer>(3);
    const std::vector<std::vector<std::string>> modes = {
        {"2560x1600", "268.5", "2560", "2608", "2640", "2720", "1600", "1603", "1609", "1646"},
        {"1280x800p", "83.4585", "1280", "1352", "1480", "1680", "800", "803", "809", "828"},
        {"1280x800i", "41.734", "1280", "1352", "1480", "1680", "800", "803", "809", "828", "Interlace"},
        {"800x600_75", "49.5", "800", "816", "896", "1056", "600", "601", "604", "625"}};
    Server->AddModes(modes, {"DUMMY0", "DUMMY2"});
    Server->Xrandr({"--query"});
    Session = std::make_unique<MutterSession>(MutterSession::Kind::X11Compositor, Server->Display);
  }
  static void TearDownTestSuite() {
    Session.reset();
    Server.reset();
  }
  // Sets the layout up through gdbus, then runs the steps in order, each from the layout the
  // one before left.
  static void RunSteps(const std::string& layout, const std::vector<Step>& steps) {
    ApplyLayout(*Session, layout);
    for (const Step& step : steps) {
      const std::string what = step.Arguments.empty() ? "start" : step.Arguments[1] + " " + step.Arguments.back();
      if (!step.Arguments.empty()) {
        const RunResult run = RunTavelon({Session->BusAddress, Server->Display}, step.Arguments);
        EXPECT_NE(run.Out.find(Lines({step.Outcome})), std::string::npos) << what << "\n" << run.Out;
        EXPECT_EQ(run.ExitCode, 0) << what;
      }
      EXPECT_EQ(QueryState(*Session).Monitors, step.Mutter) << what;
      EXPECT_EQ(QueryState(*Server).Outputs, step.Xrandr) << what;
    }
  }
  static std::unique_ptr<DummyXServer> Server;
  static std::unique_ptr<MutterSession> Session;
};
std::unique_ptr<DummyXServer> MutterLayouts::Server;
std::unique_ptr<MutterSession> MutterLayouts::Session;

const std::string Row =
    "[(0, 0, 1.0, uint32 0, true, [('DUMMY0', '1024x768@60.004', @a{sv} {})]), "
    "(1024, 0, 1.0, 0, false, [('DUMMY1', '1024x768@60.004', {})]), "
    "(2048, 0, 1.0, 0, false, [('DUMMY2', '1024x768@60.004', {})])]";

// DUMMY0 and DUMMY1 in one logical monitor, the primary; DUMMY2 on its right: as Mutter and
// as xrandr tell it, and as ApplyMonitorsConfig sets it up.
const std::vector<std::string> Mirrored = {"DUMMY0 1024x768@60.004 +0+0 primary",
                                           "DUMMY1 1024x768@60.004 +0+0 primary", "DUMMY2 1024x768@60.004 +1024+0"};
const std::vector<std::string> MirroredOnXrandr = {"DUMMY0 primary 1024x768+0+0 1024x768 60.00",
                                            "DUMMY1 1024x768+0+0 1024x768 60.00",
                                            "DUMMY2 1024x768+1024+0 1024x768 60.00"};
const char* const MirroredLayout =
    "[(0, 0, 1.0, uint32 0, true, [('DUMMY0', '1024x768@60.004', @a{sv} {}), "
    "('DUMMY1', '1024x768@60.004', {})]), (1024, 0, 1.0, 0, false, [('DUMMY2', '1024x768@60.004', {})])]";

TEST_F(MutterLayouts, HiDPIScaleFollowsTheMode) {
  RunSteps("[(0, 0, 2.0, uint32 0, true, [('DUMMY0', '2560x1600@59.972', @a{sv} {})])]",
           {{{}, "",
             {"DUMMY0 2560x1600@59.972 +0+0 scale 2.0 primary", "DUMMY1 none off", "DUMMY2 none off"},
             {"DUMMY0 primary 2560x1600+0+0 2560x1600 59.97", "DUMMY1 off", "DUMMY2 off"}},
            // Scale 2 would leave 640x400: Mutter supports only 1 at 1280x800.
            {{"/Q", "/D0", "/X1280", "/Y800"}, "Successful Change: DUMMY0 Unknown Display",
             {"DUMMY0 1280x800@59.997 +0+0 primary", "DUMMY1 none off", "DUMMY2 none off"},
             {"DUMMY0 primary 1280x800+0+0 1280x800p 60.00", "DUMMY1 off", "DUMMY2 off"}}});
}

TEST_F(MutterLayouts, ThreeInARowStayInARow) {
  RunSteps(Row, {{{"/Q", "/D0", "/X800", "/Y600"}, "Successful Change: DUMMY0 Unknown Display",
                  {"DUMMY0 800x600@60.317 +0+0 primary", "DUMMY1 1024x768@60.004 +800+0",
                   "DUMMY2 1024x768@60.004 +1824+0"},
                  {"DUMMY0 primary 800x600+0+0 800x600 60.32", "DUMMY1 1024x768+800+0 1024x768 60.00",
                   "DUMMY2 1024x768+1824+0 1024x768 60.00"}},
                 {{"/Q", "/D0", "/X1024", "/Y768"}, "Successful Change: DUMMY0 Unknown Display",
                  {"DUMMY0 1024x768@60.004 +0+0 primary", "DUMMY1 1024x768@60.004 +1024+0",
                   "DUMMY2 1024x768@60.004 +2048+0"},
                  {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1024x768+1024+0 1024x768 60.00",
                   "DUMMY2 1024x768+2048+0 1024x768 60.00"}}});
  // Growing from a shifted row set up by hand: the whole row moves out of the way.
  RunSteps("[(0, 0, 1.0, uint32 0, true, [('DUMMY0', '800x600@60.317', @a{sv} {})]), "
           "(800, 0, 1.0, 0, false, [('DUMMY1', '1024x768@60.004', {})]), "
           "(1824, 0, 1.0, 0, false, [('DUMMY2', '1024x768@60.004', {})])]",
           {{{"/Q", "/D0", "/X1024", "/Y768"}, "Successful Change: DUMMY0 Unknown Display",
             {"DUMMY0 1024x768@60.004 +0+0 primary", "DUMMY1 1024x768@60.004 +1024+0",
              "DUMMY2 1024x768@60.004 +2048+0"},
             {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1024x768+1024+0 1024x768 60.00",
              "DUMMY2 1024x768+2048+0 1024x768 60.00"}}});
}

TEST_F(MutterLayouts, StaggeredPairKeepsTouching) {
  RunSteps("[(0, 0, 1.0, uint32 0, true, [('DUMMY0', '1024x768@60.004', @a{sv} {})]), "
           "(1024, 700, 1.0, 0, false, [('DUMMY1', '1024x768@60.004', {})])]",
           {{{"/Q", "/D0", "/X800", "/Y600"}, "Successful Change: DUMMY0 Unknown Display",
             {"DUMMY0 800x600@60.317 +0+0 primary", "DUMMY1 1024x768@60.004 +800+532", "DUMMY2 none off"},
             {"DUMMY0 primary 800x600+0+0 800x600 60.32", "DUMMY1 1024x768+800+532 1024x768 60.00", "DUMMY2 off"}},
            {{"/Q", "/D0", "/X1024", "/Y768"}, "Successful Change: DUMMY0 Unknown Display",
             {"DUMMY0 1024x768@60.004 +0+0 primary", "DUMMY1 1024x768@60.004 +1024+532", "DUMMY2 none off"},
             {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1024x768+1024+532 1024x768 60.00",
              "DUMMY2 off"}}});
}

TEST_F(MutterLayouts, MirrorGroupChangesTogether) {
  RunSteps(MirroredLayout,
           {{{"/Q", "/D0", "/X1280", "/Y800"}, "Error DISP_CHANGE_BADMODE", Mirrored, MirroredOnXrandr},
            {{"/Q", "/D0", "/X800", "/Y600"}, "Successful Change: DUMMY0 Unknown Display",
             {"DUMMY0 800x600@60.317 +0+0 primary", "DUMMY1 800x600@60.317 +0+0 primary",
              "DUMMY2 1024x768@60.004 +800+0"},
             {"DUMMY0 primary 800x600+0+0 800x600 60.32", "DUMMY1 800x600+0+0 800x600 60.32",
              "DUMMY2 1024x768+800+0 1024x768 60.00"}},
            {{"/Q", "/P2"}, "Successful: Primary set to 2  DUMMY2 Unknown Display",
             {"DUMMY0 800x600@60.317 +0+0", "DUMMY1 800x600@60.317 +0+0", "DUMMY2 1024x768@60.004 +800+0 primary"},
             {"DUMMY0 800x600+0+0 800x600 60.32", "DUMMY1 800x600+0+0 800x600 60.32",
              "DUMMY2 primary 1024x768+800+0 1024x768 60.00"}},
            // Any member makes the group primary; DUMMY0, listed first, carries the flag.
            {{"/Q", "/P1"}, "Successful: Primary set to 1  DUMMY1 Unknown Display",
             {"DUMMY0 800x600@60.317 +0+0 primary", "DUMMY1 800x600@60.317 +0+0 primary",
              "DUMMY2 1024x768@60.004 +800+0"},
             {"DUMMY0 primary 800x600+0+0 800x600 60.32", "DUMMY1 800x600+0+0 800x600 60.32",
              "DUMMY2 1024x768+800+0 1024x768 60.00"}},
            {{"/Q", "/D1", "/X1024", "/Y768"}, "Successful Change: DUMMY1 Unknown Display", Mirrored, MirroredOnXrandr}});

  // One device of the group carries the flag.
  const RunResult listing = RunTavelon({Session->BusAddress, Server->Display}, {});
  EXPECT_NE(listing.Out.find(Lines({"Device Num: 0 Device Name: \"DUMMY0\"  ", "Device String: \"Unknown Display\"",
                                    "DISPLAY_DEVICE_ATTACHED_TO_DESKTOP", "DISPLAY_DEVICE_PRIMARY_DEVICE", ""})),
            std::string::npos)
      << listing.Out;
  EXPECT_NE(listing.Out.find(Lines({"Device Num: 1 Device Name: \"DUMMY1\"  ", "Device String: \"Unknown Display\"",
                                    "DISPLAY_DEVICE_ATTACHED_TO_DESKTOP", ""})),
            std::string::npos)
      << listing.Out;
  // The group is primary already and the flag cannot move to DUMMY1: Mutter is not asked
  // and no change is reported; its test answers the same.
  const std::uint32_t serial = QueryState(*Session).Serial;
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"/Q", "/P1"}, {"/Q", "/T", "/P1"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const RunResult run = RunTavelon({Session->BusAddress, Server->Display}, arguments);
    EXPECT_EQ(run.Out.find(Lines({"Error DISP_CHANGE_FAILED"})), 0u) << run.Out;
    EXPECT_EQ(QueryState(*Session).Serial, serial);
    EXPECT_EQ(QueryState(*Session).Monitors, Mirrored);
  }
}

TEST_F(MutterLayouts, ProgressiveBeforeInterlaced) {
  RunSteps(Row, {{{"/Q", "/D2", "/X1280", "/Y800"}, "Successful Change: DUMMY2 Unknown Display",
                  {"DUMMY0 1024x768@60.004 +0+0 primary", "DUMMY1 1024x768@60.004 +1024+0",
                   "DUMMY2 1280x800@59.997 +2048+0"},
                  {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1024x768+1024+0 1024x768 60.00",
                   "DUMMY2 1280x800+2048+0 1280x800p 60.00"}}});
}

// A rate asked for: the mode of that size whose refresh rounds to it, progressive first; in a
// mirror group every member must offer it.
TEST_F(MutterLayouts, RateAsked) {
  RunSteps(Row, {{{"/Q", "/D0", "/X800", "/Y600", "/F75"}, "Successful Change: DUMMY0 Unknown Display",
                  {"DUMMY0 800x600@75.000 +0+0 primary", "DUMMY1 1024x768@60.004 +800+0",
                   "DUMMY2 1024x768@60.004 +1824+0"},
                  {"DUMMY0 primary 800x600+0+0 800x600_75 75.00", "DUMMY1 1024x768+800+0 1024x768 60.00",
                   "DUMMY2 1024x768+1824+0 1024x768 60.00"}},
                 {{"/Q", "/D0", "/X800", "/Y600", "/F56"}, "Successful Change: DUMMY0 Unknown Display",
                  {"DUMMY0 800x600@56.250 +0+0 primary", "DUMMY1 1024x768@60.004 +800+0",
                   "DUMMY2 1024x768@60.004 +1824+0"},
                  {"DUMMY0 primary 800x600+0+0 800x600 56.25", "DUMMY1 1024x768+800+0 1024x768 60.00",
                   "DUMMY2 1024x768+1824+0 1024x768 60.00"}},
                 {{"/Q", "/D0", "/X800", "/Y600", "/F61"}, "Error DISP_CHANGE_BADMODE",
                  {"DUMMY0 800x600@56.250 +0+0 primary", "DUMMY1 1024x768@60.004 +800+0",
                   "DUMMY2 1024x768@60.004 +1824+0"},
                  {"DUMMY0 primary 800x600+0+0 800x600 56.25", "DUMMY1 1024x768+800+0 1024x768 60.00",
                   "DUMMY2 1024x768+1824+0 1024x768 60.00"}},
                 // 59.997 progressive and 60.004 interlaced both round to 60.
                 {{"/Q", "/D2", "/X1280", "/Y800", "/F60"}, "Successful Change: DUMMY2 Unknown Display",
                  {"DUMMY0 800x600@56.250 +0+0 primary", "DUMMY1 1024x768@60.004 +800+0",
                   "DUMMY2 1280x800@59.997 +1824+0"},
                  {"DUMMY0 primary 800x600+0+0 800x600 56.25", "DUMMY1 1024x768+800+0 1024x768 60.00",
                   "DUMMY2 1280x800+1824+0 1280x800p 60.00"}}});
  RunSteps(MirroredLayout,
           {{{"/Q", "/D0", "/X800", "/Y600", "/F75"}, "Error DISP_CHANGE_BADMODE", Mirrored, MirroredOnXrandr},
            {{"/Q", "/D1", "/X800", "/Y600", "/F56"}, "Successful Change: DUMMY1 Unknown Display",
             {"DUMMY0 800x600@56.250 +0+0 primary", "DUMMY1 800x600@56.250 +0+0 primary",
              "DUMMY2 1024x768@60.004 +800+0"},
             {"DUMMY0 primary 800x600+0+0 800x600 56.25", "DUMMY1 800x600+0+0 800x600 56.25",
              "DUMMY2 1024x768+800+0 1024x768 60.00"}}});
}

// A test is Mutter's verify method: its answer is the test's, and neither Mutter's state nor
// its serial moves. Mutter on X11 wants one scale for every logical monitor: going from
// 2560x1600 at scale 2 to 1280x800, which Mutter supports at scale 1 only, beside another
// monitor at scale 2, is a layout tavelon sends and Mutter refuses.
TEST_F(MutterLayouts, TestIsVerifiedByMutterAndChangesNothing) {
  const std::string twoAtScale2 =
      "[(0, 0, 2.0, uint32 0, true, [('DUMMY0', '2560x1600@59.972', @a{sv} {})]), "
      "(2560, 0, 2.0, 0, false, [('DUMMY2', '2560x1600@59.972', {})])]";
  const struct {
    const std::string* Layout;
    std::vector<std::string> Arguments;
    std::string Report;
  } cases[] = {
      {&Row, {"/T", "/D0", "/X800", "/Y600"}, "Successful Test: DUMMY0 Unknown Display"},
      {&Row, {"/T", "/D2", "/X800", "/Y600", "/F75"}, "Successful Test: DUMMY2 Unknown Display"},
      {&Row, {"/T", "/D1", "/X800", "/Y600", "/F75"}, "Error DISP_CHANGE_BADMODE"},
      {&twoAtScale2, {"/T", "/D0", "/X1280", "/Y800"}, "Error DISP_CHANGE_FAILED"},
      {&twoAtScale2, {"/T", "/D0", "/X2560", "/Y1600"}, "Successful Test: DUMMY0 Unknown Display"},
      // The change itself is refused alike.
      {&twoAtScale2, {"/D0", "/X1280", "/Y800"}, "Error DISP_CHANGE_FAILED"},
  };
  for (const auto& test : cases) {
    std::string what;
    for (const std::string& argument : test.Arguments) what += argument + " ";
    SCOPED_TRACE(what);
    ApplyLayout(*Session, *test.Layout);
    const MutterState before = QueryState(*Session);
    const XrandrState beforeX = QueryState(*Server);
    std::vector<std::string> arguments = {"/Q"};
    arguments.insert(arguments.end(), test.Arguments.begin(), test.Arguments.end());
    const RunResult run = RunTavelon({Session->BusAddress, Server->Display}, arguments);
    EXPECT_NE(run.Out.find(Lines({test.Report, ""})), std::string::npos) << run.Out;
    EXPECT_EQ(run.ExitCode, 0);
    const MutterState after = QueryState(*Session);
    EXPECT_EQ(after.Serial, before.Serial);
    EXPECT_EQ(after.Monitors, before.Monitors);
    EXPECT_EQ(QueryState(*Server).Outputs, beforeX.Outputs);
  }
}

// The JSON listing names what GetCurrentState tells: monitors in order, every mode's size and
// rounded refresh, the current one and its place, the primary flag (one in a mirror group).
TEST_F(MutterLayouts, JsonListingAgreesWithGetCurrentState) {
  for (const std::string& layout :
       {Row,
        std::string("[(0, 0, 1.0, uint32 0, true, [('DUMMY0', '800x600@56.250', @a{sv} {}), "
                    "('DUMMY2', '800x600@56.250', {})]), (800, 100, 1.0, 0, false, [('DUMMY1', '1280x720@70.000', {})])]"),
        std::string("[(0, 0, 1.0, uint32 0, false, [('DUMMY0', '2560x1600@59.972', @a{sv} {})]), "
                    "(2560, 0, 1.0, 0, true, [('DUMMY2', '1280x800@59.997', {})])]")}) {
    SCOPED_TRACE(layout);
    ApplyLayout(*Session, layout);
    const RunResult run = RunTavelon({Session->BusAddress, Server->Display}, {"/J"});
    EXPECT_EQ(run.ExitCode, 0);
    ExpectJsonListingMatches(run.Out, ParseMonitors(Session->GetCurrentStateText()));
  }
}

}  // namespace
