// The KDE display service called in-process, built with AddressSanitizer and
// UndefinedBehaviorSanitizer, against the stand-in compositor's hostile outputs: what the
// records hold for every number KWin's protocol can carry, names that lead back to one
// device each, and layouts that would leave the 32-bit range refused without a request. One
// connection per process, as in the product.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <memory>
#include <set>

#include "FakeCompositorRun.h"
#include "KdeFixtures.h"
#include "platform/kde/KdeDisplay.h"

namespace {

class KdeService : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Compositor = std::make_unique<FakeCompositorRun>(Hostile());
    setenv("XDG_RUNTIME_DIR", Compositor->RuntimeDir.c_str(), 1);
    setenv("WAYLAND_DISPLAY", Compositor->Socket.c_str(), 1);
  }
  static void TearDownTestSuite() { Compositor.reset(); }
  static std::unique_ptr<FakeCompositorRun> Compositor;
};
std::unique_ptr<FakeCompositorRun> KdeService::Compositor;

std::string NameOf(DWORD number) {
  DisplayDeviceShortA record{};
  record.cb = sizeof record;
  if (kde::EnumDisplayDevicesA(nullptr, number, &record, 0) == 0) return "(none)";
  return std::string(record.DeviceName, strnlen(record.DeviceName, sizeof record.DeviceName));
}

// "WxH@Hz" of a mode, "WxH@Hz+X+Y" of the current one; "(none)" when the query fails.
std::string ModeText(const std::string& device, DWORD number) {
  DEVMODEA mode{};
  if (kde::EnumDisplaySettingsA(device.c_str(), number, &mode) == 0) return "(none)";
  std::string text = std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight) + "@" +
                     std::to_string(mode.dmDisplayFrequency);
  if (number == ENUM_CURRENT_SETTINGS) {
    text += "+" + std::to_string(mode.dmPosition.x) + "+" + std::to_string(mode.dmPosition.y);
  }
  return text;
}

std::vector<std::string> ModesOf(const std::string& device) {
  std::vector<std::string> modes;
  for (DWORD number = 0; number < 100; ++number) {
    const std::string mode = ModeText(device, number);
    if (mode == "(none)") break;
    modes.push_back(mode);
  }
  return modes;
}

TEST_F(KdeService, AvailableWithBothGlobals) { EXPECT_TRUE(kde::Available()); }

TEST_F(KdeService, EveryDeviceUnderItsOwnName) {
  const std::vector<std::string> expected = {"unnamed~1", "unnamed~2", "DP-1", "DP-1~2", "\x1b[31mred\x07",
                                             "edge",      "odd",       "no-mode"};
  for (DWORD number = 0; number < expected.size(); ++number) EXPECT_EQ(NameOf(number), expected[number]);
  EXPECT_EQ(NameOf(49), "Virtual-49");
  EXPECT_EQ(NameOf(50), "(none)");
  // Each name leads back to its own device: every device stands somewhere else.
  std::set<std::string> places;
  for (DWORD number = 0; number < 50; ++number) {
    if (number != 7) places.insert(ModeText(NameOf(number), ENUM_CURRENT_SETTINGS));
  }
  EXPECT_EQ(places.size(), 49u);
  EXPECT_EQ(places.count("(none)"), 0u);
}

TEST_F(KdeService, DescriptionsAndFlags) {
  DisplayDeviceShortA record{};
  record.cb = sizeof record;
  ASSERT_NE(kde::EnumDisplayDevicesA(nullptr, 4, &record, 0), 0);
  EXPECT_STREQ(record.DeviceString, "\x1b]0;title\x07");
  EXPECT_EQ(record.StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);
  ASSERT_NE(kde::EnumDisplayDevicesA(nullptr, 0, &record, 0), 0);
  EXPECT_STREQ(record.DeviceString, "KWin");
  // The order's first name is shared: the first device of that name is primary.
  ASSERT_NE(kde::EnumDisplayDevicesA(nullptr, 2, &record, 0), 0);
  EXPECT_EQ(record.StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE);
}

