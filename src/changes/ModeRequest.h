// The record a device change sends, and the parts a change asks in it: the size alone, an
// exact rate, a rotation and a scale.
#pragma once

#include <cstdint>

#include "UTypes.h"
#include "commandline/DeskSwitches.h"

extern DetailedDevMode NewModeRequest;  // a change's record, and its details for an exact rate or a scale
extern DEVMODEA& NewMode;               // the record of NewModeRequest

// The request after a failed current-mode query: only the two sizes, nothing carried over
// from whichever device the buffer last described.
void SetSizeOnlyMode(DEVMODEA& mode);

// Asks the exact rate of NewMode: its whole Hz in the record, the rate itself in its details.
// Where the service takes no details (Windows), every rate is whole: one that is not, to the
// nearest 0.01 Hz, matches no mode and is answered without asking the service (false).
bool AskExactRate(std::int64_t milliHz);

// Puts the asked rotation and scale into NewModeRequest. False when the platform cannot carry
// the scale (no details behind the record: Windows sets it in its own settings), said on
// standard error.
bool AskRotationAndScale(const DeskAsk& asked);

// Whether a rotation in degrees turns the picture on its side.
bool SidewaysDegrees(std::int32_t degrees);

// The rotation a current mode shows, in degrees; 0 where the record does not say.
std::int32_t CurrentDegrees(const DEVMODEA* current);
