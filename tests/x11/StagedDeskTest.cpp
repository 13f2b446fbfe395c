// A staged desk made by the X11 display service in-process, on a private dummy X server: the
// devices staged one by one (each with its mode, exact rate, interlace and absolute position,
// one of them primary) made as one configuration, read back with xrandr --verbose; every
// refusal, and every test of a desk, leaves xrandr --verbose as it was, byte for byte.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "X11Run.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11State.h"

namespace {

class StagedDeskRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    signal(SIGPIPE, SIG_IGN);
    Server = std::make_unique<DummyXServer>(3);
    // Broadcast timings for DUMMY0 and DUMMY1 (DUMMY2 keeps the setup's): pixel clock in MHz,
    // horizontal and vertical display, sync start and end, total.
    const std::vector<std::vector<std::string>> modes = {
        {"1920x1080_5994", "148.352", "1920", "2008", "2052", "2200", "1080", "1084", "1089", "1125"},
        {"1920x1080i_60", "74.25", "1920", "2008", "2052", "2200", "1080", "1084", "1094", "1125", "Interlace"},
        {"1280x720_60", "74.25", "1280", "1390", "1430", "1650", "720", "725", "730", "750"},
        {"1280x720_5994", "74.176", "1280", "1390", "1430", "1650", "720", "725", "730", "750"},
    };
    Server->AddModes(modes, {"DUMMY0", "DUMMY1"});
    setenv("DISPLAY", Server->Display.c_str(), 1);
  }
  static void TearDownTestSuite() { Server.reset(); }
  static std::unique_ptr<DummyXServer> Server;
};
std::unique_ptr<DummyXServer> StagedDeskRun::Server;

// Three outputs of 1024x768 in a row, DUMMY0 primary at the origin; the service reads the
// server afresh after it.
const std::vector<std::string> Row = {"--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--primary",
                                      "--output", "DUMMY1", "--mode", "1024x768", "--pos", "1024x0",
                                      "--output", "DUMMY2", "--mode", "1024x768", "--pos", "2048x0",
                                      "--fb",     "3072x768"};
void SetLayout(const XServer& server, const std::vector<std::string>& layout) {
  server.Xrandr(layout);
  x11::MarkStateStale();
}

struct Place {
  DWORD Width = 0, Height = 0;
  LONG X = 0, Y = 0;
  DWORD MilliHz = 0;  // the exact rate asked; 0: none
  bool Interlaced = false;
  bool Primary = false;
  DWORD Orientation = DMDO_DEFAULT;
  DWORD ScaleMilli = 0;  // 0: none asked
};

// A device staged as the core stages it: size and position, 32 bits per pixel, the rotation,
// the exact rate and scale in the details behind the record.
StagedDevice Staged(const std::string& name, const Place& place) {
  StagedDevice device{name, {}, place.Primary};
  DEVMODEA& mode = device.Mode.Mode;
  mode.dmSize = sizeof mode;
  mode.dmDriverExtra = sizeof(DisplayModeDetails);
  mode.dmFields = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmPelsWidth = place.Width;
  mode.dmPelsHeight = place.Height;
  mode.dmPosition = {place.X, place.Y};
  if (place.Width == 0) return device;
  mode.dmFields |= DM_BITSPERPEL | DM_DISPLAYORIENTATION;
  mode.dmBitsPerPel = 32;
  mode.dmDisplayOrientation = place.Orientation;
  if (place.Interlaced) mode.dmDisplayFlags = DM_INTERLACED;
  if (place.MilliHz != 0) {
    mode.dmFields |= DM_DISPLAYFREQUENCY;
    mode.dmDisplayFrequency = (place.MilliHz + 500) / 1000;
    device.Mode.Details.RefreshMilliHz = place.MilliHz;
    device.Mode.Details.Flags |= MODE_DETAIL_EXACT_RATE;
  }
  if (place.ScaleMilli != 0) {
    device.Mode.Details.ScaleMilli = place.ScaleMilli;
    device.Mode.Details.Flags |= MODE_DETAIL_SCALE;
  }
  return device;
}

StagedDevice Off(const std::string& name) { return Staged(name, {}); }

