/*
 * Turns the raw command line or an argv into the argument list, and answers every switch question
 * over that list as kept in the run's state. ValueWords marks the words that are the path of a
 * bare /S, /L or /M, and FindSwitch skips them. SwitchValue and SwitchValueText read the first
 * match of a letter. ValueWords is built again from ArgumentList on each lookup, so answers follow
 * the list as it stands at the call. ReadInteger reads decimal or hexadecimal numbers and reports
 * range faults apart from form faults; ReadDecimalRate reads rates with a point as mHz.
 */
#include "CmdLin.h"

#include "platform/Console.h"
#include "state/RunState.h"

namespace {

// NUL (0) is not blank, so skipping blanks always stops at the end of the string.
bool IsBlank(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

// The switches whose value is a path, which may be the next word; and the switches that take
// no value, which may stand beside /M and its left-out folder.
constexpr std::string_view PathLetters = "slm";
// Used only by ValueWords, after a bare /M.
constexpr std::string_view FlagLetters = "tjqh";

// Matched whole and case for case: "/help" and "-h" stay switch H, whose letter they start with.
constexpr std::string_view HelpWords[] = {"--help", "-help", "-?", "/?"};
// Matched the same way: "-V" and "/V" stay what the switch lookup makes of them.
constexpr std::string_view VersionWord = "--version";

bool IsSwitchPrefix(char c) { return c == '-' || c == '/'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every character is looked at before the magnitude, so a text with a stray character is no
// number however long its digits run; the limit is tested per digit, so leading zeros never
// count and nothing overflows.
NumberReading ReadDecimal(std::string_view digits, bool negative, std::int32_t& value) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return NumberReading::NotANumber;
  }
  // A negative number may reach 2147483648: "-2147483648" gives bits 0x80000000, and 0u - bits is
  // 0x80000000, which is INT32_MIN.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t magnitude = 0;
  for (char c : digits) {
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    if (magnitude > limit) return NumberReading::OutOfRange;
  }
  const std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  // Negating as unsigned avoids a signed overflow for INT32_MIN.
  value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
  return NumberReading::Number;
}

// 32 bits read as two's complement; "-" negates them with wrap-around.
NumberReading ReadHexadecimal(std::string_view digits, bool negative, std::int32_t& value) {
  if (digits.empty()) return NumberReading::NotANumber;
  for (char c : digits) {
    if (HexDigitValue(c) < 0) return NumberReading::NotANumber;
  }
  std::uint64_t magnitude = 0;
  for (char c : digits) {
    magnitude = magnitude * 16 + static_cast<unsigned>(HexDigitValue(c));
    // Checked per digit: nine significant hex digits fail at the ninth, while leading zeros add
    // nothing.
    if (magnitude > 0xFFFFFFFFu) return NumberReading::OutOfRange;
  }
  const std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
  return NumberReading::Number;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* commandLine) {
  std::vector<std::string> arguments;
  const char* at = commandLine;
  for (;;) {
    for (;;) {
      while (IsBlank(*at)) at = NextCommandLineChar(at);
      // Runs of blanks and empty "" pairs between arguments are skipped together, so a bare ""
      // never becomes an empty argument.
      if (at[0] == '"' && at[1] == '"') {
        at += 2;
      } else {
        break;
      }
    }
    // A lone quote left at the end starts no argument.
    if (*at == '\0' || (at[0] == '"' && at[1] == '\0')) break;

    std::string argument;
    bool quoted = false;
    while (*at != '\0' && (quoted || !IsBlank(*at))) {
      // Quotes only toggle quoting and are dropped; inside them blanks are kept, so a" b"c reads
      // as "a bc".
      if (*at == '"') {
        quoted = !quoted;
        ++at;
        continue;
      }
      // NextCommandLineChar steps a whole character, so a multi-byte one is appended as a unit.
      const char* next = NextCommandLineChar(at);
      argument.append(at, next);
      at = next;
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::vector<std::string> ArgumentsFromVector(int argc, char** argv) {
  std::vector<std::string> arguments;
  // Entry 0 is always present, empty when argv gives none, so switches are counted from index 1.
  arguments.emplace_back(argc > 0 && argv[0] != nullptr ? argv[0] : "");
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && argv[i][0] != '\0') arguments.emplace_back(argv[i]);
  }
  return arguments;
}

char LoCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool IsHelpWord(std::string_view argument) {
  for (std::string_view word : HelpWords) {
    if (argument == word) return true;
  }
  return false;
}

bool IsVersionWord(std::string_view argument) { return argument == VersionWord; }

std::vector<bool> ValueWords() {
  std::vector<bool> valueWords(ArgumentList.size(), false);
  const std::size_t count = static_cast<std::size_t>(ArgumentCount());
  // The loop stops before the last argument (ArgumentCount is the last index), so index + 1 is
  // always a valid entry.
  for (std::size_t index = 1; index < count; ++index) {
    // A word taken as a value is not a switch: in "/S /L", /L is the path of /S.
    if (valueWords[index]) continue;
    const std::string& argument = ArgumentList[index];
    // Only the two-character form is looked at; "/Sdesk.json" carries its value itself.
    if (!IsSwitch(argument) || argument.size() != 2 || PathLetters.find(LoCase(argument[1])) == std::string_view::npos) {
      continue;
    }
    const std::string& next = ArgumentList[index + 1];
    const bool flag = IsSwitch(next) && next.size() == 2 && FlagLetters.find(LoCase(next[1])) != std::string_view::npos;
    // The folder of /M may be left out, so "/M /T" keeps /T a switch, whereas "/S /T" makes "/T"
    // the path of /S.
    if (LoCase(argument[1]) == 'm' && (flag || IsHelpWord(next) || IsVersionWord(next))) continue;
    valueWords[index + 1] = true;
  }
  return valueWords;
}

std::int32_t FindSwitch(char letter) {
  const char folded = LoCase(letter);
  const std::vector<bool> valueWords = ValueWords();
  for (std::int32_t index = 1; index <= ArgumentCount(); ++index) {
    const std::string& argument = ArgumentList[static_cast<std::size_t>(index)];
    // The first match wins; the program's own token at index 0 is never looked at.
    if (!valueWords[static_cast<std::size_t>(index)] && IsSwitch(argument) && LoCase(argument[1]) == folded) {
      return index;
    }
  }
  return 0;
}

bool IsSwitch(std::string_view argument) { return argument.size() >= 2 && IsSwitchPrefix(argument[0]); }

bool SwitchPresent(char letter) { return FindSwitch(letter) != 0; }

std::int32_t SwitchValue(char letter) {
  const std::int32_t index = FindSwitch(letter);
  if (index == 0) return 0;
  const std::string_view argument = ArgumentList[static_cast<std::size_t>(index)];
  const std::string_view valueText = argument.substr(2, MaxValueLength);
  std::int32_t value = 0;
  // A missing or unconverted value gives 0, the same as "/X0"; SwitchValueReading tells these
  // apart.
  if (valueText.empty() || !ParseInteger(valueText, value)) return 0;
  return value;
}

std::string SwitchValueText(char letter) {
  const std::int32_t index = FindSwitch(letter);
  if (index == 0) return {};
  return SwitchValueTextAt(index);
}

std::string SwitchValueTextAt(std::int32_t index) {
  const std::string argument = ArgumentText(index);
  // A value attached to the letter wins; otherwise the next word is the value only when ValueWords
  // marks it.
  if (argument.size() > 2) return argument.substr(2);
  if (index < 1 || index >= ArgumentCount() || !ValueWords()[static_cast<std::size_t>(index) + 1]) return {};
  return ArgumentText(index + 1);
}

NumberReading SwitchValueReading(char letter) {
  const std::string valueText = SwitchValueText(letter);
  // Empty counts as Number, since SwitchValue's 0 then stands for no value at all.
  if (valueText.empty()) return NumberReading::Number;
  std::int32_t value = 0;
  const NumberReading reading = ReadInteger(valueText, value);
  // A text past 255 characters that converts whole is NotANumber, because SwitchValue reads only
  // its first 255 characters.
  if (reading == NumberReading::Number && valueText.size() > MaxValueLength) return NumberReading::NotANumber;
  return reading;
}

bool ParseInteger(std::string_view text, std::int32_t& value) {
  return ReadInteger(text, value) == NumberReading::Number;
}

NumberReading ReadInteger(std::string_view text, std::int32_t& value) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    negative = text[at] == '-';
    ++at;
  }
  const std::string_view rest = text.substr(at);
  // $, x or X starts hexadecimal; "0" alone, or "0" and digits, stays decimal.
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    return ReadHexadecimal(rest.substr(1), negative, value);
  }
  if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    return ReadHexadecimal(rest.substr(2), negative, value);
  }
  return ReadDecimal(rest, negative, value);
}

