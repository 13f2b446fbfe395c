// A session bus whose library cannot be loaded (here libsystemd.so.0 without sd-bus, first on
// the library path): the run uses X11 as with no bus, silently, except for a change under
// GNOME on X11, which would go behind Mutter's back and is refused with one line on
// standard error.
#include <gtest/gtest.h>

#include "MutterRun.h"
#include "Sim.h"
#include "X11Run.h"

namespace {

RunResult RunWithoutBusLibrary(const std::string& busAddress, const XServer& server,
                               const std::vector<std::string>& arguments) {
  RunOptions options;
  options.Arguments = arguments;
  options.Unset = {"XAUTHORITY", "WAYLAND_DISPLAY"};
  options.Environment = {{"DBUS_SESSION_BUS_ADDRESS", busAddress},
                         {"DISPLAY", server.Display},
                         {"LD_LIBRARY_PATH", LIBSYSTEMD_STUB_DIR}};
  options.TimeoutSeconds = 20;
  return RunProgram(TAVELON_PATH, options);
}

const std::string Refusal =
    "GNOME's display interface could not be reached (libsystemd could not be loaded): nothing changed.\r\n";

TEST(NoBusLibrary, UnderGnomeOnX11ChangesAreRefused) {
  DummyXServer server(2);
  const MutterSession session(MutterSession::Kind::X11Compositor, server.Display);
  const MutterState mutterBefore = QueryState(session);
  const XrandrState xrandrBefore = QueryState(server);

  const RunResult listing = RunWithoutBusLibrary(session.BusAddress, server, {});
  EXPECT_EQ(listing.Out, RunTavelon({"", server.Display}, {}).Out);
  EXPECT_EQ(listing.Err, "");
  EXPECT_EQ(listing.ExitCode, 0);

  const std::tuple<std::vector<std::string>, std::string> changes[] = {
      {{"/Q", "/D0", "/X800", "/Y600"},
       Lines({"Device 0 Current resolution: 1024-768 Bits: 32", "Changing resolution to 800x600 on device 0",
              "Error DISP_CHANGE_FAILED", ""})},
      {{"/Q", "/P1"}, Lines({"Error DISP_CHANGE_FAILED", ""})},
  };
  for (const auto& [arguments, out] : changes) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const RunResult run = RunWithoutBusLibrary(session.BusAddress, server, arguments);
    EXPECT_EQ(run.Out, out);
    EXPECT_EQ(run.Err, Refusal);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(QueryState(session).Monitors, mutterBefore.Monitors);
    EXPECT_EQ(QueryState(server).Outputs, xrandrBefore.Outputs);
  }
}

// Without GNOME's window manager nothing would go behind anyone's back: X11 changes the
// displays as with no bus at all.
TEST(NoBusLibrary, ElsewhereX11ServesSilently) {
  DummyXServer server(2);
  const RunResult run = RunWithoutBusLibrary("unix:path=/nonexistent/bus", server, {"/Q", "/D0", "/X800", "/Y600"});
  EXPECT_EQ(run.Out.rfind(Lines({"Device 0 Current resolution: 1024-768 Bits: 32",
                                 "Changing resolution to 800x600 on device 0"}) +
                              "Successful Change: DUMMY0 ",
                          0),
            0u)
      << run.Out;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(QueryState(server).Outputs.at(0).substr(0, 26), "DUMMY0 primary 800x600+0+0");
}

}  // namespace
