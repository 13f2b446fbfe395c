// The compositor's socket, found as libwayland-client finds it and connected within the
// deadline: libwayland's own wl_display_connect waits on a full listen queue without end.
#pragma once

#include <chrono>
#include <string_view>

namespace wayland {

// Connects to the compositor that WAYLAND_DISPLAY names: an absolute path, else a name in the
// folder XDG_RUNTIME_DIR names, which must then be an absolute path itself. The connected
// descriptor, or -1 when the socket cannot be found, refuses, or does not take the connection
// before the deadline; a name that cannot be a socket's says why through ReportMessage, in
// libwayland's words.
int OpenCompositorSocket(std::string_view name, std::chrono::steady_clock::time_point deadline);

}  // namespace wayland
