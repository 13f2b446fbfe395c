// The display service over X11 RandR: the three display calls answered from the default
// screen of the X server that DISPLAY names. One connection per run, opened at the first call.
#pragma once

#include "../DisplayService.h"
#include "../desktop/StagedDesk.h"

namespace x11 {

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD flags);
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode);
LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND window, DWORD flags, LPVOID parameter);

// Makes, or with test only checks, every device's staged change as one configuration: all of
// them or none. DISP_CHANGE_SUCCESSFUL, or a DISP_CHANGE_* failure with nothing changed.
LONG ChangeDesk(const StagedDesk& desk, bool test);

// Whether the server's window manager is GNOME's (Mutter or GNOME Shell), as its EWMH check
// window tells; false when it cannot be told. Asked on the service's own connection, with
// the same deadline on every reply.
bool GnomeWindowManager();

// Whether the server is XWayland, whose outputs take no change: the compositor owns the
// displays. False when the server cannot be read.
bool OnXwayland();

}  // namespace x11
