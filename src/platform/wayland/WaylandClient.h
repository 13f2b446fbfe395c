// libwayland-client, loaded at run time by runs that have WAYLAND_DISPLAY and never linked:
// X11 runs and /H map nothing more. Every file that talks Wayland includes this header
// instead of <wayland-client.h>; the library's functions and the two core interfaces the
// generated protocol code needs are then called through the pointers LoadWaylandClient
// resolves, by their own names.
#pragma once

#include <wayland-client-core.h>

// Resolved by LoadWaylandClient; null before it, or when the library could not be loaded.
// C linkage, as the core protocol header declares the two interfaces.
extern "C" {
extern decltype(&::wl_display_connect) WaylandDisplayConnect;
extern decltype(&::wl_display_connect_to_fd) WaylandDisplayConnectToFd;
extern decltype(&::wl_display_disconnect) WaylandDisplayDisconnect;
extern decltype(&::wl_display_get_fd) WaylandDisplayGetFd;
extern decltype(&::wl_display_flush) WaylandDisplayFlush;
extern decltype(&::wl_display_prepare_read) WaylandDisplayPrepareRead;
extern decltype(&::wl_display_cancel_read) WaylandDisplayCancelRead;
extern decltype(&::wl_display_read_events) WaylandDisplayReadEvents;
extern decltype(&::wl_display_dispatch_pending) WaylandDisplayDispatchPending;
extern decltype(&::wl_display_get_error) WaylandDisplayGetError;
extern decltype(&::wl_proxy_marshal_flags) WaylandProxyMarshalFlags;
extern decltype(&::wl_proxy_add_listener) WaylandProxyAddListener;
extern decltype(&::wl_proxy_destroy) WaylandProxyDestroy;
extern decltype(&::wl_proxy_get_version) WaylandProxyGetVersion;
extern decltype(&::wl_proxy_set_user_data) WaylandProxySetUserData;
extern decltype(&::wl_proxy_get_user_data) WaylandProxyGetUserData;
extern decltype(&::wl_log_set_handler_client) WaylandLogSetHandlerClient;
extern const struct wl_interface* WaylandRegistryInterface;
extern const struct wl_interface* WaylandCallbackInterface;
}

#define wl_display_connect (*WaylandDisplayConnect)
#define wl_display_connect_to_fd (*WaylandDisplayConnectToFd)
#define wl_display_disconnect (*WaylandDisplayDisconnect)
#define wl_display_get_fd (*WaylandDisplayGetFd)
#define wl_display_flush (*WaylandDisplayFlush)
#define wl_display_prepare_read (*WaylandDisplayPrepareRead)
#define wl_display_cancel_read (*WaylandDisplayCancelRead)
#define wl_display_read_events (*WaylandDisplayReadEvents)
#define wl_display_dispatch_pending (*WaylandDisplayDispatchPending)
#define wl_display_get_error (*WaylandDisplayGetError)
#define wl_proxy_marshal_flags (*WaylandProxyMarshalFlags)
#define wl_proxy_add_listener (*WaylandProxyAddListener)
#define wl_proxy_destroy (*WaylandProxyDestroy)
#define wl_proxy_get_version (*WaylandProxyGetVersion)
#define wl_proxy_set_user_data (*WaylandProxySetUserData)
#define wl_proxy_get_user_data (*WaylandProxyGetUserData)
#define wl_log_set_handler_client (*WaylandLogSetHandlerClient)
// The core protocol header declares these as objects; through the macros it declares the
// pointers above instead, and its inline requests use what they point to.
#define wl_registry_interface *WaylandRegistryInterface
#define wl_callback_interface *WaylandCallbackInterface

#include <wayland-client-protocol.h>

// Loads libwayland-client.so.0 and resolves every pointer above, once per run. False when
// the library or one of its symbols is missing.
bool LoadWaylandClient();
