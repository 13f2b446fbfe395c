// Connecting the sockets the Linux services open themselves (the X server's, the Wayland
// compositor's) within a deadline. A connect the kernel would otherwise wait on without end,
// to a local server whose listen queue is full (a compositor that stopped) or to a TCP peer
// that never answers, gives up at the deadline instead, and no thread waits for it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstddef>
#include <string_view>

// The longest path (or abstract name) a local socket address holds, beside its NUL.
constexpr std::size_t LocalSocketPathBytes = sizeof(sockaddr_un{}.sun_path) - 1;

// A new stream socket (close-on-exec) connected to the address: its descriptor, or -1 when
// the connection is refused, fails or is not made before the deadline.
int ConnectBefore(const sockaddr& address, socklen_t length, std::chrono::steady_clock::time_point deadline);

// The same for the local socket at the path in the file system or, when abstract, at that
// name in Linux's abstract namespace. -1 also for a path longer than LocalSocketPathBytes.
int ConnectLocalBefore(std::string_view path, bool abstract, std::chrono::steady_clock::time_point deadline);
