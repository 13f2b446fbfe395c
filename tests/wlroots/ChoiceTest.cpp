// The service choice as wlroots desktops and the others meet it: a compositor with
// zwlr_output_manager_v1 is served by it even with an X display at hand; one without an
// output protocol (weston) leaves the run to X11 as before; a compositor that takes no
// connection (stopped, its listen queue full) leaves it to X11 after the deadline; a socket
// handed down already connected (WAYLAND_SOCKET) is used first, as libwayland uses it; and a
// run without either never loads libwayland-client (the dynamic loader reports every
// library it loads, dlopen included, with LD_DEBUG=libs).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "FakeCompositorRun.h"
#include "FullListenQueue.h"
#include "Sim.h"
#include "WlrootsRun.h"
#include "XServer.h"
#include "XrandrNames.h"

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
  EXPECT_NE(withWayland.Out.find("Device Name: \"" + XrandrConnectedNames(xwayland.Display).at(0) +
                                 "\"  \r\nDevice String: \"The X.Org Foundation\""),
            std::string::npos)
      << withWayland.Out;
  EXPECT_EQ(withWayland.Out, x11Only.Out);
  // XWayland refuses changes on X11, and its tests: the compositor owns the displays. The
  // reason says so, and what kept tavelon from asking the compositor.
  const std::string owned = "These outputs are XWayland's and the Wayland compositor owns the displays; ";
  const std::string after = ": nothing changed; run tavelon in the desktop user's own session.";
  const std::tuple<std::string, std::string> sessions[] = {
      {xwayland.WaylandSocket(),
       "the compositor named by WAYLAND_DISPLAY=" + xwayland.WaylandSocket() + " offers no output protocol"},
      {"", "it cannot be asked: WAYLAND_DISPLAY is not set"},
  };
  const std::string before = xwayland.Xrandr({"--verbose"});
  for (const auto& [socket, reason] : sessions) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"/Q", "/D0", "/X1024", "/Y768"}, {"/Q", "/T", "/D0", "/X1024", "/Y768"}}) {
      SCOPED_TRACE(socket + " " + testing::PrintToString(arguments));
      const RunResult change = RunOn({"/tmp", socket, xwayland.Display}, TAVELON_PATH, arguments);
      EXPECT_NE(change.Out.find("Error DISP_CHANGE_FAILED"), std::string::npos) << change.Out;
      EXPECT_EQ(change.Err, Lines({owned + reason + after}));
      EXPECT_EQ(change.ExitCode, 0);
      EXPECT_EQ(xwayland.Xrandr({"--verbose"}), before);
    }
  }
}

TEST(WaylandChoice, CompositorTakingNoConnectionLeavesX11AtTheDeadline) {
  const XServer xvfb(XServerKind::Xvfb);
  const TempFolder runtime;
  const FullListenQueue named(runtime.File("wayland-stopped"));
  const FullListenQueue absolute(runtime.File("stopped-by-path"));
  ASSERT_TRUE(named.Full && absolute.Full);
  const RunResult x11Only = RunOn({runtime.Path, "", xvfb.Display}, TAVELON_PATH, {});
  ASSERT_EQ(x11Only.ExitCode, 0) << x11Only.Out << x11Only.Err;
  // WAYLAND_DISPLAY as a name in XDG_RUNTIME_DIR, and as an absolute path.
  for (const std::string& socket : {std::string("wayland-stopped"), runtime.File("stopped-by-path")}) {
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = RunOn({runtime.Path, socket, xvfb.Display}, TAVELON_PATH, {});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(run.TimedOut) << socket;
    // The connect's deadline (3 s), then the X11 listing.
    EXPECT_LT(seconds, 8.0) << socket;
    EXPECT_EQ(run.Out, x11Only.Out) << socket;
    EXPECT_EQ(run.Err, "") << socket;
    EXPECT_EQ(run.ExitCode, 0) << socket;
  }
}

// A connection to the socket at the path, kept open across exec, as a compositor hands one
// down to a client it starts; -1 when it cannot be made.
int HandedDown(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

TEST(WaylandChoice, SocketHandedDownIsUsedFirst) {
  const FakeCompositorRun compositor(OneHead());
  const TempFolder runtime;
  const FullListenQueue stopped(runtime.File("wayland-stopped"));
  ASSERT_TRUE(stopped.Full);
  // Alone, and before a WAYLAND_DISPLAY that would lead nowhere (no X display either).
  for (const std::string& named : {std::string(), std::string("wayland-stopped")}) {
    const int handedDown = HandedDown(compositor.RuntimeDir + "/" + compositor.Socket);
    ASSERT_GE(handedDown, 0);
    const RunResult run =
        RunOn({runtime.Path, named, ""}, TAVELON_PATH, {}, {{"WAYLAND_SOCKET", std::to_string(handedDown)}});
    close(handedDown);
    EXPECT_EQ(ListedNames(run.Out), std::vector<std::string>{"WLR-1"}) << named << "\n" << run.Out << run.Err;
    EXPECT_EQ(run.ExitCode, 0) << named;
  }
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
