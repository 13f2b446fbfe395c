// The wlroots display service called in-process against the stand-in compositor: what the
// records hold and the changes the command line cannot ask for (other depths, a size left
// unsaid, no mode and no flag). One Wayland connection per process, as in the product, so
// one stand-in serves the whole suite and each test reads its own part of the log.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <memory>

#include "FakeCompositorRun.h"
#include "platform/wlroots/WlrootsDisplay.h"

namespace {

class WlrootsService : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto mode = [](int width, int height, int refreshMhz) {
      return nlohmann::json{{"width", width}, {"height", height}, {"refresh_mhz", refreshMhz}};
    };
    // A at (1024,0), B at the origin: B is the primary display. A's current refresh, 59.94 Hz,
    // is shown as 60; its 800x600 comes at 50 and 60 Hz.
    Compositor = std::make_unique<FakeCompositorRun>(nlohmann::json{
        {"protocols", {"wlroots"}},
        {"outputs",
         {{{"name", "A"}, {"description", "Panel A"}, {"position", {1024, 0}}, {"current_mode", 0},
           {"modes", {mode(1280, 1024, 59940), mode(800, 600, 50000), mode(800, 600, 60000)}}},
          {{"name", "B"}, {"description", "Panel B"}, {"position", {0, 0}}, {"current_mode", 0},
           {"modes", {mode(1024, 768, 60000)}}}}}});
    setenv("XDG_RUNTIME_DIR", Compositor->RuntimeDir.c_str(), 1);
    setenv("WAYLAND_DISPLAY", Compositor->Socket.c_str(), 1);
  }
  static void TearDownTestSuite() { Compositor.reset(); }
  static std::size_t Configurations() { return Compositor->RequestsOf("zwlr_output_manager_v1.create").size(); }
  static std::unique_ptr<FakeCompositorRun> Compositor;
};
std::unique_ptr<FakeCompositorRun> WlrootsService::Compositor;

TEST_F(WlrootsService, RecordsAndTheirSizes) {
  ASSERT_TRUE(wlroots::Available());
  DisplayDeviceShortA record;
  std::memset(&record, 'x', sizeof record);
  record.cb = offsetof(DisplayDeviceShortA, DeviceString);
  ASSERT_NE(wlroots::EnumDisplayDevicesA(nullptr, 0, &record, 0), 0);
  EXPECT_STREQ(record.DeviceName, "A");
  EXPECT_EQ(record.DeviceString[0], 'x');
  record.cb = sizeof record;
  ASSERT_NE(wlroots::EnumDisplayDevicesA(nullptr, 1, &record, 0), 0);
  EXPECT_STREQ(record.DeviceString, "Panel B");
  EXPECT_EQ(record.StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE);
  EXPECT_EQ(wlroots::EnumDisplayDevicesA(nullptr, 2, &record, 0), 0);
  // A head's name with device number 0 is the monitor on it, filled no further than cb says;
  // there is no second one.
  ASSERT_NE(wlroots::EnumDisplayDevicesA("A", 0, &record, 0), 0);
  EXPECT_STREQ(record.DeviceName, "A\\Monitor0");
  EXPECT_EQ(record.StateFlags, MONITOR_RECORD_ATTACHED | MONITOR_RECORD_ACTIVE);
  EXPECT_EQ(wlroots::EnumDisplayDevicesA("A", 1, &record, 0), 0);
  EXPECT_EQ(wlroots::EnumDisplayDevicesA("C", 0, &record, 0), 0);

  DEVMODEA mode{};
  ASSERT_NE(wlroots::EnumDisplaySettingsA("A", ENUM_CURRENT_SETTINGS, &mode), 0);
  // The current refresh is stated, not asked for: a change built from this record keeps it
  // (and its rotation, which it states as asked: the head's own).
  EXPECT_EQ(mode.dmFields, DM_POSITION | DM_DISPLAYORIENTATION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT);
  EXPECT_EQ(mode.dmDisplayOrientation, DMDO_DEFAULT);
  EXPECT_EQ(mode.dmPosition.x, 1024);
  EXPECT_EQ(mode.dmPosition.y, 0);
  EXPECT_EQ(mode.dmBitsPerPel, 32u);
  EXPECT_EQ(mode.dmPelsWidth, 1280u);
  EXPECT_EQ(mode.dmDisplayFrequency, 60u);
  ASSERT_NE(wlroots::EnumDisplaySettingsA("A", 1, &mode), 0);
  EXPECT_EQ(mode.dmPelsWidth, 800u);
  EXPECT_EQ(mode.dmDisplayFrequency, 50u);
  EXPECT_EQ(wlroots::EnumDisplaySettingsA("A", 3, &mode), 0);
  EXPECT_EQ(wlroots::EnumDisplaySettingsA("C", ENUM_CURRENT_SETTINGS, &mode), 0);
  // An empty name is the primary display.
  ASSERT_NE(wlroots::EnumDisplaySettingsA("", ENUM_CURRENT_SETTINGS, &mode), 0);
  EXPECT_EQ(mode.dmPelsWidth, 1024u);
}

