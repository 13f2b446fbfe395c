#include "KwinSession.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Process.h"

namespace {

constexpr auto StartTimeout = std::chrono::seconds(30);

}  // namespace

KwinSession::KwinSession(Kind kind, int outputCount) : Folder(std::make_unique<TempFolder>()) {
  RuntimeDir = Folder->File("runtime");
  mkdir(RuntimeDir.c_str(), 0700);
  mkdir(Folder->File("home").c_str(), 0700);
  Socket = "tavelon-kwin";
  // KWin 5.27 uses its own Qt platform plugin only in a program named kwin_wayland.
  const std::string kwin = Folder->File("kwin_wayland");
  std::filesystem::copy_file("/usr/bin/kwin_wayland", kwin);
  // KWin starts the programs it is given once its outputs (and XWayland) are up; this one
  // tells the display and ends, leaving nothing to stop but KWin.
  const std::string told = Folder->File("told");
  const std::string script = Folder->File("tell.sh");
  WriteFile(script, "#!/bin/sh\necho \"$DISPLAY\" > " + told + ".part && mv " + told + ".part " + told + "\n");
  chmod(script.c_str(), 0700);
  std::vector<std::string> arguments = {kwin,          "--virtual", "--width", "1024", "--height",
                                        "768",         "--output-count", std::to_string(outputCount), "--no-lockscreen",
                                        "--socket", Socket};
  if (kind == Kind::VirtualXwayland) arguments.push_back("--xwayland");
  arguments.push_back(script);
  KwinPid = SpawnProgram(arguments,
                         {{"XDG_RUNTIME_DIR", RuntimeDir}, {"HOME", Folder->File("home")}, {"KWIN_COMPOSE", "Q"},
                          {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""}},
                         Folder->File("kwin.log"));
  const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
  while (!std::filesystem::exists(told)) {
    if (std::chrono::steady_clock::now() > deadline || waitpid(KwinPid, nullptr, WNOHANG) == KwinPid) {
      const std::string log = ReadFile(Folder->File("kwin.log"));
      StopProgram(KwinPid);
      throw std::runtime_error("kwin_wayland did not start in time:\n" + log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::istringstream words(ReadFile(told));
  words >> XwaylandDisplay;
}

KwinSession::~KwinSession() { StopProgram(KwinPid); }

namespace {

RunResult RunKscreenDoctor(const KwinSession& session, const std::string& home, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.Arguments = arguments;
  options.Environment = {{"XDG_RUNTIME_DIR", session.RuntimeDir}, {"WAYLAND_DISPLAY", session.Socket},
                         {"QT_QPA_PLATFORM", "wayland"}, {"HOME", home}};
  options.Unset = {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
  options.TimeoutSeconds = 20;
  // kscreen-doctor gives up on its connection after a few seconds, which a loaded machine's
  // KWin can take to answer a new client; nothing was asked then, so it is run again, up to
  // three times in all.
  RunResult result = RunProgram("/usr/bin/kscreen-doctor", options);
  for (int again = 0; again < 2 && result.ExitCode != 0 && result.Err.find("timed out") != std::string::npos; ++again) {
    result = RunProgram("/usr/bin/kscreen-doctor", options);
  }
  return result;
}

// Whether a listing (-o or -j) shows outputs and every one of them off. KWin never gets
// there: it refuses a configuration that turns off the last output ("disabled" holds no
// "enabled"). Plasma 6's kscreen-doctor showed it once on a loaded machine, right after a
// change KWin had confirmed; such a read is no state of KWin's.
bool ShowsEveryOutputOff(const std::string& out) {
  const bool json = out.find("\"outputs\"") != std::string::npos;
  if (json) return out.find("\"enabled\": true") == std::string::npos;
  return out.find("Output:") != std::string::npos && out.find("enabled") == std::string::npos;
}

// A listing, read again a moment later (three reads in all) while it shows every output off.
RunResult ReadKscreenDoctor(const KwinSession& session, const std::string& home, const std::string& what) {
  RunResult result = RunKscreenDoctor(session, home, {what});
  for (int again = 0; again < 2 && result.ExitCode == 0 && ShowsEveryOutputOff(result.Out); ++again) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    result = RunKscreenDoctor(session, home, {what});
  }
  return result;
}

}  // namespace

std::string KwinSession::KscreenDoctorOutputs() const {
  const RunResult result = ReadKscreenDoctor(*this, Folder->File("home"), "-o");
  if (result.ExitCode != 0) throw std::runtime_error("kscreen-doctor -o failed: " + result.Err);
  return std::regex_replace(result.Out, std::regex("\x1b\\[[0-9;]*m"), "");
}

std::string KwinSession::KscreenDoctorJson() const {
  const RunResult result = ReadKscreenDoctor(*this, Folder->File("home"), "-j");
  if (result.ExitCode != 0) throw std::runtime_error("kscreen-doctor -j failed: " + result.Err);
  return result.Out;
}

void KwinSession::KscreenDoctorSet(const std::vector<std::string>& settings) const {
  const RunResult result = RunKscreenDoctor(*this, Folder->File("home"), settings);
  if (result.ExitCode != 0) throw std::runtime_error("kscreen-doctor failed: " + result.Out + result.Err);
}
