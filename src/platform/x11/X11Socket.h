// The X server's socket, opened by the program itself so that the connect has a deadline
// (XCB's xcb_connect waits on it without end): DISPLAY read as XCB reads it, the socket found
// as XCB finds it, and the authorization XCB would send, for xcb_connect_to_fd.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace x11 {

// Where a display name leads, as libxcb reads it: "[PROTOCOL/][HOST]:NUMBER[.SCREEN]", or
// the path of the server's socket, "/PATH[.SCREEN]" or "unix:/PATH[.SCREEN]".
struct DisplayName {
  std::string Protocol;  // before a '/': "tcp", "inet", "inet6" or "unix"; empty when none
  std::string Host;      // before the ':'; empty for this machine; a socket path's path
  int Number = 0;        // the display number; 0 for a socket path, as XCB counts it
  int Screen = 0;
  bool SocketPath = false;  // Host is the path of the server's socket
};

// The name read; none when XCB would not take it. A socket path must exist: "/PATH.S" is
// the path "/PATH" with screen S only when "/PATH.S" itself does not. "unix:N" keeps its old
// meaning, display N on this machine, as with libxcb before 1.16.
std::optional<DisplayName> ReadDisplayName(std::string_view name);

// A connected socket and the authorization for it.
struct ServerSocket {
  int Fd = -1;  // -1: no server could be reached
  std::string AuthName;  // empty: none found, the server is asked without
  std::string AuthData;
};

// Connects to the server the name leads to, within the deadline, trying what XCB tries in
// its order: a socket path; else for a display on this machine Linux's abstract socket
// "@/tmp/.X11-unix/XN", the socket file "/tmp/.X11-unix/XN", then (no protocol named) TCP to
// localhost; for a host, TCP to its port 6000+N, each of its addresses in turn. The
// authorization is XAUTHORITY's MIT-MAGIC-COOKIE-1 entry for the server's address and
// display number (libXau's best match, as XCB looks it up: this machine's name for a local
// or loopback connection).
ServerSocket OpenServerSocket(const DisplayName& name, std::chrono::steady_clock::time_point deadline);

}  // namespace x11
