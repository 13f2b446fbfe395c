// Listings of tavelon against private dummy X servers: devices, flags, current modes and
// catalogues byte for byte, and the runs with no server to talk to.
#include <gtest/gtest.h>

#include <memory>

#include "Sim.h"
#include "X11Run.h"

namespace {

// The catalogue of DUMMY0 as the dummy driver offers it (1024x768, 1024x576, 960x540,
// 800x600 twice, 640x480) with the two 1280x720 modes the server setup adds.
const std::string Dummy0Catalogue = Lines({"Mode 1 Resolution: 1024x576", "Mode 2 Resolution: 960x540",
                                           "Mode 3 Resolution: 800x600", "Mode 5 Resolution: 640x480",
                                           "Mode 6 Resolution: 1280x720", "Mode  Resolution: 1280x720"});
// The other outputs also have the 1024x768 they were given before the driver's own list.
const std::string OtherCatalogue = Lines({"Mode 1 Resolution: 1024x576", "Mode 2 Resolution: 960x540",
                                          "Mode 3 Resolution: 800x600", "Mode 5 Resolution: 640x480",
                                          "Mode 6 Resolution: 1024x768", "Mode 7 Resolution: 1280x720",
                                          "Mode  Resolution: 1280x720"});

std::string DeviceHead(int number, const std::string& flags) {
  std::string head = Lines({"Device Num: " + std::to_string(number) + " Device Name: \"DUMMY" +
                                std::to_string(number) + "\"  ",
                            "Device String: \"The X.Org Foundation\""});
  if (flags.find('A') != std::string::npos) head += Lines({"DISPLAY_DEVICE_ATTACHED_TO_DESKTOP"});
  if (flags.find('P') != std::string::npos) head += Lines({"DISPLAY_DEVICE_PRIMARY_DEVICE"});
  return head + Lines({""});
}

class TwoOutputs : public testing::Test {
 protected:
  static void SetUpTestSuite() { Server = std::make_unique<DummyXServer>(2); }
  static void TearDownTestSuite() { Server.reset(); }
  static std::unique_ptr<DummyXServer> Server;
};
std::unique_ptr<DummyXServer> TwoOutputs::Server;

TEST_F(TwoOutputs, FullListingWithCatalogues) {
  const std::string expected =
      DeviceHead(0, "AP") + Lines({"resolution: 1024-768 Bits: 32", "", "Iterating display modess on device DUMMY0..."}) +
      Dummy0Catalogue + Lines({"Mode ", "", "", ""}) + DeviceHead(1, "A") +
      Lines({"resolution: 1024-768 Bits: 32", "", "Iterating display modess on device DUMMY1..."}) + OtherCatalogue +
      Lines({"Mode ", "", "", "", ""});
  const RunResult first = RunTavelon(*Server, {});
  EXPECT_EQ(first.Out, expected);
  EXPECT_EQ(first.Err, "");
  EXPECT_EQ(first.ExitCode, 0);
  // Same server state, same device numbers and text.
  EXPECT_EQ(RunTavelon(*Server, {}).Out, first.Out);
}

TEST_F(TwoOutputs, ArgumentsDropTheCatalogueAndQuietDropsAll) {
  const std::string report = DeviceHead(0, "AP") + Lines({"resolution: 1024-768 Bits: 32", "", ""}) +
                             DeviceHead(1, "A") + Lines({"resolution: 1024-768 Bits: 32", "", "", ""});
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"foo"}, report}, {{"/D1", "/X800"}, report}, {{"/Q"}, ""}};
  for (const auto& [arguments, expected] : cases) {
    const RunResult run = RunTavelon(*Server, arguments);
    EXPECT_EQ(run.Out, expected) << arguments[0];
    EXPECT_EQ(run.ExitCode, 0) << arguments[0];
  }
}

// Flags after the server's state is changed with xrandr; the state is put back after each.
struct FlagCase {
  const char* What;
  std::vector<std::vector<std::string>> Setup;
  std::string Flags0, Flags1;  // A: attached, P: primary
  std::string Current1;        // the current-mode line of DUMMY1
};

