// The display service over KDE Plasma's compositor (KWin) and its output protocols,
// kde_output_device_v2 and kde_output_management_v2: the three display calls answered from
// the output devices read in one round trip per run, read again after a change.
#pragma once

#include "../DisplayService.h"
#include "../desktop/StagedDesk.h"

namespace kde {

// True when the compositor that WAYLAND_DISPLAY names offers both kde_output_device_v2 and
// kde_output_management_v2. Without WAYLAND_DISPLAY: false, and nothing is loaded.
bool Available();

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD flags);
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode);
LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND window, DWORD flags, LPVOID parameter);

// Makes, or with test only checks, every device's staged change as one configuration: all of
// them or none. DISP_CHANGE_SUCCESSFUL, or a DISP_CHANGE_* failure with nothing changed.
LONG ChangeDesk(const StagedDesk& desk, bool test);

}  // namespace kde
