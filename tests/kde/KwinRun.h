// Runs the built tavelon against a private KWin and reads KWin's outputs back through
// kscreen-doctor, the reference client, parsed only as far as the tests check them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KwinSession.h"
#include "Process.h"

// Runs build/tavelon with XDG_RUNTIME_DIR and WAYLAND_DISPLAY of the session, DISPLAY as
// given (empty: unset), and no session bus.
RunResult RunTavelon(const KwinSession& session, const std::vector<std::string>& arguments,
                     const std::string& display = "");

// One output as kscreen-doctor shows it.
struct KscreenOutput {
  std::string Name;
  bool Enabled = false;
  std::uint32_t Priority = 0;  // 1 for the primary output; 0 when none is shown
  std::string CurrentMode;     // such as "1024x768@60"; empty without one
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Width = 0;  // KWin's geometry: logical units, the mode's size divided by the scale
  std::int32_t Height = 0;
  // "Virtual-0 enabled 1024x768@60 +0+0 priority 1"
  std::string Summary() const;
};
std::vector<KscreenOutput> ParseKscreenDoctor(const std::string& text);
std::vector<std::string> Summaries(const std::vector<KscreenOutput>& outputs);
std::vector<std::string> QueryOutputs(const KwinSession& session);

// "+1024+0 768x1024": a place and a size.
std::string Place(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);
// A scale with two decimals: "1.25".
std::string ScaleText(double scale);

// Each output as kscreen-doctor -j shows it: "Virtual-1 on +1024+0 768x1024 rotation 8 scale
// 1.00" (the position in KWin's logical units, the mode's size as the desktop shows it) and
// " priority 2" when withPriority; "Virtual-1 off" for one that is off. KWin's logical size
// shows in where it places the neighbours: kscreen-doctor -o works its own out (Plasma 6's
// rounds up, KWin itself to the nearest unit, as its xdg_output says).
std::vector<std::string> KwinShows(const KwinSession& session, bool withPriority = true);
