// The run as text lines: every line the listing, the mode catalogue and the change reports
// write, through the output layer.
#include "TextReport.h"

#include "ChangeOutcomes.h"
#include "Output.h"
#include "platform/ShownText.h"
#include "state/Devices.h"
#include "state/RunState.h"

std::int32_t ModeIndex = 0;
std::string ModeText;
std::string PrevModeText;

namespace {

struct StateFlagLine {
  DWORD Bit;
  std::string_view Text;
};

const StateFlagLine StateFlagLines[] = {
    {DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, "DISPLAY_DEVICE_ATTACHED_TO_DESKTOP"},
    {DISPLAY_DEVICE_MULTI_DRIVER, "DISPLAY_DEVICE_MULTI_DRIVER"},
    {DISPLAY_DEVICE_PRIMARY_DEVICE, "DISPLAY_DEVICE_PRIMARY_DEVICE"},
    {DISPLAY_DEVICE_MIRRORING_DRIVER, "DISPLAY_DEVICE_MIRRORING_DRIVER"},
    {DISPLAY_DEVICE_VGA_COMPATIBLE, "DISPLAY_DEVICE_VGA_COMPATIBLE"},
};

// "WIDTHxHEIGHT" of CurrentMode, into ModeText without a new allocation once it has room.
void SetModeText() {
  ModeText.assign(DecimalText(CurrentMode.dmPelsWidth));
  ModeText += 'x';
  ModeText.append(DecimalText(CurrentMode.dmPelsHeight));
}

// A rate asked with decimals, in Hz with the decimals it needs and at least one: 59.94, 60.0.
std::string ExactRateText(std::int64_t milliHz) {
  std::string text(DecimalText(milliHz / 1000));
  text += '.';
  const std::int64_t fraction = milliHz % 1000;
  text += static_cast<char>('0' + fraction / 100);
  if (fraction % 100 != 0) text += static_cast<char>('0' + fraction / 10 % 10);
  if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
  return text;
}

}  // namespace

void WriteDeviceRecordText(std::int32_t number) {
  const DisplayDeviceShortA& entry = DisplayTable[number];
  WriteLine({"Device Num: ", DecimalText(number), " Device Name: \"", ShownText(DeviceNameText(entry)), "\"  "});
  WriteLine({"Device String: \"", ShownText(DeviceStringText(entry)), "\""});
  for (const StateFlagLine& flag : StateFlagLines) {
    if ((entry.StateFlags & flag.Bit) != 0) WriteLine({flag.Text});
  }
  WriteLine();
}

void WriteDeviceModesText(std::int32_t number, bool currentOk) {
  if (currentOk) {
    WriteLine({"resolution: ", DecimalText(CurrentMode.dmPelsWidth), "-", DecimalText(CurrentMode.dmPelsHeight),
               " Bits: ", DecimalText(CurrentMode.dmBitsPerPel)});
  } else {
    WriteLine({"EnumDisplaySettings returned 0"});
  }
  ListModes(DisplayTable[number]);
  WriteLine({"\r\n"});
}

// Lists one line per run of modes with the same width and height, naming the run's first
// mode; the run that starts at mode 0 gets none. The closing line repeats the last run.
void ListModes(const DisplayDeviceShortA& device) {
  if (ArgumentCount() != 0) return;
  WriteLine();
  ModeIndex = 0;
  // A device whose mode 0 cannot be read shows no resolution, not the previous device's.
  ModeText.clear();
  WriteLine({"Iterating display modess on device ", ShownText(DeviceNameText(device)), "..."});
  WriteText({"Mode "});
  do {
    QueryMode(device, static_cast<DWORD>(ModeIndex));
    if (LastCallOk) {
      SetModeText();
      if (ModeText != PrevModeText && ModeIndex >= 1) {
        WriteText({DecimalText(ModeIndex), " Resolution: ", ModeText, "\r\nMode "});
      }
      PrevModeText = ModeText;
    } else {
      WriteText({" Resolution: ", ModeText, "\r\nMode "});
    }
    ++ModeIndex;
  } while (LastCallOk);
  WriteLine({"\r\n"});
}

