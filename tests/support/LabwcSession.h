// Headless labwc for the end-to-end runs: three headless outputs, each 1280x720 with no modes
// of its own, laid out by labwc from right to left (HEADLESS-3 at (0,0)), run as the
// unprivileged user 65534 on a private XDG_RUNTIME_DIR that user owns; ready once wlr-randr
// lists all three (bounded wait). Stopped by its pid when the object goes. Programs meant for
// it run as the same user. Runs as root.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Process.h"

struct LabwcSession {
  // Throws std::runtime_error with labwc's log when it does not come up.
  LabwcSession();
  ~LabwcSession();
  LabwcSession(const LabwcSession&) = delete;
  LabwcSession& operator=(const LabwcSession&) = delete;

  std::string RuntimeDir;  // XDG_RUNTIME_DIR
  std::string Socket;      // WAYLAND_DISPLAY

  // Runs the program as user 65534 with only this session's variables, within 20 s.
  RunResult Run(const std::string& program, const std::vector<std::string>& arguments) const;
  // wlr-randr's output as it prints it. Throws when it fails.
  std::string WlrRandr(const std::vector<std::string>& arguments = {}) const;

 private:
  std::unique_ptr<TempFolder> Folder;
  int Pid = -1;
};
