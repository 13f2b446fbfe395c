// The device table and the display-service queries that fill it.
#include "Devices.h"

#include <cstring>

LPCSTR DeviceQueryName = nullptr;
DWORD DeviceQueryFlags = 0;
DWORD DeviceQueryNumber = 0;
DisplayDeviceShortA DisplayTable[MaxDevices];
DetailedDevMode ModeQuery;
// An alias of ModeQuery's record, so every QueryMode overwrites the mode that every reader of
// CurrentMode sees.
DEVMODEA& CurrentMode = ModeQuery.Mode;
bool LastCallOk = false;

std::string_view DeviceNameText(const DisplayDeviceShortA& device) {
  // strnlen stops at the array's end, so a name filling all 32 characters needs no NUL.
  return {device.DeviceName, strnlen(device.DeviceName, sizeof device.DeviceName)};
}

std::string_view DeviceStringText(const DisplayDeviceShortA& device) {
  return {device.DeviceString, strnlen(device.DeviceString, sizeof device.DeviceString)};
}

// Text{} zero-fills first, so every byte after the copied name, the extra last one included, stays
// NUL.
DeviceNameArgument::DeviceNameArgument(const DisplayDeviceShortA& device) : Text{} {
  const std::string_view name = DeviceNameText(device);
  std::memcpy(Text, name.data(), name.size());
}

void QueryMode(const DisplayDeviceShortA& device, DWORD modeNumber) {
  // Set before every call, because QueriedDetails reads both fields after it to tell whether
  // details came back.
  CurrentMode.dmSize = DevModeSize;
  CurrentMode.dmDriverExtra = ModeDetailsOffered;
  LastCallOk = EnumDisplaySettingsA(DeviceNameArgument(device).Text, modeNumber, &CurrentMode) != 0;
}

const DisplayModeDetails* QueriedDetails() {
  // Details count only when room was offered and the answer kept dmSize and a dmDriverExtra equal
  // to the details' size.
  const bool given = ModeDetailsOffered != 0 && CurrentMode.dmSize == DevModeSize &&
                     CurrentMode.dmDriverExtra == sizeof(DisplayModeDetails);
  return LastCallOk && given ? &ModeQuery.Details : nullptr;
}
