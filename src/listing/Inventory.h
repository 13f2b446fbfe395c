// The inventory pass: reads the device table through the display service and reports every
// device with its flags, current mode and modes.
#pragma once

#include <cstdint>

extern std::int32_t LastDeviceIndex;
extern bool EnumFailed;           // armed by every pass; this pass has read no device yet
extern std::int32_t PrimaryIndex;
extern std::int32_t LastAttachedIndex;

// Reads up to MaxDevices devices into DisplayTable and reports them; StopRun(1) when a pass
// reads none.
void ListDisplays();
