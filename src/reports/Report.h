// How a run tells what it found and did: the listing, the changes and the refusals report
// here, and the report chosen once by the main sequence (text lines, or one JSON document)
// writes them. Nothing below this header knows which report a run has.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "UTypes.h"

enum class ReportKind { Text, Json };

extern ReportKind RunReport;  // chosen once, before the first step is reported

// A refusal: its one line (in a JSON run the document's error), then StopRun(1). A reason,
// when given, follows on standard error in one line: why, in words the user can act on.
[[noreturn]] void Refuse(std::initializer_list<std::string_view> pieces, std::string_view reason = {});

// A listing: its start, each device of DisplayTable in two steps (its record before its
// current mode is read; then its current mode, in CurrentMode when currentOk, and the
// modes it lists), and its end. Left out under QuietMode.
void ReportListingStart();
void ReportDeviceRecord(std::int32_t number);
void ReportDeviceModes(std::int32_t number, bool currentOk);
void ReportListingEnd();

// A resolution change: the device's current mode before it (null when its query failed),
// the change as it is about to be asked, and the service's answer.
void ReportCurrentResolution(std::int32_t number, const DEVMODEA* current);
void ReportResolutionRequest(const ResolutionRequest& request);
void ReportResolutionOutcome(const ResolutionRequest& request, const DEVMODEA* current, LONG result);

// A primary change, or its test, and the service's answer.
void ReportPrimaryOutcome(std::int32_t number, bool test, LONG result);

// The short usage of switch H: its lines as text, or under J the document that holds them.
void ReportUsage(std::span<const std::string_view> lines);

// The end of the report: a JSON run's document is written whole, also after a refusal.
void FinishReport();
