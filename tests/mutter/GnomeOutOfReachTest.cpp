// GNOME on X11 with its display interface out of reach: a session bus whose library cannot be
// loaded (here libsystemd.so.0 without sd-bus, first on the library path), no session bus at
// all (as under sudo, which keeps DISPLAY and drops DBUS_SESSION_BUS_ADDRESS), or a bus where
// GNOME is not. The run lists through X11 as with no bus, silently; a change or a test would
// go behind Mutter's back and is refused with one line on standard error that says why.
#include <gtest/gtest.h>

#include "MutterRun.h"
#include "Sim.h"
#include "X11Run.h"

namespace {

struct OutOfReach {
  const char* What;
  std::string BusAddress;  // empty: unset
  bool WithoutBusLibrary;
  std::string Reason;  // the line on standard error for a change
};

RunResult RunOutOfReach(const OutOfReach& how, const XServer& server, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.Arguments = arguments;
  options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
  options.Environment = {{"DISPLAY", server.Display}};
  if (!how.BusAddress.empty()) options.Environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", how.BusAddress);
  if (how.WithoutBusLibrary) options.Environment.emplace_back("LD_LIBRARY_PATH", LIBSYSTEMD_STUB_DIR);
  options.TimeoutSeconds = 20;
  return RunProgram(TAVELON_PATH, options);
}

TEST(GnomeOutOfReach, UnderGnomeOnX11ChangesAreRefused) {
  DummyXServer server(3);
  const MutterSession session(MutterSession::Kind::X11Compositor, server.Display);
  const MutterSession emptyBus(std::vector<std::string>{});
  const MutterState mutterBefore = QueryState(session);
  const XrandrState xrandrBefore = QueryState(server);
  const std::string listingThroughX11 = RunTavelon({"", server.Display}, {}).Out;

  const OutOfReach ways[] = {
      {"the bus library cannot be loaded", session.BusAddress, true,
       "GNOME's display interface could not be reached (libsystemd could not be loaded): nothing changed.\r\n"},
      {"no session bus, as under sudo", "", false,
       "GNOME's display interface could not be reached (DBUS_SESSION_BUS_ADDRESS is not set, as under sudo): "
       "nothing changed; run tavelon in the desktop user's own session.\r\n"},
      {"a bus where GNOME is not", emptyBus.BusAddress, false,
       "GNOME's display interface is not on the session bus in DBUS_SESSION_BUS_ADDRESS: nothing changed.\r\n"},
  };
  // DUMMY1 to a size that would overlap DUMMY2 had RandR made it, the primary, and tests of both.
  const std::tuple<std::vector<std::string>, std::string> changes[] = {
      {{"/Q", "/D1", "/X1280", "/Y720"},
       Lines({"Device 1 Current resolution: 1024-768 Bits: 32", "Changing resolution to 1280x720 on device 1",
              "Error DISP_CHANGE_FAILED", ""})},
      {{"/Q", "/P1"}, Lines({"Error DISP_CHANGE_FAILED", ""})},
      {{"/Q", "/T", "/P1"}, Lines({"Error DISP_CHANGE_FAILED", ""})},
      {{"/Q", "/T", "/D1", "/X800", "/Y600"},
       Lines({"Device 1 Current resolution: 1024-768 Bits: 32", "Testing resolution 800x600 on device 1",
              "Error DISP_CHANGE_FAILED", ""})},
  };
  for (const OutOfReach& how : ways) {
    SCOPED_TRACE(how.What);
    const RunResult listing = RunOutOfReach(how, server, {});
    EXPECT_EQ(listing.Out, listingThroughX11);
    EXPECT_EQ(listing.Err, "");
    EXPECT_EQ(listing.ExitCode, 0);
    for (const auto& [arguments, out] : changes) {
      SCOPED_TRACE(testing::PrintToString(arguments));
      const RunResult run = RunOutOfReach(how, server, arguments);
      EXPECT_EQ(run.Out, out);
      EXPECT_EQ(run.Err, how.Reason);
      EXPECT_EQ(run.ExitCode, 0);
      EXPECT_EQ(QueryState(session).Monitors, mutterBefore.Monitors);
      EXPECT_EQ(QueryState(server).Outputs, xrandrBefore.Outputs);
    }
  }
}

// Without GNOME's window manager nothing would go behind anyone's back: X11 changes the
// displays as with no bus at all, whichever way the bus is missing.
TEST(GnomeOutOfReach, ElsewhereX11ServesSilently) {
  const OutOfReach ways[] = {
      {"the bus library cannot be loaded", "unix:path=/nonexistent/bus", true, ""},
      {"no session bus", "", false, ""},
  };
  for (const OutOfReach& how : ways) {
    SCOPED_TRACE(how.What);
    DummyXServer server(2);
    const RunResult run = RunOutOfReach(how, server, {"/Q", "/D0", "/X800", "/Y600"});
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
}

}  // namespace