TEST_F(TwoOutputs, FlagsFollowTheServer) {
  const FlagCase cases[] = {
      {"primary moved", {{"--output", "DUMMY1", "--primary"}}, "A", "AP", "resolution: 1024-768 Bits: 32"},
      {"no primary named: first attached", {{"--noprimary"}}, "AP", "A", "resolution: 1024-768 Bits: 32"},
      {"no primary, first output off", {{"--noprimary"}, {"--output", "DUMMY0", "--off"}}, "", "AP",
       "resolution: 1024-768 Bits: 32"},
      {"output without a CRTC stays listed", {{"--output", "DUMMY1", "--off"}}, "AP", "",
       "EnumDisplaySettings returned 0"},
  };
  for (const FlagCase& flagCase : cases) {
    for (const std::vector<std::string>& step : flagCase.Setup) Server->Xrandr(step);
    const std::string current0 = flagCase.Flags0.empty() ? "EnumDisplaySettings returned 0" : "resolution: 1024-768 Bits: 32";
    const std::string expected = DeviceHead(0, flagCase.Flags0) + Lines({current0, "", ""}) +
                                 DeviceHead(1, flagCase.Flags1) + Lines({flagCase.Current1, "", "", ""});
    EXPECT_EQ(RunTavelon(*Server, {"foo"}).Out, expected) << flagCase.What;
    Server->Xrandr({"--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--primary", "--output", "DUMMY1",
                    "--mode", "1024x768", "--pos", "1024x0"});
  }
}

TEST(ManyOutputs, ElevenOfTwelveListedInServerOrder) {
  DummyXServer server(12);
  const RunResult run = RunTavelon(server, {"foo"});
  std::string expected;
  for (int i = 0; i < 11; ++i) {
    expected += DeviceHead(i, i == 0 ? "AP" : "A") + Lines({"resolution: 1024-768 Bits: 32", "", ""});
  }
  expected += Lines({""});
  EXPECT_EQ(run.Out, expected);
  EXPECT_EQ(run.ExitCode, 0);
}

// Standard error then names what was tried, in one line: no Wayland session here, no bus, and
// what became of DISPLAY.
TEST(NoServer, FailsAtOnceOnTheFirstDevice) {
  TempFolder folder;
  const std::string tried =
      "tavelon: no display device could be read: no Wayland compositor (WAYLAND_DISPLAY is not set); "
      "no session bus (DBUS_SESSION_BUS_ADDRESS is not set); ";
  // A socket path that nothing listens on, and a display number with no server.
  const std::string nothing = "unix:" + folder.File("nothing") + ".0";
  const std::vector<std::tuple<std::string, bool, std::string>> displays = {
      {"", false, "DISPLAY is not set"},
      {"", true, "DISPLAY is not set"},
      {":399", true, "DISPLAY=:399 cannot be opened"},
      {nothing, true, "DISPLAY=" + nothing + " cannot be opened"},
      {"::::", true, "DISPLAY=:::: cannot be opened"},
      {":399\x1b]0;title\x07", true, "DISPLAY=:399?]0;title? cannot be opened"}};
  for (const auto& [display, set, reason] : displays) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"/P1"}, {"/J"}}) {
      RunOptions options;
      options.Arguments = arguments;
      options.Unset = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DBUS_SESSION_BUS_ADDRESS"};
      options.Environment = {{"XDG_RUNTIME_DIR", folder.File("")}};
      if (set) {
        options.Environment.push_back({"DISPLAY", display});
      } else {
        options.Unset.push_back("DISPLAY");
      }
      options.TimeoutSeconds = 10;
      const RunResult run = RunProgram(TAVELON_PATH, options);
      if (arguments != std::vector<std::string>{"/J"}) {
        EXPECT_EQ(run.Out, Lines({"Error EnumDisplayDevices for device 0"})) << "DISPLAY=" << display;
      }
      EXPECT_EQ(run.Err, Lines({tried + reason})) << "DISPLAY=" << display;
      EXPECT_EQ(run.ExitCode, 1) << "DISPLAY=" << display;
      EXPECT_FALSE(run.TimedOut) << "DISPLAY=" << display;
    }
  }
}

