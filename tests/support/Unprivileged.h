// The unprivileged user the wlroots compositors run as (sway and labwc refuse root), and the
// programs meant for them with it (their XWayland admits only that uid). Runs as root.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Process.h"

// Makes folder reachable by that user and a runtime folder in it that the user owns (0700);
// returns its path. Throws std::runtime_error when it cannot hand the folder over.
std::string MakeUnprivilegedRuntimeFolder(const TempFolder& folder);

// The command that runs the program as that user, with no supplementary groups.
std::vector<std::string> AsUnprivileged(const std::vector<std::string>& command);

// Runs the program as that user with only the environment given on top of ours, the session
// variables (bus, X display, Wayland display, sway's socket) removed, within 20 s.
RunResult RunUnprivileged(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment);
