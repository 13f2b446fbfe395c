// Turning a device off (/E0) and on (/E1), as Windows detaches and attaches one.
#pragma once

#include "UTypes.h"

// /E0: the device detached, its place given up; the primary and the last device on stay on.
// current is the device's mode before, null when it could not be read.
void TurnOff(const ResolutionRequest& request, const DEVMODEA* current);

// /E1 for a device that is off: attached at the asked size (X, Y; sizeGiven) or the mode the
// monitor prefers, the asked rate or the mode's, the asked rotation and scale, at the
// desktop's right edge level with the primary's top.
void TurnOn(ResolutionRequest request, bool sizeGiven);
