// The values E, R and Z take, checked before any display call: a refusal here lists and
// changes nothing.
#include "DeskSwitches.h"

#include <string>

#include "CmdLin.h"
#include "platform/ShownText.h"
#include "reports/Report.h"

DeskAsk DeskAsked;

namespace {

// The largest scale taken: 10x is past any desktop's, and keeps the product with a size in range.
constexpr std::int64_t MaxScaleMilli = 10000;

[[noreturn]] void RefuseValue(char letter, std::string_view what) {
  Refuse({"Cannot use switch ", std::string_view(&letter, 1), " - \"", ShownText(SwitchValueText(letter)), "\" ", what});
}

std::int32_t WholeValue(char letter) {
  std::int32_t value = 0;
  const NumberReading reading = ReadInteger(SwitchValueText(letter), value);
  if (reading == NumberReading::OutOfRange) RefuseValue(letter, "is out of range.");
  if (reading != NumberReading::Number || SwitchValueText(letter).empty()) RefuseValue(letter, "is not a number.");
  return value;
}

// A scale as 1/1000: a whole number (2) or one with up to three decimals (1.25).
std::int64_t ScaleValue() {
  const std::string text = SwitchValueText('Z');
  std::int64_t milli = 0;
  NumberReading reading = ReadDecimalRate(text, milli);
  if (reading == NumberReading::NotANumber) {
    std::int32_t whole = 0;
    reading = text.empty() || text.find_first_not_of("0123456789") != std::string::npos ? NumberReading::NotANumber
                                                                                       : ReadInteger(text, whole);
    milli = std::int64_t(whole) * 1000;
  }
  if (reading != NumberReading::Number) RefuseValue('Z', "is not a scale such as 1, 1.25 or 2.");
  if (milli <= 0 || milli > MaxScaleMilli) RefuseValue('Z', "is out of range: a scale is above 0 and at most 10.");
  return milli;
}

}  // namespace

void ReadDeskSwitches() {
  DeskAsked = {};
  if (SwitchPresent('E')) {
    DeskAsked.Enable = WholeValue('E');
    if (DeskAsked.Enable != 0 && DeskAsked.Enable != 1) RefuseValue('E', "is neither 0 (off) nor 1 (on).");
  }
  if (SwitchPresent('R')) {
    DeskAsked.Rotation = WholeValue('R');
    const std::int32_t r = DeskAsked.Rotation;
    if (r != 0 && r != 90 && r != 180 && r != 270) RefuseValue('R', "is not a rotation: 0, 90, 180 or 270.");
  }
  if (SwitchPresent('Z')) DeskAsked.ScaleMilli = ScaleValue();
  if (DeskAsked.Enable == 0) {
    for (const char letter : {'X', 'Y', 'F', 'R', 'Z'}) {
      if (SwitchPresent(letter)) {
        Refuse({"Cannot use switch ", std::string_view(&letter, 1),
                " with /E0 - a device that is turned off shows no mode."});
      }
    }
  }
}
