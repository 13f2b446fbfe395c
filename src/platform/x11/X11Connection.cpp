// The X11 display service's connection (Linux product): opening it and waiting for replies,
// each within the deadline. XCB waits without end on a server that stops answering, so no
// call here lets it wait unbounded: the socket is connected within the deadline
// (X11Socket.cpp), the setup is read by the program itself before XCB is handed the answer,
// and replies are polled for. Every wait is a poll on the socket: no signal, no timer and no
// thread, so the deadline holds whatever signal mask and handlers the program inherits.
#include "X11Connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "SetupRefusal.h"
#include "X11Socket.h"

namespace x11 {
namespace {

xcb_connection_t* Connection = nullptr;
int ScreenNumber = 0;
bool ConnectionTried = false;
bool Lost = false;  // a wait passed its deadline: the server is never waited on again

using Clock = std::chrono::steady_clock;

// The setup answer's head: its status, then at byte 6 the length of the rest in 4-byte units.
constexpr std::size_t SetupHeadBytes = 8;
constexpr std::size_t SetupLengthOffset = 6;
// The largest setup answer there can be.
constexpr std::size_t LargestSetupBytes = SetupHeadBytes + 65535 * 4;

// Waits in poll until the socket is ready for the events (or closed, or in error); false when
// the deadline passes first.
bool ReadyBefore(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd socket{fd, events, 0};
    const int ready = poll(&socket, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// Sends the bytes whole on the non-blocking socket, waiting for room until the deadline.
bool SendBefore(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if ((sent < 0 && errno != EAGAIN && errno != EINTR) || !ReadyBefore(fd, POLLOUT, deadline)) {
      return false;
    }
  }
  return true;
}

// Appends the next count bytes from the non-blocking socket, waiting for them until the
// deadline; false when the server closes the connection first or the deadline passes.
bool ReceiveBefore(int fd, std::size_t count, Clock::time_point deadline, std::string& into) {
  const std::size_t end = into.size() + count;
  while (into.size() < end) {
    char chunk[4096];
    const ssize_t got = recv(fd, chunk, std::min(sizeof chunk, end - into.size()), 0);
    if (got > 0) {
      into.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR) || !ReadyBefore(fd, POLLIN, deadline)) {
      return false;
    }
  }
  return true;
}

std::string Padded(const std::string& bytes) { return bytes + std::string((4 - bytes.size() % 4) % 4, '\0'); }

// The setup request XCB would send: this machine's byte order (the answer comes in it, as XCB
// reads it), protocol 11.0, the authorization's name and data.
std::string SetupRequest(const ServerSocket& server) {
  xcb_setup_request_t head{};
  head.byte_order = std::endian::native == std::endian::big ? 'B' : 'l';
  head.protocol_major_version = X_PROTOCOL;
  head.protocol_minor_version = X_PROTOCOL_REVISION;
  head.authorization_protocol_name_len = static_cast<std::uint16_t>(server.AuthName.size());
  head.authorization_protocol_data_len = static_cast<std::uint16_t>(server.AuthData.size());
  return std::string(reinterpret_cast<const char*>(&head), sizeof head) + Padded(server.AuthName) +
         Padded(server.AuthData);
}

// The server's whole answer to the setup request (accepted, refused or a demand to
// authenticate), read within the deadline; empty when none came in time.
std::string ReadSetup(const ServerSocket& server, Clock::time_point deadline) {
  std::string answer;
  if (!SendBefore(server.Fd, SetupRequest(server), deadline) ||
      !ReceiveBefore(server.Fd, SetupHeadBytes, deadline, answer)) {
    return "";
  }
  std::uint16_t length = 0;  // in the machine's byte order, as asked
  std::memcpy(&length, answer.data() + SetupLengthOffset, sizeof length);
  if (!ReceiveBefore(server.Fd, std::size_t(length) * 4, deadline, answer)) return "";
  return answer;
}

// Sends the bytes as one record of the socket pair, without waiting.
bool SendRecord(int fd, std::string_view bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(bytes.size());
}

// XCB cannot take over a connection whose setup is done, and would wait for the setup's
// answer without end. So it makes its setup on a socket pair that already holds the answer
// the server gave, then the server's socket takes the pair's place under the same descriptor
// number. The pair keeps record boundaries (SOCK_SEQPACKET): while XCB writes its own setup
// request it may read what is waiting, and the first record, the 8-byte head, is all it can
// take then (it makes nothing of less than a packet of 32 bytes); the rest it reads after, as
// the head told it. Its request goes nowhere, and the pair's other end is shut for writing
// first, so that XCB would meet the end, never a wait, if it asked for more. Null when the
// hand-over fails; XCB's own connection, with its error, when the server refused.
xcb_connection_t* HandOver(int server, const std::string& answer) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
  // Room for the largest answer as one record: the kernel doubles what is asked, within a
  // limit that leaves enough even to an unprivileged process.
  const int room = static_cast<int>(LargestSetupBytes);
  setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  const std::string_view head = std::string_view(answer).substr(0, SetupHeadBytes);
  const std::string_view rest = std::string_view(answer).substr(SetupHeadBytes);
  const bool queued = SendRecord(pair[1], head) && (rest.empty() || SendRecord(pair[1], rest));
  shutdown(pair[1], SHUT_WR);
  if (!queued) {
    close(pair[0]);
    close(pair[1]);
    return nullptr;
  }
  // XCB takes pair[0] over, and closes it when the setup fails.
  xcb_connection_t* connection = ConnectShowingRefusal(pair[0], nullptr);
  close(pair[1]);
  if (xcb_connection_has_error(connection) != 0) return connection;
  // The setup XCB holds must be the server's, byte for byte, before the server is put in.
  const xcb_setup_t* taken = xcb_get_setup(connection);
  const bool same = taken->length * 4u + SetupHeadBytes == answer.size() &&
                    std::memcmp(taken, answer.data(), answer.size()) == 0;
  if (!same || dup3(server, xcb_get_file_descriptor(connection), O_CLOEXEC) < 0) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return connection;
}

// WaitForReply, until the deadline given.
void* WaitForReplyBefore(unsigned int sequence, Clock::time_point deadline) {
  if (!ServerUsable()) return nullptr;
  xcb_flush(Connection);
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Reads what the server has sent without waiting; 1 once the request is answered (by a
    // reply, an error, or a broken connection).
    if (xcb_poll_for_reply(Connection, sequence, &reply, &error) != 0) {
      std::free(error);
      return reply;
    }
    if (!ReadyBefore(xcb_get_file_descriptor(Connection), POLLIN, deadline)) {
      Lost = true;
      return nullptr;
    }
  }
}

// The connection to DISPLAY's server: the socket, the setup handshake and RandR's
// QueryExtension, all within one deadline. A server that does not answer in time counts as
// lost.
void Open() {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ReplyTimeoutMilliseconds);
  const char* display = std::getenv("DISPLAY");
  const std::optional<DisplayName> name = ReadDisplayName(display == nullptr ? "" : display);
  if (!name) return;
  ScreenNumber = name->Screen;
  const ServerSocket server = OpenServerSocket(*name, deadline);
  if (server.Fd < 0) return;
  // Non-blocking from here on, as XCB keeps it.
  const int flags = fcntl(server.Fd, F_GETFL);
  const bool nonBlocking = flags >= 0 && fcntl(server.Fd, F_SETFL, flags | O_NONBLOCK) == 0;
  const std::string answer = nonBlocking ? ReadSetup(server, deadline) : "";
  Lost = answer.empty() && Clock::now() >= deadline;
  if (!answer.empty()) Connection = HandOver(server.Fd, answer);
  close(server.Fd);
  if (!ServerUsable()) return;
  // XCB would wait for QueryExtension's answer without end: it is asked ahead, and once a
  // later request is answered within the deadline, so is it.
  xcb_prefetch_extension_data(Connection, &xcb_randr_id);
  const XcbReply<void> later(WaitForReplyBefore(xcb_get_input_focus(Connection).sequence, deadline));
}

}  // namespace

