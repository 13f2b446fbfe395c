// Records and constants shared by the inventory pass, the change actions and the reports.
#pragma once

#include <cstdint>

#include "platform/DisplayService.h"

// Entries of the device table: device numbers 0 to 10.
constexpr std::int32_t MaxDevices = 11;

// Size of DisplayDeviceShortA, set in cb before every device query.
constexpr DWORD DisplayDeviceSize = sizeof(DisplayDeviceShortA);

// Size of DEVMODEA, set in dmSize before every mode query.
constexpr WORD DevModeSize = sizeof(DEVMODEA);

// A resolution change as the user asked for it.
struct ResolutionRequest {
  std::int32_t Device;
  std::int32_t Width;      // pixels
  std::int32_t Height;     // pixels
  std::int32_t Frequency;  // Hz; 0: the current rate is kept
  std::int64_t ExactMilliHz;  // a rate written with decimals, mHz, matched to 0.01 Hz; 0: none
  bool Test;               // tested, not made
  std::int32_t Enable = -1;     // 0: turned off, 1: turned on; -1: not asked
  std::int32_t Rotation = -1;   // degrees clockwise; -1: not asked
  std::int64_t ScaleMilli = 0;  // 1/1000; 0: not asked
  // Whether the request asks more than a size and a rate: its report says what.
  bool AsksDesk() const { return Enable != -1 || Rotation != -1 || ScaleMilli != 0; }
};