// Each desk made whole: exact rates beside their rounded twins, interlace as asked, absolute
// positions (a mirror where two share one), outputs turned off and on, the primary moved.
// What the desk does not name stays as it was.
TEST_F(StagedDeskRun, DeskMadeAsStaged) {
  const struct {
    const char* What;
    StagedDesk Desk;
    std::string Screen;
    std::vector<std::string> After;
  } cases[] = {
      {"two sizes at 59.94 Hz, the primary moved, one off",
       {Staged("DUMMY0", {1280, 720, 0, 0, 59940}), Staged("DUMMY1", {1920, 1080, 1280, 0, 59940, false, true}),
        Off("DUMMY2")},
       "3200x1080",
       {"DUMMY0 1280x720+0+0 1280x720 59.94", "DUMMY1 primary 1920x1080+1280+0 1920x1080 59.94", "DUMMY2 off"}},
      {"60.00 Hz beside 59.94 Hz, the primary staged where it is",
       {Staged("DUMMY0", {1280, 720, 0, 0, 60000, false, true}), Staged("DUMMY1", {1280, 720, 1280, 0, 59940})},
       "3072x768",
       {"DUMMY0 primary 1280x720+0+0 1280x720 60.00", "DUMMY1 1280x720+1280+0 1280x720 59.94",
        "DUMMY2 1024x768+2048+0 1024x768 60.00"}},
      {"interlaced as asked, and progressive where not",
       {Staged("DUMMY0", {1920, 1080, 0, 0, 60000, true}), Staged("DUMMY1", {1920, 1080, 1920, 0, 59940}),
        Staged("DUMMY2", {1024, 768, 3840, 0})},
       "4864x1080",
       {"DUMMY0 primary 1920x1080+0+0 1920x1080i 60.00", "DUMMY1 1920x1080+1920+0 1920x1080 59.94",
        "DUMMY2 1024x768+3840+0 1024x768 60.00"}},
      {"a mirror, the last one below, the primary on the right",
       {Staged("DUMMY0", {1024, 768, 1024, 0}), Staged("DUMMY1", {1024, 768, 1024, 0}),
        Staged("DUMMY2", {1024, 768, 0, 768, 0, false, true})},
       "2048x1536",
       {"DUMMY0 1024x768+1024+0 1024x768 60.00", "DUMMY1 1024x768+1024+0 1024x768 60.00",
        "DUMMY2 primary 1024x768+0+768 1024x768 60.00"}},
      {"the primary alone moved", {Staged("DUMMY2", {1024, 768, 2048, 0, 0, false, true})}, "3072x768",
       {"DUMMY0 1024x768+0+0 1024x768 60.00", "DUMMY1 1024x768+1024+0 1024x768 60.00",
        "DUMMY2 primary 1024x768+2048+0 1024x768 60.00"}},
  };
  for (const auto& desk : cases) {
    SCOPED_TRACE(desk.What);
    SetLayout(*Server, Row);
    std::string err;
    LONG result = DISP_CHANGE_FAILED;
    err = StdErrOf([&] { result = x11::ChangeDesk(desk.Desk, false); });
    EXPECT_EQ(result, DISP_CHANGE_SUCCESSFUL) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(QueryState(*Server).Screen, desk.Screen);
    EXPECT_EQ(Shown(*Server), desk.After);
  }
}

// An output that is off turned on by a desk that also moves the others: it takes a free CRTC
// at the place given; the others go where they are staged.
TEST_F(StagedDeskRun, OutputTurnedOnBesideMovedOnes) {
  SetLayout(*Server, {"--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--primary", "--output", "DUMMY1",
                      "--off", "--output", "DUMMY2", "--mode", "1024x768", "--pos", "1024x0", "--fb", "2048x768"});
  const StagedDesk desk = {Staged("DUMMY1", {1280, 720, 0, 0, 60000, false, true}),
                           Staged("DUMMY0", {1024, 768, 1280, 0}), Staged("DUMMY2", {1024, 768, 2304, 0})};
  LONG result = DISP_CHANGE_FAILED;
  const std::string err = StdErrOf([&] { result = x11::ChangeDesk(desk, false); });
  EXPECT_EQ(result, DISP_CHANGE_SUCCESSFUL) << err;
  EXPECT_EQ(Shown(*Server), (std::vector<std::string>{"DUMMY0 1024x768+1280+0 1024x768 60.00",
                                                      "DUMMY1 primary 1280x720+0+0 1280x720 60.00",
                                                      "DUMMY2 1024x768+2304+0 1024x768 60.00"}));
}

