// DISPLAY and the X server's socket (X11 display service, Linux product), by libxcb's rules:
// its display names, the sockets it tries in their order, and its look-up of the
// authorization in XAUTHORITY through libXau. Only generic POSIX sockets and libXau here.
#include "X11Socket.h"

#include <X11/Xauth.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <charconv>

#include "../desktop/SocketConnect.h"

namespace x11 {
namespace {

// X11's first TCP port: display N listens on 6000 + N.
constexpr int TcpPortBase = 6000;

// A display or screen number: decimal digits that fill the text and fit an int.
std::optional<int> NumberIn(std::string_view text) {
  int number = 0;
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// stat's error for the path: 0 when it exists.
int MissingError(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? 0 : errno;
}

// "/PATH" or "/PATH.S" (S from 1 on, when "/PATH.S" does not exist but "/PATH" does).
std::optional<DisplayName> SocketPathName(std::string_view path) {
  DisplayName name{"unix", std::string(path), 0, 0, true};
  const int error = MissingError(name.Host);
  if (error == 0) return name;
  if (error != ENOENT && error != ENOTDIR) return std::nullopt;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == path.size() || path[dot + 1] == '0') return std::nullopt;
  const std::optional<int> screen = NumberIn(path.substr(dot + 1));
  name.Host = std::string(path.substr(0, dot));
  if (!screen || MissingError(name.Host) != 0) return std::nullopt;
  name.Screen = *screen;
  return name;
}

// The address XCB looks the authorization up under, from the server's address: this
// machine's name (FamilyLocal) for a local socket or the loopback address, else the
// server's Internet address.
struct AuthAddress {
  unsigned short Family = FamilyLocal;
  std::string Address;  // not for FamilyLocal
};

AuthAddress AuthAddressOf(const sockaddr& server) {
  const char* bytes = nullptr;
  if (server.sa_family == AF_INET6) {
    const in6_addr& address = reinterpret_cast<const sockaddr_in6&>(server).sin6_addr;
    if (!IN6_IS_ADDR_V4MAPPED(&address)) {
      if (IN6_IS_ADDR_LOOPBACK(&address)) return {};
      return {XCB_FAMILY_INTERNET_6, std::string(reinterpret_cast<const char*>(&address), sizeof address)};
    }
    bytes = reinterpret_cast<const char*>(&address) + 12;  // the IPv4 address it maps
  } else if (server.sa_family == AF_INET) {
    bytes = reinterpret_cast<const char*>(&reinterpret_cast<const sockaddr_in&>(server).sin_addr);
  } else {
    return {};
  }
  const in_addr_t loopback = htonl(INADDR_LOOPBACK);
  if (std::string_view(bytes, 4) == std::string_view(reinterpret_cast<const char*>(&loopback), 4)) return {};
  return {XCB_FAMILY_INTERNET, std::string(bytes, 4)};
}

// TCP to the host's port for the display, each address getaddrinfo gives in turn, as XCB
// connects; an IPv6 address may stand in brackets. The host's name is resolved by the C
// library, within its resolver's own time limits.
int OpenTcp(const DisplayName& name, std::chrono::steady_clock::time_point deadline, AuthAddress& auth) {
  if (!name.Protocol.empty() && name.Protocol != "tcp" && name.Protocol != "inet" && name.Protocol != "inet6") {
    return -1;
  }
  std::string host = name.Host.empty() ? "localhost" : name.Host;
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICSERV;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (host.size() > 1 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    hints.ai_flags |= AI_NUMERICHOST;
    hints.ai_family = AF_INET6;
  }
  // XCB's port is 16 bits: a display number past 59535 wraps, as there.
  const std::string port = std::to_string(static_cast<unsigned short>(TcpPortBase + name.Number));
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (const addrinfo* entry = found; entry != nullptr && fd < 0; entry = entry->ai_next) {
    fd = ConnectBefore(*entry->ai_addr, entry->ai_addrlen, deadline);
    if (fd >= 0) auth = AuthAddressOf(*entry->ai_addr);
  }
  freeaddrinfo(found);
  // Requests go out as the program sends them, not held back for the server's last answer.
  const int on = 1;
  if (fd >= 0) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// XAUTHORITY's best MIT-MAGIC-COOKIE-1 entry for the address and display number.
void FindAuthorization(const AuthAddress& auth, int number, ServerSocket& server) {
  std::string address = auth.Address;
  if (auth.Family == FamilyLocal) {
    char hostName[256] = {};
    if (gethostname(hostName, sizeof hostName - 1) != 0) return;
    address = hostName;
  }
  const std::string display = std::to_string(number);
  char cookie[] = "MIT-MAGIC-COOKIE-1";
  char* types[] = {cookie};
  const int typeLengths[] = {sizeof cookie - 1};
  Xauth* entry = XauGetBestAuthByAddr(auth.Family, static_cast<unsigned short>(address.size()), address.data(),
                                      static_cast<unsigned short>(display.size()), display.data(), 1, types,
                                      typeLengths);
  if (entry == nullptr) return;
  server.AuthName.assign(entry->name, entry->name_length);
  server.AuthData.assign(entry->data, entry->data_length);
  XauDisposeAuth(entry);
}

}  // namespace

std::optional<DisplayName> ReadDisplayName(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text[0] == '/') return SocketPathName(text);
  if (text.starts_with("unix:/")) return SocketPathName(text.substr(5));
  DisplayName name;
  if (const std::size_t slash = text.rfind('/'); slash != std::string_view::npos) {
    name.Protocol = std::string(text.substr(0, slash));
    text.remove_prefix(slash + 1);
  }
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  name.Host = std::string(text.substr(0, colon));
  const std::string_view numbers = text.substr(colon + 1);
  const std::size_t dot = numbers.find('.');
  const std::optional<int> number = NumberIn(numbers.substr(0, dot));
  const std::optional<int> screen = dot == std::string_view::npos ? 0 : NumberIn(numbers.substr(dot + 1));
  if (!number || !screen) return std::nullopt;
  name.Number = *number;
  name.Screen = *screen;
  return name;
}

ServerSocket OpenServerSocket(const DisplayName& name, std::chrono::steady_clock::time_point deadline) {
  ServerSocket server;
  AuthAddress auth;
  if (name.SocketPath) {
    server.Fd = ConnectLocalBefore(name.Host, false, deadline);
  } else if (name.Protocol != "unix" && !name.Host.empty() && name.Host != "unix") {
    server.Fd = OpenTcp(name, deadline, auth);
  } else if (name.Protocol.empty() || name.Protocol == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(name.Number);
    server.Fd = ConnectLocalBefore(path, true, deadline);
    if (server.Fd < 0) server.Fd = ConnectLocalBefore(path, false, deadline);
    if (server.Fd < 0 && name.Protocol.empty() && name.Host.empty()) server.Fd = OpenTcp(name, deadline, auth);
  }
  if (server.Fd >= 0) FindAuthorization(auth, name.Number, server);
  return server;
}

}  // namespace x11
