// The GNOME display service called in-process against the logging stand-in for Mutter: what
// the records hold and the changes the command line cannot ask for (other depths, other
// refresh rates, no mode). One bus connection per process, as in the product.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <memory>

#include "MutterRun.h"
#include "platform/desktop/StagedDesk.h"
#include "platform/mutter/MutterDisplay.h"

namespace {

class MutterService : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Folder = std::make_unique<TempFolder>();
    Session = std::make_unique<MutterSession>(
        std::vector<std::string>{FAKE_DISPLAYCONFIG, "good", Folder->File("calls"), "Fake-0|DEL|DELL U2415|7MT0167B2YNL",
                                 "Fake-1|unknown|unknown|0x00000000"});
    setenv("DBUS_SESSION_BUS_ADDRESS", Session->BusAddress.c_str(), 1);
  }
  static void TearDownTestSuite() {
    Session.reset();
    Folder.reset();
  }
  // The whole log so far; callers cut off the part they read before the call they check.
  static std::string Calls() { return ReadFile(Folder->File("calls")); }
  static std::unique_ptr<TempFolder> Folder;
  static std::unique_ptr<MutterSession> Session;
};
std::unique_ptr<TempFolder> MutterService::Folder;
std::unique_ptr<MutterSession> MutterService::Session;

TEST_F(MutterService, RecordsAndTheirSizes) {
  ASSERT_TRUE(mutter::Available());
  DisplayDeviceShortA record;
  std::memset(&record, 'x', sizeof record);
  record.cb = offsetof(DisplayDeviceShortA, DeviceString);
  ASSERT_NE(mutter::EnumDisplayDevicesA(nullptr, 1, &record, 0), 0);
  EXPECT_STREQ(record.DeviceName, "Fake-1");
  EXPECT_EQ(record.DeviceString[0], 'x');
  record.cb = sizeof record;
  EXPECT_EQ(mutter::EnumDisplayDevicesA(nullptr, 2, &record, 0), 0);

  // Fake-1 starts 1024x768 at 60 Hz at +640+0, and the record's position matches that.
  DEVMODEA mode{};
  ASSERT_NE(mutter::EnumDisplaySettingsA("Fake-1", ENUM_CURRENT_SETTINGS, &mode), 0);
  // The current mode holds its rounded refresh without the field: a request built from it
  // asks for no rate. Its orientation is shown, so that such a request keeps it.
  EXPECT_EQ(mode.dmFields, DM_POSITION | DM_DISPLAYORIENTATION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT);
  EXPECT_EQ(mode.dmDisplayOrientation, DMDO_DEFAULT);
  EXPECT_EQ(mode.dmPosition.x, 640);
  EXPECT_EQ(mode.dmPosition.y, 0);
  EXPECT_EQ(mode.dmBitsPerPel, 32u);
  EXPECT_EQ(mode.dmDisplayFrequency, 60u);
  // Index 2 of Fake-0's list is 800x600 at 75 Hz here. Listed modes carry a rate field but no
  // position or orientation. Index 4 lies past the list, and Fake-9 names no device, so both calls
  // return 0.
  ASSERT_NE(mutter::EnumDisplaySettingsA("Fake-0", 2, &mode), 0);
  EXPECT_EQ(mode.dmFields, DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY);
  EXPECT_EQ(mode.dmPelsWidth, 800u);
  EXPECT_EQ(mode.dmPelsHeight, 600u);
  EXPECT_EQ(mode.dmDisplayFrequency, 75u);
  EXPECT_EQ(mutter::EnumDisplaySettingsA("Fake-0", 4, &mode), 0);
  EXPECT_EQ(mutter::EnumDisplaySettingsA("Fake-9", ENUM_CURRENT_SETTINGS, &mode), 0);
}

// Each search restarts one character after the last match, so each ApplyMonitorsConfig line is
// counted once: a log with one save read and two applies gives 2.
std::size_t AppliedCount(const std::string& calls) {
  std::size_t count = 0;
  for (std::size_t at = calls.find("ApplyMonitorsConfig"); at != std::string::npos;
       at = calls.find("ApplyMonitorsConfig", at + 1)) {
    ++count;
  }
  return count;
}

