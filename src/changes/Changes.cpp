// The two change actions, a device's mode and place on the desk, and the primary display:
// what is asked of the display service, and the refusals that keep a change from being asked.
#include "Changes.h"

#include <utility>

#include "DeskChanges.h"
#include "ModeRequest.h"
#include "commandline/ChangeSwitches.h"
#include "commandline/CmdLin.h"
#include "commandline/DeskSwitches.h"
#include "commandline/SwitchRules.h"
#include "listing/Inventory.h"
#include "platform/ShownText.h"
#include "reports/Output.h"
#include "reports/Report.h"
#include "state/Devices.h"
#include "state/RunState.h"

DisplayDeviceShortA* PrimaryTarget = nullptr;

namespace {

// The number the user wrote after the switch letter (upper case), refused unless it is one
// the switch takes (ReadCount): taken for 0, a mistyped number would send the change to
// device 0, and a sign or a number past 31 bits would reach the record as another number.
std::int32_t ActionValue(char letter) {
  std::int32_t value = 0;
  const ValueFault fault = ReadCount(SwitchValueText(letter), value);
  if (fault != ValueFault::None) RefuseSwitchValue(letter, fault);
  return value;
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
  const std::string text = SwitchValueText(letter);
  std::int32_t number = 0;
  const ValueFault fault = ReadCount(text, number);
  if (fault == ValueFault::NotANumber) {
    for (std::int32_t device = 0; device <= LastDeviceIndex; ++device) {
      if (DeviceNameText(DisplayTable[device]) == text) return device;
    }
    // No device has that name: refused as the number it is not, and the names listed.
    Refuse({"Cannot use switch ", std::string_view(&letter, 1), " - \"", ShownText(text), "\" is not a number."},
           NoSuchNameReason(text));
  }
  if (fault != ValueFault::None) RefuseSwitchValue(letter, fault);
  return number;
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
  // A rate only when one is asked for: without F, or with F0, the current rate is kept; a rate
  // with decimals (59.94) is asked exactly, beside the whole rate it rounds to.
  std::int64_t exactMilliHz = 0;
  if (SwitchPresent('F')) {
    const ValueFault fault = ReadRate(SwitchValueText('F'), TargetFrequency, exactMilliHz);
    if (fault != ValueFault::None) RefuseSwitchValue('F', fault);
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
    return TurnOn(request, sizeGiven);
  }
  if (!sizeGiven) {
    if (current == nullptr && !DeskAsked.Any()) {
      Refuse({"Cannot change the rate of device ", DecimalText(TargetDevice), " - its current size cannot be read."},
             "give the size with /X and /Y beside /F");
    }
    if (current == nullptr) {
      Refuse({"Cannot change device ", DecimalText(TargetDevice), " - its current size cannot be read."},
             "give the size with /X and /Y, or turn the device on with /E1");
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
  askable = AskRotationAndScale(DeskAsked) && askable;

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
