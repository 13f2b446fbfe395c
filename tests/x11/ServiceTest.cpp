// The X11 display service called in-process against a private dummy X server: what the
// records hold, and the choices of a mode change that the command line cannot make.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "X11Run.h"
#include "platform/x11/X11Display.h"

namespace {


constexpr DWORD ModeFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;

class X11Service : public testing::Test {
 protected:
  // One server for the process, as the service keeps one connection per process.
  static void SetUpTestSuite() {
    signal(SIGPIPE, SIG_IGN);
    Server = std::make_unique<DummyXServer>(2);
    setenv("DISPLAY", Server->Display.c_str(), 1);
  }
  static void TearDownTestSuite() { Server.reset(); }
  void TearDown() override {
    RestoreTwoOutputLayout(*Server);
  }
  static std::unique_ptr<DummyXServer> Server;
};
std::unique_ptr<DummyXServer> X11Service::Server;

DEVMODEA Filled(char byte) {
  DEVMODEA mode;
  std::memset(&mode, byte, sizeof mode);
  mode.dmSize = sizeof mode;
  mode.dmDriverExtra = 0;
  return mode;
}

// A change of the output to 1280x720 while another client has taken the named modes away from
// one output (after the state was read): the service's answer, what it wrote to standard
// error, and xrandr's view after it. The modes are given back before it returns.
struct ChangeSeen {
  LONG Result = DISP_CHANGE_SUCCESSFUL;
  std::string Err;
  XrandrState After;
};
ChangeSeen ChangeWithModesTaken(const DummyXServer& server, const char* changed, const std::string& takenFrom,
                                const std::vector<std::string>& taken) {
  for (const std::string& name : taken) server.Xrandr({"--delmode", takenFrom, name});
  DEVMODEA mode = Filled(0);
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmPelsWidth = 1280;
  mode.dmPelsHeight = 720;
  ChangeSeen seen;
  seen.Err = StdErrOf([&] { seen.Result = x11::ChangeDisplaySettingsExA(changed, &mode, nullptr, 0, nullptr); });
  seen.After = QueryState(server);
  for (const std::string& name : taken) server.Xrandr({"--addmode", takenFrom, name});
  return seen;
}

TEST_F(X11Service, DeviceRecordsFillNoMoreThanTheirSize) {
  DisplayDeviceShortA record;
  std::memset(&record, 'x', sizeof record);
  record.cb = sizeof record;
  ASSERT_NE(x11::EnumDisplayDevicesA(nullptr, 1, &record, 0), 0);
  EXPECT_STREQ(record.DeviceName, "DUMMY1");
  EXPECT_STREQ(record.DeviceString, "The X.Org Foundation");
  EXPECT_EQ(record.StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);

  std::memset(&record, 'x', sizeof record);
  record.cb = offsetof(DisplayDeviceShortA, DeviceString);
  ASSERT_NE(x11::EnumDisplayDevicesA(nullptr, 0, &record, 0), 0);
  EXPECT_STREQ(record.DeviceName, "DUMMY0");
  EXPECT_EQ(record.DeviceString[0], 'x');
  EXPECT_EQ(record.cb, offsetof(DisplayDeviceShortA, DeviceString));

  record.cb = sizeof record;
  EXPECT_EQ(x11::EnumDisplayDevicesA(nullptr, 2, &record, 0), 0);
  // A named device's number 0 is its monitor (MonitorTest.cpp); it has no number 1.
  EXPECT_EQ(x11::EnumDisplayDevicesA("DUMMY0", 1, &record, 0), 0);
}

TEST_F(X11Service, ModeRecords) {
  DEVMODEA mode = Filled('x');
  ASSERT_NE(x11::EnumDisplaySettingsA("DUMMY1", ENUM_CURRENT_SETTINGS, &mode), 0);
  // The current mode holds its rounded refresh without the field: a request built from it
  // asks for no rate. It shows the CRTC's rotation, and keeps it in such a request.
  EXPECT_EQ(mode.dmFields, (ModeFields & ~DM_DISPLAYFREQUENCY) | DM_POSITION | DM_DISPLAYORIENTATION);
  EXPECT_EQ(mode.dmDisplayOrientation, DMDO_DEFAULT);
  EXPECT_EQ(mode.dmPelsWidth, 1024u);
  EXPECT_EQ(mode.dmPelsHeight, 768u);
  EXPECT_EQ(mode.dmBitsPerPel, 32u);
  EXPECT_EQ(mode.dmDisplayFrequency, 60u);
  EXPECT_EQ(mode.dmPosition.x, 1024);
  EXPECT_EQ(mode.dmPosition.y, 0);
  EXPECT_EQ(mode.dmSize, sizeof mode);

  // Mode 6 of DUMMY0 is the first 1280x720 the server setup added, at 45 Hz.
  mode = Filled('x');
  ASSERT_NE(x11::EnumDisplaySettingsA("DUMMY0", 6, &mode), 0);
  EXPECT_EQ(mode.dmFields, ModeFields);
  EXPECT_EQ(mode.dmPelsWidth, 1280u);
  EXPECT_EQ(mode.dmPelsHeight, 720u);
  EXPECT_EQ(mode.dmDisplayFrequency, 45u);
  EXPECT_EQ(mode.dmBitsPerPel, 32u);

  EXPECT_EQ(x11::EnumDisplaySettingsA("DUMMY0", 8, &mode), 0);
  EXPECT_EQ(x11::EnumDisplaySettingsA("DUMMY7", ENUM_CURRENT_SETTINGS, &mode), 0);
  EXPECT_EQ(x11::EnumDisplaySettingsA("DUMMY", ENUM_CURRENT_SETTINGS, &mode), 0);
  // No name: the primary display, as on Windows.
  ASSERT_NE(x11::EnumDisplaySettingsA("", ENUM_CURRENT_SETTINGS, &mode), 0);
  EXPECT_EQ(mode.dmPosition.x, 0);
}

struct ChangeCase {
  const char* What;
  DWORD Fields;
  DWORD Width, Height, Bits, FrequencyHz;
  LONG Result;
  std::string Dummy1After;  // as QueryState gives it
};

TEST_F(X11Service, ModeChangeChoices) {
  const std::string unchanged = "DUMMY1 1024x768+1024+0 1024x768 60.00";
  const ChangeCase cases[] = {
      {"70 Hz asked", ModeFields, 1280, 720, 32, 70, DISP_CHANGE_SUCCESSFUL, "DUMMY1 1280x720+1024+0 1280x720_70 70.00"},
      {"45 Hz asked", ModeFields, 1280, 720, 32, 45, DISP_CHANGE_SUCCESSFUL, "DUMMY1 1280x720+1024+0 1280x720_45 45.00"},
      {"58 Hz asked: no mode rounds to it", ModeFields, 1280, 720, 32, 58, DISP_CHANGE_BADMODE, unchanged},
      {"71 Hz asked: no mode rounds to it", ModeFields, 1280, 720, 32, 71, DISP_CHANGE_BADMODE, unchanged},
      {"no frequency field: nearest to the current 60 Hz", DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT, 1280, 720, 32, 45,
       DISP_CHANGE_SUCCESSFUL, "DUMMY1 1280x720+1024+0 1280x720_70 70.00"},
      {"0 Hz: the hardware default, as no rate", ModeFields, 1280, 720, 32, 0, DISP_CHANGE_SUCCESSFUL,
       "DUMMY1 1280x720+1024+0 1280x720_70 70.00"},
      {"16 bits per pixel", ModeFields, 1280, 720, 16, 60, DISP_CHANGE_BADMODE, unchanged},
      {"bits not asked for", DM_PELSWIDTH | DM_PELSHEIGHT, 800, 600, 16, 0, DISP_CHANGE_SUCCESSFUL,
       "DUMMY1 800x600+1024+0 800x600 60.32"},
      {"no such size", ModeFields, 1280, 768, 32, 60, DISP_CHANGE_BADMODE, unchanged},
  };
  for (const ChangeCase& change : cases) {
    DEVMODEA mode = Filled(0);
    mode.dmFields = change.Fields;
    mode.dmPelsWidth = change.Width;
    mode.dmPelsHeight = change.Height;
    mode.dmBitsPerPel = change.Bits;
    mode.dmDisplayFrequency = change.FrequencyHz;
    EXPECT_EQ(x11::ChangeDisplaySettingsExA("DUMMY1", &mode, nullptr, 0, nullptr), change.Result) << change.What;
    EXPECT_EQ(QueryState(*Server).Outputs.at(1), change.Dummy1After) << change.What;
    TearDown();
  }
}

// CDS_TEST makes the checks alone: the same answer as the change, and the server as it was,
// timestamps included. A primary change tested is answered without a request too.
TEST_F(X11Service, TestsChangeNothing) {
  const struct {
    const char* What;
    bool WithMode;
    DWORD Fields, Width, Height, FrequencyHz, Flags;
    LONG Result;
  } cases[] = {
      {"offered size", true, DM_PELSWIDTH | DM_PELSHEIGHT, 1280, 720, 0, CDS_TEST, DISP_CHANGE_SUCCESSFUL},
      {"offered rate", true, ModeFields & ~DM_BITSPERPEL, 1280, 720, 45, CDS_TEST, DISP_CHANGE_SUCCESSFUL},
      {"rate not offered", true, ModeFields & ~DM_BITSPERPEL, 1280, 720, 60, CDS_TEST, DISP_CHANGE_BADMODE},
      {"primary", false, 0, 0, 0, 0, CDS_TEST | CDS_SET_PRIMARY, DISP_CHANGE_SUCCESSFUL},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.What);
    const std::string before = Server->Xrandr({"--verbose"});
    DEVMODEA mode = Filled(0);
    mode.dmFields = test.Fields;
    mode.dmPelsWidth = test.Width;
    mode.dmPelsHeight = test.Height;
    mode.dmDisplayFrequency = test.FrequencyHz;
    EXPECT_EQ(x11::ChangeDisplaySettingsExA("DUMMY1", test.WithMode ? &mode : nullptr, nullptr, test.Flags, nullptr),
              test.Result);
    EXPECT_TRUE(Server->Xrandr({"--verbose"}) == before) << "xrandr --verbose tells of a change";
  }
}

