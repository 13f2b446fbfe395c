// Finding and connecting the compositor's socket (KDE and wlroots display services, Linux
// product), by libwayland-client's rules for WAYLAND_DISPLAY and XDG_RUNTIME_DIR.
#include "WaylandSocket.h"

#include <cstdlib>
#include <string>

#include "../desktop/SocketConnect.h"
#include "WaylandMessages.h"

namespace wayland {

int OpenCompositorSocket(std::string_view name, std::chrono::steady_clock::time_point deadline) {
  std::string path(name);
  if (name.empty() || name[0] != '/') {
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir == nullptr || runtimeDir[0] != '/') {
      ReportMessage("error: XDG_RUNTIME_DIR is invalid or not set in the environment.");
      return -1;
    }
    path = std::string(runtimeDir) + "/" + path;
  }
  if (path.size() > LocalSocketPathBytes) {
    ReportMessage("error: socket path \"" + path + "\" plus null terminator exceeds " +
                  std::to_string(LocalSocketPathBytes + 1) + " bytes");
    return -1;
  }
  return ConnectLocalBefore(path, false, deadline);
}

}  // namespace wayland
