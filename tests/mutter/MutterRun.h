// Runs the built tavelon with a private session bus and reads Mutter's state back through
// GetCurrentState as gdbus prints it: the reference client's view, parsed only as far as the
// tests check it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MutterSession.h"
#include "Process.h"

// Runs build/tavelon (or the program given, such as the sanitized build) with
// DBUS_SESSION_BUS_ADDRESS, DISPLAY and XAUTHORITY as given; an empty value leaves the
// variable unset. A sanitizer's report ends a sanitized build with exit code 86.
struct SessionVariables {
  std::string BusAddress;
  std::string Display;
  std::string Authority;
};
RunResult RunTavelon(const SessionVariables& session, const std::vector<std::string>& arguments,
                     const char* program = TAVELON_PATH);

// Mutter's state in short: the serial and one line per monitor in Mutter's order,
// "Meta-0 1280x720@60.000 +0+0 primary": connector, current mode id ("none" without one),
// the position of its logical monitor ("off" in none), its scale when not 1 ("scale 2.0"),
// its transform when not 0 ("transform 3"), "primary" for the primary one.
struct MutterState {
  std::uint32_t Serial = 0;
  std::vector<std::string> Monitors;
};
MutterState ParseCurrentState(const std::string& gvariantText);
MutterState QueryState(const MutterSession& session);

// One monitor of GetCurrentState in full: every mode in Mutter's order, the current one, and
// its logical monitor's place.
struct MutterMode {
  int Width = 0;  // pixels, as the monitor scans out
  int Height = 0;
  double RefreshHz = 0;
};
struct MutterMonitor {
  std::string Connector;
  std::vector<MutterMode> Modes;
  int Current = -1;         // index into Modes; -1: none
  bool InLogical = false;   // in a logical monitor
  int X = 0, Y = 0;         // its logical monitor's position
  bool Primary = false;
};
std::vector<MutterMonitor> ParseMonitors(const std::string& gvariantText);

// Checks a JSON listing (the output of a run with J) against the monitors: names, order,
// attached and primary flags, the current mode's size, rounded refresh and place, and every
// mode's size and rounded refresh. For monitors that are not turned.
void ExpectJsonListingMatches(const std::string& document, const std::vector<MutterMonitor>& monitors);

// Applies a layout with the temporary method through gdbus, on the serial Mutter holds now.
// The layout in GVariant text, as "[(0, 0, 1.0, uint32 0, true, [('DUMMY0', '1024x768@60.004',
// @a{sv} {})])]"; monitors left out are switched off. Throws when Mutter refuses it.
void ApplyLayout(const MutterSession& session, const std::string& layout);
