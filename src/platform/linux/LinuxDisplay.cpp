// The Linux product's display service: the three display calls, forwarded to the service
// chosen once per run. Only the choice belongs here; each service lives in its own folder.
#include "../Console.h"
#include "../DisplayService.h"
#include "../kde/KdeDisplay.h"
#include "../mutter/MutterBus.h"
#include "../mutter/MutterDisplay.h"
#include "../wlroots/WlrootsDisplay.h"
#include "../x11/X11Display.h"

namespace {

enum class Service { Kde, Wlroots, Mutter, X11 };

// With WAYLAND_DISPLAY, the compositor's own output protocol where its registry has one
// (kde_output_device_v2 with kde_output_management_v2: KDE; zwlr_output_manager_v1:
// wlroots); else GNOME's compositor where its DisplayConfig name has an owner on the session
// bus (Wayland or X11 alike); else X11 RandR on DISPLAY. Decided at the first call, kept for
// the run.
Service Choose() {
  if (kde::Available()) return Service::Kde;
  if (wlroots::Available()) return Service::Wlroots;
  if (mutter::Available()) return Service::Mutter;
  return Service::X11;
}

Service Chosen() {
  static const Service chosen = Choose();
  return chosen;
}

// A change through RandR under GNOME on X11 would go behind Mutter's back and leave a layout
// it refuses, so under GNOME's window manager the X11 service changes nothing. Its interface
// was out of reach: the bus library could not be loaded, the run has no session bus (sudo
// keeps DISPLAY and drops DBUS_SESSION_BUS_ADDRESS), or the bus given is not GNOME's. The
// window manager is asked only for a change.
bool ChangeWouldBypassGnome() {
  if (!x11::GnomeWindowManager()) return false;
  if (mutter::BusLibraryMissing()) {
    WriteStdErr("GNOME's display interface could not be reached (libsystemd could not be loaded): nothing changed.\r\n");
  } else if (!mutter::HasBusAddress()) {
    WriteStdErr("GNOME's display interface could not be reached (DBUS_SESSION_BUS_ADDRESS is not set, as under sudo): "
                "nothing changed; run tavelon in the desktop user's own session.\r\n");
  } else {
    WriteStdErr("GNOME's display interface is not on the session bus in DBUS_SESSION_BUS_ADDRESS: nothing changed.\r\n");
  }
  return true;
}

}  // namespace

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD flags) {
  switch (Chosen()) {
    case Service::Kde: return kde::EnumDisplayDevicesA(device, deviceNumber, record, flags);
    case Service::Wlroots: return wlroots::EnumDisplayDevicesA(device, deviceNumber, record, flags);
    case Service::Mutter: return mutter::EnumDisplayDevicesA(device, deviceNumber, record, flags);
    case Service::X11: break;
  }
  return x11::EnumDisplayDevicesA(device, deviceNumber, record, flags);
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
  switch (Chosen()) {
    case Service::Kde: return kde::EnumDisplaySettingsA(deviceName, modeNumber, mode);
    case Service::Wlroots: return wlroots::EnumDisplaySettingsA(deviceName, modeNumber, mode);
    case Service::Mutter: return mutter::EnumDisplaySettingsA(deviceName, modeNumber, mode);
    case Service::X11: break;
  }
  return x11::EnumDisplaySettingsA(deviceName, modeNumber, mode);
}

LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND window, DWORD flags, LPVOID parameter) {
  switch (Chosen()) {
    case Service::Kde: return kde::ChangeDisplaySettingsExA(deviceName, mode, window, flags, parameter);
    case Service::Wlroots: return wlroots::ChangeDisplaySettingsExA(deviceName, mode, window, flags, parameter);
    case Service::Mutter: return mutter::ChangeDisplaySettingsExA(deviceName, mode, window, flags, parameter);
    case Service::X11: break;
  }
  if (ChangeWouldBypassGnome()) return DISP_CHANGE_FAILED;
  return x11::ChangeDisplaySettingsExA(deviceName, mode, window, flags, parameter);
}
