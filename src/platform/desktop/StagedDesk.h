// A desk staged device by device with CDS_NORESET and made, or tested, by one call: what the
// Linux services are handed to send as one configuration.
#pragma once

#include <string>
#include <vector>

#include "../DisplayService.h"

// One device's place on the new desk, as it was staged: its record with the details behind
// it. A record that turns the device off (TurnsOff) takes it off the desk; any other record
// sets its mode (the size the desktop shows, the rate, DM_DISPLAYFLAGS' interlace), its
// position (DM_POSITION: absolute, in the desktop's units), its rotation and its scale, each
// as far as its fields ask.
struct StagedDevice {
  std::string Name;
  DetailedDevMode Mode{};
  bool Primary = false;  // staged with CDS_SET_PRIMARY
};

// In the order staged; a device is named once. Devices not named stay as they are.
using StagedDesk = std::vector<StagedDevice>;