NumberReading ReadDecimalRate(std::string_view text, std::int64_t& milliHz) {
  const std::size_t point = text.find('.');
  // ".5" and any text without a point are refused, so whole numbers are left to ReadInteger.
  if (point == std::string_view::npos || point == 0) return NumberReading::NotANumber;
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = text.substr(point + 1);
  constexpr std::string_view Digits = "0123456789";
  if (fraction.empty() || fraction.size() > 3 || whole.find_first_not_of(Digits) != std::string_view::npos ||
      fraction.find_first_not_of(Digits) != std::string_view::npos) {
    return NumberReading::NotANumber;
  }
  // Digit by digit, so that no count of leading zeros or digits overflows.
  std::int64_t value = 0;
  for (char c : whole) {
    value = value * 10 + (c - '0');
    // The whole part stops above 4294967, so multiplying by 1000 cannot pass 64 bits.
    if (value > 0xFFFFFFFFll / 1000) return NumberReading::OutOfRange;
  }
  value *= 1000;
  // The fraction digits weigh 100, 10 and 1 mHz: "59.94" gives 59000 + 900 + 40 = 59940.
  std::int64_t scale = 100;
  for (char c : fraction) {
    value += (c - '0') * scale;
    scale /= 10;
  }
  // The fraction can still pass the limit: "4294967.296" gives 4294967296.
  if (value > 0xFFFFFFFFll) return NumberReading::OutOfRange;
  milliHz = value;
  return NumberReading::Number;
}
