// KWin's outputs as the KDE display calls see them (Linux product): reading the state and
// what each device shows. No configuration is built or sent here; that is KdeDesk.cpp's.
#include "KdeState.h"

#include <algorithm>
#include <climits>

#include "../desktop/DeviceNames.h"

namespace kde {

namespace {

const OutputState* State = nullptr;
std::vector<std::string> Names;
// Read again at the next query: at the start and after each change. A read that failed is
// not repeated: the connection counts as lost for the run.
bool StateStale = true;

}  // namespace

const OutputState* CurrentState() {
  if (StateStale) {
    State = ReadOutputs();
    StateStale = false;
    Names.clear();
    if (State != nullptr) {
      std::vector<std::string> names;
      for (const OutputDevice& device : State->Devices) names.push_back(device.Name);
      Names = ListedDeviceNames(names);
    }
  }
  return State;
}

void MarkStale() { StateStale = true; }

const std::vector<std::string>& ListedNames() { return Names; }

const std::string& ListedName(std::size_t device) { return Names[device]; }

bool Listed(const OutputMode& mode) { return mode.Width > 0 && mode.Height > 0 && mode.RefreshMilliHz >= 0; }

int ModeIndex(const OutputDevice& device, DWORD listedNumber) {
  DWORD seen = 0;
  for (std::size_t i = 0; i < device.Modes.size(); ++i) {
    if (!Listed(device.Modes[i])) continue;
    if (seen++ == listedNumber) return int(i);
  }
  return -1;
}

const OutputMode* CurrentMode(const OutputDevice& device) {
  if (!device.Enabled || device.CurrentMode < 0) return nullptr;
  const OutputMode& mode = device.Modes[std::size_t(device.CurrentMode)];
  return Listed(mode) ? &mode : nullptr;
}

Size OrientedSize(const OutputMode& mode, std::int32_t transform) {
  if (transform >= 0 && transform <= 7 && transform % 2 == 1) return {mode.Height, mode.Width};
  return {mode.Width, mode.Height};
}

double KwinScale(double sent) {
  if (!(sent > 0)) return 1;
  // wl_fixed holds less than 2^23, so the count of 120ths fits; rounded halves up.
  const std::int64_t hundredTwentieths = std::int64_t(sent * 120 + 0.5);
  return hundredTwentieths >= 1 ? double(hundredTwentieths) / 120 : sent;
}

std::int32_t ShownTransform(const OutputDevice& device) { return device.Enabled ? device.Transform : 0; }

DWORD OrientationOf(std::int32_t transform) {
  if (transform < 0 || transform > 7) return DMDO_DEFAULT;
  return DWORD((4 - transform % 4) % 4);
}

std::optional<LayoutRect> LogicalRectAt(const OutputMode& mode, std::int32_t transform, double scale, std::int32_t x,
                                        std::int32_t y) {
  const Size size = OrientedSize(mode, transform);
  // Halves up, as Qt's qRound does for KWin; the cast below cuts what is left.
  const double width = size.Width / scale + 0.5;
  const double height = size.Height / scale + 0.5;
  if (!(width >= 1 && width <= INT32_MAX && height >= 1 && height <= INT32_MAX)) return std::nullopt;
  return LayoutRect{x, y, std::int32_t(width), std::int32_t(height)};
}

std::optional<LayoutRect> LogicalRect(const OutputDevice& device, const OutputMode& mode) {
  return LogicalRectAt(mode, device.Transform, KwinScale(device.Scale), device.X, device.Y);
}

int FindDevice(const OutputState& state, const std::string& name) {
  if (name.empty()) return -1;
  for (std::size_t i = 0; i < state.Devices.size(); ++i) {
    if (state.Devices[i].Enabled && state.Devices[i].Name == name) return int(i);
  }
  return -1;
}

int PrimaryDevice(const OutputState& state) {
  int primary = -1;
  if (state.HasOrder && !state.Order.empty()) primary = FindDevice(state, state.Order.front());
  if (primary < 0 && !state.HasOrder && state.HasPrimaryOutput) primary = FindDevice(state, state.PrimaryName);
  for (std::size_t i = 0; primary < 0 && i < state.Devices.size(); ++i) {
    if (state.Devices[i].Enabled) primary = int(i);
  }
  return primary;
}

int FindNamedDevice(const OutputState& state, LPCSTR deviceName) {
  if (deviceName == nullptr || deviceName[0] == '\0') return PrimaryDevice(state);
  return FindListedName(Names, deviceName);
}

std::vector<std::size_t> EnabledOrder(const OutputState& state) {
  std::vector<std::size_t> order;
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

}  // namespace kde
