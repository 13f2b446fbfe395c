// The display service over GNOME's compositor (Mutter) and its DisplayConfig interface on
// the session bus: the three display calls answered from one GetCurrentState per run, read
// again after a change.
#pragma once

#include "../DisplayService.h"
#include "../desktop/StagedDesk.h"

namespace mutter {

// True when org.gnome.Mutter.DisplayConfig has an owner on the session bus. It reads the
// state the first query needs, so choosing costs no round trip of its own; the connection
// serves the rest of the run. No session bus: false, at no cost.
bool Available();

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD flags);
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode);
LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND window, DWORD flags, LPVOID parameter);

// Makes, or with test only checks, every device's staged change as one configuration: all of
// them or none. DISP_CHANGE_SUCCESSFUL, or a DISP_CHANGE_* failure with nothing changed.
LONG ChangeDesk(const StagedDesk& desk, bool test);

}  // namespace mutter
