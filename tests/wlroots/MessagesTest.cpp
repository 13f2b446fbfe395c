// What libwayland-client and the compositor have to say reaches standard error as the output
// layer shows every text the program did not write itself: one line per message, each
// control character as "?", ended by CR LF. A compositor's protocol error carries a text of
// its choosing (the stand-in's holds escape sequences and line breaks); a bad XDG_RUNTIME_DIR
// is the user's text, echoed back.
#include <gtest/gtest.h>

#include "FakeCompositorRun.h"
#include "Sim.h"
#include "WlrootsRun.h"
#include "XServer.h"

namespace {

const std::string Hostile = "\x1b[31mred\x1b[0m\r\nsecond line\x07\ttab\x7f";
const std::string HostileShown = "?[31mred?[0m??second line??tab?";

// One line of shown text: nothing below code 32 (nor 127) but its final CR LF.
void ExpectOneShownLine(const std::string& err, const std::string& what) {
  ASSERT_GE(err.size(), 2u) << what;
  EXPECT_EQ(err.substr(err.size() - 2), "\r\n") << what;
  for (std::size_t i = 0; i + 2 < err.size(); ++i) {
    const auto code = static_cast<unsigned char>(err[i]);
    EXPECT_TRUE(code >= 32 && code != 127) << what << ": byte " << i << " is " << int(code);
  }
}

TEST(WaylandMessages, CompositorProtocolErrorIsOneShownLine) {
  const FakeCompositorRun compositor({{"protocols", {"wlroots"}}, {"manager_error", Hostile + "\n"}, {"outputs", {}}});
  const RunResult run = RunOn({compositor.RuntimeDir, compositor.Socket}, TAVELON_PATH, {});
  // The compositor's message, then the line that says what was tried.
  const std::size_t firstEnd = run.Err.find("\r\n") + 2;
  const std::string message = run.Err.substr(0, firstEnd);
  ExpectOneShownLine(message, "protocol error");
  // libwayland's own words around the compositor's text: "interface@id: error code: text"
  // ("interface#id" from libwayland 1.23, Debian 13), the line breaks that end it dropped.
  EXPECT_TRUE(message.starts_with("zwlr_output_manager_v1@") || message.starts_with("zwlr_output_manager_v1#"))
      << run.Err;
  EXPECT_TRUE(message.ends_with(": error 0: " + HostileShown + "\r\n")) << run.Err;
  // The compositor is lost: no device can be read.
  EXPECT_EQ(run.Out, Lines({"Error EnumDisplayDevices for device 0"}));
  EXPECT_EQ(run.Err.substr(firstEnd), Lines({"tavelon: no display device could be read: the compositor named by "
                                             "WAYLAND_DISPLAY=" + compositor.Socket + " lists no output"}));
  EXPECT_EQ(run.ExitCode, 1);
}

// XDG_RUNTIME_DIR that cannot hold the socket WAYLAND_DISPLAY names: said in libwayland's
// words, and X11 serves the run.
TEST(WaylandMessages, RuntimeDirThatCannotHoldTheSocketIsOneShownLine) {
  const XServer xvfb(XServerKind::Xvfb);
  const RunResult x11Only = RunOn({"/tmp", "", xvfb.Display}, TAVELON_PATH, {});
  ASSERT_EQ(x11Only.ExitCode, 0) << x11Only.Out << x11Only.Err;
  const std::string invalid = "error: XDG_RUNTIME_DIR is invalid or not set in the environment.\r\n";
  const std::string longDir = "/" + std::string(100, 'r') + Hostile;
  const std::string longDirShown = "/" + std::string(100, 'r') + HostileShown;
  const struct {
    const char* What;
    std::string RuntimeDir;
    std::string Err;
  } cases[] = {
      {"empty", "", invalid},
      {"relative, hostile", "run" + Hostile, invalid},
      {"too long, hostile", longDir,
       "error: socket path \"" + longDirShown + "/wayland-0\" plus null terminator exceeds 108 bytes\r\n"},
  };
  for (const auto& test : cases) {
    const RunResult run = RunOn({test.RuntimeDir, "wayland-0", xvfb.Display}, TAVELON_PATH, {});
    ExpectOneShownLine(run.Err, test.What);
    EXPECT_EQ(run.Err, test.Err) << test.What;
    EXPECT_EQ(run.Out, x11Only.Out) << test.What;
    EXPECT_EQ(run.ExitCode, 0) << test.What;
  }
}

// A compositor that offers neither output protocol, with no bus and no X display: after the
// refusal, one line says what each desktop answered, so the user knows what to fix.
TEST(WaylandMessages, NoOutputProtocolIsNamed) {
  for (const nlohmann::json& protocols : {nlohmann::json::array(), nlohmann::json::array({"wlroots"})}) {
    SCOPED_TRACE(protocols.dump());
    const FakeCompositorRun compositor({{"protocols", protocols}, {"outputs", nlohmann::json::array()}});
    const RunResult run = RunOn({compositor.RuntimeDir, compositor.Socket}, TAVELON_PATH, {"/Q"});
    EXPECT_EQ(run.Out, Lines({"Error EnumDisplayDevices for device 0"}));
    const std::string compositorTried = "the compositor named by WAYLAND_DISPLAY=" + compositor.Socket;
    EXPECT_EQ(run.Err, Lines({"tavelon: no display device could be read: " + compositorTried +
                              (protocols.empty() ? " offers no output protocol; no session bus "
                                                   "(DBUS_SESSION_BUS_ADDRESS is not set); DISPLAY is not set"
                                                 : " lists no output")}));
    EXPECT_EQ(run.ExitCode, 1);
  }
}

}  // namespace
