// A new desk for the wlroots display service: what every head is to show after a change, the
// others placed by the shared layout rule, sent as one configuration that names every head.
// Shared by the files of src/platform/wlroots/ alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "../desktop/StagedDesk.h"
#include "WlrootsHeads.h"

namespace wlroots {

// What one configuration asks of one head.
struct HeadPlan {
  bool Enabled = false;
  // One of the head's modes (with its proxy) or a custom mode (none, for a head that takes any
  // size); empty: the current mode.
  std::optional<Mode> NewMode;
  std::int32_t X = 0;  // layout coordinates
  std::int32_t Y = 0;
  std::int32_t Transform = 0;  // wl_output.transform
  // Sent only when a scale is asked: the compositor keeps its own, which the wl_fixed it sent
  // only approximates (sending that back would change 1.2 into 1.19921875 and every logical
  // size with it).
  std::optional<wl_fixed_t> Scale;
};

// Every head's, in Heads' order.
using Plan = std::vector<HeadPlan>;

// Every head as it is.
Plan PlanAsItIs();

// The mode a head takes for the size asked on the desktop under the transform: its own mode
// of that size; else, for a head that takes any size, that size as a custom mode (no proxy),
// at the rate asked or the one kept (0 for a head that is off with no mode: the compositor's
// choice). A monitor is never driven at a size it did not offer. None when neither.
std::optional<Mode> ModeFor(const Head& head, DWORD width, DWORD height, const DEVMODEA& request,
                            std::int32_t transform);

// The rotation and scale a change asks of a head: its transform (the one it shows kept when
// none is asked: none for a head that is off) and the scale to send (none when none is asked). DISP_CHANGE_SUCCESSFUL, else why not.
LONG TurnAndScaleAsked(const Head& head, const DEVMODEA& request, std::int32_t& transform,
                       std::optional<wl_fixed_t>& scale);

// Each plans one change on the plan of the heads as they are, the head at index the one the
// change names: DISP_CHANGE_SUCCESSFUL, else why there is no such plan.

// A head that is on takes a new size, rotation or scale. Heads at the same place and size (a
// mirror group) change together: each takes its mode of that size, the rotation and the
// scale, or none does.
LONG PlanMode(std::size_t index, const DEVMODEA& request, Plan& plan);
// A head goes off, the heads beyond it closing the gap. The primary holds the desktop's origin
// and the last head on is the desktop: neither goes off.
LONG PlanOff(std::size_t index, Plan& plan);
// A head that is off comes on: the size asked (as the desktop shows it, under the rotation
// asked or the head's own), at the place asked, the scale asked or the compositor's own; the
// others stay. Without a size and a place the change is no turning on.
LONG PlanOn(std::size_t index, const DEVMODEA& request, Plan& plan);
// Every head that is on moves by one offset, bringing this one to (0,0).
LONG PlanPrimary(std::size_t index, Plan& plan);

// A whole staged desk (WlrootsStagedDesk.cpp): each device named takes the place it was
// staged with, the others stay as they are. Every device is checked before anything is
// sent: DISP_CHANGE_SUCCESSFUL, else why not, with one line on standard error.
LONG PlanDesk(const StagedDesk& desk, Plan& plan);

enum class Outcome { Succeeded, Failed, Cancelled };

// Applies the plan, or with test only asks whether the compositor would take it: one
// configuration naming every head.
Outcome Send(const Plan& plan, bool test);

}  // namespace wlroots