TEST_F(X11Service, PrimaryAndUnknownDevice) {
  EXPECT_EQ(x11::ChangeDisplaySettingsExA("DUMMY1", nullptr, nullptr, CDS_SET_PRIMARY, nullptr), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(QueryState(*Server).Outputs.at(1), "DUMMY1 primary 1024x768+1024+0 1024x768 60.00");
  DisplayDeviceShortA record{};
  record.cb = sizeof record;
  ASSERT_NE(x11::EnumDisplayDevicesA(nullptr, 1, &record, 0), 0);
  EXPECT_EQ(record.StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE);

  DEVMODEA mode = Filled(0);
  EXPECT_EQ(x11::ChangeDisplaySettingsExA("DUMMY9", &mode, nullptr, 0, nullptr), DISP_CHANGE_FAILED);
  EXPECT_EQ(x11::ChangeDisplaySettingsExA("DUMMY9", nullptr, nullptr, CDS_SET_PRIMARY, nullptr), DISP_CHANGE_FAILED);
}

// The command line refuses to turn off the primary display or the last one on before it asks
// the service; the service refuses both as well, the change and its test alike, with one line
// on standard error, and sends nothing.
TEST_F(X11Service, TurningOffThePrimaryOrTheLastOutputOnIsRefused) {
  const struct {
    const char* What;
    std::vector<std::string> Setup;
    const char* Device;
    const char* Reason;
  } cases[] = {
      {"the primary", {}, "DUMMY0", "DUMMY0 is the primary display"},
      {"the last output on, the primary off", {"--output", "DUMMY0", "--off", "--primary"}, "DUMMY1",
       "DUMMY1 is the only display on"},
  };
  for (const auto& change : cases) {
    for (const DWORD flags : {DWORD{CDS_TEST}, DWORD{0}}) {
      SCOPED_TRACE(std::string(change.What) + (flags != 0 ? ", tested" : ""));
      RestoreTwoOutputLayout(*Server);
      if (!change.Setup.empty()) Server->Xrandr(change.Setup);
      // A call that asks nothing makes the service read the server again at the next one.
      x11::ChangeDisplaySettingsExA(change.Device, nullptr, nullptr, 0, nullptr);
      const std::string before = Server->Xrandr({"--verbose"});
      DEVMODEA mode = Filled(0);
      mode.dmFields = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
      LONG result = DISP_CHANGE_SUCCESSFUL;
      const std::string err =
          StdErrOf([&] { result = x11::ChangeDisplaySettingsExA(change.Device, &mode, nullptr, flags, nullptr); });
      EXPECT_EQ(result, DISP_CHANGE_FAILED);
      EXPECT_NE(err.find(change.Reason), std::string::npos) << err;
      EXPECT_TRUE(Server->Xrandr({"--verbose"}) == before) << "xrandr --verbose tells of a change";
    }
  }
}

// Turning on an output whose modes another client takes away after the state was read: the
// server refuses the CRTC, the screen grown for it is put back, and the output stays off.
TEST_F(X11Service, TurningOnPutsBackTheGrownScreenOnARefusal) {
  Server->Xrandr({"--output", "DUMMY1", "--off", "--fb", "1024x768"});
  // A call that asks nothing makes the service read the server again at the next one.
  x11::ChangeDisplaySettingsExA("DUMMY0", nullptr, nullptr, 0, nullptr);
  DisplayDeviceShortA record{};
  record.cb = sizeof record;
  ASSERT_NE(x11::EnumDisplayDevicesA(nullptr, 1, &record, 0), 0);
  ASSERT_EQ(record.StateFlags, 0u);
  const std::vector<std::string> taken = {"1280x720_45", "1280x720_70"};
  for (const std::string& name : taken) Server->Xrandr({"--delmode", "DUMMY1", name});
  DEVMODEA mode = Filled(0);
  mode.dmFields = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmPelsWidth = 1280;
  mode.dmPelsHeight = 720;
  mode.dmPosition = {1024, 0};
  LONG result = DISP_CHANGE_SUCCESSFUL;
  const std::string err = StdErrOf([&] { result = x11::ChangeDisplaySettingsExA("DUMMY1", &mode, nullptr, 0, nullptr); });
  const XrandrState after = QueryState(*Server);
  for (const std::string& name : taken) Server->Xrandr({"--addmode", "DUMMY1", name});
  EXPECT_EQ(result, DISP_CHANGE_FAILED);
  EXPECT_EQ(err, "");
  EXPECT_EQ(after.Screen, "1024x768");
  EXPECT_EQ(after.Outputs,
            (std::vector<std::string>{"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 off"}));
}

}  // namespace

