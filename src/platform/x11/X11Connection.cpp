// The X11 display service's connection (Linux product): opening it and waiting for replies,
// each within the deadline. XCB waits without end on a server that stops answering, so no
// call here lets it wait unbounded: the socket is connected within the deadline
// (X11Socket.cpp), the setup, which XCB cannot do without waiting, is ended at the deadline
// by a timer, and replies are polled for.
#include "X11Connection.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>

#include "SetupRefusal.h"
#include "X11Socket.h"

namespace x11 {
namespace {

xcb_connection_t* Connection = nullptr;
int ScreenNumber = 0;
bool ConnectionTried = false;
bool Lost = false;  // a wait passed its deadline: the server is never waited on again

using Clock = std::chrono::steady_clock;

// What the timer's signal handler works on: the socket XCB waits on, and whether the deadline
// came. Only a signal handler writes them while the timer runs.
volatile sig_atomic_t TimedSocket = -1;
volatile sig_atomic_t DeadlinePassed = 0;

// Shuts the socket down: XCB, waiting in poll for the server, then reads the connection's end
// and gives up with a connection error. shutdown is async-signal-safe.
void OnDeadline(int) {
  DeadlinePassed = 1;
  shutdown(TimedSocket, SHUT_RDWR);
}

// A timer of the program's own (no timer of a caller's is touched) that signals SIGALRM at the
// deadline, with OnDeadline handling it for as long as the object lives; SIGALRM's previous
// handling comes back when it goes. A signal the timer sent just before it is deleted reaches
// OnDeadline at the latest as timer_delete returns (the process has one thread), before the
// previous handling is back.
class SetupDeadline {
 public:
  SetupDeadline(int socket, Clock::time_point deadline) {
    TimedSocket = socket;
    DeadlinePassed = 0;
    struct sigaction action {};
    action.sa_handler = OnDeadline;
    sigemptyset(&action.sa_mask);
    HandlerSet = sigaction(SIGALRM, &action, &Previous) == 0;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    TimerMade = HandlerSet && timer_create(CLOCK_MONOTONIC, &event, &Timer) == 0;
    const auto left = std::chrono::ceil<std::chrono::nanoseconds>(deadline - Clock::now()).count();
    itimerspec when{};
    when.it_value = {static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
    TimerArmed = TimerMade && left > 0 && timer_settime(Timer, 0, &when, nullptr) == 0;
  }
  ~SetupDeadline() {
    if (TimerMade) timer_delete(Timer);
    if (HandlerSet) sigaction(SIGALRM, &Previous, nullptr);
  }
  SetupDeadline(const SetupDeadline&) = delete;
  SetupDeadline& operator=(const SetupDeadline&) = delete;

  // Whether the timer runs: without it XCB must not be let wait.
  bool Armed() const { return TimerArmed; }

 private:
  struct sigaction Previous {};
  timer_t Timer{};
  bool HandlerSet = false;
  bool TimerMade = false;
  bool TimerArmed = false;
};

// The connection to DISPLAY's server: the socket, then the setup handshake and RandR's
// QueryExtension, both of which XCB waits for without end, all within one deadline. A server
// that does not answer in time counts as lost.
void Open() {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ReplyTimeoutMilliseconds);
  const char* display = std::getenv("DISPLAY");
  const std::optional<DisplayName> name = ReadDisplayName(display == nullptr ? "" : display);
  if (!name) return;
  ServerSocket server = OpenServerSocket(*name, deadline);
  if (server.Fd < 0) return;
  {
    const SetupDeadline setupDeadline(server.Fd, deadline);
    if (!setupDeadline.Armed()) {
      close(server.Fd);
      Lost = true;
      return;
    }
    xcb_auth_info_t auth{static_cast<int>(server.AuthName.size()), server.AuthName.data(),
                         static_cast<int>(server.AuthData.size()), server.AuthData.data()};
    // XCB takes the socket over, and closes it when the setup fails.
    Connection = ConnectShowingRefusal(server.Fd, server.AuthName.empty() ? nullptr : &auth);
    if (xcb_connection_has_error(Connection) == 0) xcb_get_extension_data(Connection, &xcb_randr_id);
  }
  // Read once the timer is gone: a deadline that came just as XCB finished has shut the
  // socket down all the same.
  Lost = DeadlinePassed != 0;
  ScreenNumber = name->Screen;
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
