/*
 * Reads the value texts of the switches into numbers, names the fault when one is refused, and
 * decides whether a switch may stand beside those the run already gives. ReadWhole is the common
 * reader under ReadCount and ReadOneOf. ReadRate and ReadScale try the decimal reader first and
 * fall back to a whole number. SwitchTakes picks the reader by letter, and SwitchJoins adds the
 * rules between switches, asking SwitchPresent and SwitchValueText what the run gives.
 */
#include "SwitchRules.h"

#include <initializer_list>

#include "CmdLin.h"

namespace {

// The largest scale taken: 10x is past any desktop's, and keeps the product with a size in range.
constexpr std::int64_t MaxScaleMilli = 10000;

struct FaultWords {
  ValueFault Fault;
  std::string_view Words;
};

// Each fault but None has one entry here. A ValueFault added without a line gets empty words from
// ValueFaultWords.
constexpr FaultWords FaultTexts[] = {
    {ValueFault::NotANumber, "is not a number."},
    {ValueFault::OutOfRange, "is out of range."},
    {ValueFault::Signed, "has a sign."},
    {ValueFault::NotOnOff, "is neither 0 (off) nor 1 (on)."},
    {ValueFault::NotARotation, "is not a rotation: 0, 90, 180 or 270."},
    {ValueFault::NotAScale, "is not a scale such as 1, 1.25 or 2."},
    {ValueFault::ScaleOutOfRange, "is out of range: a scale is above 0 and at most 10."},
};

// Upper-cases an ASCII lower-case letter, so 's' finds 'S'; the letter lists hold capitals only.
bool Contains(std::string_view letters, char letter) {
  const char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 32) : letter;
  return letters.find(upper) != std::string_view::npos;
}

// True at the first letter of the list the run gives; an empty list gives false.
bool AnyGiven(std::string_view letters) {
  for (const char letter : letters) {
    if (SwitchPresent(letter)) return true;
  }
  return false;
}

// Whether a value of E turns the device off.
bool TurnsOff(std::string_view text) {
  // Starts at 1, so a text ReadOnOff refuses never counts as off; only a text read as 0 does.
  std::int32_t on = 1;
  return ReadOnOff(text, on) == ValueFault::None && on == 0;
}

// The text as ReadInteger reads it, a number past 255 characters being none (only so much of
// a value is read); signed tells a sign before the digits.
ValueFault ReadWhole(std::string_view text, std::int32_t& value, bool& signedNumber) {
  const NumberReading reading = ReadInteger(text, value);
  if (reading == NumberReading::OutOfRange) return ValueFault::OutOfRange;
  // A text longer than MaxValueLength is NotANumber even when ReadInteger reads it; OutOfRange is
  // kept as its own fault.
  if (reading != NumberReading::Number || text.size() > MaxValueLength) return ValueFault::NotANumber;
  const std::size_t first = text.find_first_not_of(' ');
  // Leading blanks are skipped, so " +5" counts as signed; signedNumber is left untouched on any
  // fault.
  signedNumber = text[first] == '-' || text[first] == '+';
  return ValueFault::None;
}

// A whole number that must be one of a few, written without a sign: anything else that reads
// as a number is refused with the words that name them.
ValueFault ReadOneOf(std::string_view text, std::int32_t& value, std::initializer_list<std::int32_t> taken,
                     ValueFault other) {
  std::int32_t number = 0;
  bool signedNumber = false;
  // An empty text is refused here, unlike ReadCount, where it stands for 0.
  const ValueFault fault = text.empty() ? ValueFault::NotANumber : ReadWhole(text, number, signedNumber);
  if (fault != ValueFault::None) return fault;
  for (const std::int32_t one : taken) {
    // A signed match is refused with other, not Signed: "/E+1" gives NotOnOff.
    if (!signedNumber && number == one) {
      value = number;
      return ValueFault::None;
    }
  }
  // A number off the list, such as 45 for R, gets the switch's own fault.
  return other;
}

}  // namespace

std::string_view ValueFaultWords(ValueFault fault) {
  for (const FaultWords& entry : FaultTexts) {
    if (entry.Fault == fault) return entry.Words;
  }
  return {};
}

ValueFault ReadCount(std::string_view text, std::int32_t& value) {
  if (text.empty()) {
    value = 0;
    return ValueFault::None;
  }
  std::int32_t number = 0;
  bool signedNumber = false;
  const ValueFault fault = ReadWhole(text, number, signedNumber);
  if (fault != ValueFault::None) return fault;
  // The sign is tested before the negative check, so "-5" gives Signed, not OutOfRange.
  if (signedNumber) return ValueFault::Signed;
  // Hexadecimal past 7FFFFFFF reads as a negative number, which no count is.
  if (number < 0) return ValueFault::OutOfRange;
  value = number;
  return ValueFault::None;
}