TEST_F(WlrootsService, RefusedWithoutARequest) {
  const std::size_t before = Configurations();
  DEVMODEA mode{};
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmBitsPerPel = 16;
  mode.dmPelsWidth = 800;
  mode.dmPelsHeight = 600;
  EXPECT_EQ(wlroots::ChangeDisplaySettingsExA("A", &mode, nullptr, 0, nullptr), DISP_CHANGE_BADMODE);
  mode.dmFields = DM_PELSWIDTH;  // the height kept: 800x1024 is not offered
  EXPECT_EQ(wlroots::ChangeDisplaySettingsExA("A", &mode, nullptr, 0, nullptr), DISP_CHANGE_BADMODE);
  EXPECT_EQ(wlroots::ChangeDisplaySettingsExA("A", nullptr, nullptr, 0, nullptr), DISP_CHANGE_BADPARAM);
  EXPECT_EQ(wlroots::ChangeDisplaySettingsExA("C", nullptr, nullptr, CDS_SET_PRIMARY, nullptr), DISP_CHANGE_FAILED);
  // Turning off the primary is refused here too, not only by the command line's checks: the
  // desktop would lose its origin. B is the primary, by name and as the empty name.
  DEVMODEA off{};
  off.dmFields = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
  EXPECT_EQ(wlroots::ChangeDisplaySettingsExA("B", &off, nullptr, 0, nullptr), DISP_CHANGE_FAILED);
  EXPECT_EQ(wlroots::ChangeDisplaySettingsExA("", &off, nullptr, CDS_TEST, nullptr), DISP_CHANGE_FAILED);
  // A rotation past DMDO_270 and a scale no 256th holds are not sent.
  DetailedDevMode turned{};
  turned.Mode.dmFields = DM_DISPLAYORIENTATION;
  turned.Mode.dmDisplayOrientation = 4;
  turned.Mode.dmSize = sizeof(DEVMODEA);
  EXPECT_EQ(wlroots::ChangeDisplaySettingsExA("A", &turned.Mode, nullptr, 0, nullptr), DISP_CHANGE_BADPARAM);
  turned.Mode.dmFields = 0;
  turned.Mode.dmDriverExtra = sizeof(DisplayModeDetails);
  turned.Details.Flags = MODE_DETAIL_SCALE;
  turned.Details.ScaleMilli = 1;
  EXPECT_EQ(wlroots::ChangeDisplaySettingsExA("A", &turned.Mode, nullptr, 0, nullptr), DISP_CHANGE_BADMODE);
  EXPECT_EQ(Configurations(), before);
}

// 800x600 at 60 Hz, nearest A's 59.94 (not 50); A's left edge touches nothing it would move.
TEST_F(WlrootsService, NearestRefreshAndTheStateReadAgain) {
  DEVMODEA mode{};
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmBitsPerPel = 32;
  mode.dmPelsWidth = 800;
  mode.dmPelsHeight = 600;
  ASSERT_EQ(wlroots::ChangeDisplaySettingsExA("A", &mode, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
  // B, which keeps its mode, is named too (first: it changes nothing).
  const auto sent = Compositor->RequestsOf("zwlr_output_configuration_head_v1.set_mode");
  EXPECT_EQ(sent, (std::vector<std::string>{"zwlr_output_configuration_head_v1.set_mode [\"B mode 0\"]",
                                            "zwlr_output_configuration_head_v1.set_mode [\"A mode 2\"]"}));
  DEVMODEA current{};
  ASSERT_NE(wlroots::EnumDisplaySettingsA("A", ENUM_CURRENT_SETTINGS, &current), 0);
  EXPECT_EQ(current.dmPelsWidth, 800u);
  EXPECT_EQ(current.dmDisplayFrequency, 60u);
}

}  // namespace
