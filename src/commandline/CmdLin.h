// Command-line switches: splitting, switch lookup and number conversion, over the argument
// list the run keeps (state/RunState.h). Prints nothing, stops nothing; an absent or
// malformed switch yields false or 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Splits a command-line string (up to its first NUL) into the argument list,
// entry 0 being the program's own token.
std::vector<std::string> SplitCommandLine(const char* commandLine);

// The argument list of an argument vector: entry 0 is kept, empty entries are dropped.
std::vector<std::string> ArgumentsFromVector(int argc, char** argv);

// Folds A to Z to a to z; every other character is returned unchanged.
char LoCase(char c);

// Whether the argument is a switch: "/" or "-" and a letter (any character) after it.
bool IsSwitch(std::string_view argument);

// Whether an argument is exactly one of the words that ask for help (--help, -help, -?, /?),
// or exactly the word that asks for the version (--version). Case counts.
bool IsHelpWord(std::string_view argument);
bool IsVersionWord(std::string_view argument);

// For each entry of the argument list, whether it is the value of the switch before it: the
// path of /S, /L or /M written as the next word when nothing follows the letter, whatever it
// starts with. After /M, whose folder may be left out, a word that may stand beside it stays
// what it is: /T, /J, /Q or /H written alone, or a word that asks for help or the version.
// A value word is never a switch nor a help word; entry 0 is false.
std::vector<bool> ValueWords();

// Index of the first argument that is the switch with this letter, or 0; a value word is none.
std::int32_t FindSwitch(char letter);

bool SwitchPresent(char letter);

// Characters of a value text that are read: a number in a longer one is no number.
constexpr std::size_t MaxValueLength = 255;

// The number written after the switch letter (at most 255 characters of it are read);
// 0 when the switch is absent, has no value or the value does not convert.
std::int32_t SwitchValue(char letter);

// The value text of the first switch with this letter as the user wrote it: everything after
// the letter, however long, or its value word (ValueWords); empty when the switch is absent or
// has none.
std::string SwitchValueText(char letter);

// The value text of the switch at this index of the argument list, as SwitchValueText reads it.
std::string SwitchValueTextAt(std::int32_t index);

// How a text reads as a signed 32-bit number.
enum class NumberReading {
  Number,      // it converts
  NotANumber,  // it has not the form of a number
  OutOfRange,  // the form of a number, but more than 32 bits hold: a decimal magnitude past
               // -2147483648 to 2147483647, a hexadecimal one past FFFFFFFF
};

// How SwitchValue reads the switch: Number when it reads what the user wrote (the switch is
// absent, has no value text, or its value text is at most 255 characters and converts). Any
// other reading yields 0 from SwitchValue, a number the user never wrote; a value text past
// 255 characters that converts whole is NotANumber, since SwitchValue reads only its start.
NumberReading SwitchValueReading(char letter);

// Converts the whole text to a signed 32-bit number: optional leading spaces, one sign,
// decimal (overflow refused) or hexadecimal after $, x, X, 0x or 0X (32 bits, wrapping).
// A text that does not convert leaves value as it was.
bool ParseInteger(std::string_view text, std::int32_t& value);

// ParseInteger, telling a text that is no number from one too large for 32 bits.
NumberReading ReadInteger(std::string_view text, std::int32_t& value);

// Reads a rate written with a decimal point: digits, ".", one to three digits (59.94), as
// mHz. NotANumber for any other form, an integer among them; OutOfRange past 32 bits of mHz.
NumberReading ReadDecimalRate(std::string_view text, std::int64_t& milliHz);