TEST_F(KdeService, ModesThatFitNoRecordAreLeftOut) {
  struct Case {
    std::string Device;
    std::string Current;
    std::vector<std::string> Modes;
  };
  const Case cases[] = {
      {"DP-1", "1024x768@60+2048+0", {"1024x768@60"}},
      {"DP-1~2", "1024x768@60+3072+0", {"1024x768@60"}},
      // Negative, zero and unsent sizes and a negative refresh are left out; the widest
      // refresh rounds to 2147484 Hz.
      {"\x1b[31mred\x07", "1024x768@60+4096+0", {"1024x768@60", "2147483647x2147483647@2147484"}},
      {"edge", "1024x768@60+2147482623+2147482879", {"1024x768@60", "2048x1536@60"}},
      // A transform KWin never sends turns nothing; a scale of 0 is taken as 1.
      {"odd", "1280x1024@60+-2147483648+-2147483648", {"1280x1024@60", "2147483647x1@0"}},
      {"no-mode", "(none)", {"1024x768@60"}},
  };
  for (const Case& device : cases) {
    EXPECT_EQ(ModeText(device.Device, ENUM_CURRENT_SETTINGS), device.Current) << device.Device;
    EXPECT_EQ(ModesOf(device.Device), device.Modes) << device.Device;
  }
}

TEST_F(KdeService, ChangesThatCannotBeMadeAskNothing) {
  struct Case {
    std::string Device;
    DEVMODEA Mode;
    LONG Result;
  };
  DEVMODEA grow{};
  grow.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  grow.dmPelsWidth = 2048;
  grow.dmPelsHeight = 1536;
  DEVMODEA huge = grow;
  huge.dmPelsWidth = 2147483647;
  huge.dmPelsHeight = 2147483647;
  DEVMODEA deep{};
  deep.dmFields = DM_BITSPERPEL;
  deep.dmBitsPerPel = 16;
  const Case cases[] = {
      {"edge", grow, DISP_CHANGE_FAILED},               // past the 32-bit range
      {"\x1b[31mred\x07", huge, DISP_CHANGE_FAILED},    // likewise
      {"odd", deep, DISP_CHANGE_BADMODE},               // 32 bits or nothing
      {"no-mode", grow, DISP_CHANGE_FAILED},            // no current mode to start from
      {"DP-1", grow, DISP_CHANGE_BADMODE},              // no such size
      {"nobody", grow, DISP_CHANGE_FAILED},             // no such device
  };
  for (const Case& change : cases) {
    DEVMODEA mode = change.Mode;
    EXPECT_EQ(kde::ChangeDisplaySettingsExA(change.Device.c_str(), &mode, nullptr, 0, nullptr), change.Result)
        << change.Device;
  }
  EXPECT_EQ(Compositor->RequestsOf("kde_output_management_v2."), std::vector<std::string>{});
}

