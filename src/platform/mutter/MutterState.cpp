// The GNOME display service's reading (Linux product): GetCurrentState's records kept until a
// change, and the lookups in them. Only Mutter's model of monitors belongs here; the bus is
// MutterBus.cpp's.
#include "MutterState.h"

#include <algorithm>
#include <vector>

#include "../desktop/DeviceNames.h"

namespace mutter {

namespace {

DisplayState State;
// The name each monitor is listed under, in State.Monitors' order.
std::vector<std::string> ListedNames;
bool StateValid = false;
// Read again at the next query: at the start and after each change.
bool StateStale = true;

}  // namespace

StateRead ReadState() {
  const StateRead read = ReadCurrentState(State);
  StateValid = read == StateRead::Read;
  StateStale = false;
  std::vector<std::string> connectors;
  for (const Monitor& monitor : State.Monitors) connectors.push_back(monitor.Connector);
  ListedNames = ListedDeviceNames(connectors);
  return read;
}

const DisplayState* CurrentState() {
  if (StateStale) ReadState();
  return StateValid ? &State : nullptr;
}

void MarkStateStale() { StateStale = true; }

const std::string& ListedName(std::size_t index) { return ListedNames[index]; }

int LogicalMonitorOf(const DisplayState& state, const Monitor& monitor) {
  for (std::size_t i = 0; i < state.LogicalMonitors.size(); ++i) {
    const auto& connectors = state.LogicalMonitors[i].Connectors;
    if (std::find(connectors.begin(), connectors.end(), monitor.Connector) != connectors.end()) return int(i);
  }
  return -1;
}

int PrimaryLogicalMonitor(const DisplayState& state, int otherwise) {
  for (std::size_t i = 0; i < state.LogicalMonitors.size(); ++i) {
    if (state.LogicalMonitors[i].Primary) return int(i);
  }
  return otherwise;
}

int FlaggedPrimary(const DisplayState& state) {
  for (std::size_t i = 0; i < state.Monitors.size(); ++i) {
    const int logical = LogicalMonitorOf(state, state.Monitors[i]);
    if (logical >= 0 && state.LogicalMonitors[std::size_t(logical)].Primary) return int(i);
  }
  return -1;
}

const Monitor* FindMonitor(const DisplayState& state, LPCSTR deviceName) {
  const int index = deviceName == nullptr || deviceName[0] == '\0' ? FlaggedPrimary(state)
                                                                    : FindListedName(ListedNames, deviceName);
  return index >= 0 && std::size_t(index) < state.Monitors.size() ? &state.Monitors[std::size_t(index)] : nullptr;
}

const Monitor* MonitorNamed(const DisplayState& state, const std::string& connector) {
  for (const Monitor& monitor : state.Monitors) {
    if (monitor.Connector == connector) return &monitor;
  }
  return nullptr;
}

const MonitorMode* CurrentModeOf(const DisplayState& state, const std::string& connector) {
  const Monitor* monitor = MonitorNamed(state, connector);
  if (monitor == nullptr || monitor->CurrentMode < 0) return nullptr;
  return &monitor->Modes[std::size_t(monitor->CurrentMode)];
}

Size OrientedSize(const MonitorMode& mode, std::uint32_t transform) {
  if ((transform & 1) != 0) return {mode.Height, mode.Width};
  return {mode.Width, mode.Height};
}

}  // namespace mutter
