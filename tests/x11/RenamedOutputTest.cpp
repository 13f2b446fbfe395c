// The X11 display service called in-process against a private dummy X server seen through a
// stand-in that renames an output on the wire: a line the service writes on standard error
// with that output's name in it follows the output layer's rule, every control character
// shown as "?", the C1 ones (bytes 0x80 to 0x9F, and U+0080 to U+009F in UTF-8) too. The
// dummy driver's outputs cannot be renamed, and a server may give an output any bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include "X11Run.h"
#include "platform/x11/X11Display.h"

namespace {

// Sends the bytes whole on a blocking socket; false when the peer is gone.
bool SendAll(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    at += static_cast<std::size_t>(sent);
  }
  return true;
}

// The length of the first whole packet the server sent, or 0 while it is not all in: the
// setup's answer first (8 bytes and the rest its head counts in 4-byte units), then 32 bytes
// for each event and error, and for a reply or a generic event 4 bytes more for each unit its
// length counts. Numbers in this machine's byte order, which the client asked for.
std::size_t WholePacket(const std::string& bytes, bool setupAnswered) {
  const std::size_t head = setupAnswered ? 32 : 8;
  if (bytes.size() < head) return 0;
  std::size_t length = head;
  if (!setupAnswered) {
    std::uint16_t units = 0;
    std::memcpy(&units, bytes.data() + 6, sizeof units);
    length += std::size_t(units) * 4;
  } else if (bytes[0] == 1 || (bytes[0] & 0x7f) == 35) {
    std::uint32_t units = 0;
    std::memcpy(&units, bytes.data() + 4, sizeof units);
    length += std::size_t(units) * 4;
  }
  return bytes.size() >= length ? length : 0;
}

// A stand-in X server on a socket file of its own that passes one client's bytes to a real
// server and the server's back, packet by packet, with every occurrence of one name in them
// written over by another of the same length: what the client reads is what a server whose
// output bore the other name would send.
class RenamingProxy {
 public:
  RenamingProxy(const std::string& path, const std::string& serverSocket, std::string name, std::string renamed)
      : Listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)), Name(std::move(name)), Renamed(std::move(renamed)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (Name.size() != Renamed.size() || pipe2(Stop, O_CLOEXEC) != 0 ||
        bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(Listener, 1) != 0) {
      throw std::runtime_error("cannot stand in on " + path);
    }
    Passing = std::thread([this, serverSocket] { Pass(serverSocket); });
  }
  ~RenamingProxy() {
    close(Stop[1]);
    Passing.join();
    close(Stop[0]);
    close(Listener);
  }
  RenamingProxy(const RenamingProxy&) = delete;
  RenamingProxy& operator=(const RenamingProxy&) = delete;

 private:
  // Until Stop is closed: the client taken, the server connected, the bytes passed both ways.
  void Pass(const std::string& serverSocket) {
    pollfd waiting[2] = {{Listener, POLLIN, 0}, {Stop[0], POLLIN, 0}};
    if (poll(waiting, 2, -1) <= 0 || waiting[1].revents != 0) return;
    const int client = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    serverSocket.copy(address.sun_path, sizeof address.sun_path - 1);
    if (client >= 0 && connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      Relay(client, server);
    }
    if (client >= 0) close(client);
    close(server);
  }

  void Relay(int client, int server) {
    std::string fromServer;
    bool setupAnswered = false;
    for (;;) {
      pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {Stop[0], POLLIN, 0}};
      if (poll(fds, 3, -1) <= 0 || fds[2].revents != 0) return;
      char chunk[65536];
      if (fds[0].revents != 0) {
        const ssize_t got = recv(client, chunk, sizeof chunk, 0);
        if (got <= 0 || !SendAll(server, std::string(chunk, std::size_t(got)))) return;
      }
      if (fds[1].revents != 0) {
        const ssize_t got = recv(server, chunk, sizeof chunk, 0);
        if (got <= 0) return;
        fromServer.append(chunk, std::size_t(got));
        for (std::size_t length; (length = WholePacket(fromServer, setupAnswered)) > 0;) {
          std::string packet = fromServer.substr(0, length);
          fromServer.erase(0, length);
          setupAnswered = true;
          for (std::size_t at; (at = packet.find(Name)) != std::string::npos;) packet.replace(at, Name.size(), Renamed);
          if (!SendAll(client, packet)) return;
        }
      }
    }
  }

  int Listener;
  int Stop[2] = {-1, -1};  // closed to end the relay
  std::string Name, Renamed;
  std::thread Passing;
};

