// Headless sway for the end-to-end runs: two headless outputs (HEADLESS-1 at 1024x768 at
// (0,0), HEADLESS-2 at 800x600 at (1024,0); more when asked, at wlroots' 1280x720, placed by
// sway) with XWayland, run as the unprivileged user 65534 (sway refuses root) on a private
// XDG_RUNTIME_DIR that user owns; ready once its IPC lists every output (bounded wait).
// Stopped by its pid when the object goes. Programs meant for it run as the same user (its
// XWayland admits only that uid). Runs as root.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Process.h"

struct SwaySession {
  // Throws std::runtime_error with sway's log when it does not come up.
  explicit SwaySession(int outputs = 2);
  ~SwaySession();
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;

  std::string RuntimeDir;  // XDG_RUNTIME_DIR
  std::string Socket;      // WAYLAND_DISPLAY
  std::string IpcSocket;   // SWAYSOCK

  // Runs the program as user 65534 with only this session's variables (and the extra ones),
  // within 20 s.
  RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& extra = {}) const;
  // `swaymsg -t get_outputs` as sway prints it (JSON). Throws when it fails.
  std::string GetOutputs() const;

 private:
  std::unique_ptr<TempFolder> Folder;
  int Pid = -1;
};