// Each desktop tried and what it answered, in the order tried: a compositor that cannot be
// reached, a session bus without GNOME, then DISPLAY.
TEST(NoServer, NamesEveryDesktopTried) {
  TempFolder folder;
  const std::string socket = folder.File("wayland-none");
  const std::string bus = "unix:path=" + folder.File("bus-none");
  const std::string x11 = "DISPLAY=:399 cannot be opened";
  struct Tried {
    std::vector<std::pair<std::string, std::string>> Environment;
    std::string Reason;
  };
  const Tried cases[] = {
      {{{"WAYLAND_DISPLAY", socket}},
       "the compositor named by WAYLAND_DISPLAY=" + socket +
           " cannot be reached; no session bus (DBUS_SESSION_BUS_ADDRESS is not set); " + x11},
      {{{"DBUS_SESSION_BUS_ADDRESS", bus}}, "no Wayland compositor (WAYLAND_DISPLAY is not set); no GNOME on the session bus; " + x11},
      {{{"WAYLAND_DISPLAY", socket}, {"DBUS_SESSION_BUS_ADDRESS", bus}},
       "the compositor named by WAYLAND_DISPLAY=" + socket + " cannot be reached; no GNOME on the session bus; " + x11},
  };
  for (const Tried& c : cases) {
    SCOPED_TRACE(c.Reason);
    RunOptions options;
    options.Unset = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DBUS_SESSION_BUS_ADDRESS"};
    options.Environment = c.Environment;
    options.Environment.push_back({"DISPLAY", ":399"});
    options.Environment.push_back({"XDG_RUNTIME_DIR", folder.File("")});
    options.TimeoutSeconds = 10;
    const RunResult run = RunProgram(TAVELON_PATH, options);
    EXPECT_EQ(run.Out, Lines({"Error EnumDisplayDevices for device 0"}));
    EXPECT_EQ(run.Err, Lines({"tavelon: no display device could be read: " + c.Reason}));
    EXPECT_EQ(run.ExitCode, 1);
  }
}

// Run through sudo on a Wayland desktop, the session's variables stay behind: the reason names
// the ones that did not come, so the user knows the compositor was never asked.
TEST(NoServer, SessionVariablesLeftBehindAreNamed) {
  TempFolder folder;
  const std::string end = "; no session bus (DBUS_SESSION_BUS_ADDRESS is not set); DISPLAY is not set";
  // libwayland's own line comes first where it was asked to connect.
  const std::string invalid = "error: XDG_RUNTIME_DIR is invalid or not set in the environment.\r\n";
  const std::tuple<std::vector<std::pair<std::string, std::string>>, std::string, std::string> cases[] = {
      {{}, "", "no Wayland compositor (WAYLAND_DISPLAY and XDG_RUNTIME_DIR are not set, as under sudo)"},
      {{{"XDG_RUNTIME_DIR", folder.File("")}}, "", "no Wayland compositor (WAYLAND_DISPLAY is not set)"},
      {{{"WAYLAND_DISPLAY", "wayland-1"}}, invalid,
       "the compositor named by WAYLAND_DISPLAY=wayland-1 cannot be reached (XDG_RUNTIME_DIR is not set, as under "
       "sudo)"},
  };
  for (const auto& [environment, libwayland, reason] : cases) {
    SCOPED_TRACE(reason);
    RunOptions options;
    options.Unset = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"};
    options.Environment = environment;
    options.TimeoutSeconds = 10;
    const RunResult run = RunProgram(TAVELON_PATH, options);
    EXPECT_EQ(run.Out, Lines({"Error EnumDisplayDevices for device 0"}));
    EXPECT_EQ(run.Err, libwayland + Lines({"tavelon: no display device could be read: " + reason + end}));
    EXPECT_EQ(run.ExitCode, 1);
  }
}

}  // namespace
