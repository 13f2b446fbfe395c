// The run's Wayland connection (KDE and wlroots display services, Linux product): connecting,
// reading the registry, and dispatching with a deadline. libwayland-client's own connect and
// round trip wait without limit; here the socket is connected within the deadline
// (WaylandSocket.cpp) and every later wait is bounded by poll on its descriptor.
#include "WaylandConnection.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "WaylandMessages.h"
#include "WaylandSocket.h"

namespace wayland {

namespace {

// A compositor that stops answering costs at most this per run.
constexpr std::chrono::milliseconds Deadline{3000};

wl_display* Display = nullptr;
wl_registry* Registry = nullptr;
bool Lost = false;
std::vector<Global> GlobalList;

void Lose() { Lost = true; }

// Waits until the descriptor is ready for the events asked, or the deadline passes.
bool WaitFor(short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd descriptor{wl_display_get_fd(Display), events, 0};
    const int ready = poll(&descriptor, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (descriptor.revents & events) != 0;
  }
}

// Writes out every queued request; a full socket is waited on until the deadline.
bool Flush(std::chrono::steady_clock::time_point deadline) {
  while (wl_display_flush(Display) < 0) {
    if (errno != EAGAIN || !WaitFor(POLLOUT, deadline)) return false;
  }
  return true;
}

void OnGlobal(void*, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
  GlobalList.push_back({name, interface, version});
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t name) {
  std::erase_if(GlobalList, [name](const Global& global) { return global.Name == name; });
}

const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

bool Connect() {
  // A socket handed down already connected, as a compositor starts a client of its own:
  // libwayland takes it as it is, and there is no connect to wait on.
  const bool handedDown = std::getenv("WAYLAND_SOCKET") != nullptr;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if ((!handedDown && (name == nullptr || name[0] == '\0')) || !LoadWaylandClient()) return false;
  ReportLibraryMessages();
  if (handedDown) {
    Display = wl_display_connect(nullptr);
  } else if (const int fd = OpenCompositorSocket(name, std::chrono::steady_clock::now() + Deadline); fd >= 0) {
    Display = wl_display_connect_to_fd(fd);
  }
  if (Display == nullptr) return false;
  Registry = wl_display_get_registry(Display);
  if (Registry == nullptr || wl_registry_add_listener(Registry, &RegistryListener, nullptr) < 0 || !RoundTrip()) {
    GlobalList.clear();
    Lose();
    return false;
  }
  return true;
}

void OnSyncDone(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }

const wl_callback_listener SyncListener = {OnSyncDone};

}  // namespace

namespace {

bool ConnectedOnce() {
  static const bool connected = Connect();
  return connected;
}

}  // namespace

const std::vector<Global>& Globals() {
  static const std::vector<Global> none;
  return ConnectedOnce() ? GlobalList : none;
}

bool Connected() { return ConnectedOnce(); }

const Global* FindGlobal(const char* interface) {
  for (const Global& global : Globals()) {
    if (global.Interface == interface) return &global;
  }
  return nullptr;
}

void* Bind(const Global& global, const wl_interface& interface, std::uint32_t supported) {
  if (Registry == nullptr || Lost) return nullptr;
  return wl_registry_bind(Registry, global.Name, &interface, global.Version < supported ? global.Version : supported);
}

bool DispatchUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + Deadline;
  while (!Lost && !done()) {
    // Only an empty queue may be read into: events already read are dispatched first.
    if (wl_display_prepare_read(Display) != 0) {
      if (wl_display_dispatch_pending(Display) < 0) Lose();
      continue;
    }
    if (!Flush(deadline) || !WaitFor(POLLIN, deadline)) {
      wl_display_cancel_read(Display);
      Lose();
    } else if (wl_display_read_events(Display) < 0 || wl_display_dispatch_pending(Display) < 0) {
      Lose();
    }
  }
  if (!Lost && wl_display_get_error(Display) != 0) Lose();
  return !Lost && done();
}

bool RoundTrip() {
  if (Display == nullptr || Lost) return false;
  bool answered = false;
  wl_callback* callback = wl_display_sync(Display);
  if (callback == nullptr || wl_callback_add_listener(callback, &SyncListener, &answered) < 0) {
    Lose();
    return false;
  }
  const bool ok = DispatchUntil([&] { return answered; });
  wl_callback_destroy(callback);
  return ok;
}

}  // namespace wayland
