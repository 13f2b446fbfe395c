/*
 * Starts a headless sway as an unprivileged user inside a temporary folder and blocks until it is
 * usable, then runs clients against it. The constructor prepares a runtime folder owned by that
 * user and a readable config, then spawns sway with a cleared outer session. It polls the runtime
 * folder for the Wayland and IPC sockets, storing them in Socket and IpcSocket. It treats sway as
 * ready only once swaymsg lists exactly the requested number of outputs. Run hands RuntimeDir,
 * Socket and IpcSocket to every client, GetOutputs goes through Run, and the destructor stops sway
 * by its pid.
 */
#include "SwaySession.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "Unprivileged.h"

namespace {

// Only HEADLESS-1 and HEADLESS-2 get a mode and position here; any further output keeps what sway
// gives it.
const char* const Config =
    "output HEADLESS-1 mode 1024x768 position 0 0\n"
    "output HEADLESS-2 mode 800x600 position 1024 0\n"
    "xwayland enable\n";

}  // namespace

SwaySession::SwaySession(int outputs) : Folder(std::make_unique<TempFolder>()) {
  // The user must reach the folder, its runtime folder and the configuration.
  RuntimeDir = MakeUnprivilegedRuntimeFolder(*Folder);
  WriteFile(Folder->File("config"), Config);
  // The config is written by this root process, so 0644 is what lets the unprivileged sway read
  // it.
  chmod(Folder->File("config").c_str(), 0644);
  // The outer session's variables are set empty so sway neither attaches to the caller's display
  // nor talks to its bus; outputs sets how many headless outputs wlroots creates.
  Pid = SpawnProgram(AsUnprivileged({"sway", "-c", Folder->File("config")}),
                     {{"XDG_RUNTIME_DIR", RuntimeDir}, {"HOME", Folder->Path}, {"WLR_BACKENDS", "headless"},
                      {"WLR_HEADLESS_OUTPUTS", std::to_string(outputs)}, {"WLR_LIBINPUT_NO_DEVICES", "1"},
                      {"WLR_RENDERER", "pixman"}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""},
                      {"DBUS_SESSION_BUS_ADDRESS", ""}, {"SWAYSOCK", ""}},
                     Folder->File("sway.log"));
  // Polls every 50 ms for at most 20 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    for (const auto& entry : std::filesystem::directory_iterator(RuntimeDir)) {
      const std::string name = entry.path().filename();
      // The IPC socket is kept as a full path, because SWAYSOCK takes a path.
      if (name.rfind("sway-ipc.", 0) == 0) IpcSocket = entry.path();
      // WAYLAND_DISPLAY takes a bare name within XDG_RUNTIME_DIR; the lock file shares the prefix
      // (wayland-1.lock beside wayland-1), so it is skipped.
      if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) Socket = name;
    }
    if (!IpcSocket.empty() && !Socket.empty()) {
      const RunResult listed = Run("/usr/bin/swaymsg", {"-r", "-t", "get_outputs"});
      // Parsing without exceptions turns bad output into a discarded value, which is not an array,
      // so the loop just keeps waiting.
      const auto parsed = nlohmann::json::parse(listed.Out, nullptr, false);
      if (listed.ExitCode == 0 && parsed.is_array() && parsed.size() == std::size_t(outputs)) break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // The log is read before sway is stopped so the exception carries everything sway wrote.
      const std::string log = ReadFile(Folder->File("sway.log"));
      StopProgram(Pid);
      Pid = -1;
      throw std::runtime_error("sway did not come up:\n" + log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

SwaySession::~SwaySession() { StopProgram(Pid); }

RunResult SwaySession::Run(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& extra) const {
  std::vector<std::pair<std::string, std::string>> environment = {
      {"XDG_RUNTIME_DIR", RuntimeDir}, {"WAYLAND_DISPLAY", Socket}, {"SWAYSOCK", IpcSocket}};
  // The caller's extra variables come after the session's three.
  environment.insert(environment.end(), extra.begin(), extra.end());
  return RunUnprivileged(program, arguments, environment);
}

std::string SwaySession::GetOutputs() const {
  const RunResult run = Run("/usr/bin/swaymsg", {"-r", "-t", "get_outputs"});
  if (run.ExitCode != 0) throw std::runtime_error("swaymsg failed: " + run.Err);
  return run.Out;
}