// Each case becomes a DEVMODEA, or a null mode where WithMode is false. ModeSent "" means no
// ApplyMonitorsConfig may follow the call. Sent is the method part that must appear: method 1
// applies, method 0 (CDS_TEST) only verifies.
TEST_F(MutterService, ChangeRequests) {
  struct Case {
    const char* What;
    const char* Device;
    bool WithMode;
    DWORD Fields;
    DWORD Bits;
    DWORD Width;
    DWORD Height;
    DWORD Flags;
    LONG Result;
    const char* ModeSent;  // the mode id sent for Fake-0; "" when nothing is sent
    DWORD FrequencyHz = 0;
    const char* Sent = "method 1: ";  // also in what was sent
  };
  // Rate asks for a size with a rate. A FrequencyHz of 0 under Rate is sent as 60 Hz, the same as
  // no rate. 74 Hz and 76 Hz are refused, because only 60 and 75 are offered at 800x600.
  constexpr DWORD Size = DM_PELSWIDTH | DM_PELSHEIGHT;
  constexpr DWORD Rate = Size | DM_DISPLAYFREQUENCY;
  const Case cases[] = {
      {"75 Hz asked", "Fake-0", true, Rate, 0, 800, 600, 0, DISP_CHANGE_SUCCESSFUL, "800x600@75.000", 75},
      {"60 Hz asked", "Fake-0", true, Rate, 0, 800, 600, 0, DISP_CHANGE_SUCCESSFUL, "800x600@60.000", 60},
      {"0 Hz: as no rate", "Fake-0", true, Rate, 0, 800, 600, 0, DISP_CHANGE_SUCCESSFUL, "800x600@60.000", 0},
      {"74 Hz: no mode rounds to it", "Fake-0", true, Rate, 0, 800, 600, 0, DISP_CHANGE_BADMODE, "", 74},
      {"test", "Fake-0", true, Rate, 0, 800, 600, CDS_TEST, DISP_CHANGE_SUCCESSFUL, "800x600@75.000", 75,
       "method 0: "},
      {"test of a rate not offered", "Fake-0", true, Rate, 0, 800, 600, CDS_TEST, DISP_CHANGE_BADMODE, "", 76},
      {"primary tested", "Fake-1", false, 0, 0, 0, 0, CDS_TEST | CDS_SET_PRIMARY, DISP_CHANGE_SUCCESSFUL,
       "640x480@60.000", 0, "method 0: Fake-0 640x480@60.000 +0+0 scale 1 transform 0; Fake-1 1024x768@60.000 +640+0 "
       "scale 1 transform 0 primary;"},
      {"16 bits", "Fake-0", true, Size | DM_BITSPERPEL, 16, 800, 600, 0, DISP_CHANGE_BADMODE, ""},
      {"32 bits", "Fake-0", true, Size | DM_BITSPERPEL, 32, 800, 600, 0, DISP_CHANGE_SUCCESSFUL, "800x600@60.000"},
      {"depth only: the current size", "Fake-0", true, DM_BITSPERPEL, 32, 0, 0, 0, DISP_CHANGE_SUCCESSFUL,
       "640x480@60.000"},
      {"no name: the primary display", "", true, Size, 0, 800, 600, 0, DISP_CHANGE_SUCCESSFUL, "800x600@60.000"},
      {"no such device", "Fake-9", true, Size, 0, 800, 600, 0, DISP_CHANGE_FAILED, ""},
      {"no mode, no flag", "Fake-0", false, 0, 0, 0, 0, 0, DISP_CHANGE_BADPARAM, ""},
  };
  // Only the log text appended during this case is checked, so earlier cases and tests do not
  // count.
  for (const Case& change : cases) {
    const std::string before = Calls();
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = change.Fields;
    mode.dmBitsPerPel = change.Bits;
    mode.dmPelsWidth = change.Width;
    mode.dmPelsHeight = change.Height;
    mode.dmDisplayFrequency = change.FrequencyHz;
    // A null mode with CDS_SET_PRIMARY still sends a whole layout, with every other device kept as
    // it is. A null mode with no flag is BADPARAM and sends nothing.
    EXPECT_EQ(mutter::ChangeDisplaySettingsExA(change.Device, change.WithMode ? &mode : nullptr, nullptr, change.Flags,
                                               nullptr),
              change.Result)
        << change.What;
    // This relies on the log only ever growing, so the old length marks where this call's lines
    // begin.
    const std::string sent = Calls().substr(before.size());
    EXPECT_EQ(AppliedCount(sent), change.ModeSent[0] == '\0' ? 0u : 1u) << change.What << "\n" << sent;
    if (change.ModeSent[0] != '\0') {
      // The mode id must appear on Fake-0's entry at +0+0; for "depth only" that is the current
      // 640x480, since no size was given.
      EXPECT_NE(sent.find(std::string("Fake-0 ") + change.ModeSent + " +0+0"), std::string::npos) << change.What;
      EXPECT_NE(sent.find(change.Sent), std::string::npos) << change.What << "\n" << sent;
    }
  }
}