// A desk the service refuses, and the test of every desk: the answer, the one line on
// standard error that says why (none for a test that passes), and xrandr --verbose unchanged.
TEST_F(StagedDeskRun, RefusalsAndTestsChangeNothing) {
  const Place good0{1280, 720, 0, 0, 59940};
  std::vector<std::string> noPrimary = Row;
  noPrimary.erase(std::find(noPrimary.begin(), noPrimary.end(), "--primary"));
  noPrimary.push_back("--noprimary");
  const struct {
    const char* What;
    StagedDesk Desk;
    bool Test;
    LONG Result;
    std::string Reason;  // a part of the one line on standard error; empty: nothing there
    std::vector<std::string> Layout = Row;
  } cases[] = {
      {"a size the output lacks, after one it has",
       {Staged("DUMMY0", good0), Staged("DUMMY2", {1920, 1080, 1280, 0, 59940})}, false, DISP_CHANGE_BADMODE,
       "DUMMY2 has no mode 1920x1080 at 59.94 Hz"},
      {"59.95 Hz: no fallback to 59.94 Hz", {Staged("DUMMY0", {1280, 720, 0, 0, 59950})}, false,
       DISP_CHANGE_BADMODE, "DUMMY0 has no mode 1280x720 at 59.95 Hz"},
      {"interlace the output lacks at that size", {Staged("DUMMY0", good0), Staged("DUMMY1", {1280, 720, 1280, 0, 60000, true})},
       false, DISP_CHANGE_BADMODE, "DUMMY1 has no mode 1280x720i at 60.00 Hz"},
      {"a rotation the dummy's CRTCs lack",
       {Staged("DUMMY0", good0), Staged("DUMMY1", {768, 1024, 1280, 0, 0, false, false, DMDO_90})}, false,
       DISP_CHANGE_BADMODE, "DUMMY1 cannot be turned by 90 degrees"},
      {"a scale", {Staged("DUMMY1", {1024, 768, 1024, 0, 0, false, false, DMDO_DEFAULT, 1500}), Staged("DUMMY0", good0)},
       false, DISP_CHANGE_BADMODE, "no per-monitor scale"},
      {"the primary off", {Staged("DUMMY1", good0), Off("DUMMY0")}, false, DISP_CHANGE_FAILED,
       "DUMMY0 is the primary display"},
      {"the one staged primary off", {Staged("DUMMY1", {0, 0, 0, 0, 0, false, true}), Staged("DUMMY0", good0)}, false,
       DISP_CHANGE_FAILED, "DUMMY1 cannot be the primary display and off"},
      {"every output off, none named primary", {Off("DUMMY1"), Off("DUMMY2"), Off("DUMMY0")}, false, DISP_CHANGE_FAILED,
       "no display on", noPrimary},
      {"an output the server lacks", {Staged("DUMMY0", good0), Staged("DUMMY7", good0)}, false, DISP_CHANGE_FAILED,
       "DUMMY7 is not an output"},
      {"left of the screen's origin", {Staged("DUMMY0", good0), Staged("DUMMY1", {1024, 768, -1024, 0})}, false,
       DISP_CHANGE_FAILED, "DUMMY1 cannot be placed at -1024,0"},
      {"a test of a desk that would be made",
       {Staged("DUMMY0", good0), Staged("DUMMY1", {1920, 1080, 1280, 0, 59940, false, true}), Off("DUMMY2")}, true,
       DISP_CHANGE_SUCCESSFUL, ""},
      {"a test of a desk refused", {Staged("DUMMY0", good0), Staged("DUMMY2", {1920, 1080, 1280, 0})}, true,
       DISP_CHANGE_BADMODE, "DUMMY2 has no mode 1920x1080"},
  };
  for (const auto& desk : cases) {
    SCOPED_TRACE(desk.What);
    SetLayout(*Server, desk.Layout);
    const std::string before = Server->Xrandr({"--verbose"});
    LONG result = DISP_CHANGE_SUCCESSFUL;
    const std::string err = StdErrOf([&] { result = x11::ChangeDesk(desk.Desk, desk.Test); });
    EXPECT_EQ(result, desk.Result) << err;
    if (desk.Reason.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(desk.Reason), std::string::npos) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
    EXPECT_TRUE(Server->Xrandr({"--verbose"}) == before) << "xrandr --verbose tells of a change";
  }
}

// The server refuses a step in the middle (another client took DUMMY1's mode away after the
// state was read): the steps before it are put back, the screen's size too, and the primary
// named in the same desk is never moved.
TEST_F(StagedDeskRun, RefusedStepPutsBackTheRest) {
  SetLayout(*Server, Row);
  DisplayDeviceShortA record{};
  record.cb = sizeof record;
  ASSERT_NE(x11::EnumDisplayDevicesA(nullptr, 0, &record, 0), 0);  // the state read now
  Server->Xrandr({"--delmode", "DUMMY1", "1280x720_60"});
  const std::string before = Untimed(Server->Xrandr({"--verbose"}));
  const StagedDesk desk = {Staged("DUMMY0", {1920, 1080, 0, 0, 59940}),
                           Staged("DUMMY1", {1280, 720, 1920, 0, 60000, false, true})};
  LONG result = DISP_CHANGE_SUCCESSFUL;
  const std::string err = StdErrOf([&] { result = x11::ChangeDesk(desk, false); });
  Server->Xrandr({"--addmode", "DUMMY1", "1280x720_60"});
  EXPECT_EQ(result, DISP_CHANGE_FAILED);
  EXPECT_EQ(err, "");
  Server->Xrandr({"--delmode", "DUMMY1", "1280x720_60"});
  const std::string after = Untimed(Server->Xrandr({"--verbose"}));
  Server->Xrandr({"--addmode", "DUMMY1", "1280x720_60"});
  EXPECT_EQ(after, before);
}

}  // namespace
