// The display service over Mutter's DisplayConfig interface (Linux product): the three
// display calls answered from GetCurrentState's records (MutterState.h), and each change read
// in Mutter's terms (MutterRequest.h) and made a new desk (MutterDesk.h). Only the choice of
// change and the display records belong here; the bus itself is MutterBus.cpp's.
#include "MutterDisplay.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../Console.h"
#include "../ShownText.h"
#include "../desktop/DeviceRecord.h"
#include "../desktop/Layout.h"
#include "../desktop/MonitorRecord.h"
#include "MutterBus.h"
#include "MutterDesk.h"
#include "MutterRequest.h"
#include "MutterState.h"

namespace mutter {

namespace {

// Every monitor of the logical monitor (a mirror group has several) takes its mode of the
// size asked for, turned as asked, at the rate asked for (every member must offer it), else
// each nearest its own refresh, and the scale asked for or the one kept; the layout rule
// places the rest.
Attempt ChangeMode(const DisplayState& state, const Monitor& monitor, const DEVMODEA& request, bool test) {
  const int logicalIndex = LogicalMonitorOf(state, monitor);
  if (logicalIndex < 0 || monitor.CurrentMode < 0) return {};
  if ((request.dmFields & DM_BITSPERPEL) != 0 && request.dmBitsPerPel != BitsPerPixel) return {DISP_CHANGE_BADMODE};
  const LogicalMonitor& logical = state.LogicalMonitors[std::size_t(logicalIndex)];
  std::uint32_t transform = logical.Transform;
  if (!TransformAsked(request, logical.Transform, transform)) return {DISP_CHANGE_BADMODE};
  const Size shown = OrientedSize(monitor.Modes[std::size_t(monitor.CurrentMode)], transform);
  const DWORD width = (request.dmFields & DM_PELSWIDTH) != 0 ? request.dmPelsWidth : DWORD(shown.Width);
  const DWORD height = (request.dmFields & DM_PELSHEIGHT) != 0 ? request.dmPelsHeight : DWORD(shown.Height);
  const RefreshAsked asked = RefreshOf(request);

  std::vector<const MonitorMode*> chosen;
  for (const std::string& connector : logical.Connectors) {
    const Monitor* member = MonitorNamed(state, connector);
    const MonitorMode* current = CurrentModeOf(state, connector);
    if (member == nullptr || current == nullptr) return {};
    const MonitorMode* mode = ModeOfSize(*member, transform, width, height, asked, current->RefreshHz);
    if (mode == nullptr) return {DISP_CHANGE_BADMODE};
    chosen.push_back(mode);
  }
  double scale = 1;
  std::int64_t scaleMilli = 0;
  if (ScaleAsked(request, scaleMilli) ? !AskedScaleFor(chosen, monitor.Connector, scaleMilli, scale)
                                      : !ScaleFor(chosen, logical.Scale, scale)) {
    return {DISP_CHANGE_BADMODE};
  }
  if (transform != logical.Transform) {
    const LONG supported = TransformSupported(logical.Connectors, transform);
    if (supported != DISP_CHANGE_SUCCESSFUL) return {supported};
  }

  Desk desk;
  if (!DeskAsItIs(state, desk) ||
      !ResizeInDesk(state, desk, std::size_t(logicalIndex), chosen, transform, scale)) {
    return {};
  }
  return ApplyDesk(state, desk, test);
}

// The monitor leaves the layout (MutterDesk.h tells how). The primary and the last monitor on
// stay: the desktop would lose its origin or its last screen.
Attempt TurnOff(const DisplayState& state, const Monitor& monitor, bool test) {
  const int logicalIndex = LogicalMonitorOf(state, monitor);
  Desk desk;
  if (logicalIndex < 0 || !DeskAsItIs(state, desk)) return {};
  const bool mirrored = desk.Layout[std::size_t(logicalIndex)].Monitors.size() > 1;
  const bool only = desk.Layout.size() == 1;
  if (!mirrored && (only || logicalIndex == PrimaryLogicalMonitor(state, -1))) {
    ExplainRefusal(ShownText(monitor.Connector) + (only ? " is the only monitor on" : " is the primary monitor") +
                   ": it stays on");
    return {};
  }
  if (!RemoveFromDesk(state, desk, std::size_t(logicalIndex), monitor.Connector)) return {};
  return ApplyDesk(state, desk, test);
}

// A monitor in no logical monitor gets one of its own, at the place asked (in the layout's
// units, as the current records give every size), with its mode of the size asked turned as
// asked, the rate asked or else the one nearest its preferred mode's, and the scale asked or
// else the one nearest the primary's that the mode supports.
Attempt TurnOn(const DisplayState& state, const Monitor& monitor, const DEVMODEA& request, bool test) {
  const DWORD placeFields = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
  if ((request.dmFields & placeFields) != placeFields) return {};
  if ((request.dmFields & DM_BITSPERPEL) != 0 && request.dmBitsPerPel != BitsPerPixel) return {DISP_CHANGE_BADMODE};
  std::uint32_t transform = 0;
  if (!TransformAsked(request, 0, transform)) return {DISP_CHANGE_BADMODE};
  double preferredHz = 60;
  for (const MonitorMode& mode : monitor.Modes) {
    if (mode.Preferred) preferredHz = mode.RefreshHz;
  }
  const MonitorMode* mode =
      ModeOfSize(monitor, transform, request.dmPelsWidth, request.dmPelsHeight, RefreshOf(request), preferredHz);
  if (mode == nullptr) return {DISP_CHANGE_BADMODE};
  const int primary = PrimaryLogicalMonitor(state, -1);
  double scale = 1;
  std::int64_t scaleMilli = 0;
  if (ScaleAsked(request, scaleMilli)
          ? !AskedScaleFor({mode}, monitor.Connector, scaleMilli, scale)
          : !ScaleFor({mode}, primary >= 0 ? state.LogicalMonitors[std::size_t(primary)].Scale : 1, scale)) {
    return {DISP_CHANGE_BADMODE};
  }
  if (transform != 0) {
    const LONG supported = TransformSupported({monitor.Connector}, transform);
    if (supported != DISP_CHANGE_SUCCESSFUL) return {supported};
  }

  Desk desk;
  if (!DeskAsItIs(state, desk) ||
      !AddToDesk(state, desk, monitor.Connector, *mode, transform, scale, request.dmPosition.x, request.dmPosition.y)) {
    return {};
  }
  return ApplyDesk(state, desk, test);
}

// The monitor's logical monitor becomes the primary one. Its other monitors (a mirror group)
// carry no flag of their own: for one of them, when its group already is primary, Mutter
// would be asked for nothing new, and the flag could still not move to it, so it is not asked
// and the change is reported as not made.
Attempt SetPrimary(const DisplayState& state, const Monitor& monitor, bool test) {
  const int logicalIndex = LogicalMonitorOf(state, monitor);
  Desk desk;
  if (logicalIndex < 0 || !DeskAsItIs(state, desk)) return {};
  if (state.LogicalMonitors[std::size_t(logicalIndex)].Primary) {
    const bool flagged = &state.Monitors[std::size_t(FlaggedPrimary(state))] == &monitor;
    return {flagged ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED};
  }
  for (std::size_t i = 0; i < desk.Layout.size(); ++i) desk.Layout[i].Primary = int(i) == logicalIndex;
  return ApplyDesk(state, desk, test);
}

Attempt Change(LPCSTR deviceName, const DEVMODEA* mode, DWORD flags) {
  const DisplayState* state = CurrentState();
  const Monitor* monitor = state != nullptr ? FindMonitor(*state, deviceName) : nullptr;
  if (monitor == nullptr) return {};
  const bool test = (flags & CDS_TEST) != 0;
  if (mode != nullptr && TurnsOff(*mode)) return TurnOff(*state, *monitor, test);
  if (mode != nullptr && LogicalMonitorOf(*state, *monitor) < 0) return TurnOn(*state, *monitor, *mode, test);
  if (mode != nullptr) return ChangeMode(*state, *monitor, *mode, test);
  if ((flags & CDS_SET_PRIMARY) != 0) return SetPrimary(*state, *monitor, test);
  return {DISP_CHANGE_BADPARAM};
}

// A mode's record and its details; the current mode's record is made so by
// MakeCurrentModeRecord (DeviceRecord.h).
void FillMode(DEVMODEA& record, const Monitor& monitor, std::size_t modeIndex, std::uint32_t transform) {
  const MonitorMode& mode = monitor.Modes[modeIndex];
  const Size size = OrientedSize(mode, transform);
  FillModeRecord(record, DWORD(size.Width), DWORD(size.Height), BitsPerPixel, DWORD(Rounded(mode.RefreshHz)));
  if (mode.Interlaced) record.dmDisplayFlags |= DM_INTERLACED;
  const DWORD current = int(modeIndex) == monitor.CurrentMode ? MODE_DETAIL_CURRENT : 0;
  FillModeDetails(record, MilliHzOf(mode.RefreshHz), current | (mode.Preferred ? MODE_DETAIL_PREFERRED : 0));
}

// One of the words Mutter names a monitor by, or empty where it tells nothing: Mutter spells
// "unknown" for what a monitor without an EDID does not tell, and an EDID's serial number 0
// as "0x00000000".
std::string Told(const std::string& text) {
  std::string lower = text;
  for (char& letter : lower) letter = char(std::tolower(static_cast<unsigned char>(letter)));
  return lower == "unknown" || lower == "0x00000000" ? std::string() : text;
}

// The record of the monitor behind a listed device: a Mutter monitor is its own one monitor,
// identified by the words GetCurrentState names it by (the interface hands over no EDID).
BOOL FillMonitor(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA& record) {
  const DisplayState* state = CurrentState();
  if (state == nullptr || deviceNumber != 0 || device[0] == '\0') return 0;
  const Monitor* monitor = FindMonitor(*state, device);
  if (monitor == nullptr) return 0;
  MonitorIdentity identity;
  identity.Connector = monitor->Connector;
  identity.Make = Told(monitor->Vendor);
  identity.Model = Told(monitor->Product);
  identity.Serial = Told(monitor->Serial);
  const std::size_t index = std::size_t(monitor - state->Monitors.data());
  FillMonitorRecord(record, ListedName(index), identity, LogicalMonitorOf(*state, *monitor) >= 0, "gnome");
  return 1;
}

}  // namespace

bool Available() { return ReadState() != StateRead::NoOwner; }

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD) {
  if (record == nullptr) return 0;
  if (device != nullptr) return FillMonitor(device, deviceNumber, *record);
  const DisplayState* state = CurrentState();
  if (state == nullptr || deviceNumber >= state->Monitors.size()) return 0;
  const Monitor& monitor = state->Monitors[deviceNumber];
  DWORD stateFlags = 0;
  if (LogicalMonitorOf(*state, monitor) >= 0) stateFlags |= DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
  if (FlaggedPrimary(*state) == int(deviceNumber)) stateFlags |= DISPLAY_DEVICE_PRIMARY_DEVICE;
  FillDeviceRecord(*record, ListedName(deviceNumber), monitor.Description, stateFlags);
  return 1;
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
  const DisplayState* state = CurrentState();
  const Monitor* monitor = state != nullptr && mode != nullptr ? FindMonitor(*state, deviceName) : nullptr;
  if (monitor == nullptr) return 0;
  const int logical = LogicalMonitorOf(*state, *monitor);
  const LogicalMonitor* shownIn = logical >= 0 ? &state->LogicalMonitors[std::size_t(logical)] : nullptr;
  const std::uint32_t transform = shownIn != nullptr ? shownIn->Transform : 0;
  if (modeNumber == ENUM_CURRENT_SETTINGS) {
    if (shownIn == nullptr || monitor->CurrentMode < 0) return 0;
    // Filled unturned: ShowPlacement turns the size with the orientation.
    const MonitorMode& current = monitor->Modes[std::size_t(monitor->CurrentMode)];
    FillMode(*mode, *monitor, std::size_t(monitor->CurrentMode), 0);
    MakeCurrentModeRecord(*mode, shownIn->X, shownIn->Y);
    CurrentPlacement placement{OrientationOf(transform)};
    placement.LogicalUnits = state->LayoutMode == LayoutModeLogical;
    LayoutRect size;
    if (shownIn->Scale > 0 && shownIn->Scale < 2147483.0 && LayoutSize(*state, transform, current, shownIn->Scale, size)) {
      placement.ScaleMilli = DWORD(Rounded(shownIn->Scale * 1000));
      placement.LogicalWidth = DWORD(size.Width);
      placement.LogicalHeight = DWORD(size.Height);
    }
    ShowPlacement(*mode, placement);
    return 1;
  }
  if (modeNumber >= monitor->Modes.size()) return 0;
  FillMode(*mode, *monitor, modeNumber, transform);
  return 1;
}

LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND, DWORD flags, LPVOID) {
  return AttemptAndRetry([&] { return Change(deviceName, mode, flags); }, (flags & CDS_TEST) != 0);
}

}  // namespace mutter