// Rotations, scales and turning off that KWin's outputs cannot take are refused before any
// request: the service's own checks, also where the core already refused.
TEST_F(KdeService, DeskChangesThatCannotBeMadeAskNothing) {
  const auto request = [](DWORD fields, DWORD orientation, DWORD scaleMilli) {
    DetailedDevMode mode{};
    mode.Mode.dmSize = sizeof(DEVMODEA);
    mode.Mode.dmFields = fields;
    // With the size fields: 1024x768 as the desktop would show it; off: 0 by 0.
    if (fields == (DM_DISPLAYORIENTATION | DM_PELSWIDTH | DM_PELSHEIGHT)) {
      mode.Mode.dmPelsWidth = 1024;
      mode.Mode.dmPelsHeight = 768;
    }
    mode.Mode.dmDisplayOrientation = orientation;
    if (scaleMilli != 0) {
      mode.Mode.dmDriverExtra = sizeof(DisplayModeDetails);
      mode.Details.ScaleMilli = scaleMilli;
      mode.Details.Flags = MODE_DETAIL_SCALE;
    }
    return mode;
  };
  const DWORD off = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
  const struct {
    std::string Device;
    DetailedDevMode Mode;
    LONG Result;
  } cases[] = {
      {"DP-1", request(off, 0, 0), DISP_CHANGE_FAILED},                            // the primary stays on
      {"no-mode", request(off, 0, 0), DISP_CHANGE_FAILED},                         // no place on the desk
      {"Virtual-8", request(DM_DISPLAYORIENTATION, 4, 0), DISP_CHANGE_BADMODE},   // no such rotation
      {"Virtual-8", request(0, 0, 4), DISP_CHANGE_BADMODE},                       // below half a 120th
      {"edge", request(0, 0, 10), DISP_CHANGE_FAILED},         // 1/120: past the 32-bit range
      {"edge", request(DM_DISPLAYORIENTATION, DMDO_90, 0), DISP_CHANGE_FAILED},   // turned: past the range
      // Turned, 1024x768 on the desktop is a 768x1024 mode, which the device lacks.
      {"Virtual-8", request(DM_DISPLAYORIENTATION | DM_PELSWIDTH | DM_PELSHEIGHT, DMDO_90, 0), DISP_CHANGE_BADMODE},
  };
  for (const auto& change : cases) {
    DetailedDevMode mode = change.Mode;
    EXPECT_EQ(kde::ChangeDisplaySettingsExA(change.Device.c_str(), &mode.Mode, nullptr, 0, nullptr), change.Result)
        << change.Device << " " << mode.Mode.dmFields;
  }
  EXPECT_EQ(Compositor->RequestsOf("kde_output_management_v2."), std::vector<std::string>{});
}

// The current mode's placement for numbers KWin never sends: a transform past 7 turns nothing,
// a scale of 0 is 1, and the logical size is then the mode's.
TEST_F(KdeService, PlacementOfAnOddDevice) {
  DetailedDevMode mode{};
  mode.Mode.dmSize = sizeof(DEVMODEA);
  mode.Mode.dmDriverExtra = sizeof(DisplayModeDetails);
  ASSERT_NE(kde::EnumDisplaySettingsA("odd", ENUM_CURRENT_SETTINGS, &mode.Mode), 0);
  EXPECT_NE(mode.Mode.dmFields & DM_DISPLAYORIENTATION, 0u);
  EXPECT_EQ(mode.Mode.dmDisplayOrientation, DMDO_DEFAULT);
  EXPECT_EQ(mode.Details.ScaleMilli, 1000u);
  EXPECT_EQ(mode.Details.LogicalWidth, 1280u);
  EXPECT_EQ(mode.Details.LogicalHeight, 1024u);
}

