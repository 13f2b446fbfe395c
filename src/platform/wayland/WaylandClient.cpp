// Loading libwayland-client at run time (KDE and wlroots display services, Linux product).
// Only the dynamic loading belongs here.
#include "WaylandClient.h"

#include <dlfcn.h>

extern "C" {
// All null until LoadWaylandClient succeeds. C linkage lets them match the names the header
// declares for them.
decltype(WaylandDisplayConnect) WaylandDisplayConnect = nullptr;
decltype(WaylandDisplayConnectToFd) WaylandDisplayConnectToFd = nullptr;
decltype(WaylandDisplayDisconnect) WaylandDisplayDisconnect = nullptr;
decltype(WaylandDisplayGetFd) WaylandDisplayGetFd = nullptr;
decltype(WaylandDisplayFlush) WaylandDisplayFlush = nullptr;
decltype(WaylandDisplayPrepareRead) WaylandDisplayPrepareRead = nullptr;
decltype(WaylandDisplayCancelRead) WaylandDisplayCancelRead = nullptr;
decltype(WaylandDisplayReadEvents) WaylandDisplayReadEvents = nullptr;
decltype(WaylandDisplayDispatchPending) WaylandDisplayDispatchPending = nullptr;
decltype(WaylandDisplayGetError) WaylandDisplayGetError = nullptr;
decltype(WaylandProxyMarshalFlags) WaylandProxyMarshalFlags = nullptr;
decltype(WaylandProxyAddListener) WaylandProxyAddListener = nullptr;
decltype(WaylandProxyDestroy) WaylandProxyDestroy = nullptr;
decltype(WaylandProxyGetVersion) WaylandProxyGetVersion = nullptr;
decltype(WaylandProxySetUserData) WaylandProxySetUserData = nullptr;
decltype(WaylandProxyGetUserData) WaylandProxyGetUserData = nullptr;
decltype(WaylandLogSetHandlerClient) WaylandLogSetHandlerClient = nullptr;
// These two are data objects, not functions: dlsym gives the address of each interface record the
// library exports.
decltype(WaylandRegistryInterface) WaylandRegistryInterface = nullptr;
decltype(WaylandCallbackInterface) WaylandCallbackInterface = nullptr;
}

namespace {

// Leaves pointer null when the library exports no symbol of that name.
template <typename Pointer>
bool Resolve(void* handle, const char* name, Pointer& pointer) {
  pointer = reinterpret_cast<Pointer>(dlsym(handle, name));
  return pointer != nullptr;
}

// The && chain stops at the first symbol it cannot find, leaving earlier pointers set and later
// ones null. Only the result of LoadWaylandClient says whether all of them can be used; a non-null
// pointer alone does not.
bool Load() {
  // The soname of libwayland-client's stable ABI; the handle stays open for the rest of the run.
  void* handle = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
  return handle != nullptr && Resolve(handle, "wl_display_connect", WaylandDisplayConnect) &&
         Resolve(handle, "wl_display_connect_to_fd", WaylandDisplayConnectToFd) &&
         Resolve(handle, "wl_display_disconnect", WaylandDisplayDisconnect) &&
         Resolve(handle, "wl_display_get_fd", WaylandDisplayGetFd) &&
         Resolve(handle, "wl_display_flush", WaylandDisplayFlush) &&
         Resolve(handle, "wl_display_prepare_read", WaylandDisplayPrepareRead) &&
         Resolve(handle, "wl_display_cancel_read", WaylandDisplayCancelRead) &&
         Resolve(handle, "wl_display_read_events", WaylandDisplayReadEvents) &&
         Resolve(handle, "wl_display_dispatch_pending", WaylandDisplayDispatchPending) &&
         Resolve(handle, "wl_display_get_error", WaylandDisplayGetError) &&
         Resolve(handle, "wl_proxy_marshal_flags", WaylandProxyMarshalFlags) &&
         Resolve(handle, "wl_proxy_add_listener", WaylandProxyAddListener) &&
         Resolve(handle, "wl_proxy_destroy", WaylandProxyDestroy) &&
         Resolve(handle, "wl_proxy_get_version", WaylandProxyGetVersion) &&
         Resolve(handle, "wl_proxy_set_user_data", WaylandProxySetUserData) &&
         Resolve(handle, "wl_proxy_get_user_data", WaylandProxyGetUserData) &&
         Resolve(handle, "wl_log_set_handler_client", WaylandLogSetHandlerClient) &&
         Resolve(handle, "wl_registry_interface", WaylandRegistryInterface) &&
         Resolve(handle, "wl_callback_interface", WaylandCallbackInterface);
}

}  // namespace

// The static is initialized once, and C++ makes that initialization thread-safe. Every later call
// returns the first answer without trying dlopen again, so a library missing at the first call
// stays missing for the run.
bool LoadWaylandClient() {
  static const bool loaded = Load();
  return loaded;
}
