// Running the built tavelon on a Wayland compositor, and wlr-randr, the reference client of
// zwlr_output_manager_v1, as the truth to compare with.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "FakeCompositorRun.h"
#include "Process.h"

struct WaylandSession {
  std::string RuntimeDir;  // XDG_RUNTIME_DIR
  std::string Socket;      // WAYLAND_DISPLAY; empty: unset
  std::string Display;     // DISPLAY; empty: unset
};

// Runs the program with only the session's variables (no session bus, no X display unless
// given), within 20 s.
RunResult RunOn(const WaylandSession& session, const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& extra = {});

// wlr-randr's view, head by head: "800x600@59.940 +0+0" (the current mode's size and refresh
// as wlr-randr prints them, the size alone for a mode with no fixed rate, then the
// position), or "off".
std::map<std::string, std::string> WlrRandrHeads(const std::string& wlrRandrOutput);

// wlr-randr's view of each enabled head's rotation and scale: "270 1.500000" (its Transform
// and Scale lines as it prints them).
std::map<std::string, std::string> WlrRandrTurns(const std::string& wlrRandrOutput);

// wlr-randr --json's view (0.4 and later), head by head: "270 1.5 +1024+0" (transform as it
// names it, scale, position) for a head that is on, "off" for one that is not.
std::map<std::string, std::string> WlrRandrJsonTurns(const std::string& wlrRandrJson);

// The device names the listing shows, in order.
std::vector<std::string> ListedNames(const std::string& listing);

// The requests of one configuration as the stand-in logs them: created at the serial, the
// heads' requests, then the end, "apply" or "test".
std::vector<std::string> Configuration(int serial, const std::vector<std::vector<std::string>>& heads,
                                       const std::string& end = "apply");

// The two lists, one after the other.
std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second);

// What was asked of the stand-in's output manager, without the destroy requests that a run
// ending may or may not have sent out.
std::vector<std::string> ConfigurationRequests(const FakeCompositorRun& compositor);

// One head of a configuration as the stand-in logs it. No scale unless one is asked: the
// compositor keeps its own.
std::vector<std::string> On(const std::string& head, const std::string& mode, int x, int y, int transform = 0,
                            const std::string& scale = "");

// A head switched off in a configuration, as the stand-in logs it.
std::vector<std::string> Off(const std::string& head);
