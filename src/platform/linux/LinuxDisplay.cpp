// The Linux product's display service: the three display calls, forwarded to the service
// chosen once per run. Only the choice belongs here; each service lives in its own folder.
#include "../DisplayService.h"
#include "../mutter/MutterDisplay.h"
#include "../wlroots/WlrootsDisplay.h"
#include "../x11/X11Display.h"

namespace {

enum class Service { Wlroots, Mutter, X11 };

// With WAYLAND_DISPLAY, the compositor's own output protocol where its registry has one
// (zwlr_output_manager_v1: wlroots); else GNOME's compositor where its DisplayConfig name has
// an owner on the session bus (Wayland or X11 alike); else X11 RandR on DISPLAY. Decided at
// the first call, kept for the run.
Service Choose() {
  if (wlroots::Available()) return Service::Wlroots;
  if (mutter::Available()) return Service::Mutter;
  return Service::X11;
}

Service Chosen() {
  static const Service service = Choose();
  return service;
}

}  // namespace

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD flags) {
  switch (Chosen()) {
    case Service::Wlroots: return wlroots::EnumDisplayDevicesA(device, deviceNumber, record, flags);
    case Service::Mutter: return mutter::EnumDisplayDevicesA(device, deviceNumber, record, flags);
    case Service::X11: break;
  }
  return x11::EnumDisplayDevicesA(device, deviceNumber, record, flags);
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
  switch (Chosen()) {
    case Service::Wlroots: return wlroots::EnumDisplaySettingsA(deviceName, modeNumber, mode);
    case Service::Mutter: return mutter::EnumDisplaySettingsA(deviceName, modeNumber, mode);
    case Service::X11: break;
  }
  return x11::EnumDisplaySettingsA(deviceName, modeNumber, mode);
}

LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND window, DWORD flags, LPVOID parameter) {
  switch (Chosen()) {
    case Service::Wlroots: return wlroots::ChangeDisplaySettingsExA(deviceName, mode, window, flags, parameter);
    case Service::Mutter: return mutter::ChangeDisplaySettingsExA(deviceName, mode, window, flags, parameter);
    case Service::X11: break;
  }
  return x11::ChangeDisplaySettingsExA(deviceName, mode, window, flags, parameter);
}
