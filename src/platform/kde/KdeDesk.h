// A change of KWin's outputs (KDE display service, Linux product): what each device is to show,
// the others placed by the shared layout rule, sent as one configuration through KdeOutputs.
// Shared by the files of src/platform/kde/ alone.
#pragma once

#include <cstddef>

#include "../DisplayService.h"
#include "../desktop/StagedDesk.h"
#include "KdeOutputs.h"

namespace kde {

// Each checks and makes one change on the state as read, the device at target the one the
// change names: DISP_CHANGE_SUCCESSFUL, else why nothing was sent.

// With test, every check the change makes and no request: KWin has no test of a configuration.
// Devices at the same place and size (a mirror group) change together: each takes its mode of
// the size asked for at the rotation and scale asked for, or none does.
LONG ChangeMode(const OutputState& state, std::size_t target, const DEVMODEA& request, bool test);

// A device turned off as Windows detaches one: KWin disables it and the devices beyond it
// close the gap by the layout rule. Never the primary, nor the last device on: the desktop
// would lose its origin or its last screen.
LONG TurnOff(const OutputState& state, std::size_t target, bool test);

// A device that is off turned on as Windows attaches one: its mode of the size asked (the size
// the desktop shows, at the rotation asked), at the position given, which must leave every
// device on where it is without overlapping one.
LONG TurnOn(const OutputState& state, std::size_t target, const DEVMODEA& request, bool test);

LONG SetPrimary(const OutputState& state, std::size_t target, bool test);

// Every staged device's mode, place, rotation, scale and on or off, and the output order with
// the staged primary first, as one configuration applied once. With test, every check and
// nothing sent: KWin has no test of a configuration. No layout rule: the places are the
// caller's. A refusal says why on standard error and sends nothing.
LONG MakeDesk(const OutputState& state, const StagedDesk& desk, bool test);

}  // namespace kde
