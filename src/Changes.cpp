// The two change actions, resolution and primary display, and their outcome messages.
#include <cstring>

#include "CmdLin.h"
#include "JsonReport.h"
#include "Output.h"
#include "Tavelon.h"

std::int32_t TargetDevice = 0;
std::int32_t TargetWidth = 0;
std::int32_t TargetHeight = 0;
std::int32_t TargetFrequency = 0;
bool TestMode = false;
DEVMODEA NewMode;
DisplayDeviceShortA* PrimaryTarget = nullptr;

namespace {

struct ChangeOutcome {
  LONG Result;
  std::string_view Name;  // the platform's; a refusal's line is "Error " and the name
};

constexpr ChangeOutcome ChangeOutcomes[] = {
    {DISP_CHANGE_SUCCESSFUL, "DISP_CHANGE_SUCCESSFUL"},
    {DISP_CHANGE_RESTART, "DISP_CHANGE_RESTART"},
    {DISP_CHANGE_FAILED, "DISP_CHANGE_FAILED"},
    {DISP_CHANGE_BADMODE, "DISP_CHANGE_BADMODE"},
    {DISP_CHANGE_NOTUPDATED, "DISP_CHANGE_NOTUPDATED"},
    {DISP_CHANGE_BADFLAGS, "DISP_CHANGE_BADFLAGS"},
    {DISP_CHANGE_BADPARAM, "DISP_CHANGE_BADPARAM"},
};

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
  if (!SwitchValueExact(letter)) {
    Refuse({"Cannot use switch ", std::string_view(&letter, 1), " - \"", ShownText(SwitchValueText(letter)),
            "\" is not a number."});
  }
  return SwitchValue(letter);
}

}  // namespace

std::string_view ChangeOutcomeName(LONG result) {
  for (const ChangeOutcome& outcome : ChangeOutcomes) {
    if (outcome.Result == result) return outcome.Name;
  }
  return {};
}

void ReportChangeOutcome(LONG result) {
  const std::string_view name = ChangeOutcomeName(result);
  WriteLine({"Error ", name.empty() ? "(unknown)" : name});
}

void SetResolution() {
  TargetDevice = ActionValue('D');
  TargetWidth = ActionValue('X');
  TargetHeight = ActionValue('Y');
  // A rate only when one is asked for: without F, or with F0, the current rate is kept.
  if (SwitchPresent('F')) TargetFrequency = ActionValue('F');
  // An entry the inventory did not fill has an empty name, which the service takes for the
  // primary display: such a number must never reach it.
  if (TargetDevice < 0 || TargetDevice > LastDeviceIndex) {
    Refuse({"Cannot change resolution of device ", DecimalText(TargetDevice), " - no such device."});
  }
  DisplayDeviceShortA& entry = DisplayTable[TargetDevice];

  QueryMode(entry, ENUM_CURRENT_SETTINGS);
  const bool currentOk = LastCallOk;
  if (currentOk) {
    if (!JsonMode) {
      WriteLine({"Device ", DecimalText(TargetDevice), " Current resolution: ",
                 DecimalText(CurrentMode.dmPelsWidth), "-", DecimalText(CurrentMode.dmPelsHeight),
                 " Bits: ", DecimalText(CurrentMode.dmBitsPerPel)});
    }
    NewMode = CurrentMode;
  } else {
    if (!JsonMode) WriteLine({"EnumDisplaySettings returned 0"});
    SetSizeOnlyMode(NewMode);
  }
  NewMode.dmPelsWidth = static_cast<DWORD>(TargetWidth);
  NewMode.dmPelsHeight = static_cast<DWORD>(TargetHeight);
  if (TargetFrequency != 0) {
    NewMode.dmDisplayFrequency = static_cast<DWORD>(TargetFrequency);
    NewMode.dmFields |= DM_DISPLAYFREQUENCY;
  }

  if (!JsonMode) {
    const DecimalText rate(TargetFrequency);
    const bool rateAsked = TargetFrequency != 0;
    WriteLine({TestMode ? "Testing resolution " : "Changing resolution to ", DecimalText(TargetWidth), "x",
               DecimalText(TargetHeight), rateAsked ? " at " : "", rateAsked ? std::string_view(rate) : "",
               rateAsked ? " Hz" : "", " on device ", DecimalText(TargetDevice)});
  }
  const LONG result =
      ChangeDisplaySettingsExA(DeviceNameArgument(entry).Text, &NewMode, nullptr, TestMode ? CDS_TEST : 0, nullptr);
  if (JsonMode) {
    AddJsonResolutionChange(currentOk ? &CurrentMode : nullptr, result);
    return;
  }
  if (result == DISP_CHANGE_SUCCESSFUL) {
    WriteLine({TestMode ? "Successful Test: " : "Successful Change: ", ShownText(DeviceNameText(entry)), " ",
               ShownText(DeviceStringText(entry))});
  } else {
    ReportChangeOutcome(result);
  }
  WriteLine();
}

void SetPrimary() {
  const std::int32_t number = ActionValue('P');
  if (number > LastAttachedIndex || number < 0) {
    Refuse({"Cannot set primary to ", DecimalText(number), " - not a physical display."});
  }
  // PrimaryIndex stays 0 when no device carries the flag: only the flag says it is set.
  if (number == PrimaryIndex && (DisplayTable[number].StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0) {
    Refuse({"Primary is already set to ", DecimalText(number), " - nothing to do."});
  }
  PrimaryTarget = &DisplayTable[number];
  // A test of a primary change is its refusal checks: no service has a test request for it.
  if (TestMode) {
    if (JsonMode) {
      AddJsonPrimaryChange(number, DISP_CHANGE_SUCCESSFUL);
      return;
    }
    WriteLine({"Successful Test: Primary can be set to ", DecimalText(number), "  ",
               ShownText(DeviceNameText(*PrimaryTarget)), " ", ShownText(DeviceStringText(*PrimaryTarget))});
    WriteLine();
    return;
  }
  const LONG result =
      ChangeDisplaySettingsExA(DeviceNameArgument(*PrimaryTarget).Text, nullptr, nullptr, CDS_SET_PRIMARY, nullptr);
  if (JsonMode) {
    AddJsonPrimaryChange(number, result);
  } else if (result == DISP_CHANGE_SUCCESSFUL) {
    WriteLine({"Successful: Primary set to ", DecimalText(number), "  ", ShownText(DeviceNameText(*PrimaryTarget)),
               " ", ShownText(DeviceStringText(*PrimaryTarget))});
  } else {
    ReportChangeOutcome(result);
  }
  if (!JsonMode) WriteLine();
  ListDisplays();
}