xcb_connection_t* ServerConnection(int* screenNumber) {
  if (!ConnectionTried) {
    ConnectionTried = true;
    Open();
  }
  *screenNumber = ScreenNumber;
  return ServerUsable() ? Connection : nullptr;
}

bool ServerUsable() { return !Lost && Connection != nullptr && xcb_connection_has_error(Connection) == 0; }

// The requests of a run are a few kilobytes: the socket's buffer takes them whole, so the
// flush does not wait on the server.
void FlushRequests() {
  if (ServerUsable()) xcb_flush(Connection);
}

void* WaitForReply(unsigned int sequence) {
  return WaitForReplyBefore(sequence, Clock::now() + std::chrono::milliseconds(ReplyTimeoutMilliseconds));
}

bool Checked(xcb_void_cookie_t cookie) {
  if (!ServerUsable()) return false;
  // The server answers in order: once a later request's reply is in, so is this request's
  // error, if it had one, and asking for it waits no more.
  const XcbReply<void> later(WaitForReply(xcb_get_input_focus(Connection).sequence));
  if (!later) return false;
  void* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  xcb_poll_for_reply(Connection, cookie.sequence, &reply, &error);
  const bool carriedOut = error == nullptr;
  std::free(reply);
  std::free(error);
  return carriedOut && ServerUsable();
}

}  // namespace x11
