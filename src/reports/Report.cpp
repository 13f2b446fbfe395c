// The one reporting interface: each step goes to the report chosen for the run. Only the
// choice belongs here; the text and the JSON document each live in a file of their own.
#include "Report.h"

#include "JsonReport.h"
#include "Output.h"
#include "TextReport.h"
#include "platform/Console.h"
#include "state/RunState.h"

ReportKind RunReport = ReportKind::Text;

namespace {

bool JsonRun() { return RunReport == ReportKind::Json; }

}  // namespace

// A JSON run keeps the line as the document's error instead of writing it; the reason goes to
// standard error either way, and StopRun's throw still lets FinishReport write the document.
void Refuse(std::initializer_list<std::string_view> pieces, std::string_view reason) {
  if (JsonRun()) {
    SetJsonRefusal(pieces);
  } else {
    WriteLine(pieces);
  }
  if (!reason.empty()) WriteErrorLine({ModuleName(), ": ", reason});
  StopRun(1);
}

// Only the JSON document marks where a listing starts; the text report needs nothing here.
void ReportListingStart() {
  if (JsonRun() && !QuietMode) StartJsonListing();
}

// The text report writes the record before the current mode is read; a JSON run takes the whole
// device later in ReportDeviceModes.
void ReportDeviceRecord(std::int32_t number) {
  if (!JsonRun() && !QuietMode) WriteDeviceRecordText(number);
}

void ReportDeviceModes(std::int32_t number, bool currentOk) {
  if (QuietMode) return;
  if (JsonRun()) {
    AddJsonDevice(number, currentOk);
  } else {
    WriteDeviceModesText(number, currentOk);
  }
}

void ReportListingEnd() {
  if (!JsonRun() && !QuietMode) WriteLine();
}

// In a JSON run the current mode is not written here but passed with the outcome to
// AddJsonResolutionChange.
void ReportCurrentResolution(std::int32_t number, const DEVMODEA* current) {
  if (!JsonRun()) WriteCurrentResolutionText(number, current);
}

void ReportResolutionRequest(const ResolutionRequest& request) {
  if (!JsonRun()) WriteResolutionRequestText(request);
}

void ReportResolutionOutcome(const ResolutionRequest& request, const DEVMODEA* current, LONG result) {
  if (JsonRun()) {
    AddJsonResolutionChange(request, current, result);
  } else {
    WriteResolutionOutcomeText(request, result);
  }
}

void ReportPrimaryOutcome(std::int32_t number, bool test, LONG result) {
  if (JsonRun()) {
    AddJsonPrimaryChange(number, test, result);
  } else {
    WritePrimaryOutcomeText(number, test, result);
  }
}

void ReportUsage(std::span<const std::string_view> lines) {
  if (JsonRun()) {
    SetJsonUsage(lines);
  } else {
    WriteUsageText(lines);
  }
}

// Text runs have nothing left: their lines were written step by step.
void FinishReport() {
  if (JsonRun()) WriteJsonReport();
}