// The record of the monitor behind each listed device, from the words GetCurrentState names it by: Mutter's
// "unknown" and an EDID serial of 0 are not told.
TEST_F(MutterService, MonitorRecords) {
  // Number 1 is not found because each device has one monitor behind it; Fake-9 and the empty name
  // match no device.
  struct Case {
    const char* Device;
    DWORD Number;
    BOOL Found;
    const char* Description;
    const char* Make;
    const char* Model;
    const char* Serial;
  };
  const Case cases[] = {
      {"Fake-0", 0, 1, "DEL DELL U2415", "DEL", "DELL U2415", "7MT0167B2YNL"},
      {"Fake-1", 0, 1, "Generic Monitor", "", "", ""},
      {"Fake-0", 1, 0},
      {"Fake-9", 0, 0},
      {"", 0, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.Device) + " " + std::to_string(test.Number));
    DetailedMonitorRecord record;
    // Filled with 'x' so any field left unwritten would show. cb is the size of the whole detailed
    // record, which is passed through the short record's type with its cb telling how much room
    // follows.
    std::memset(&record, 'x', sizeof record);
    record.Device.cb = sizeof record;
    const BOOL found =
        mutter::EnumDisplayDevicesA(test.Device, test.Number, reinterpret_cast<DisplayDeviceShortA*>(&record), 0);
    ASSERT_EQ(found, test.Found);
    if (found == 0) continue;
    // The monitor's name is the device's name with \Monitor0 appended, and its DeviceID is built
    // from the device name as well.
    EXPECT_EQ(std::string(record.Device.DeviceName), std::string(test.Device) + "\\Monitor0");
    EXPECT_STREQ(record.Device.DeviceString, test.Description);
    // DeviceKey reads "gnome" for every monitor here, and the details carry no flags.
    EXPECT_EQ(record.Device.StateFlags, MONITOR_RECORD_ACTIVE | MONITOR_RECORD_ATTACHED);
    EXPECT_EQ(std::string(record.Device.DeviceID), std::string("MONITOR\\Default_Monitor\\") + test.Device);
    EXPECT_STREQ(record.Device.DeviceKey, "gnome");
    EXPECT_STREQ(record.Details.Connector, test.Device);
    EXPECT_STREQ(record.Details.Make, test.Make);
    EXPECT_STREQ(record.Details.Model, test.Model);
    EXPECT_STREQ(record.Details.Serial, test.Serial);
    EXPECT_EQ(record.Details.Flags, 0u);
  }
}

// A staged device's record with its details: the size the desktop shows, the exact rate
// (mHz, 0: none asked), the scale (1/1000, 0: none asked), the place.
StagedDevice Staged(const char* name, DWORD width, DWORD height, LONG x, LONG y, DWORD milliHz = 0,
                    DWORD scaleMilli = 0, bool primary = false) {
  // dmDriverExtra tells how large the DisplayModeDetails that follow the mode are. Position is
  // always sent, so each case gives a place for every device it turns on.
  StagedDevice device{name, {}, primary};
  DEVMODEA& mode = device.Mode.Mode;
  mode.dmSize = sizeof mode;
  mode.dmDriverExtra = sizeof(DisplayModeDetails);
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_POSITION;
  mode.dmPelsWidth = width;
  mode.dmPelsHeight = height;
  mode.dmPosition = {x, y};
  if (milliHz != 0) {
    mode.dmFields |= DM_DISPLAYFREQUENCY;
    // Rounded to whole Hz for the plain field, while the exact mHz goes in the details. 75004 and
    // 74990 both round to 75, so only the exact rate tells them apart. The first is within 0.01 Hz
    // of 75.000 and is sent; the second is BADMODE.
    mode.dmDisplayFrequency = (milliHz + 500) / 1000;
    device.Mode.Details.RefreshMilliHz = milliHz;
    device.Mode.Details.Flags |= MODE_DETAIL_EXACT_RATE;
  }
  if (scaleMilli != 0) {
    device.Mode.Details.ScaleMilli = scaleMilli;
    device.Mode.Details.Flags |= MODE_DETAIL_SCALE;
  }
  return device;
}
// A zero size with no rate or scale is how a case turns a device off. An Off device marked primary
// is BADPARAM.
StagedDevice Off(const char* name, bool primary = false) { return Staged(name, 0, 0, 0, 0, 0, 0, primary); }
StagedDevice Primary(StagedDevice device) {
  device.Primary = true;
  return device;
}
// Sets the field bit for any field, but writes a value only for depth, display flags or
// orientation.
StagedDevice With(StagedDevice device, DWORD field, DWORD value) {
  device.Mode.Mode.dmFields |= field;
  if (field == DM_BITSPERPEL) device.Mode.Mode.dmBitsPerPel = value;
  if (field == DM_DISPLAYFLAGS) device.Mode.Mode.dmDisplayFlags = value;
  if (field == DM_DISPLAYORIENTATION) device.Mode.Mode.dmDisplayOrientation = value;
  return device;
}

