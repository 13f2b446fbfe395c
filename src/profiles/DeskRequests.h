// The records a profile's load sends, and the calls that send them: every device staged, then
// one call with no device that makes (or tests) the whole desk.
#pragma once

#include <cstdint>
#include <vector>

#include "Pairing.h"
#include "ProfileFile.h"
#include "UTypes.h"

// One device's staged record.
struct StagedPlace {
  std::int32_t Number = 0;
  DetailedDevMode Request{};
  bool Primary = false;
};

// Builds each paired device's record from the saved place: off, or its mode (found among the
// modes the connected device lists: size, interlace, rate to 0.01 Hz; a device that lists
// none, a headless output that is off, is sent the saved one for its service to check),
// position, rotation and scale; the primary marked. A mode a device does not list, or a scale where the desktop has
// none, is named on standard error, one line each; then false, and nothing may be sent.
bool BuildRequests(const Profile& saved, const Pairing& pairing, const std::vector<DeskPlace>& desk,
                   std::vector<StagedPlace>& staged);

// Stages every record and makes them with one call, or under test has them tested: the
// display service's answer.
LONG ApplyRequests(const std::vector<StagedPlace>& staged, bool test);
