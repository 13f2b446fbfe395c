// KWin's outputs as the KDE display calls see them (Linux product): the state read once and
// read again after a change, the names devices are listed under, each device's modes, size,
// rotation and scale on the desktop, and which device is the primary. Shared by the files of
// src/platform/kde/ alone; nothing here sends a configuration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../DisplayService.h"
#include "../desktop/Layout.h"
#include "KdeOutputs.h"

namespace kde {

// The protocol tells no colour depth; every desktop KWin drives is shown as 32 bits.
constexpr DWORD BitsPerPixel = 32;

// The state as last read: read again at the first query after MarkStale. Null when the
// connection is lost; a read that failed is not repeated.
const OutputState* CurrentState();
// Whatever KWin now holds is read afresh at the next query: at the start and after a change.
void MarkStale();
// The names the devices of the current state are listed under, in their order.
const std::vector<std::string>& ListedNames();
// The name the device at that index of the current state is listed under.
const std::string& ListedName(std::size_t device);

// A mode is listed when its numbers fit a display record: a size of at least one pixel
// each way and a refresh of zero or more.
bool Listed(const OutputMode& mode);

// The index in device.Modes of its n-th listed mode; -1 when it has fewer.
int ModeIndex(const OutputDevice& device, DWORD listedNumber);

// The device's current mode when it is on the desktop and its mode is listed; else null.
const OutputMode* CurrentMode(const OutputDevice& device);

struct Size {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// The mode's size on the desktop: transforms 1, 3, 5 and 7 turn it by 90 or 270 degrees.
Size OrientedSize(const OutputMode& mode, std::int32_t transform);

// The transform the device shows: its own while it is on. One that is off shows none, as on
// every desktop: it lists its modes upright and comes on upright unless a rotation is asked,
// whatever KWin kept from before it went off.
std::int32_t ShownTransform(const OutputDevice& device);

// KWin keeps every scale a whole number of 120ths (the unit of the fractional scale protocol)
// and sends it as a wl_fixed, in 256ths: 1.2 arrives as 1.19921875. The nearest 120th is
// KWin's own scale.
double KwinScale(double sent);

// wl_output's transforms turn the picture counter-clockwise (transform 1 is "90 degrees
// counter-clockwise"), DMDO_* clockwise: transform 1 shows what DMDO_270 shows, 3 what DMDO_90
// shows. A flipped transform (4 to 7) shows its turn after the flip; one KWin never sends, none.
DWORD OrientationOf(std::int32_t transform);

// What the device measures in KWin's logical space showing the mode at that transform and
// scale, at (x, y), as KWin's own geometry has it: its size divided by the scale, rounded to
// the nearest unit. None when that leaves the 32-bit range.
std::optional<LayoutRect> LogicalRectAt(const OutputMode& mode, std::int32_t transform, double scale, std::int32_t x,
                                        std::int32_t y);

// The device where it is, showing the mode as it shows its current one.
std::optional<LayoutRect> LogicalRect(const OutputDevice& device, const OutputMode& mode);

// The first enabled device of that name; an empty name names none.
int FindDevice(const OutputState& state, const std::string& name);

// The primary display: the first output of kde_output_order_v1 (Plasma 5.27 and later), else
// the one kde_primary_output_v1 names; when neither names an enabled device, the first
// enabled one. -1 when none is enabled.
int PrimaryDevice(const OutputState& state);

// The device a call names: an empty or absent name means the primary display.
int FindNamedDevice(const OutputState& state, LPCSTR deviceName);

// The enabled devices in KWin's output order, the primary first; enabled devices the order
// leaves out follow in the devices' order.
std::vector<std::size_t> EnabledOrder(const OutputState& state);

}  // namespace kde