// DUMMY1 as a server could name it: a lone C1 byte (CSI, 0x9B) and NEL (U+0085) in UTF-8.
const std::string Hostile = "D\x9bM\xc2\x85" "1";

class RenamedOutput : public testing::Test {
 protected:
  // One server and one stand-in for the process, as the service keeps one connection per
  // process; the service reaches the server only through the stand-in.
  static void SetUpTestSuite() {
    signal(SIGPIPE, SIG_IGN);
    Server = std::make_unique<DummyXServer>(2);
    Folder = std::make_unique<TempFolder>();
    Proxy = std::make_unique<RenamingProxy>(Folder->File("X0"), "/tmp/.X11-unix/X" + Server->Display.substr(1),
                                            "DUMMY1", Hostile);
    setenv("DISPLAY", Folder->File("X0").c_str(), 1);
  }
  static void TearDownTestSuite() {
    Proxy.reset();
    Folder.reset();
    Server.reset();
  }
  static std::unique_ptr<DummyXServer> Server;
  static std::unique_ptr<TempFolder> Folder;
  static std::unique_ptr<RenamingProxy> Proxy;
};
std::unique_ptr<DummyXServer> RenamedOutput::Server;
std::unique_ptr<TempFolder> RenamedOutput::Folder;
std::unique_ptr<RenamingProxy> RenamedOutput::Proxy;

// A restore step the server refuses names the output whose mode stays changed. DUMMY1 shows
// 1280x720 below DUMMY0 when the state is read; meanwhile another client gives DUMMY0 that
// width and DUMMY1 640x480, and takes 1280x720_45 away from DUMMY1. The change of DUMMY1
// fails (DUMMY0 no longer fits the smaller screen), and its old mode cannot be put back.
TEST_F(RenamedOutput, ARestoreTheServerRefusesNamesTheOutputAsShown) {
  Server->Xrandr({"--output", "DUMMY1", "--mode", "1280x720_45", "--pos", "0x768", "--fb", "1280x1488"});
  DisplayDeviceShortA record{};
  record.cb = sizeof record;
  ASSERT_NE(x11::EnumDisplayDevicesA(nullptr, 1, &record, 0), 0);
  ASSERT_EQ(std::string(record.DeviceName), Hostile) << "the stand-in renames DUMMY1";
  Server->Xrandr({"--output", "DUMMY0", "--mode", "1280x720_70", "--output", "DUMMY1", "--mode", "640x480"});
  Server->Xrandr({"--delmode", "DUMMY1", "1280x720_45"});
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmPelsWidth = 1024;
  mode.dmPelsHeight = 576;
  LONG result = DISP_CHANGE_SUCCESSFUL;
  const std::string err = StdErrOf([&] { result = x11::ChangeDisplaySettingsExA(Hostile.c_str(), &mode, nullptr, 0, nullptr); });
  const XrandrState after = QueryState(*Server);
  Server->Xrandr({"--addmode", "DUMMY1", "1280x720_45"});
  EXPECT_EQ(result, DISP_CHANGE_FAILED);
  EXPECT_EQ(err, "Could not put back the mode 1280x720 of D?M?1\r\n");
  // As the line says: DUMMY1 is left off, not at its old mode; DUMMY0 as the other client left it.
  EXPECT_EQ(after.Outputs,
            (std::vector<std::string>{"DUMMY0 primary 1280x720+0+0 1280x720_70 70.00", "DUMMY1 off"}));
}

}  // namespace
