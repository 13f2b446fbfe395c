// The display service over KWin's output protocols (Linux product): the three display calls
// answered from the output devices, changes sent as one configuration and confirmed by
// KWin's own `applied`. Only the three calls belong here: the state they read is KdeState.cpp's,
// the changes they make KdeDesk.cpp's, the protocol itself KdeOutputs.cpp's.
#include "KdeDisplay.h"

#include <algorithm>
#include <optional>

#include "../Console.h"
#include "../desktop/DeviceRecord.h"
#include "KdeDesk.h"
#include "KdeOutputs.h"
#include "KdeState.h"

namespace kde {

namespace {

// The description of a device whose make and model are both empty, as virtual outputs' are.
constexpr const char* CompositorName = "KWin";

// mHz to whole Hz, halves up; the widest refresh KWin can send fits.
DWORD RoundedHz(std::int32_t milliHz) { return DWORD((std::int64_t(milliHz) + 500) / 1000); }

// A mode's record and its details; KWin says nothing of interlacing.
void FillMode(DEVMODEA& record, const OutputMode& mode, std::int32_t transform, bool current) {
  const Size size = OrientedSize(mode, transform);
  FillModeRecord(record, DWORD(size.Width), DWORD(size.Height), BitsPerPixel, RoundedHz(mode.RefreshMilliHz));
  FillModeDetails(record, DWORD(std::max(mode.RefreshMilliHz, 0)),
                  (current ? MODE_DETAIL_CURRENT : 0) | (mode.Preferred ? MODE_DETAIL_PREFERRED : 0));
}

}  // namespace

bool Available() { return Offered(); }

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD) {
  // A named device would ask for the monitors behind it; a KWin output is one already.
  if (device != nullptr || record == nullptr) return 0;
  const OutputState* state = CurrentState();
  if (state == nullptr || deviceNumber >= state->Devices.size()) return 0;
  const OutputDevice& output = state->Devices[deviceNumber];
  DWORD stateFlags = 0;
  if (output.Enabled) stateFlags |= DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
  if (PrimaryDevice(*state) == int(deviceNumber)) stateFlags |= DISPLAY_DEVICE_PRIMARY_DEVICE;
  std::string description = output.Make;
  if (!description.empty() && !output.Model.empty()) description += ' ';
  description += output.Model;
  if (description.empty()) description = CompositorName;
  FillDeviceRecord(*record, ListedName(deviceNumber), description, stateFlags);
  return 1;
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
  const OutputState* state = CurrentState();
  const int index = state != nullptr && mode != nullptr ? FindNamedDevice(*state, deviceName) : -1;
  if (index < 0) return 0;
  const OutputDevice& device = state->Devices[std::size_t(index)];
  if (modeNumber == ENUM_CURRENT_SETTINGS) {
    const OutputMode* current = CurrentMode(device);
    if (current == nullptr) return 0;
    // The mode as the device sends it; ShowPlacement turns the size as the desktop shows it.
    FillMode(*mode, *current, 0, true);
    MakeCurrentModeRecord(*mode, device.X, device.Y);
    const std::optional<LayoutRect> logical = LogicalRect(device, *current);
    // A wl_fixed scale reaches 2^23: in 1/1000 that is past a DWORD, so it is held at the top.
    const double scaleMilli = std::min(KwinScale(device.Scale) * 1000 + 0.5, 4294967295.0);
    ShowPlacement(*mode, {OrientationOf(device.Transform), DWORD(scaleMilli),
                          logical ? DWORD(logical->Width) : 0, logical ? DWORD(logical->Height) : 0});
    return 1;
  }
  const int listed = ModeIndex(device, modeNumber);
  if (listed < 0) return 0;
  FillMode(*mode, device.Modes[std::size_t(listed)], device.Transform, listed == device.CurrentMode);
  return 1;
}

LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND, DWORD flags, LPVOID) {
  const OutputState* state = CurrentState();
  const int index = state != nullptr ? FindNamedDevice(*state, deviceName) : -1;
  if (index < 0) return DISP_CHANGE_FAILED;
  const bool test = (flags & CDS_TEST) != 0;
  LONG result = DISP_CHANGE_BADPARAM;
  if (mode != nullptr && TurnsOff(*mode)) {
    result = TurnOff(*state, std::size_t(index), test);
  } else if (mode != nullptr && !state->Devices[std::size_t(index)].Enabled) {
    result = TurnOn(*state, std::size_t(index), *mode, test);
  } else if (mode != nullptr) {
    result = ChangeMode(*state, std::size_t(index), *mode, test);
  } else if ((flags & CDS_SET_PRIMARY) != 0) {
    result = SetPrimary(*state, std::size_t(index), test);
  }
  // Whatever KWin now holds is read afresh at the next query.
  if (!test) MarkStale();
  return result;
}

// Several devices in one configuration are not taken yet: refused, nothing sent.
LONG ChangeDesk(const StagedDesk&, bool) {
  WriteStdErr("This desktop cannot yet change several displays in one configuration: nothing changed.\r\n");
  return DISP_CHANGE_BADPARAM;
}

}  // namespace kde
