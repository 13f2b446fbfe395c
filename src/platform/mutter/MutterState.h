// The GNOME display service's records of Mutter: GetCurrentState's answer (MutterBus.h) kept
// until a change, the name each monitor is listed under, and the lookups every display call
// makes in them. Shared by the files of src/platform/mutter/ alone.
#pragma once

#include <cstdint>
#include <string>

#include "../DisplayService.h"
#include "MutterBus.h"

namespace mutter {

// The interface tells no colour depth; every desktop Mutter drives is shown as 32 bits.
constexpr DWORD BitsPerPixel = 32;

// A value from 0 to just under 2^31 (the callers make sure of it) to the nearest whole
// number, halves up, as lround would; here so that the program does not load libm for it.
inline std::int32_t Rounded(double value) { return static_cast<std::int32_t>(value + 0.5); }

// Reads GetCurrentState now, whatever is kept, and the names the monitors are listed under.
StateRead ReadState();
// The state kept, read first when there is none or a change has made it stale; null when
// Mutter could not be read. A read that failed is not repeated until the next change, so a
// compositor that does not answer costs one timeout a run.
const DisplayState* CurrentState();
// Makes the next CurrentState read Mutter again: a change was asked for.
void MarkStateStale();

// The name the monitor at this index of the state's Monitors is listed under: its connector
// where that leads back to it alone, else one made unique (DeviceNames.h).
const std::string& ListedName(std::size_t index);

// The index of the logical monitor showing the monitor; -1 when it is in none.
int LogicalMonitorOf(const DisplayState& state, const Monitor& monitor);
// The index of the primary logical monitor; otherwise when none is.
int PrimaryLogicalMonitor(const DisplayState& state, int otherwise);
// The monitor that carries the primary flag: of the primary logical monitor's monitors (a
// mirror group shows several), the first listed. -1 when no logical monitor is primary.
int FlaggedPrimary(const DisplayState& state);

// The device a service call names, by the name it is listed under: an empty or absent name
// means the primary display. Null when there is none.
const Monitor* FindMonitor(const DisplayState& state, LPCSTR deviceName);
const Monitor* MonitorNamed(const DisplayState& state, const std::string& connector);
// The mode the monitor of that connector shows; null when it shows none or is not listed.
const MonitorMode* CurrentModeOf(const DisplayState& state, const std::string& connector);

struct Size {
  std::int32_t Width = 0;  // pixels, or layout units where the caller says so
  std::int32_t Height = 0;
};

// The mode's size on the desktop: transforms 1, 3, 5 and 7 turn it by 90 or 270 degrees.
Size OrientedSize(const MonitorMode& mode, std::uint32_t transform);

}  // namespace mutter
