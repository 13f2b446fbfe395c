// A new desk for the GNOME display service: every logical monitor's place, scale, transform
// and modes after a change, the others placed by the shared layout rule, sent as one
// ApplyMonitorsConfig. Shared by the files of src/platform/mutter/ alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../DisplayService.h"
#include "../desktop/Layout.h"
#include "MutterState.h"

namespace mutter {

// The logical monitors in ApplyMonitorsConfig's terms, and each one's rectangle in the
// layout's units, in the same order.
struct Desk {
  std::vector<LogicalMonitorLayout> Layout;
  std::vector<LayoutRect> Rects;
};

// What a logical monitor measures in the layout when it shows the mode turned by the
// transform at the scale; its place is the caller's. False when a side would not be a whole
// number of units from 1 to the 32-bit limit (a scale that is not a number, 0, or tiny).
bool LayoutSize(const DisplayState& state, std::uint32_t transform, const MonitorMode& mode, double scale,
                LayoutRect& rect);

// The desk as it stands, one entry per logical monitor of the state. False when a monitor of
// a logical monitor has no current mode or a place cannot be told.
bool DeskAsItIs(const DisplayState& state, Desk& desk);

// The logical monitor at logicalIndex takes the modes (one per monitor it shows, in its
// order), turned by the transform, at the scale; the others follow by the layout rule, the
// primary's corner kept. False when the rule finds no layout or a place leaves 32 bits.
bool ResizeInDesk(const DisplayState& state, Desk& desk, std::size_t logicalIndex,
                  const std::vector<const MonitorMode*>& modes, std::uint32_t transform, double scale);

// The monitor of that connector leaves the logical monitor at logicalIndex: a member of a
// mirror group leaves it to the others; a logical monitor of its own goes, and the ones beyond
// it close the gap, the primary's corner kept (with none primary, the first other one's). The
// caller keeps the primary and the last one on. False as ResizeInDesk.
bool RemoveFromDesk(const DisplayState& state, Desk& desk, std::size_t logicalIndex, const std::string& connector);

// A logical monitor of its own for the monitor of that connector, showing the mode turned by
// the transform at the scale, at (x, y) in the layout's units; the others stay. False when
// its size or a place cannot be told.
bool AddToDesk(const DisplayState& state, Desk& desk, const std::string& connector, const MonitorMode& mode,
               std::uint32_t transform, double scale, LONG x, LONG y);

// What one attempt at a change came to; Asked tells whether Mutter was asked (and refused,
// when Result is a failure).
struct Attempt {
  LONG Result = DISP_CHANGE_FAILED;
  bool Asked = false;
};

// Sends the desk as one ApplyMonitorsConfig against the state's serial, as a temporary
// configuration. A test asks Mutter to verify the desk: its answer is the test's, and nothing
// changes.
Attempt ApplyDesk(const DisplayState& state, const Desk& desk, bool test);

// Makes the attempt, which builds on the state kept (CurrentState); when Mutter refused it and
// its serial has moved since (the layout was built on a stale state), makes it once more on
// the state read afresh. After anything but a test, the next query reads Mutter again: a
// verified layout changed nothing.
LONG AttemptAndRetry(const std::function<Attempt()>& attempt, bool test);

}  // namespace mutter
