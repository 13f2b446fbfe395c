// What a Linux service says on standard error when it refuses a device of a staged desk: the
// device, why, and that nothing changed; the mode asked as the request names it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "../Console.h"
#include "../DisplayService.h"
#include "../ShownText.h"
#include "DeviceRecord.h"

inline void RefuseStagedDevice(const std::string& device, const std::string& reason) {
  WriteStdErr(ModuleName() + ": " + ShownText(device) + " " + reason + ": nothing changed.\r\n");
}

// The mode as the request names it: 1920x1200, at 59.95 Hz when an exact rate is asked, at
// 60 Hz when a whole one is.
inline std::string AskedModeWords(DWORD width, DWORD height, const DEVMODEA& request) {
  char text[96];
  std::int64_t milliHz = 0;
  if (ExactRateAsked(request, milliHz)) {
    const std::int64_t centiHz = CentiHz(milliHz);
    std::snprintf(text, sizeof text, "%lux%lu at %lld.%02lld Hz", static_cast<unsigned long>(width),
                  static_cast<unsigned long>(height), static_cast<long long>(centiHz / 100),
                  static_cast<long long>(centiHz % 100));
  } else if ((request.dmFields & DM_DISPLAYFREQUENCY) != 0) {
    std::snprintf(text, sizeof text, "%lux%lu at %lu Hz", static_cast<unsigned long>(width),
                  static_cast<unsigned long>(height), static_cast<unsigned long>(request.dmDisplayFrequency));
  } else {
    std::snprintf(text, sizeof text, "%lux%lu", static_cast<unsigned long>(width), static_cast<unsigned long>(height));
  }
  return text;
}
