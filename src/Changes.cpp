// The two change actions, a device's mode and place on the desk, and the primary display:
// what is asked of the display service, and the refusals that keep a change from being asked.
#include "Changes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "CmdLin.h"
#include "DeskSwitches.h"
#include "Devices.h"
#include "Inventory.h"
#include "Output.h"
#include "platform/Console.h"
#include "platform/ShownText.h"
#include "Report.h"

std::int32_t TargetDevice = 0;
std::int32_t TargetWidth = 0;
std::int32_t TargetHeight = 0;
std::int32_t TargetFrequency = 0;
bool TestMode = false;
DetailedDevMode NewModeRequest;
DEVMODEA& NewMode = NewModeRequest.Mode;
DisplayDeviceShortA* PrimaryTarget = nullptr;

namespace {

// The request after a failed current-mode query: only the two sizes, nothing carried over
// from whichever device the buffer last described.
void SetSizeOnlyMode(DEVMODEA& mode) {
  std::memset(&mode, 0, sizeof mode);
  mode.dmSize = DevModeSize;
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
}

// The number the user wrote after the switch letter (upper case). A value text that does not
// read as a number is refused: taken for 0, it would send the change to device 0.
std::int32_t ActionValue(char letter) {
  const NumberReading reading = SwitchValueReading(letter);
  if (reading != NumberReading::Number) {
    Refuse({"Cannot use switch ", std::string_view(&letter, 1), " - \"", ShownText(SwitchValueText(letter)),
            reading == NumberReading::OutOfRange ? "\" is out of range." : "\" is not a number."});
  }
  return SwitchValue(letter);
}

// Whether F's value is a rate written with decimals (59.94), then in milliHz (0.000, like F0,
// asks none); any other value is F's whole number to read.
bool ExactRateValue(std::int64_t& milliHz) {
  const std::string text = SwitchValueText('F');
  const NumberReading reading = ReadDecimalRate(text, milliHz);
  if (reading == NumberReading::OutOfRange) {
    Refuse({"Cannot use switch F - \"", ShownText(text), "\" is out of range."});
  }
  return reading == NumberReading::Number;
}

// Asks the exact rate of NewMode: its whole Hz in the record, the rate itself in its details.
// Where the service takes no details (Windows), every rate is whole: one that is not, to the
// nearest 0.01 Hz, matches no mode and is answered without asking the service.
bool AskExactRate(std::int64_t milliHz) {
  const std::int64_t centiHz = (milliHz + 5) / 10;
  NewMode.dmDisplayFrequency = static_cast<DWORD>((milliHz + 500) / 1000);
  NewMode.dmFields |= DM_DISPLAYFREQUENCY;
  if (ModeDetailsOffered == 0) return centiHz % 100 == 0;
  NewModeRequest.Details = {static_cast<DWORD>(milliHz), MODE_DETAIL_EXACT_RATE, 0, 0, 0};
  NewMode.dmDriverExtra = sizeof(DisplayModeDetails);
  return true;
}

// Why a name matched no device: the names there are, as the listing shows them.
std::string NoSuchNameReason(std::string_view name) {
  std::string reason = "no device is named \"" + ShownText(name) + "\" (letter case counts); the devices are ";
  for (std::int32_t number = 0; number <= LastDeviceIndex; ++number) {
    if (number > 0) reason += ", ";
    reason += ShownText(DeviceNameText(DisplayTable[number]));
  }
  return reason;
}

// The device the user named after the switch letter (upper case): its number, or for a value
// that is no number, the device the listing shows under exactly that name, byte for byte.
// A number always stays a number, also where a device is named like one.
std::int32_t DeviceValue(char letter) {
  if (SwitchValueReading(letter) == NumberReading::NotANumber) {
    const std::string name = SwitchValueText(letter);
    for (std::int32_t number = 0; number <= LastDeviceIndex; ++number) {
      if (DeviceNameText(DisplayTable[number]) == name) return number;
    }
    // No device has that name: refused as the number it is not, and the names listed.
    Refuse({"Cannot use switch ", std::string_view(&letter, 1), " - \"", ShownText(name), "\" is not a number."},
           NoSuchNameReason(name));
  }
  return ActionValue(letter);
}

// Whether a rotation in degrees turns the picture on its side.
bool SidewaysDegrees(std::int32_t degrees) { return degrees == 90 || degrees == 270; }

// The rotation a current mode shows, in degrees; 0 where the record does not say.
std::int32_t CurrentDegrees(const DEVMODEA* current) {
  if (current == nullptr || (current->dmFields & DM_DISPLAYORIENTATION) == 0) return 0;
  return static_cast<std::int32_t>(current->dmDisplayOrientation % 4) * 90;
}

// Puts the asked rotation and scale into NewModeRequest. False when the platform cannot carry
// the scale (no details behind the record: Windows sets scale in its own settings, not here).
bool AskRotationAndScale() {
  if (DeskAsked.Rotation != -1) {
    NewMode.dmFields |= DM_DISPLAYORIENTATION;
    NewMode.dmDisplayOrientation = static_cast<DWORD>(DeskAsked.Rotation / 90);
  }
  if (DeskAsked.ScaleMilli == 0) return true;
  if (ModeDetailsOffered == 0) {
    WriteErrorLine({ModuleName(), ": this display interface has no per-monitor scale; "
                                  "Windows sets it in Settings, System, Display"});
    return false;
  }
  if (NewMode.dmDriverExtra == 0) NewModeRequest.Details = {};
  NewModeRequest.Details.ScaleMilli = static_cast<DWORD>(DeskAsked.ScaleMilli);
  NewModeRequest.Details.Flags |= MODE_DETAIL_SCALE;
  NewMode.dmDriverExtra = sizeof(DisplayModeDetails);
  return true;
}

// A change that turns a device off or on, as Windows detaches and attaches one: staged for
// the registry, then applied by the call with no device. A test asks the staged change's
// checks alone.
LONG AskStaged(const DisplayDeviceShortA& entry) {
  const DeviceNameArgument name(entry);
  if (TestMode) return ChangeDisplaySettingsExA(name.Text, &NewMode, nullptr, CDS_TEST, nullptr);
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
    result = AskStaged(entry);
  }
  ReportResolutionOutcome(request, current, result);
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

// /E1 for a device that is off: attached at the asked size (X, Y) or its preferred mode,
// the asked rate or the mode's, the asked rotation and scale, at the desktop's right edge.
void TurnOn(ResolutionRequest request, const DEVMODEA* current, bool sizeGiven) {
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
  askable = AskRotationAndScale() && askable;
  ReportResolutionRequest(request);
  const LONG result = askable ? AskStaged(entry) : DISP_CHANGE_BADMODE;
  ReportResolutionOutcome(request, current, result);
}

}  // namespace