ValueFault ReadRate(std::string_view text, std::int32_t& hz, std::int64_t& exactMilliHz) {
  std::int64_t milliHz = 0;
  // A text past MaxValueLength skips the decimal reader; ReadCount then refuses it as NotANumber.
  const NumberReading reading =
      text.size() <= MaxValueLength ? ReadDecimalRate(text, milliHz) : NumberReading::NotANumber;
  if (reading == NumberReading::OutOfRange) return ValueFault::OutOfRange;
  if (reading == NumberReading::Number) {
    exactMilliHz = milliHz;
    // Rounds half up to whole Hz: 59940 mHz gives (59940 + 500) / 1000 = 60, while 59499 gives 59.
    hz = static_cast<std::int32_t>((milliHz + 500) / 1000);
    return ValueFault::None;
  }
  // Not a decimal rate: the count rules apply, so an empty text is 0 Hz, and exactMilliHz 0 tells
  // the caller that no exact rate was asked.
  std::int32_t whole = 0;
  const ValueFault fault = ReadCount(text, whole);
  if (fault != ValueFault::None) return fault;
  exactMilliHz = 0;
  hz = whole;
  return ValueFault::None;
}

ValueFault ReadOnOff(std::string_view text, std::int32_t& on) {
  return ReadOneOf(text, on, {0, 1}, ValueFault::NotOnOff);
}

ValueFault ReadRotation(std::string_view text, std::int32_t& degrees) {
  return ReadOneOf(text, degrees, {0, 90, 180, 270}, ValueFault::NotARotation);
}

ValueFault ReadScale(std::string_view text, std::int64_t& milli) {
  // Unlike a count, an empty scale is refused: it has no value written alone.
  if (text.empty() || text.size() > MaxValueLength) return ValueFault::NotAScale;
  std::int64_t read = 0;
  NumberReading reading = ReadDecimalRate(text, read);
  if (reading == NumberReading::NotANumber) {
    // A whole scale is digits alone: no sign, no hexadecimal.
    if (text.find_first_not_of("0123456789") != std::string_view::npos) return ValueFault::NotAScale;
    std::int32_t whole = 0;
    reading = ReadInteger(text, whole);
    // A whole scale in thousandths: "2" gives 2000. The reading is checked before read is trusted.
    read = std::int64_t(whole) * 1000;
  }
  // "0" or "0.000" give 0 and are refused; "10" gives 10000 and is taken, "10.001" gives 10001 and
  // is refused.
  if (reading == NumberReading::OutOfRange || read <= 0 || read > MaxScaleMilli) return ValueFault::ScaleOutOfRange;
  milli = read;
  return ValueFault::None;
}

bool SwitchTakes(char letter, std::string_view text) {
  std::int32_t number = 0;
  std::int64_t milli = 0;
  switch (LoCase(letter)) {
    case 'd': case 'p': case 'x': case 'y': return ReadCount(text, number) == ValueFault::None;
    case 'f': return ReadRate(text, number, milli) == ValueFault::None;
    case 'e': return ReadOnOff(text, number) == ValueFault::None;
    case 'r': return ReadRotation(text, number) == ValueFault::None;
    case 'z': return ReadScale(text, milli) == ValueFault::None;
    // S and L need only a non-empty path; the path itself is not checked here.
    case 's': case 'l': return !text.empty();
    // M, T, J, Q, H and unknown letters take any text.
    default: return true;
  }
}

bool SwitchJoins(char letter, std::string_view value) {
  // The value is checked first, then each pairing rule; the first conflict found refuses.
  if (!SwitchTakes(letter, value)) return false;
  // A profile letter is refused beside any profile letter, itself included, and beside any device
  // change: with /D1 given, /L is refused.
  if (Contains(ProfileLetters, letter) && (AnyGiven(ProfileLetters) || AnyGiven(DeviceChangeLetters))) return false;
  if (Contains(DeviceChangeLetters, letter) && AnyGiven(ProfileLetters)) return false;
  // S and T refuse each other whichever of them is already given.
  if ((LoCase(letter) == 's' && SwitchPresent('T')) || (LoCase(letter) == 't' && SwitchPresent('S'))) return false;
  // /E0 is refused when X, Y, F, R or Z is given; /E1 still joins.
  if (LoCase(letter) == 'e' && TurnsOff(value) && AnyGiven(ModeLetters)) return false;
  // The converse: a mode letter is refused when the run's E turns the device off. The E value is
  // read only when E is present.
  return !(Contains(ModeLetters, letter) && SwitchPresent('E') && TurnsOff(SwitchValueText('E')));
}
