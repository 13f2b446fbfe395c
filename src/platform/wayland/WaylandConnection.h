// The one Wayland connection of a run, shared by the KDE and wlroots display services: the
// compositor named by WAYLAND_DISPLAY, its registry, and round trips with a deadline.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "WaylandClient.h"

namespace wayland {

struct Global {
  std::uint32_t Name = 0;  // the registry's name for it, to bind with
  std::string Interface;
  std::uint32_t Version = 0;  // as advertised
};

// The compositor's globals in the order advertised, read in one round trip at the first call
// of the run, on the socket WAYLAND_SOCKET hands down or else the one WAYLAND_DISPLAY names.
// Empty when neither is set (WAYLAND_DISPLAY unset or empty: libwayland would fall back to
// wayland-0, but a session without it is not a Wayland session), libwayland-client cannot be
// loaded, or the compositor cannot be reached, does not take the connection or does not
// answer in time. From the first call on, libwayland-client's messages go through
// ReportMessage.
const std::vector<Global>& Globals();

// Whether Globals() reached the compositor and read its registry (which may be empty).
bool Connected();

// The first global of that interface; null when the compositor has none.
const Global* FindGlobal(const char* interface);

// Binds the global at the lower of its advertised version and the version the caller
// supports; null when there is no connection.
void* Bind(const Global& global, const wl_interface& interface, std::uint32_t supported);

// Sends what is queued and dispatches events until done() holds: true. False when it does not
// hold within the deadline (3 s from the call), the connection breaks or the compositor
// raises a protocol error; the connection then counts as lost, and every later call fails
// at once, so a compositor that stops answering costs one deadline per run.
bool DispatchUntil(const std::function<bool()>& done);

// DispatchUntil the compositor has answered a wl_display.sync sent now: every event of the
// requests before it has then been dispatched.
bool RoundTrip();

}  // namespace wayland