void SetResolution() {
  TargetDevice = DeviceValue('D');
  // Without X and Y (F, E, R or Z alone), the size is the current one.
  const bool sizeGiven = SwitchPresent('X');
  if (sizeGiven) {
    TargetWidth = ActionValue('X');
    TargetHeight = ActionValue('Y');
  }
  // A rate only when one is asked for: without F, or with F0, the current rate is kept.
  std::int64_t exactMilliHz = 0;
  if (SwitchPresent('F')) {
    TargetFrequency = ExactRateValue(exactMilliHz) ? static_cast<std::int32_t>((exactMilliHz + 500) / 1000)
                                                   : ActionValue('F');
  }
  // An entry the inventory did not fill has an empty name, which the service takes for the
  // primary display: such a number must never reach it.
  if (TargetDevice < 0 || TargetDevice > LastDeviceIndex) {
    Refuse({"Cannot change resolution of device ", DecimalText(TargetDevice), " - no such device."});
  }
  DisplayDeviceShortA& entry = DisplayTable[TargetDevice];

  QueryMode(entry, ENUM_CURRENT_SETTINGS);
  const DEVMODEA* current = LastCallOk ? &CurrentMode : nullptr;
  ReportCurrentResolution(TargetDevice, current);
  ResolutionRequest request{TargetDevice, TargetWidth, TargetHeight, TargetFrequency, exactMilliHz, TestMode};
  request.Enable = DeskAsked.Enable;
  request.Rotation = DeskAsked.Rotation;
  request.ScaleMilli = DeskAsked.ScaleMilli;
  if (DeskAsked.Enable == 0) return TurnOff(request, current);
  if (DeskAsked.Enable == 1 && (entry.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) == 0) {
    // The query above read nothing of a device that is off; what it left is no mode of it.
    return TurnOn(request, nullptr, sizeGiven);
  }
  if (!sizeGiven) {
    if (current == nullptr) {
      Refuse({"Cannot change the rate of device ", DecimalText(TargetDevice), " - its current size cannot be read."},
             "give the size with /X and /Y beside /F");
    }
    TargetWidth = static_cast<std::int32_t>(current->dmPelsWidth);
    TargetHeight = static_cast<std::int32_t>(current->dmPelsHeight);
    // A rotation alone keeps the mode: on its side, the desktop shows it the other way round.
    if (DeskAsked.Rotation != -1 && SidewaysDegrees(DeskAsked.Rotation) != SidewaysDegrees(CurrentDegrees(current))) {
      std::swap(TargetWidth, TargetHeight);
    }
    request.Width = TargetWidth;
    request.Height = TargetHeight;
  }
  if (current != nullptr) {
    NewMode = CurrentMode;
  } else {
    SetSizeOnlyMode(NewMode);
  }
  // The details the query gave belong to the current mode, not to the request.
  NewMode.dmDriverExtra = 0;
  NewMode.dmPelsWidth = static_cast<DWORD>(TargetWidth);
  NewMode.dmPelsHeight = static_cast<DWORD>(TargetHeight);
  bool askable = true;
  if (exactMilliHz != 0) {
    askable = AskExactRate(exactMilliHz);
  } else if (TargetFrequency != 0) {
    NewMode.dmDisplayFrequency = static_cast<DWORD>(TargetFrequency);
    NewMode.dmFields |= DM_DISPLAYFREQUENCY;
  }
  askable = AskRotationAndScale() && askable;

  ReportResolutionRequest(request);
  const LONG result = askable ? ChangeDisplaySettingsExA(DeviceNameArgument(entry).Text, &NewMode, nullptr,
                                                         TestMode ? CDS_TEST : 0, nullptr)
                              : DISP_CHANGE_BADMODE;
  ReportResolutionOutcome(request, current, result);
}

void SetPrimary() {
  const std::int32_t number = DeviceValue('P');
  if (number > LastAttachedIndex || number < 0) {
    Refuse({"Cannot set primary to ", DecimalText(number), " - not a physical display."});
  }
  // PrimaryIndex stays 0 when no device carries the flag: only the flag says it is set.
  if (number == PrimaryIndex && (DisplayTable[number].StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0) {
    Refuse({"Primary is already set to ", DecimalText(number), " - nothing to do."});
  }
  PrimaryTarget = &DisplayTable[number];
  // A test asks the service the same question with CDS_TEST, so it meets every check the change
  // would meet (a mirror member, a compositor's own test of the moved layout) and changes nothing.
  const LONG result = ChangeDisplaySettingsExA(DeviceNameArgument(*PrimaryTarget).Text, nullptr, nullptr,
                                               CDS_SET_PRIMARY | (TestMode ? CDS_TEST : 0), nullptr);
  ReportPrimaryOutcome(number, TestMode, result);
  if (!TestMode) ListDisplays();
}
