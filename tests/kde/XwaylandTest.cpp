// tavelon under KWin with XWayland: with WAYLAND_DISPLAY it lists KWin's outputs through KDE's
// protocols rather than XWayland's emulated X11 outputs; without it, X11 serves as before.
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "KwinRun.h"
#include "XrandrNames.h"

namespace {

// The values of one field of each listed device, such as "Device Name".
std::vector<std::string> Fields(const std::string& listing, const std::string& field) {
  std::vector<std::string> values;
  const std::regex value(field + R"re(: "([^"]*)")re");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), value); it != std::sregex_iterator(); ++it) {
    values.push_back((*it)[1]);
  }
  return values;
}

TEST(KwinXwayland, KdeServiceIsChosenOverXwaylandsX11) {
  const KwinSession session(KwinSession::Kind::VirtualXwayland);
  ASSERT_FALSE(session.XwaylandDisplay.empty());
  const RunResult both = RunTavelon(session, {}, session.XwaylandDisplay);
  // XWayland 24 names its outputs after KWin's too: the device string tells the service.
  EXPECT_EQ(Fields(both.Out, "Device Name"), (std::vector<std::string>{"Virtual-0", "Virtual-1"})) << both.Out;
  EXPECT_EQ(Fields(both.Out, "Device String"), (std::vector<std::string>{"KWin", "KWin"})) << both.Out;
  EXPECT_EQ(both.ExitCode, 0);

  RunOptions options;
  options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XAUTHORITY"};
  options.Environment = {{"DISPLAY", session.XwaylandDisplay}};
  const RunResult x11 = RunProgram(TAVELON_PATH, options);
  EXPECT_EQ(Fields(x11.Out, "Device Name"), XrandrConnectedNames(session.XwaylandDisplay)) << x11.Out;
  EXPECT_EQ(Fields(x11.Out, "Device String"),
            (std::vector<std::string>{"The X.Org Foundation", "The X.Org Foundation"})) << x11.Out;
}

}  // namespace
