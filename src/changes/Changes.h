// The two change actions: a device's resolution (switches D, X, Y and F) and the primary
// display (switch P), each tested instead of made under switch T.
#pragma once

#include "UTypes.h"

extern DisplayDeviceShortA* PrimaryTarget;

// Changes one device's width and height (switches D, X, Y); D names the device by its
// number or by its name in the listing.
void SetResolution();

// Makes one device the primary display (switch P, a number or a name in the listing) and
// lists the devices again.
void SetPrimary();
