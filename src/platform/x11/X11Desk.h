// A new desk for the X11 display service: what every CRTC is to show after a change, the
// other CRTCs placed by the shared layout rule, sent as one configuration under one server
// grab. Shared by the files of src/platform/x11/ alone.
#pragma once

#include <cstdint>
#include <vector>

#include "X11State.h"

namespace x11 {

// What one CRTC is to show after the change: a mode, turned and placed, on these outputs;
// XCB_NONE and no outputs switch it off.
struct CrtcPlan {
  const CrtcState* Crtc = nullptr;
  xcb_randr_mode_t Mode = XCB_NONE;
  std::uint16_t Rotation = XCB_RANDR_ROTATION_ROTATE_0;  // with the CRTC's reflection bits
  std::vector<xcb_randr_output_t> Outputs;
  int X = 0;  // pixels
  int Y = 0;
};

// One plan per CRTC of the state, in the server's order.
using DeskPlan = std::vector<CrtcPlan>;

// The desk as the server shows it now.
DeskPlan DeskAsItIs();

// The plan of a CRTC of the state.
CrtcPlan& PlanOf(DeskPlan& desk, const CrtcState& crtc);

// Moves the other CRTCs by the layout rule after target's mirror group took the sizes the
// desk gives it (a new mode or rotation), the primary's corner kept, and shifts the whole to
// the screen's origin, where X11 needs it. False when the rule finds no such layout, a CRTC
// would leave the 16-bit range, or one that pans would have to move (its area would have to
// be set anew).
bool FollowResize(DeskPlan& desk, const CrtcState& target);

// Moves the other CRTCs by the layout rule after removed is switched off in the desk: those
// beyond it close the gap, the primary's corner kept (with the primary off, the first CRTC
// on that stays), the whole shifted to the origin. False as FollowResize, and for the
// primary's CRTC or the last one on.
bool FollowRemoval(DeskPlan& desk, const CrtcState& removed);

// Sends the desk as one configuration: the screen resized to hold every CRTC and panning area,
// as xrandr does (a CRTC that changes and would not fit is switched off before the screen
// shrinks; the screen grows before a CRTC needs the room), then every CRTC that changes set,
// target last; all under one server grab, and a refused step puts back what the earlier steps
// changed. A test makes every check before the first request and sends none (RandR has no
// test request). DISP_CHANGE_SUCCESSFUL or DISP_CHANGE_FAILED.
LONG ApplyDesk(const DeskPlan& desk, const CrtcState& target, bool test);

// Sends a whole desk the same way, every CRTC whose plan differs from what it shows set and
// no other, then the primary output (XCB_NONE: left as the server names it), all under the
// one grab: a refusal of any step, the primary's too, puts back every CRTC and the screen.
// A desk already as asked sends nothing.
LONG ApplyDesk(const DeskPlan& desk, xcb_randr_output_t primary, bool test);

}  // namespace x11
