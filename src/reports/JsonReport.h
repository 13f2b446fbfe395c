// The run as one JSON document (switch J): the listing, the change and the listing after
// it, or the refusal, collected as the run goes and written out once at its end.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "UTypes.h"

// Starts a listing in the document: "devices", then "devices_after" for the listing that
// follows a primary change.
void StartJsonListing();

// One device of DisplayTable: its record, the current mode in CurrentMode when currentOk,
// and every mode the service lists for it (queried here, into CurrentMode).
void AddJsonDevice(std::int32_t number, bool currentOk);

// The resolution change asked for, the device's current mode (null when its query failed)
// and the service's answer.
void AddJsonResolutionChange(const ResolutionRequest& request, const DEVMODEA* current, LONG result);

// The primary change asked for and the service's answer.
void AddJsonPrimaryChange(std::int32_t number, bool test, LONG result);

// The whole document becomes {"error": line}, the line a text run would have written, beside
// the primary change the run made before it, if any.
void SetJsonRefusal(std::initializer_list<std::string_view> pieces);

// The whole document becomes {"usage": [lines]}: switch H's text under switch J.
void SetJsonUsage(std::span<const std::string_view> lines);

// The document's "profile_run": a profile run's report, given as the JSON text of its object.
void SetJsonProfileRun(std::string_view objectText);

// Writes the document, if anything was collected, as lines ended by CR LF.
void WriteJsonReport();
