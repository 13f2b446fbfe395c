// Under headless Mutter with Xwayland: a tavelon that finds the session bus uses Mutter's
// interface; one without DBUS_SESSION_BUS_ADDRESS falls back to X11 on Xwayland, where the
// compositor owns the displays, and must refuse a change rather than report a success.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "MutterRun.h"
#include "Sim.h"
#include "XrandrNames.h"

namespace {

TEST(Xwayland, ServiceFollowsTheSessionBus) {
  const MutterSession session(MutterSession::Kind::HeadlessXwayland);
  ASSERT_FALSE(session.XwaylandDisplay.empty());

  const RunResult withBus = RunTavelon({session.BusAddress, session.XwaylandDisplay, session.XwaylandAuthority}, {"/Q", "/P1"});
  EXPECT_NE(withBus.Out.find(Lines({"Successful: Primary set to 1  Meta-1 MetaVendor"})), std::string::npos)
      << withBus.Out;
  EXPECT_EQ(QueryState(session).Monitors,
            (std::vector<std::string>{"Meta-0 1280x720@60.000 +0+0", "Meta-1 1024x768@75.000 +1280+0 primary"}));

  // Xwayland hears of the new primary from Mutter a moment later; the primary change below
  // must name the device that is not primary by then. An Xwayland that lists one output only
  // never shows it: the wait is bounded.
  RunOptions xrandr;
  xrandr.Arguments = {"--query"};
  xrandr.Environment = {{"DISPLAY", session.XwaylandDisplay}, {"XAUTHORITY", session.XwaylandAuthority}};
  xrandr.TimeoutSeconds = 20;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (RunProgram("/usr/bin/xrandr", xrandr).Out.find(" connected primary 1024x768+1280+0") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  const MutterState beforeX11 = QueryState(session);
  const RunResult listing = RunTavelon({"", session.XwaylandDisplay, session.XwaylandAuthority}, {});
  // Through X11: XWayland's own names (XWayland 24 takes Mutter's) and the X server's vendor,
  // never Mutter's.
  const std::vector<std::string> names = XrandrConnectedNames(session.XwaylandDisplay, session.XwaylandAuthority);
  ASSERT_FALSE(names.empty());
  EXPECT_NE(listing.Out.find("Device Name: \"" + names[0] + "\"  \r\nDevice String: \"The X.Org Foundation\""),
            std::string::npos)
      << listing.Out;
  EXPECT_EQ(listing.Out.find("MetaVendor"), std::string::npos) << listing.Out;
  // Every change through X11 is refused, its test too, a primary change's test among them:
  // the compositor owns the displays, and the reason says what kept tavelon from it.
  // A device XWayland does not name primary, for a primary change the service is asked; an
  // XWayland that lists one output only (as Mutter 48's may) has none to ask for.
  std::vector<std::vector<std::string>> runs = {{"/Q", "/D0", "/X800", "/Y600"}, {"/Q", "/T", "/D0", "/X800", "/Y600"}};
  for (std::size_t start = listing.Out.find("Device Num: "); start != std::string::npos;) {
    const std::size_t next = listing.Out.find("Device Num: ", start + 1);
    const std::string block = listing.Out.substr(start, next == std::string::npos ? std::string::npos : next - start);
    if (block.find("DISPLAY_DEVICE_PRIMARY_DEVICE") == std::string::npos) {
      const std::string other = "/P" + block.substr(12, block.find(' ', 12) - 12);
      runs.push_back({"/Q", other});
      runs.push_back({"/Q", "/T", other});
      break;
    }
    start = next;
  }
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const RunResult change = RunTavelon({"", session.XwaylandDisplay, session.XwaylandAuthority}, arguments);
    EXPECT_NE(change.Out.find(Lines({"Error DISP_CHANGE_FAILED"})), std::string::npos) << change.Out;
    // Mutter is XWayland's window manager: its interface is what could not be reached.
    EXPECT_EQ(change.Err, Lines({"GNOME's display interface could not be reached (DBUS_SESSION_BUS_ADDRESS is not "
                                 "set, as under sudo): nothing changed; run tavelon in the desktop user's own "
                                 "session."}));
    EXPECT_EQ(QueryState(session).Monitors, beforeX11.Monitors);
  }
}

}  // namespace
