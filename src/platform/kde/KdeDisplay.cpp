// The display service over KWin's output protocols (Linux product): the three display calls
// answered from the output devices, changes sent as one configuration and confirmed by
// KWin's own `applied`. Only the mapping between KWin's outputs and the display records
// belongs here; the protocol itself is KdeOutputs.cpp's.
#include "KdeDisplay.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "../desktop/DeviceRecord.h"
#include "../desktop/DeviceNames.h"
#include "../desktop/Layout.h"
#include "KdeOutputs.h"

namespace kde {

namespace {

// The protocol tells no colour depth; every desktop KWin drives is shown as 32 bits.
constexpr DWORD BitsPerPixel = 32;
// The description of a device whose make and model are both empty, as virtual outputs' are.
constexpr const char* CompositorName = "KWin";

const OutputState* State = nullptr;
std::vector<std::string> ListedNames;
// Read again at the next query: at the start and after each change. A read that failed is
// not repeated: the connection counts as lost for the run.
bool StateStale = true;

const OutputState* CurrentState() {
  if (StateStale) {
    State = ReadOutputs();
    StateStale = false;
    ListedNames.clear();
    if (State != nullptr) {
      std::vector<std::string> names;
      for (const OutputDevice& device : State->Devices) names.push_back(device.Name);
      ListedNames = ListedDeviceNames(names);
    }
  }
  return State;
}

// A mode is listed when its numbers fit a display record: a size of at least one pixel
// each way and a refresh of zero or more.
bool Listed(const OutputMode& mode) { return mode.Width > 0 && mode.Height > 0 && mode.RefreshMilliHz >= 0; }

// The index in device.Modes of its n-th listed mode; -1 when it has fewer.
int ModeIndex(const OutputDevice& device, DWORD listedNumber) {
  DWORD seen = 0;
  for (std::size_t i = 0; i < device.Modes.size(); ++i) {
    if (!Listed(device.Modes[i])) continue;
    if (seen++ == listedNumber) return int(i);
  }
  return -1;
}

// The device's current mode when it is on the desktop and its mode is listed; else null.
const OutputMode* CurrentMode(const OutputDevice& device) {
  if (!device.Enabled || device.CurrentMode < 0) return nullptr;
  const OutputMode& mode = device.Modes[std::size_t(device.CurrentMode)];
  return Listed(mode) ? &mode : nullptr;
}

struct Size {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// The mode's size on the desktop: transforms 1, 3, 5 and 7 turn it by 90 or 270 degrees.
Size OrientedSize(const OutputMode& mode, std::int32_t transform) {
  if (transform >= 0 && transform <= 7 && transform % 2 == 1) return {mode.Height, mode.Width};
  return {mode.Width, mode.Height};
}

// KWin keeps every scale a whole number of 120ths (the unit of the fractional scale protocol)
// and sends it as a wl_fixed, in 256ths: 1.2 arrives as 1.19921875. The nearest 120th is
// KWin's own scale.
double KwinScale(double sent) {
  if (!(sent > 0)) return 1;
  // wl_fixed holds less than 2^23, so the count of 120ths fits; rounded halves up.
  const std::int64_t hundredTwentieths = std::int64_t(sent * 120 + 0.5);
  return hundredTwentieths >= 1 ? double(hundredTwentieths) / 120 : sent;
}

// What the device measures in KWin's logical space showing the mode, as KWin's own geometry
// has it: its size divided by KWin's scale, rounded to the nearest unit. None when that
// leaves the 32-bit range.
std::optional<LayoutRect> LogicalRect(const OutputDevice& device, const OutputMode& mode) {
  const Size size = OrientedSize(mode, device.Transform);
  const double scale = KwinScale(device.Scale);
  // Halves up, as Qt's qRound does for KWin; the cast below cuts what is left.
  const double width = size.Width / scale + 0.5;
  const double height = size.Height / scale + 0.5;
  if (!(width >= 1 && width <= INT32_MAX && height >= 1 && height <= INT32_MAX)) return std::nullopt;
  return LayoutRect{device.X, device.Y, std::int32_t(width), std::int32_t(height)};
}

// mHz to whole Hz, halves up; the widest refresh KWin can send fits.
DWORD RoundedHz(std::int32_t milliHz) { return DWORD((std::int64_t(milliHz) + 500) / 1000); }

// A mode's record and its details; KWin says nothing of interlacing.
void FillMode(DEVMODEA& record, const OutputMode& mode, std::int32_t transform, bool current) {
  const Size size = OrientedSize(mode, transform);
  FillModeRecord(record, DWORD(size.Width), DWORD(size.Height), BitsPerPixel, RoundedHz(mode.RefreshMilliHz));
  FillModeDetails(record, DWORD(std::max(mode.RefreshMilliHz, 0)),
                  (current ? MODE_DETAIL_CURRENT : 0) | (mode.Preferred ? MODE_DETAIL_PREFERRED : 0));
}

// The first enabled device of that name; an empty name names none.
int FindDevice(const OutputState& state, const std::string& name) {
  if (name.empty()) return -1;
  for (std::size_t i = 0; i < state.Devices.size(); ++i) {
    if (state.Devices[i].Enabled && state.Devices[i].Name == name) return int(i);
  }
  return -1;
}

// The primary display: the first output of kde_output_order_v1 (Plasma 5.27 and later), else
// the one kde_primary_output_v1 names; when neither names an enabled device, the first
// enabled one. -1 when none is enabled.
int PrimaryDevice(const OutputState& state) {
  int primary = -1;
  if (state.HasOrder && !state.Order.empty()) primary = FindDevice(state, state.Order.front());
  if (primary < 0 && !state.HasOrder && state.HasPrimaryOutput) primary = FindDevice(state, state.PrimaryName);
  for (std::size_t i = 0; primary < 0 && i < state.Devices.size(); ++i) {
    if (state.Devices[i].Enabled) primary = int(i);
  }
  return primary;
}

// The device a call names: an empty or absent name means the primary display.
int FindNamedDevice(const OutputState& state, LPCSTR deviceName) {
  if (deviceName == nullptr || deviceName[0] == '\0') return PrimaryDevice(state);
  return FindListedName(ListedNames, deviceName);
}

LONG ResultOf(Outcome outcome) { return outcome == Outcome::Applied ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED; }

// The device's mode of that size on the desktop: of those whose refresh matches the rate asked
// for (when one is: the rate a mode rounds to, or an exact one to the nearest 0.01 Hz), the
// nearest the wanted refresh. -1 when it has none.
int ModeOfSize(const OutputDevice& device, DWORD width, DWORD height, const DEVMODEA& request,
               std::int64_t currentMilliHz) {
  const bool rateAsked = (request.dmFields & DM_DISPLAYFREQUENCY) != 0;
  const std::int64_t wantedMilliHz = AimedMilliHz(request, currentMilliHz);
  int chosen = -1;
  const auto distance = [&](int mode) {
    const std::int64_t difference = std::int64_t(device.Modes[std::size_t(mode)].RefreshMilliHz) - wantedMilliHz;
    return difference < 0 ? -difference : difference;
  };
  for (std::size_t i = 0; i < device.Modes.size(); ++i) {
    const Size size = OrientedSize(device.Modes[i], device.Transform);
    if (!Listed(device.Modes[i]) || DWORD(size.Width) != width || DWORD(size.Height) != height) continue;
    if (rateAsked && !RateMatches(request, device.Modes[i].RefreshMilliHz)) continue;
    if (chosen < 0 || distance(int(i)) < distance(chosen)) chosen = int(i);
  }
  return chosen;
}

// With test, every check the change makes and no request: KWin has no test of a configuration.
// Devices at the same place and size (a mirror group) change together: each takes its mode of
// the size asked for, or none does.
LONG ChangeMode(const OutputState& state, std::size_t target, const DEVMODEA& request, bool test) {
  const OutputDevice& device = state.Devices[target];
  const OutputMode* current = CurrentMode(device);
  if (current == nullptr) return DISP_CHANGE_FAILED;
  if ((request.dmFields & DM_BITSPERPEL) != 0 && request.dmBitsPerPel != BitsPerPixel) return DISP_CHANGE_BADMODE;
  const Size shown = OrientedSize(*current, device.Transform);
  const DWORD width = (request.dmFields & DM_PELSWIDTH) != 0 ? request.dmPelsWidth : DWORD(shown.Width);
  const DWORD height = (request.dmFields & DM_PELSHEIGHT) != 0 ? request.dmPelsHeight : DWORD(shown.Height);

  // The layout of every enabled device with a listed mode, in KWin's logical space.
  std::vector<LayoutRect> rects;
  std::vector<std::size_t> devices;
  std::size_t changed = 0;
  for (std::size_t i = 0; i < state.Devices.size(); ++i) {
    const OutputMode* mode = CurrentMode(state.Devices[i]);
    const std::optional<LayoutRect> rect = mode != nullptr ? LogicalRect(state.Devices[i], *mode) : std::nullopt;
    if (!rect) continue;
    if (i == target) changed = rects.size();
    rects.push_back(*rect);
    devices.push_back(i);
  }
  if (devices.empty() || devices[changed] != target) return DISP_CHANGE_FAILED;

  std::vector<DeviceChange> changes;
  std::optional<LayoutRect> after;
  for (std::size_t member : MirrorGroup(rects, changed)) {
    const OutputDevice& mirror = state.Devices[devices[member]];
    const int chosen = ModeOfSize(mirror, width, height, request, CurrentMode(mirror)->RefreshMilliHz);
    if (chosen < 0) return DISP_CHANGE_BADMODE;
    const std::optional<LayoutRect> rect = LogicalRect(mirror, mirror.Modes[std::size_t(chosen)]);
    if (!rect) return DISP_CHANGE_FAILED;
    // At different scales the members would part: no mode of theirs keeps the group whole.
    if (after && (after->Width != rect->Width || after->Height != rect->Height)) return DISP_CHANGE_BADMODE;
    after = rect;
    changes.push_back({devices[member], chosen});
  }
  // The primary keeps its place; without one among them, the changed device keeps its corner.
  const auto primary = std::find(devices.begin(), devices.end(), std::size_t(PrimaryDevice(state)));
  const std::size_t anchor = primary != devices.end() ? std::size_t(primary - devices.begin()) : changed;
  const auto layout = ResizeInLayout(rects, changed, after->Width, after->Height, anchor);
  if (!layout) return DISP_CHANGE_FAILED;

  if (test) return DISP_CHANGE_SUCCESSFUL;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const LayoutRect& moved = (*layout)[i];
    if (moved.X == rects[i].X && moved.Y == rects[i].Y) continue;
    const auto member = std::find_if(changes.begin(), changes.end(), [&](const DeviceChange& change) {
      return change.Device == devices[i];
    });
    if (member != changes.end()) {
      member->Moves = true, member->X = moved.X, member->Y = moved.Y;
    } else {
      changes.push_back({devices[i], -1, true, moved.X, moved.Y});
    }
  }
  return ResultOf(ApplyChanges(changes));
}

// KWin takes an output order only when it names every enabled output (priorities 1 to n):
// the target first, the others in the order they had.
std::vector<std::size_t> OrderWithFirst(const OutputState& state, std::size_t target) {
  std::vector<std::size_t> order = {target};
  for (const std::string& name : state.Order) {
    const int device = FindDevice(state, name);
    if (device >= 0 && std::find(order.begin(), order.end(), std::size_t(device)) == order.end()) {
      order.push_back(std::size_t(device));
    }
  }
  for (std::size_t i = 0; i < state.Devices.size(); ++i) {
    if (state.Devices[i].Enabled && std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
  }
  return order;
}

LONG SetPrimary(const OutputState& state, std::size_t target, bool test) {
  if (!state.Devices[target].Enabled || state.ManagementVersion < 2) return DISP_CHANGE_FAILED;
  if (test) return DISP_CHANGE_SUCCESSFUL;
  if (state.ManagementVersion >= 3) return ResultOf(ApplyPriorities(OrderWithFirst(state, target)));
  // Some KWin versions answer set_primary_output with applied and leave the primary where it
  // was: the change counts only when the state read again shows it.
  if (ApplyPrimaryOutput(target) != Outcome::Applied) return DISP_CHANGE_FAILED;
  StateStale = true;
  const OutputState* fresh = CurrentState();
  return fresh != nullptr && PrimaryDevice(*fresh) == int(target) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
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
  FillDeviceRecord(*record, ListedNames[deviceNumber], description, stateFlags);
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
    FillMode(*mode, *current, device.Transform, true);
    MakeCurrentModeRecord(*mode, device.X, device.Y);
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
  if (mode != nullptr) {
    result = ChangeMode(*state, std::size_t(index), *mode, test);
  } else if ((flags & CDS_SET_PRIMARY) != 0) {
    result = SetPrimary(*state, std::size_t(index), test);
  }
  // Whatever KWin now holds is read afresh at the next query.
  if (!test) StateStale = true;
  return result;
}

}  // namespace kde
