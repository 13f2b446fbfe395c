// The display service over KWin's output protocols (Linux product): the three display calls
// answered from the output devices, changes sent as one configuration and confirmed by
// KWin's own `applied`. Only the three calls belong here: the state they read is KdeState.cpp's,
// the changes they make KdeDesk.cpp's, the protocol itself KdeOutputs.cpp's.
#include "KdeDisplay.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <string_view>

#include "../Console.h"
#include "../desktop/DeviceNames.h"
#include "../desktop/DeviceRecord.h"
#include "../desktop/MonitorRecord.h"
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

// What KWin tells of a monitor when it knows nothing: an empty text, "unknown" in any case, and
// for a serial an EDID serial number of zero as text.
bool Placeholder(std::string_view text, bool serial) {
  const auto lower = [](unsigned char c) { return char(std::tolower(c)); };
  std::string folded;
  std::transform(text.begin(), text.end(), std::back_inserter(folded), lower);
  if (folded.empty() || folded == "unknown") return true;
  return serial && folded.find_first_not_of('0', folded.starts_with("0x") ? 2 : 0) == std::string::npos;
}

// The monitor on the output: its EDID where KWin hands one over; else the make and model of
// its geometry and its serial_number, placeholders left out. Connector is the output's name.
MonitorIdentity IdentityOf(const OutputDevice& output) {
  MonitorIdentity identity;
  identity.Connector = output.Name;
  if (ReadEdidIdentity(output.Edid, identity)) return identity;
  if (!Placeholder(output.Make, false)) identity.Make = output.Make;
  if (!Placeholder(output.Model, false)) identity.Model = output.Model;
  if (!Placeholder(output.SerialNumber, true)) identity.Serial = output.SerialNumber;
  return identity;
}

}  // namespace

bool Available() { return Offered(); }

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD) {
  if (record == nullptr) return 0;
  const OutputState* state = CurrentState();
  // A listed device's monitor: every KWin output drives one, device number 0.
  if (device != nullptr) {
    const int index = state != nullptr && device[0] != '\0' ? FindListedName(ListedNames(), device) : -1;
    if (index < 0 || deviceNumber != 0) return 0;
    const OutputDevice& output = state->Devices[std::size_t(index)];
    FillMonitorRecord(*record, device, IdentityOf(output), output.Enabled, "kde");
    return 1;
  }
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
    // KWin places every output in its logical space.
    ShowPlacement(*mode, {OrientationOf(device.Transform), DWORD(scaleMilli),
                          logical ? DWORD(logical->Width) : 0, logical ? DWORD(logical->Height) : 0, true});
    return 1;
  }
  const int listed = ModeIndex(device, modeNumber);
  if (listed < 0) return 0;
  FillMode(*mode, device.Modes[std::size_t(listed)], ShownTransform(device), listed == device.CurrentMode);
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

LONG ChangeDesk(const StagedDesk& desk, bool test) {
  const OutputState* state = CurrentState();
  if (state == nullptr) return DISP_CHANGE_FAILED;
  const LONG result = MakeDesk(*state, desk, test);
  if (!test) MarkStale();
  return result;
}

}  // namespace kde