// A step the server refuses puts back the steps before it. The server refuses a CRTC mode
// that its output no longer offers: here another client takes DUMMY1's 1280x720 modes away
// after the state was read. By then the screen has been resized for the new size (and
// DUMMY1 switched off first where it would not fit), and all of it must be undone.
TEST_F(X11Service, RefusedStepPutsBackTheEarlierOnes) {
  const std::tuple<const char*, std::vector<std::string>, XrandrState> cases[] = {
      {"screen grown", {},
       {"2048x768", {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1024x768+1024+0 1024x768 60.00"}}},
      {"DUMMY1 switched off, screen shrunk", {"--output", "DUMMY1", "--pos", "0x768", "--fb", "1024x1536"},
       {"1024x1536", {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1024x768+0+768 1024x768 60.00"}}},
  };
  const std::vector<std::string> taken = {"1280x720_45", "1280x720_70"};
  for (const auto& [what, setup, expected] : cases) {
    SCOPED_TRACE(what);
    if (!setup.empty()) Server->Xrandr(setup);
    DisplayDeviceShortA record{};
    record.cb = sizeof record;
    // A change first, so that the state is read afresh with this layout.
    ASSERT_EQ(x11::ChangeDisplaySettingsExA("DUMMY0", nullptr, nullptr, CDS_SET_PRIMARY, nullptr), DISP_CHANGE_SUCCESSFUL);
    ASSERT_NE(x11::EnumDisplayDevicesA(nullptr, 1, &record, 0), 0);
    const auto [result, err, after] = ChangeWithModesTaken(*Server, "DUMMY1", "DUMMY1", taken);
    TearDown();
    EXPECT_EQ(result, DISP_CHANGE_FAILED);
    EXPECT_EQ(err, "");
    EXPECT_EQ(after.Screen, expected.Screen);
    EXPECT_EQ(after.Outputs, expected.Outputs);
  }
}

// The outputs that followed a changed edge are put back with the rest when a later step is
// refused: DUMMY1 moves to DUMMY0's new right edge, then DUMMY0's new mode is refused (another
// client took its 1280x720 modes away after the state was read).
TEST_F(X11Service, RefusedStepPutsBackTheFollowers) {
  DisplayDeviceShortA record{};
  record.cb = sizeof record;
  ASSERT_EQ(x11::ChangeDisplaySettingsExA("DUMMY0", nullptr, nullptr, CDS_SET_PRIMARY, nullptr), DISP_CHANGE_SUCCESSFUL);
  ASSERT_NE(x11::EnumDisplayDevicesA(nullptr, 1, &record, 0), 0);
  const XrandrState before = QueryState(*Server);
  const std::vector<std::string> taken = {"1280x720_45", "1280x720_70"};
  const auto [result, err, after] = ChangeWithModesTaken(*Server, "DUMMY0", "DUMMY0", taken);
  TearDown();
  EXPECT_EQ(result, DISP_CHANGE_FAILED);
  EXPECT_EQ(err, "");
  EXPECT_EQ(after.Screen, before.Screen);
  EXPECT_EQ(after.Outputs, before.Outputs);
  EXPECT_EQ(before.Outputs.at(1), "DUMMY1 1024x768+1024+0 1024x768 60.00");
}

// A mirrored pair whose change is refused part way is put back whole. DUMMY0 and DUMMY1 show
// 1024x768 at the same place; both are switched off while the screen takes the new size
// (1280x720), then DUMMY1 is set before DUMMY0. Another client takes 1280x720 away from one
// of them after the state was read: from DUMMY0, refused after DUMMY1 was set, or from DUMMY1,
// refused before DUMMY0 was touched. Either way the change fails and both show 1024x768 again.
TEST_F(X11Service, RefusedStepPutsBackTheWholeMirror) {
  const XrandrState mirrored = {
      "1024x768", {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1024x768+0+0 1024x768 60.00"}};
  const std::vector<std::string> taken = {"1280x720_45", "1280x720_70"};
  for (const std::string member : {"DUMMY0", "DUMMY1"}) {
    SCOPED_TRACE("1280x720 taken from " + member);
    Server->Xrandr({"--output", "DUMMY1", "--pos", "0x0", "--fb", "1024x768"});
    // A change first, so that the state is read afresh with this layout.
    ASSERT_EQ(x11::ChangeDisplaySettingsExA("DUMMY0", nullptr, nullptr, CDS_SET_PRIMARY, nullptr), DISP_CHANGE_SUCCESSFUL);
    DisplayDeviceShortA record{};
    record.cb = sizeof record;
    ASSERT_NE(x11::EnumDisplayDevicesA(nullptr, 1, &record, 0), 0);
    const XrandrState before = QueryState(*Server);
    const auto [result, err, after] = ChangeWithModesTaken(*Server, "DUMMY0", member, taken);
    TearDown();
    EXPECT_EQ(before.Screen, mirrored.Screen);
    EXPECT_EQ(before.Outputs, mirrored.Outputs);
    EXPECT_EQ(result, DISP_CHANGE_FAILED);
    EXPECT_EQ(err, "");
    EXPECT_EQ(after.Screen, mirrored.Screen);
    EXPECT_EQ(after.Outputs, mirrored.Outputs);
  }
}

// A restore step the server refuses: the change fails and one line on standard error names
// what was not put back. Another client changes the layout after the state was read: it
// takes away the mode DUMMY1 showed (after moving DUMMY1 off it), or moves DUMMY1 beyond the
// old screen's right edge, and makes the change itself fail (DUMMY0 too wide for the
// smaller screen, or DUMMY1's 1280x720 modes gone).
TEST_F(X11Service, ARestoreTheServerRefusesIsTold) {
  const struct {
    const char* What;
    std::vector<std::string> Setup;          // before the state is read
    std::vector<std::vector<std::string>> Meanwhile;  // after
    std::vector<std::string> Taken;          // DUMMY1's modes taken away meanwhile
    DWORD Width, Height;                     // asked of DUMMY1
    std::string Err;
  } cases[] = {
      {"the mode",
       {"--output", "DUMMY1", "--mode", "1280x720_45", "--pos", "0x768", "--fb", "1280x1488"},
       {{"--output", "DUMMY0", "--mode", "1280x720_70", "--output", "DUMMY1", "--mode", "640x480"},
        {"--delmode", "DUMMY1", "1280x720_45"}},
       {"1280x720_45"}, 1024, 576, "Could not put back the mode 1280x720 of DUMMY1\r\n"},
      {"the screen size",
       {},
       {{"--delmode", "DUMMY1", "1280x720_45"}, {"--delmode", "DUMMY1", "1280x720_70"},
        {"--output", "DUMMY1", "--pos", "1100x0", "--fb", "2124x768"}},
       {"1280x720_45", "1280x720_70"}, 1280, 720, "Could not put back the screen size 2048x768\r\n"},
  };
  for (const auto& step : cases) {
    SCOPED_TRACE(step.What);
    if (!step.Setup.empty()) Server->Xrandr(step.Setup);
    ASSERT_EQ(x11::ChangeDisplaySettingsExA("DUMMY0", nullptr, nullptr, CDS_SET_PRIMARY, nullptr), DISP_CHANGE_SUCCESSFUL);
    DisplayDeviceShortA record{};
    record.cb = sizeof record;
    ASSERT_NE(x11::EnumDisplayDevicesA(nullptr, 1, &record, 0), 0);
    for (const std::vector<std::string>& change : step.Meanwhile) Server->Xrandr(change);
    DEVMODEA mode = Filled(0);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = step.Width;
    mode.dmPelsHeight = step.Height;
    LONG result = DISP_CHANGE_SUCCESSFUL;
    const std::string err = StdErrOf([&] { result = x11::ChangeDisplaySettingsExA("DUMMY1", &mode, nullptr, 0, nullptr); });
    for (const std::string& name : step.Taken) Server->Xrandr({"--addmode", "DUMMY1", name});
    TearDown();
    EXPECT_EQ(result, DISP_CHANGE_FAILED);
    EXPECT_EQ(err, step.Err);
  }
}
