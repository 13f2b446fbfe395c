// The record a device change sends, built up part by part.
#include "ModeRequest.h"

#include <cstring>

#include "platform/Console.h"
#include "reports/Output.h"

// NewMode is a reference into NewModeRequest, so code that writes NewMode and code that writes
// NewModeRequest.Details both fill one shared record; nothing here resets it between changes.
DetailedDevMode NewModeRequest;
DEVMODEA& NewMode = NewModeRequest.Mode;

void SetSizeOnlyMode(DEVMODEA& mode) {
  // Zeroing also leaves dmDriverExtra at 0, so no details follow the record.
  std::memset(&mode, 0, sizeof mode);
  mode.dmSize = DevModeSize;
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
}

bool AskExactRate(std::int64_t milliHz) {
  // Rounded to the nearest 0.01 Hz and to the nearest whole Hz: 59940 mHz gives centiHz 5994 and
  // dmDisplayFrequency 60, and 5994 % 100 is 94, so the result is false; 60000 gives 6000 and
  // true.
  const std::int64_t centiHz = (milliHz + 5) / 10;
  NewMode.dmDisplayFrequency = static_cast<DWORD>((milliHz + 500) / 1000);
  NewMode.dmFields |= DM_DISPLAYFREQUENCY;
  if (ModeDetailsOffered == 0) return centiHz % 100 == 0;
  NewModeRequest.Details = {static_cast<DWORD>(milliHz), MODE_DETAIL_EXACT_RATE, 0, 0, 0};
  NewMode.dmDriverExtra = sizeof(DisplayModeDetails);
  return true;
}

bool SidewaysDegrees(std::int32_t degrees) { return degrees == 90 || degrees == 270; }

std::int32_t CurrentDegrees(const DEVMODEA* current) {
  if (current == nullptr || (current->dmFields & DM_DISPLAYORIENTATION) == 0) return 0;
  // The record's orientation codes 0 to 3 become degrees: 3 gives 270.
  return static_cast<std::int32_t>(current->dmDisplayOrientation % 4) * 90;
}

bool AskRotationAndScale(const DeskAsk& asked) {
  if (asked.Rotation != -1) {
    NewMode.dmFields |= DM_DISPLAYORIENTATION;
    // 270 degrees is stored as 3.
    NewMode.dmDisplayOrientation = static_cast<DWORD>(asked.Rotation / 90);
  }
  if (asked.ScaleMilli == 0) return true;
  if (ModeDetailsOffered == 0) {
    WriteErrorLine({ModuleName(), ": this display interface has no per-monitor scale; "
                                  "Windows sets it in Settings, System, Display"});
    return false;
  }
  // Details are cleared only when none are set yet; after AskExactRate the rate and its flag stay,
  // and the scale flag is added to them.
  if (NewMode.dmDriverExtra == 0) NewModeRequest.Details = {};
  NewModeRequest.Details.ScaleMilli = static_cast<DWORD>(asked.ScaleMilli);
  NewModeRequest.Details.Flags |= MODE_DETAIL_SCALE;
  NewMode.dmDriverExtra = sizeof(DisplayModeDetails);
  return true;
}
