// Connecting a socket within a deadline (Linux services). Only the connect belongs here:
// what is sent on the socket is the X or Wayland library's business.
#include "SocketConnect.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstddef>

int ConnectBefore(const sockaddr& address, socklen_t length, std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return -1;
  const int fd = socket(address.sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Linux bounds a blocking connect by the socket's send timeout (socket(7)), local and TCP
  // sockets alike: the kernel waits for room in a full listen queue, or for the peer's
  // answer, and gives up when it runs out. A non-blocking connect could not wait for room:
  // to a full local queue it fails at once. The timeout stays on the socket, unused: XCB
  // and libwayland-client never write to it blocking.
  const timeval timeout{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0 || connect(fd, &address, length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int ConnectLocalBefore(std::string_view path, bool abstract, std::chrono::steady_clock::time_point deadline) {
  if (path.empty() || path.size() > LocalSocketPathBytes) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name follows a NUL and is as long as the address says; a path ends with one.
  const std::size_t start = abstract ? 1 : 0;
  path.copy(address.sun_path + start, path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return ConnectBefore(reinterpret_cast<const sockaddr&>(address), length, deadline);
}
