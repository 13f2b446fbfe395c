/*
 * Brings up a private dbus-daemon and then a compositor on it, each spawned in the background and
 * polled with gdbus until it answers, and keeps their pids for the destructor. Every constructor
 * calls StartBus before StartCompositor, because the compositor is handed BusAddress. The Kind
 * constructor builds Mutter's command line for each kind. For HeadlessXwayland it also waits for a
 * file written by a program that Mutter runs, and reads the Xwayland display and authority from
 * that file. GetCurrentStateText then queries the running compositor over the same bus.
 */
#include "MutterSession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sstream>
#include <thread>

#include "Process.h"

namespace {

constexpr auto StartTimeout = std::chrono::seconds(30);

// Reaps the child when it has ended; a pid that is not a child of this process never counts as
// ended.
bool Ended(int pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

// Waits, bounded, until the condition holds; false when the process ended first.
template <typename Condition>
bool WaitFor(int pid, Condition condition) {
  // Polls every 50 ms for at most 30 s. The condition is checked before the process, so a
  // condition that already holds wins even when the process has just ended.
  const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    if (Ended(pid)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

RunResult Gdbus(const std::string& busAddress, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.Arguments = arguments;
  options.Environment = {{"DBUS_SESSION_BUS_ADDRESS", busAddress}};
  // Each call may take up to 20 s, on top of the 30 s polling bound in WaitFor.
  options.TimeoutSeconds = 20;
  return RunProgram("/usr/bin/gdbus", options);
}

}  // namespace


void MutterSession::StartBus() {
  // The bus socket lives in the private folder, so it goes away when the folder is removed.
  BusAddress = "unix:path=" + Folder->File("bus");
  BusPid = SpawnProgram({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + BusAddress}, {},
                        Folder->File("bus.log"));
  // GetId succeeds only once the daemon accepts connections and answers, so a success marks it
  // ready.
  if (!WaitFor(BusPid, [&] { return Gdbus(BusAddress, {"call", "--session", "--dest", "org.freedesktop.DBus",
                                                       "--object-path", "/org/freedesktop/DBus", "--method",
                                                       "org.freedesktop.DBus.GetId"}).ExitCode == 0; })) {
    StopProgram(BusPid);
    throw std::runtime_error("dbus-daemon did not start");
  }
}

void MutterSession::StartCompositor(const std::vector<std::string>& arguments,
                                    std::vector<std::pair<std::string, std::string>> environment) {
  const std::string runtime = Folder->File("runtime");
  mkdir(runtime.c_str(), 0700);
  // These are appended after the caller's entries, so for a repeated name they are set last and
  // win. The empty WAYLAND_DISPLAY makes SpawnProgram remove that variable.
  environment.insert(environment.end(),
                     {{"DBUS_SESSION_BUS_ADDRESS", BusAddress}, {"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", ""}});
  MutterPid = SpawnProgram(arguments, environment, Folder->File("mutter.log"));
  const bool owned = WaitFor(MutterPid, [&] {
    // NameHasOwner prints "(true,)" once some process holds the name, so testing for the substring
    // is enough.
    return Gdbus(BusAddress, {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                              "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                              "org.gnome.Mutter.DisplayConfig"})
               .Out.find("true") != std::string::npos;
  });
  if (!owned) {
    const std::string log = ReadFile(Folder->File("mutter.log"));
    // A throwing constructor runs no destructor, so both processes are stopped here before the
    // exception leaves.
    StopProgram(MutterPid);
    StopProgram(BusPid);
    throw std::runtime_error(arguments[0] + " did not take org.gnome.Mutter.DisplayConfig in time:\n" + log);
  }
}

MutterSession::MutterSession(const std::vector<std::string>& standIn) : Folder(std::make_unique<TempFolder>()) {
  StartBus();
  // An empty standIn leaves the session with only the bus, and no compositor is started.
  if (!standIn.empty()) StartCompositor(standIn, {});
}

MutterSession::MutterSession(Kind kind, const std::string& x11Display) : Folder(std::make_unique<TempFolder>()) {
  StartBus();
  std::vector<std::string> arguments = {"mutter"};
  const std::string displayFile = Folder->File("xwayland-display");
  if (kind == Kind::X11Compositor) {
    arguments.insert(arguments.end(), {"--x11", "--replace"});
    // DISPLAY names the X server the caller gave.
    StartCompositor(arguments, {{"DISPLAY", x11Display}});
    return;
  }
  if (kind == Kind::HeadlessLogicalRow) {
    // GLib's keyfile settings backend reads XDG_CONFIG_HOME/glib-2.0/settings/keyfile.
    const std::string config = Folder->File("config");
    std::filesystem::create_directories(config + "/glib-2.0/settings");
    // Turns on scale-monitor-framebuffer; GSETTINGS_BACKEND and XDG_CONFIG_HOME below point Mutter
    // at this file.
    WriteFile(config + "/glib-2.0/settings/keyfile",
              "[org/gnome/mutter]\nexperimental-features=['scale-monitor-framebuffer']\n");
    arguments.insert(arguments.end(), {"--headless", "--wayland", "--no-x11", "--virtual-monitor", "1920x1080",
                                       "--virtual-monitor", "1920x1080", "--virtual-monitor", "1920x1080"});
    StartCompositor(arguments, {{"DISPLAY", ""}, {"GSETTINGS_BACKEND", "keyfile"}, {"XDG_CONFIG_HOME", config}});
    return;
  }
  if (kind == Kind::HeadlessPhysicalRow) {
    arguments.insert(arguments.end(), {"--headless", "--wayland", "--no-x11", "--virtual-monitor", "1920x1080",
                                       "--virtual-monitor", "1920x1080"});
    StartCompositor(arguments, {{"DISPLAY", ""}});
    return;
  }
  // Headless and HeadlessXwayland share these two monitors, and only Headless adds --no-x11.
  arguments.insert(arguments.end(), {"--headless", "--wayland", "--virtual-monitor", "1280x720",
                                     "--virtual-monitor", "1024x768@75"});
  if (kind == Kind::Headless) {
    arguments.push_back("--no-x11");
    StartCompositor(arguments, {{"DISPLAY", ""}});
    return;
  }
  // Mutter gives the program it runs the Xwayland display and its authority file; the
  // program tells them and its own pid, so that it too is stopped by pid.
  arguments.insert(arguments.end(), {"--", "/bin/sh", "-c",
                                     "echo \"$$ $DISPLAY $XAUTHORITY\" > " + displayFile + ".part && mv " +
                                         displayFile + ".part " + displayFile + " && exec sleep 100000"});
  // The shell writes a .part file and renames it, so the file appears only when it is complete.
  // exec keeps the pid the shell wrote, which lets the destructor stop that pid.
  StartCompositor(arguments, {{"DISPLAY", ""}});
  if (!WaitFor(MutterPid, [&] { return std::filesystem::exists(displayFile); })) {
    StopProgram(MutterPid);
    StopProgram(BusPid);
    throw std::runtime_error("mutter did not start its Xwayland client in time");
  }
  // For a file holding "4321 :1 /path/auth", atoi reads 4321 and stops at the space, and the rest
  // splits into ":1" and "/path/auth".
  const std::string told = ReadFile(displayFile);
  XwaylandClientPid = std::atoi(told.c_str());
  std::istringstream words(told.substr(told.find(' ') + 1));
  words >> XwaylandDisplay >> XwaylandAuthority;
}

MutterSession::~MutterSession() {
  // The processes are stopped in the reverse of their start order.
  StopProgram(XwaylandClientPid);
  StopProgram(MutterPid);
  StopProgram(BusPid);
}

std::string MutterSession::GetCurrentStateText() const {
  const RunResult result = Gdbus(BusAddress, {"call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig",
                                              "--object-path", "/org/gnome/Mutter/DisplayConfig", "--method",
                                              "org.gnome.Mutter.DisplayConfig.GetCurrentState"});
  // A missing compositor or a failed call becomes an exception that carries gdbus's standard
  // error.
  if (result.ExitCode != 0) throw std::runtime_error("GetCurrentState failed: " + result.Err);
  return result.Out;
}
