// The X11 display service's one connection to the X server, with a deadline on every wait:
// a server that does not answer in time counts as lost, as one that went away, and the
// connection is never waited on again.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace x11 {

// How long the connection's setup, or any one reply, may take.
constexpr int ReplyTimeoutMilliseconds = 3000;

// A reply that XCB allocated; freed with free().
struct FreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The connection to the server DISPLAY names, opened at the first call of the run with its
// RandR extension data ready, and kept; screenNumber is DISPLAY's screen. Null when there is
// no server or it is lost.
xcb_connection_t* ServerConnection(int* screenNumber);

// Whether the connection is open, unbroken and its server not lost.
bool ServerUsable();

// The reply to the request of this sequence number, waited for until the deadline; null
// for an X error, a broken connection or a lost server. The requests sent are flushed first.
void* WaitForReply(unsigned int sequence);

template <typename T, typename Cookie>
XcbReply<T> Collect(T* (*)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie) {
  return XcbReply<T>(static_cast<T*>(WaitForReply(cookie.sequence)));
}

// Waits for the server's verdict on a checked request that has no reply: true when it was
// carried out.
bool Checked(xcb_void_cookie_t cookie);

// Sends what is queued when the server is usable, without waiting for any answer.
void FlushRequests();

}  // namespace x11
