// The service choice as wlroots desktops and the others meet it: a compositor with
// zwlr_output_manager_v1 is served by it even with an X display at hand; one without an
// output protocol (weston) leaves the run to X11 as before; and a run without
// WAYLAND_DISPLAY never loads libwayland-client (the dynamic loader reports every library
// it loads, dlopen included, with LD_DEBUG=libs).
#include <gtest/gtest.h>

#include <filesystem>

#include "FakeCompositorRun.h"
#include "WlrootsRun.h"
#include "XServer.h"

namespace {

nlohmann::json OneHead() {
  return {{"protocols", {"wlroots"}},
          {"outputs",
           {{{"name", "WLR-1"}, {"position", {0, 0}}, {"current_mode", 0},
             {"modes", {{{"width", 640}, {"height", 480}, {"refresh_mhz", 60000}}}}}}}};
}

TEST(WaylandChoice, WestonWithoutOutputProtocolLeavesX11AsBefore) {
  const XServer xwayland(XServerKind::Xwayland);
  ASSERT_TRUE(std::filesystem::exists(xwayland.WaylandSocket())) << "weston's socket";
  const RunResult withWayland = RunOn({"/tmp", xwayland.WaylandSocket(), xwayland.Display}, TAVELON_PATH, {});
  const RunResult x11Only = RunOn({"/tmp", "", xwayland.Display}, TAVELON_PATH, {});
  EXPECT_EQ(withWayland.ExitCode, 0) << withWayland.Out << withWayland.Err;
  EXPECT_NE(withWayland.Out.find("Device Name: \"XWAYLAND0\""), std::string::npos) << withWayland.Out;
  EXPECT_EQ(withWayland.Out, x11Only.Out);
  // XWayland refuses changes on X11: the compositor owns the displays.
  const RunResult change = RunOn({"/tmp", xwayland.WaylandSocket(), xwayland.Display}, TAVELON_PATH,
                                 {"/Q", "/D0", "/X1024", "/Y768"});
  EXPECT_NE(change.Out.find("Error DISP_CHANGE_FAILED"), std::string::npos) << change.Out;
}

TEST(WaylandChoice, LibraryLoadedOnlyWithWaylandDisplay) {
  const XServer xvfb(XServerKind::Xvfb);
  const FakeCompositorRun compositor(OneHead());
  struct Case {
    const char* What;
    std::string Socket;
    bool Loads;
    const char* Lists;  // a device name the listing shows
  };
  const Case cases[] = {
      {"unset", "", false, "Device Name: \"screen"},
      {"a compositor with the output manager", compositor.Socket, true, "Device Name: \"WLR-1\""},
      // Loaded, nothing answers: X11 serves.
      {"no compositor there", "wayland-nobody", true, "Device Name: \"screen"},
  };
  for (const Case& test : cases) {
    const RunResult run =
        RunOn({compositor.RuntimeDir, test.Socket, xvfb.Display}, TAVELON_PATH, {}, {{"LD_DEBUG", "libs"}});
    EXPECT_EQ(run.ExitCode, 0) << test.What << "\n" << run.Out;
    EXPECT_EQ(run.Err.find("libwayland-client.so.0") != std::string::npos, test.Loads) << test.What;
    EXPECT_NE(run.Out.find(test.Lists), std::string::npos) << test.What << "\n" << run.Out;
  }
}

}  // namespace