// The monitor behind each device, as device number 0 of its name: the EDID where one decodes
// (DP-1: KWin's serial_number is not asked then), else make, model and serial as sent, a
// serial of zeros left out; EDID texts that are no base64 or too short are no EDID.
TEST_F(KdeService, MonitorBehindEachDevice) {
  struct Case {
    std::string Device;
    std::string DeviceId;
    std::string Make;
    std::string Model;
    std::string Serial;
    DWORD Flags;
  };
  const Case cases[] = {
      {"unnamed~1", "MONITOR\\Default_Monitor\\", "", "", "", 0},
      {"unnamed~2", "MONITOR\\Default_Monitor\\", "", "", "", 0},
      {"DP-1", "MONITOR\\DELA0E7\\DP-1", "", "DELL U2415", "7MT0167B2YNL", MONITOR_DETAIL_EDID},
      {"DP-1~2", "MONITOR\\Default_Monitor\\DP-1", "", "", "", 0},
      {"\x1b[31mred\x07", "MONITOR\\Default_Monitor\\\x1b[31mred\x07", "\x1b]0;title\x07", "", "\x1b[2J", 0},
      {"Virtual-49", "MONITOR\\Default_Monitor\\Virtual-49", "", "", "", 0},
  };
  for (const Case& monitor : cases) {
    SCOPED_TRACE(monitor.Device);
    DetailedMonitorRecord record{};
    record.Device.cb = sizeof record;
    auto* shortRecord = reinterpret_cast<DisplayDeviceShortA*>(&record);
    ASSERT_NE(kde::EnumDisplayDevicesA(monitor.Device.c_str(), 0, shortRecord, 0), 0);
    EXPECT_EQ(std::string(record.Device.DeviceName), monitor.Device.substr(0, 22) + "\\Monitor0");
    EXPECT_EQ(std::string(record.Device.DeviceID), monitor.DeviceId);
    EXPECT_EQ(std::string(record.Device.DeviceKey), "kde");
    EXPECT_EQ(std::string(record.Details.Make), monitor.Make);
    EXPECT_EQ(std::string(record.Details.Model), monitor.Model);
    EXPECT_EQ(std::string(record.Details.Serial), monitor.Serial);
    EXPECT_EQ(record.Details.Flags, monitor.Flags);
    EXPECT_EQ(kde::EnumDisplayDevicesA(monitor.Device.c_str(), 1, shortRecord, 0), 0);
  }
  DisplayDeviceShortA record{};
  record.cb = sizeof record;
  for (const char* name : {"", "DP-9", "DP-1\\Monitor0"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(kde::EnumDisplayDevicesA(name, 0, &record, 0), 0);
  }
}

// Staged desks that cannot be made: each refused whole, tested or not, with nothing sent.
TEST_F(KdeService, StagedDesksThatCannotBeMadeSendNothing) {
  const auto staged = [](const std::string& device, DWORD width, DWORD height, std::int64_t milliHz,
                         bool primary = false) {
    StagedDevice place{device, {}, primary};
    DEVMODEA& mode = place.Mode.Mode;
    mode.dmSize = sizeof(DEVMODEA);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_POSITION;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    if (milliHz != 0) {
      mode.dmFields |= DM_DISPLAYFREQUENCY;
      mode.dmDisplayFrequency = DWORD((milliHz + 500) / 1000);
      mode.dmDriverExtra = sizeof(DisplayModeDetails);
      place.Mode.Details.RefreshMilliHz = DWORD(milliHz);
      place.Mode.Details.Flags = MODE_DETAIL_EXACT_RATE;
    }
    return place;
  };
  const auto interlaced = [&](StagedDevice place) {
    place.Mode.Mode.dmFields |= DM_DISPLAYFLAGS;
    place.Mode.Mode.dmDisplayFlags = DM_INTERLACED;
    return place;
  };
  const auto at = [](StagedDevice place, LONG x, LONG y) {
    place.Mode.Mode.dmPosition = {x, y};
    return place;
  };
  const struct {
    std::string Why;
    StagedDesk Desk;
    LONG Result;
  } cases[] = {
      {"a size the device lacks", {staged("Virtual-8", 1024, 768, 0), staged("Virtual-9", 800, 600, 0)},
       DISP_CHANGE_BADMODE},
      // DP-1's one mode is 59.5 Hz: 59.49 is not it, nor is 60.
      {"an exact rate 0.01 Hz off", {staged("DP-1", 1024, 768, 59490), staged("Virtual-9", 1024, 768, 0)},
       DISP_CHANGE_BADMODE},
      {"an interlaced mode", {interlaced(staged("Virtual-9", 1024, 768, 60000)), staged("Virtual-8", 1024, 768, 0)},
       DISP_CHANGE_BADMODE},
      {"a place past the 32-bit range",
       {at(staged("Virtual-9", 1024, 768, 0), Int32Max - 10, 0), staged("Virtual-8", 1024, 768, 0)},
       DISP_CHANGE_FAILED},
      {"a name no device has", {staged("Virtual-9", 1024, 768, 0), staged("DP-9", 1024, 768, 0)}, DISP_CHANGE_BADPARAM},
      {"the primary turned off", {staged("Virtual-9", 0, 0, 0, true), staged("Virtual-8", 1024, 768, 0)},
       DISP_CHANGE_FAILED},
  };
  for (const auto& change : cases) {
    SCOPED_TRACE(change.Why);
    EXPECT_EQ(kde::ChangeDesk(change.Desk, true), change.Result);
    EXPECT_EQ(kde::ChangeDesk(change.Desk, false), change.Result);
  }
  EXPECT_EQ(Compositor->RequestsOf("kde_output_management_v2."), std::vector<std::string>{});
}

}  // namespace
