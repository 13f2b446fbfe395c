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