// The layouts sent: what follows "method " on each ApplyMonitorsConfig line.
std::vector<std::string> LayoutsSent(const std::string& calls) {
  std::vector<std::string> sent;
  for (std::size_t at = calls.find("ApplyMonitorsConfig"); at != std::string::npos;
       at = calls.find("ApplyMonitorsConfig", at + 1)) {
    const std::size_t from = calls.find("method ", at) + 7;
    sent.push_back(calls.substr(from, calls.find('\n', from) - from));
  }
  return sent;
}

// The stand-in: Fake-0 640x480@60 at +0+0, primary (modes 800x600 at 60 and 75 Hz, 480x640),
// Fake-1 1024x768@60 at +640+0; physical layout mode, scales 1 and 2.
TEST_F(MutterService, StagedDeskIsOneLayout) {
  struct Case {
    const char* What;
    StagedDesk Desk;
    bool Test;
    LONG Result;
    const char* Sent;  // the one layout sent, from its method on; "" for none
  };
  // In the places case, Fake-1's x of -1024 shifts the whole layout by +1024: Fake-0 lands at
  // +1024+100 and Fake-1 at +0+0.
  const Case cases[] = {
      {"two sizes, an exact rate, the primary moved",
       {Staged("Fake-0", 800, 600, 0, 0, 75000), Primary(Staged("Fake-1", 1024, 768, 800, 0, 60000))}, false,
       DISP_CHANGE_SUCCESSFUL,
       "1: Fake-0 800x600@75.000 +0+0 scale 1 transform 0; Fake-1 1024x768@60.000 +800+0 scale 1 transform 0 primary;"},
      {"the same tested", {Staged("Fake-0", 800, 600, 0, 0, 75000), Primary(Staged("Fake-1", 1024, 768, 800, 0))}, true,
       DISP_CHANGE_SUCCESSFUL,
       "0: Fake-0 800x600@75.000 +0+0 scale 1 transform 0; Fake-1 1024x768@60.000 +800+0 scale 1 transform 0 primary;"},
      {"a rate to 0.01 Hz", {Staged("Fake-0", 800, 600, 0, 0, 75004), Staged("Fake-1", 1024, 768, 800, 0)}, false,
       DISP_CHANGE_SUCCESSFUL,
       "1: Fake-0 800x600@75.000 +0+0 scale 1 transform 0 primary; Fake-1 1024x768@60.000 +800+0 scale 1 transform 0;"},
      {"no mode of that rate", {Staged("Fake-0", 800, 600, 0, 0, 74990), Staged("Fake-1", 1024, 768, 800, 0)}, false,
       DISP_CHANGE_BADMODE, ""},
      {"no mode of that size", {Staged("Fake-0", 640, 480, 0, 0), Staged("Fake-1", 800, 600, 640, 0)}, true,
       DISP_CHANGE_BADMODE, ""},
      {"no interlaced mode", {Staged("Fake-0", 640, 480, 0, 0), With(Staged("Fake-1", 1024, 768, 640, 0), DM_DISPLAYFLAGS,
                                                                    DM_INTERLACED)},
       false, DISP_CHANGE_BADMODE, ""},
      {"places are the caller's, the whole moved to the origin",
       {Staged("Fake-0", 640, 480, 0, 100), Staged("Fake-1", 1024, 768, -1024, 0)}, false, DISP_CHANGE_SUCCESSFUL,
       "1: Fake-0 640x480@60.000 +1024+100 scale 1 transform 0 primary; Fake-1 1024x768@60.000 +0+0 scale 1 "
       "transform 0;"},
      {"a scale Mutter lists", {Staged("Fake-0", 640, 480, 0, 0, 0, 2000), Staged("Fake-1", 1024, 768, 640, 0)}, false,
       DISP_CHANGE_SUCCESSFUL,
       "1: Fake-0 640x480@60.000 +0+0 scale 2 transform 0 primary; Fake-1 1024x768@60.000 +640+0 scale 1 transform 0;"},
      {"a scale it does not list", {Staged("Fake-0", 640, 480, 0, 0, 0, 1500), Staged("Fake-1", 1024, 768, 640, 0)},
       false, DISP_CHANGE_BADMODE, ""},
      {"the primary off: the other one is", {Off("Fake-0"), Staged("Fake-1", 1024, 768, 0, 0)}, false,
       DISP_CHANGE_SUCCESSFUL, "1: Fake-1 1024x768@60.000 +0+0 scale 1 transform 0 primary;"},
      {"the primary alone: the other kept", {Primary(Staged("Fake-1", 1024, 768, 640, 0))}, false,
       DISP_CHANGE_SUCCESSFUL,
       "1: Fake-0 640x480@60.000 +0+0 scale 1 transform 0; Fake-1 1024x768@60.000 +640+0 scale 1 transform 0 primary;"},
      {"every one off", {Off("Fake-0"), Off("Fake-1")}, false, DISP_CHANGE_FAILED, ""},
      {"primary and off", {Staged("Fake-0", 640, 480, 0, 0), Off("Fake-1", true)}, false, DISP_CHANGE_BADPARAM, ""},
      {"16 bits", {With(Staged("Fake-0", 640, 480, 0, 0), DM_BITSPERPEL, 16), Staged("Fake-1", 1024, 768, 640, 0)},
       false, DISP_CHANGE_BADMODE, ""},
      {"a device not listed", {Staged("Fake-0", 640, 480, 0, 0), Staged("Fake-9", 1024, 768, 640, 0)}, false,
       DISP_CHANGE_BADPARAM, ""},
      // A new transform asks GetResources first, which the stand-in does not answer.
      {"a rotation not confirmed", {With(Staged("Fake-0", 480, 640, 0, 0), DM_DISPLAYORIENTATION, DMDO_90),
                                    Staged("Fake-1", 1024, 768, 480, 0)},
       false, DISP_CHANGE_FAILED, ""},
  };
  // One ChangeDesk call must send at most one layout, and sends none when it fails.
  for (const Case& change : cases) {
    SCOPED_TRACE(change.What);
    const std::string before = Calls();
    EXPECT_EQ(mutter::ChangeDesk(change.Desk, change.Test), change.Result);
    const std::vector<std::string> sent = LayoutsSent(Calls().substr(before.size()));
    if (change.Sent[0] == '\0') {
      // The streamed message is evaluated only when the check fails, so front() is only read when
      // the vector holds something.
      EXPECT_TRUE(sent.empty()) << sent.front();
    } else {
      EXPECT_EQ(sent, std::vector<std::string>{change.Sent});
    }
  }
}

