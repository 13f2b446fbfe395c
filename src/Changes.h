// The two change actions: a device's resolution (switches D, X, Y and F) and the primary
// display (switch P), each tested instead of made under switch T.
#pragma once

#include <cstdint>

#include "UTypes.h"

extern std::int32_t TargetDevice;
extern std::int32_t TargetWidth;   // pixels
extern std::int32_t TargetHeight;  // pixels
extern std::int32_t TargetFrequency;  // Hz; 0: the current rate is kept
extern bool TestMode;              // switch T: the change is tested, not made
extern DisplayDeviceShortA* PrimaryTarget;

// Changes one device's width and height (switches D, X, Y); D names the device by its
// number or by its name in the listing.
void SetResolution();

// Makes one device the primary display (switch P, a number or a name in the listing) and
// lists the devices again.
void SetPrimary();
