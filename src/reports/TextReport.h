// The run as text lines on standard output: the listing with its mode catalogue, the change
// reports and the short usage. Written step by step as the run goes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "UTypes.h"

// Mode catalogue state: the latest mode text read and the one before it.
extern std::int32_t ModeIndex;
extern std::string ModeText;       // "WIDTHxHEIGHT" of the latest mode read
extern std::string PrevModeText;   // the one read before it

// A device's block: its number, name, description and state flags.
void WriteDeviceRecordText(std::int32_t number);

// A device's current mode (in CurrentMode when currentOk) and, when the command line is
// empty, its mode catalogue.
void WriteDeviceModesText(std::int32_t number, bool currentOk);

// The mode catalogue of one device; writes nothing unless the command line is empty.
void ListModes(const DisplayDeviceShortA& device);

// The resolution change: the device's current mode (null: its query failed), the change
// announced, and its outcome with the empty line that ends it.
void WriteCurrentResolutionText(std::int32_t number, const DEVMODEA* current);
void WriteResolutionRequestText(const ResolutionRequest& request);
void WriteResolutionOutcomeText(const ResolutionRequest& request, LONG result);

// The primary change's outcome (a test's, or the service's answer) and the empty line.
void WritePrimaryOutcomeText(std::int32_t number, bool test, LONG result);

// The short usage of switch H, one line each.
void WriteUsageText(std::span<const std::string_view> lines);

// The one line for a non-zero result of ChangeDisplaySettingsExA.
void ReportChangeOutcome(LONG result);
