/*
 * Starts labwc headless as the unprivileged user on a private runtime folder, polls until it is
 * usable, and then runs tools as that same user against its socket. The constructor first looks
 * for the Wayland socket labwc creates in RuntimeDir, then asks wlr-randr, through Run, to list
 * the outputs. Run and WlrRandr need Socket to be set, so they only make sense once the
 * constructor has returned.
 */
#include "LabwcSession.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "Unprivileged.h"

namespace {

constexpr int Outputs = 3;

}  // namespace

LabwcSession::LabwcSession() : Folder(std::make_unique<TempFolder>()) {
  // The user must reach the folder, its runtime folder and the (empty) configuration folder.
  RuntimeDir = MakeUnprivilegedRuntimeFolder(*Folder);
  mkdir(Folder->File("config").c_str(), 0755);
  Pid = SpawnProgram(AsUnprivileged({"labwc", "-C", Folder->File("config")}),
                     {{"XDG_RUNTIME_DIR", RuntimeDir}, {"HOME", Folder->Path}, {"WLR_BACKENDS", "headless"},
                      {"WLR_HEADLESS_OUTPUTS", std::to_string(Outputs)}, {"WLR_LIBINPUT_NO_DEVICES", "1"},
                      {"WLR_RENDERER", "pixman"}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""},
                      {"DBUS_SESSION_BUS_ADDRESS", ""}},
                     Folder->File("labwc.log"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    for (const auto& entry : std::filesystem::directory_iterator(RuntimeDir)) {
      const std::string name = entry.path().filename();
      // A name such as "wayland-0" is taken and "wayland-0.lock" is skipped; if several names
      // match, the last one listed wins.
      if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) Socket = name;
    }
    if (!Socket.empty()) {
      const RunResult heads = Run("/usr/bin/wlr-randr", {});
      std::size_t listed = 0;
      // Counts the occurrences of "HEADLESS-" in wlr-randr's text; the session is ready only with
      // exactly three of them and a zero exit code.
      for (std::size_t at = heads.Out.find("HEADLESS-"); at != std::string::npos; at = heads.Out.find("HEADLESS-", at + 1)) {
        ++listed;
      }
      if (heads.ExitCode == 0 && listed == Outputs) break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      const std::string log = ReadFile(Folder->File("labwc.log"));
      // A constructor that throws runs no destructor, so labwc has to be stopped here.
      StopProgram(Pid);
      Pid = -1;
      throw std::runtime_error("labwc did not come up:\n" + log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

LabwcSession::~LabwcSession() { StopProgram(Pid); }

RunResult LabwcSession::Run(const std::string& program, const std::vector<std::string>& arguments) const {
  // Only XDG_RUNTIME_DIR and WAYLAND_DISPLAY are passed, and they name this session's folder and
  // socket.
  return RunUnprivileged(program, arguments, {{"XDG_RUNTIME_DIR", RuntimeDir}, {"WAYLAND_DISPLAY", Socket}});
}

std::string LabwcSession::WlrRandr(const std::vector<std::string>& arguments) const {
  const RunResult run = Run("/usr/bin/wlr-randr", arguments);
  if (run.ExitCode != 0) throw std::runtime_error("wlr-randr failed: " + run.Err);
  return run.Out;
}
