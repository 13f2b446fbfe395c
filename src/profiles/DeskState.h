// The desk as the display service shows it now: each listed device's place, read into the
// same record a profile keeps.
#pragma once

#include <cstdint>
#include <vector>

#include "ProfileFile.h"

// One place per device of DisplayTable (0 to LastDeviceIndex), in device order, with the
// monitor each drives. A device that is on but whose mode cannot be read is in unreadable.
std::vector<DeskPlace> ReadDesk(std::vector<std::int32_t>& unreadable);

// Whether two places show the same: on or off, and for one on its mode (size, interlace, rate
// to 0.01 Hz), position, rotation, scale (to within one 1/256 step, the finest any compositor
// keeps; no scale is scale 1) and primary. The words for the first difference go to why.
bool SamePlace(const DeskPlace& asked, const DeskPlace& shown, std::string& why);
