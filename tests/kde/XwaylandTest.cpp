// tavelon under KWin with XWayland: with WAYLAND_DISPLAY it lists KWin's outputs through KDE's
// protocols rather than XWayland's emulated X11 outputs; without it, X11 serves as before.
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "KwinRun.h"

namespace {

std::vector<std::string> DeviceNames(const std::string& listing) {
  std::vector<std::string> names;
  const std::regex name(R"re(Device Name: "([^"]*)")re");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), name); it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

TEST(KwinXwayland, KdeServiceIsChosenOverXwaylandsX11) {
  const KwinSession session(KwinSession::Kind::VirtualXwayland);
  ASSERT_FALSE(session.XwaylandDisplay.empty());
  const RunResult both = RunTavelon(session, {}, session.XwaylandDisplay);
  EXPECT_EQ(DeviceNames(both.Out), (std::vector<std::string>{"Virtual-0", "Virtual-1"})) << both.Out;
  EXPECT_EQ(both.ExitCode, 0);

  RunOptions options;
  options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XAUTHORITY"};
  options.Environment = {{"DISPLAY", session.XwaylandDisplay}};
  const RunResult x11 = RunProgram(TAVELON_PATH, options);
  EXPECT_EQ(DeviceNames(x11.Out), (std::vector<std::string>{"XWAYLAND0", "XWAYLAND1"})) << x11.Out;
}

}  // namespace
