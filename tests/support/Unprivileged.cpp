/*
 * Runs programs as uid and gid 65534 through setpriv, with no supplementary groups.
 * MakeUnprivilegedRuntimeFolder gives that user a runtime folder. AsUnprivileged wraps a command
 * line for spawning, and RunUnprivileged runs one to completion with a 20 s limit.
 */
#include "Unprivileged.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace {

constexpr uid_t Unprivileged = 65534;
// setpriv's options for that user, with no supplementary groups.
const std::vector<std::string> AsThatUser = {"--reuid=65534", "--regid=65534", "--clear-groups"};

}  // namespace

std::string MakeUnprivilegedRuntimeFolder(const TempFolder& folder) {
  // 0755 lets the unprivileged user pass through the folder to reach runtime.
  chmod(folder.Path.c_str(), 0755);
  const std::string runtime = folder.File("runtime");
  // A failing mkdir is not checked here; a missing folder then shows as the chown failure below.
  mkdir(runtime.c_str(), 0700);
  if (chown(runtime.c_str(), Unprivileged, Unprivileged) != 0) {
    throw std::runtime_error("cannot hand the runtime folder over");
  }
  return runtime;
}

std::vector<std::string> AsUnprivileged(const std::vector<std::string>& command) {
  std::vector<std::string> full = {"setpriv"};
  full.insert(full.end(), AsThatUser.begin(), AsThatUser.end());
  full.insert(full.end(), command.begin(), command.end());
  return full;
}

RunResult RunUnprivileged(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment) {
  RunOptions options;
  options.Arguments = AsThatUser;
  options.Arguments.push_back(program);
  options.Arguments.insert(options.Arguments.end(), arguments.begin(), arguments.end());
  // These are removed so the child inherits none of the caller's sessions; environment then
  // supplies the ones wanted.
  options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "SWAYSOCK"};
  options.Environment = environment;
  options.TimeoutSeconds = 20;
  return RunProgram("/usr/bin/setpriv", options);
}
