// Turning a device off and on: the staged calls Windows detaches and attaches a device with,
// the refusals that keep them from being asked, and where a device turned on goes.
#include "DeskChanges.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "ModeRequest.h"
#include "listing/Inventory.h"
#include "platform/Console.h"
#include "reports/Output.h"
#include "reports/Report.h"
#include "state/Devices.h"

namespace {

// A change that turns a device off or on, as Windows detaches and attaches one: staged for
// the registry, then applied by the call with no device. A test asks the staged change's
// checks alone.
LONG AskStaged(const DisplayDeviceShortA& entry, bool test) {
  const DeviceNameArgument name(entry);
  if (test) return ChangeDisplaySettingsExA(name.Text, &NewMode, nullptr, CDS_TEST, nullptr);
  const LONG staged =
      ChangeDisplaySettingsExA(name.Text, &NewMode, nullptr, CDS_UPDATEREGISTRY | CDS_NORESET, nullptr);
  if (staged != DISP_CHANGE_SUCCESSFUL) return staged;
  return ChangeDisplaySettingsExA(nullptr, nullptr, nullptr, 0, nullptr);
}

std::int32_t AttachedCount() {
  std::int32_t count = 0;
  for (std::int32_t number = 0; number <= LastDeviceIndex; ++number) {
    count += (DisplayTable[number].StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0;
  }
  return count;
}

bool IsPrimary(std::int32_t number) {
  return (DisplayTable[number].StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0;
}

// The place a device turned on takes: against the desktop's right edge, its top level with
// the primary's. Read from every attached device's current mode, in its logical size where
// the compositor divides the desktop by a scale.
POINTL PlaceAtRightEdge() {
  std::int64_t right = 0;
  std::int64_t top = 0;
  bool any = false;
  for (std::int32_t number = 0; number <= LastDeviceIndex; ++number) {
    if ((DisplayTable[number].StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) == 0) continue;
    QueryMode(DisplayTable[number], ENUM_CURRENT_SETTINGS);
    if (!LastCallOk) continue;
    // A record without a position is a desktop of one, at the origin.
    const POINTL at = (CurrentMode.dmFields & DM_POSITION) != 0 ? CurrentMode.dmPosition : POINTL{0, 0};
    const DisplayModeDetails* details = QueriedDetails();
    const std::int64_t width =
        details != nullptr && details->LogicalWidth != 0 ? details->LogicalWidth : CurrentMode.dmPelsWidth;
    const std::int64_t edge = std::int64_t(at.x) + width;
    right = any ? std::max(right, edge) : edge;
    any = true;
    if (IsPrimary(number)) top = at.y;
  }
  const auto clamp = [](std::int64_t value) {
    return static_cast<LONG>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
  };
  return {clamp(right), clamp(top)};
}

// The mode a device turned on without /X and /Y takes: the one the monitor prefers, else the
// largest it lists (Windows' modes do not say which one the monitor prefers, and its registry
// keeps 0 by 0 for a device detached with CDS_UPDATEREGISTRY). False when it lists none.
bool ChoosePreferredMode(const DisplayDeviceShortA& entry, DEVMODEA& chosen, std::int64_t& chosenMilliHz) {
  bool found = false;
  bool preferred = false;
  for (DWORD modeNumber = 0;; ++modeNumber) {
    QueryMode(entry, modeNumber);
    if (!LastCallOk) break;
    const DisplayModeDetails* details = QueriedDetails();
    const bool isPreferred = details != nullptr && (details->Flags & MODE_DETAIL_PREFERRED) != 0;
    const std::uint64_t area = std::uint64_t(CurrentMode.dmPelsWidth) * CurrentMode.dmPelsHeight;
    const std::uint64_t chosenArea = std::uint64_t(chosen.dmPelsWidth) * chosen.dmPelsHeight;
    if (preferred || (found && !isPreferred && area <= chosenArea)) continue;
    chosen = CurrentMode;
    chosenMilliHz = details != nullptr ? details->RefreshMilliHz : std::int64_t(CurrentMode.dmDisplayFrequency) * 1000;
    found = true;
    preferred = isPreferred;
  }
  return found;
}

}  // namespace

// /E0: the device detached, its place given up. The primary and the last device on stay on:
// the desktop would lose its origin or its last screen.
void TurnOff(const ResolutionRequest& base, const DEVMODEA* current) {
  DisplayDeviceShortA& entry = DisplayTable[base.Device];
  if ((entry.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) == 0) {
    Refuse({"Device ", DecimalText(base.Device), " is already off - nothing to do."});
  }
  SetSizeOnlyMode(NewMode);
  NewMode.dmFields |= DM_POSITION;
  NewMode.dmPelsWidth = 0;
  NewMode.dmPelsHeight = 0;
  ResolutionRequest request = base;
  request.Width = 0;
  request.Height = 0;
  ReportResolutionRequest(request);
  LONG result = DISP_CHANGE_SUCCESSFUL;
  if (IsPrimary(base.Device)) {
    WriteErrorLine({ModuleName(), ": device ", DecimalText(base.Device),
                    " is the primary display; make another device primary (/P) before turning it off"});
    result = DISP_CHANGE_FAILED;
  } else if (AttachedCount() <= 1) {
    WriteErrorLine({ModuleName(), ": device ", DecimalText(base.Device), " is the only device on; the desktop would be left with none"});
    result = DISP_CHANGE_FAILED;
  } else {
    result = AskStaged(entry, base.Test);
  }
  ReportResolutionOutcome(request, current, result);
}

// /E1 for a device that is off: attached at the asked size (X, Y) or its preferred mode,
// the asked rate or the mode's, the asked rotation and scale, at the desktop's right edge.
void TurnOn(ResolutionRequest request, bool sizeGiven) {
  DisplayDeviceShortA& entry = DisplayTable[request.Device];
  DEVMODEA chosen{};
  std::int64_t chosenMilliHz = 0;
  if (!sizeGiven && !ChoosePreferredMode(entry, chosen, chosenMilliHz)) {
    Refuse({"Cannot turn on device ", DecimalText(request.Device), " - it lists no mode."});
  }
  const POINTL place = PlaceAtRightEdge();
  SetSizeOnlyMode(NewMode);
  NewMode.dmFields |= DM_POSITION;
  NewMode.dmPosition = place;
  if (!sizeGiven) {
    request.Width = static_cast<std::int32_t>(chosen.dmPelsWidth);
    request.Height = static_cast<std::int32_t>(chosen.dmPelsHeight);
    if (SidewaysDegrees(request.Rotation)) std::swap(request.Width, request.Height);
    // The mode's rate exactly: a whole one as a whole rate, as the record lists it.
    if (request.Frequency == 0 && request.ExactMilliHz == 0) {
      if (chosenMilliHz % 1000 == 0) {
        request.Frequency = static_cast<std::int32_t>(chosenMilliHz / 1000);
      } else {
        request.ExactMilliHz = chosenMilliHz;
      }
    }
  }
  NewMode.dmPelsWidth = static_cast<DWORD>(request.Width);
  NewMode.dmPelsHeight = static_cast<DWORD>(request.Height);
  bool askable = true;
  if (request.ExactMilliHz != 0) {
    askable = AskExactRate(request.ExactMilliHz);
  } else if (request.Frequency != 0) {
    NewMode.dmDisplayFrequency = static_cast<DWORD>(request.Frequency);
    NewMode.dmFields |= DM_DISPLAYFREQUENCY;
  }
  askable = AskRotationAndScale({request.Enable, request.Rotation, request.ScaleMilli}) && askable;
  ReportResolutionRequest(request);
  const LONG result = askable ? AskStaged(entry, request.Test) : DISP_CHANGE_BADMODE;
  // The query before read nothing of a device that is off: it had no mode before the change.
  ReportResolutionOutcome(request, nullptr, result);
}