void WriteCurrentResolutionText(std::int32_t number, const DEVMODEA* current) {
  if (current == nullptr) {
    WriteLine({"EnumDisplaySettings returned 0"});
    return;
  }
  WriteLine({"Device ", DecimalText(number), " Current resolution: ", DecimalText(current->dmPelsWidth), "-",
             DecimalText(current->dmPelsHeight), " Bits: ", DecimalText(current->dmBitsPerPel)});
}

namespace {

// A scale in 1/1000 with the decimals it needs: 1, 1.25, 1.5.
std::string ScaleText(std::int64_t milli) {
  std::string text(DecimalText(milli / 1000));
  std::int64_t fraction = milli % 1000;
  if (fraction == 0) return text;
  text += '.';
  for (std::int64_t digit = 100; fraction != 0; digit /= 10) {
    text += static_cast<char>('0' + fraction / digit);
    fraction %= digit;
  }
  return text;
}

// A change that also sets the device's place on the desk: "Changing device 1 to 1080x1920,
// rotation 90, scale 1.5", "Turning off device 2".
void WriteDeskRequestText(const ResolutionRequest& request, std::string_view rate, bool rateAsked) {
  if (request.Enable == 0) {
    WriteLine({request.Test ? "Testing turning off device " : "Turning off device ", DecimalText(request.Device)});
    return;
  }
  const std::string scale = ScaleText(request.ScaleMilli);
  const std::string rotation(DecimalText(request.Rotation));
  WriteLine({request.Test ? "Testing device " : "Changing device ", DecimalText(request.Device), " to ",
             DecimalText(request.Width), "x", DecimalText(request.Height), rateAsked ? " at " : "",
             rateAsked ? rate : "", rateAsked ? " Hz" : "", request.Rotation != -1 ? ", rotation " : "",
             request.Rotation != -1 ? std::string_view(rotation) : "", request.ScaleMilli != 0 ? ", scale " : "",
             request.ScaleMilli != 0 ? std::string_view(scale) : "", request.Enable == 1 ? ", on" : ""});
}

}  // namespace

void WriteResolutionRequestText(const ResolutionRequest& request) {
  const std::string rate = request.ExactMilliHz != 0 ? ExactRateText(request.ExactMilliHz)
                                                     : std::string(DecimalText(request.Frequency));
  const bool rateAsked = request.Frequency != 0 || request.ExactMilliHz != 0;
  if (request.AsksDesk()) return WriteDeskRequestText(request, rate, rateAsked);
  WriteLine({request.Test ? "Testing resolution " : "Changing resolution to ", DecimalText(request.Width), "x",
             DecimalText(request.Height), rateAsked ? " at " : "", rateAsked ? std::string_view(rate) : "",
             rateAsked ? " Hz" : "", " on device ", DecimalText(request.Device)});
}

void WriteResolutionOutcomeText(const ResolutionRequest& request, LONG result) {
  const DisplayDeviceShortA& entry = DisplayTable[request.Device];
  if (result == DISP_CHANGE_SUCCESSFUL) {
    WriteLine({request.Test ? "Successful Test: " : "Successful Change: ", ShownText(DeviceNameText(entry)), " ",
               ShownText(DeviceStringText(entry))});
  } else {
    ReportChangeOutcome(result);
  }
  WriteLine();
}

void WritePrimaryOutcomeText(std::int32_t number, bool test, LONG result) {
  const DisplayDeviceShortA& target = DisplayTable[number];
  if (result == DISP_CHANGE_SUCCESSFUL) {
    WriteLine({test ? "Successful Test: Primary can be set to " : "Successful: Primary set to ", DecimalText(number),
               "  ", ShownText(DeviceNameText(target)), " ", ShownText(DeviceStringText(target))});
  } else {
    ReportChangeOutcome(result);
  }
  WriteLine();
}

void WriteUsageText(std::span<const std::string_view> lines) {
  for (std::string_view line : lines) WriteLine({line});
}

void ReportChangeOutcome(LONG result) { WriteLine({"Error ", ChangeOutcomeShownName(result)}); }
