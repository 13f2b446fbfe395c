// A private KWin for the end-to-end runs: kwin_wayland's virtual backend with two outputs
// (or as many as asked), Virtual-0, Virtual-1, ... at 1024x768 in a row, on a private XDG_RUNTIME_DIR, optionally with
// XWayland. It runs from a copy of the binary in a private folder (the installed one carries a
// file capability that a container may not grant), is ready once it starts the program it
// was given, and is stopped by its own pid when the object goes. Runs as root.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct TempFolder;

struct KwinSession {
  enum class Kind {
    Virtual,          // --virtual, two outputs
    VirtualXwayland,  // the same with --xwayland; XwaylandDisplay names it
  };
  // Throws std::runtime_error when KWin cannot be started.
  explicit KwinSession(Kind kind = Kind::Virtual, int outputCount = 2);
  ~KwinSession();
  KwinSession(const KwinSession&) = delete;
  KwinSession& operator=(const KwinSession&) = delete;

  std::string RuntimeDir;       // for XDG_RUNTIME_DIR
  std::string Socket;           // for WAYLAND_DISPLAY
  std::string XwaylandDisplay;  // VirtualXwayland only, such as ":1"

  // What `kscreen-doctor -o` prints, without its colour sequences. Throws on failure.
  std::string KscreenDoctorOutputs() const;
  // What `kscreen-doctor -j` prints: every output's state as JSON. Throws on failure.
  std::string KscreenDoctorJson() const;
  // Applies settings with kscreen-doctor, such as "output.Virtual-0.scale.1.2". Throws on failure.
  void KscreenDoctorSet(const std::vector<std::string>& settings) const;

 private:
  std::unique_ptr<TempFolder> Folder;
  int KwinPid = -1;
};
