// The run's state: the arguments the run was given, and what the main sequence and the
// changes set from them (quiet, test, the target). Set once, read by every part of the run;
// nothing here prints, stops or reads a switch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The argument list: entry 0 stands for the program and is never examined.
extern std::vector<std::string> ArgumentList;

// Number of arguments after the program.
std::int32_t ArgumentCount();

// Argument number index (1 to ArgumentCount), or an empty text.
std::string ArgumentText(std::int32_t index);

extern bool QuietMode;  // switch Q: the listings are left out, the changes reported
extern bool TestMode;   // switch T: the change is tested, not made

// The device change asked, as its switches give it.
extern std::int32_t TargetDevice;
extern std::int32_t TargetWidth;      // pixels
extern std::int32_t TargetHeight;     // pixels
extern std::int32_t TargetFrequency;  // Hz; 0: the current rate is kept