// The bus code in a process of its own (mutter-bus-probe), with the real libsystemd or one
// that lacks sd-bus functions: a bus library that cannot be loaded reads as no bus, and is
// told apart from it only when the run has a bus address.
TEST(BusLibrary, MissingIsToldApartFromNoBus) {
  const TempFolder folder;
  const MutterSession session({FAKE_DISPLAYCONFIG, "good", folder.File("calls")});
  struct Case {
    const char* What;
    bool Stub;
    std::string Address;
    const char* Printed;
  };
  const Case cases[] = {
      {"lacking functions, Mutter on the bus", true, session.BusAddress, "NoOwner library-missing\n"},
      {"lacking functions, no bus address", true, "", "NoOwner\n"},
      {"whole, Mutter on the bus", false, session.BusAddress, "Read\n"},
      {"whole, bus refused", false, "tcp:host=127.0.0.1,port=1", "NoOwner\n"},
      {"whole, no bus address", false, "", "NoOwner\n"},
  };
  for (const Case& test : cases) {
    RunOptions options;
    // Both variables are unset first, so the test's own environment cannot leak into the probe; an
    // empty Address in a case means the variable is absent.
    options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "LD_LIBRARY_PATH"};
    if (!test.Address.empty()) options.Environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", test.Address);
    // The stub directory comes first on the library path, so the probe loads the libsystemd in it,
    // which lacks sd-bus functions.
    if (test.Stub) options.Environment.emplace_back("LD_LIBRARY_PATH", LIBSYSTEMD_STUB_DIR);
    options.TimeoutSeconds = 20;
    // A separate process for each case, because the library is chosen when the process loads it
    // and the bus connection is opened once per process.
    const RunResult run = RunProgram(MUTTER_BUS_PROBE, options);
    // Every case exits 0, so only the printed word tells a missing library with an address apart
    // from a plain NoOwner.
    EXPECT_EQ(run.Out, test.Printed) << test.What << "\n" << run.Err;
    EXPECT_EQ(run.ExitCode, 0) << test.What;
  }
}

}  // namespace
