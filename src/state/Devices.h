// The device table and the display-service queries that fill it: what the listing, the
// changes and both reports read a device through. Program-wide state, one thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "UTypes.h"

extern LPCSTR DeviceQueryName;    // device argument of the device query: null for the whole run
extern DWORD DeviceQueryFlags;    // flags argument of the device query: 0 for the whole run
extern DWORD DeviceQueryNumber;   // device number being queried
extern DisplayDeviceShortA DisplayTable[MaxDevices];
extern DetailedDevMode ModeQuery;  // filled by every mode query: the record and its details
extern DEVMODEA& CurrentMode;      // the record of ModeQuery
extern bool LastCallOk;           // the latest display-service query answered

// A device's name and description, up to their first NUL or the end of the array.
std::string_view DeviceNameText(const DisplayDeviceShortA& device);
std::string_view DeviceStringText(const DisplayDeviceShortA& device);

// A device's name as a NUL-terminated argument for the display service: a name that fills
// all 32 characters has no NUL of its own, and the service must not read on into the
// description behind it.
struct DeviceNameArgument {
  char Text[sizeof DisplayDeviceShortA::DeviceName + 1];
  explicit DeviceNameArgument(const DisplayDeviceShortA& device);
};

// Queries a mode of the device into CurrentMode, its size fields set as the platform
// documents, offering the room for its details where the platform has them; sets LastCallOk.
void QueryMode(const DisplayDeviceShortA& device, DWORD modeNumber);

// The details the latest mode query answered with, or null where the service gives none.
const DisplayModeDetails* QueriedDetails();
