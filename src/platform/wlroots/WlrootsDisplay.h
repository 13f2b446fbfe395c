// The display service over wlroots compositors' zwlr_output_manager_v1 (sway, Hyprland,
// labwc, river, ...): the three display calls answered from the heads the manager sends,
// changes applied as one configuration that names every head.
#pragma once

#include "../DisplayService.h"
#include "../desktop/StagedDesk.h"

namespace wlroots {

// True when the compositor named by WAYLAND_DISPLAY offers zwlr_output_manager_v1. Costs the
// run's one Wayland connection and its registry round trip; no WAYLAND_DISPLAY: false, and
// libwayland-client is not loaded.
bool Available();

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD flags);
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode);
LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND window, DWORD flags, LPVOID parameter);

// Makes, or with test only checks, every device's staged change as one configuration: all of
// them or none. DISP_CHANGE_SUCCESSFUL, or a DISP_CHANGE_* failure with nothing changed.
LONG ChangeDesk(const StagedDesk& desk, bool test);

}  // namespace wlroots
