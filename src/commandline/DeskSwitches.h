// The switches that set how a device sits on the desk beside its mode: on or off (E),
// rotation (R) and scale (Z). Read and checked before the first display call.
#pragma once

#include <cstdint>

// What the run asks of the device's place on the desk; each part is asked only when given.
struct DeskAsk {
  std::int32_t Enable = -1;       // 0: off, 1: on; -1: not asked
  std::int32_t Rotation = -1;     // degrees clockwise: 0, 90, 180 or 270; -1: not asked
  std::int64_t ScaleMilli = 0;    // 1/1000 (1500: 150 %); 0: not asked
  bool Any() const { return Enable != -1 || Rotation != -1 || ScaleMilli != 0; }
};

extern DeskAsk DeskAsked;

// Reads E, R and Z into DeskAsked, refusing (Refuse, exit 1) a value the switch does not take
// and /E0 beside a switch that sets what the device shows.
void ReadDeskSwitches();
