// The X11 display service's connection (Linux product): opening it and waiting for replies,
// each within the deadline. XCB waits without end on a server that stops answering, so no
// call here lets it wait: replies are polled for, and the setup, which XCB cannot do
// without waiting, runs on a thread of its own that is given up at the deadline.
#include "X11Connection.h"

#include <poll.h>
#include <xcb/randr.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace x11 {
namespace {

xcb_connection_t* Connection = nullptr;
int ScreenNumber = 0;
bool ConnectionTried = false;
bool Lost = false;  // a wait passed its deadline: the server is never waited on again

using Clock = std::chrono::steady_clock;

// What the thread that opens the connection hands over; shared, as the thread may outlive
// the wait for it.
struct Opening {
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  xcb_connection_t* Connection = nullptr;
  int ScreenNumber = 0;
};

// The setup handshake and RandR's QueryExtension, both of which XCB waits for without end.
// A server that answers neither in time is left to the thread, which the end of the
// process ends.
void Open() {
  auto opening = std::make_shared<Opening>();
  std::thread([opening] {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) == 0) xcb_get_extension_data(connection, &xcb_randr_id);
    const std::lock_guard<std::mutex> lock(opening->Lock);
    opening->Connection = connection;
    opening->ScreenNumber = screenNumber;
    opening->Finished = true;
    opening->Done.notify_one();
  }).detach();
  std::unique_lock<std::mutex> lock(opening->Lock);
  if (!opening->Done.wait_for(lock, std::chrono::milliseconds(ReplyTimeoutMilliseconds),
                              [&] { return opening->Finished; })) {
    Lost = true;
    return;
  }
  Connection = opening->Connection;
  ScreenNumber = opening->ScreenNumber;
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
  if (!ServerUsable()) return nullptr;
  xcb_flush(Connection);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ReplyTimeoutMilliseconds);
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Reads what the server has sent without waiting; 1 once the request is answered (by a
    // reply, an error, or a broken connection).
    if (xcb_poll_for_reply(Connection, sequence, &reply, &error) != 0) {
      std::free(error);
      return reply;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      Lost = true;
      return nullptr;
    }
    pollfd socket{xcb_get_file_descriptor(Connection), POLLIN, 0};
    poll(&socket, 1, static_cast<int>(left));
  }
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
