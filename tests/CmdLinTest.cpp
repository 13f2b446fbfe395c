// Command-line splitting, switch lookup and number conversion, as tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "commandline/CmdLin.h"
#include "commandline/SwitchRules.h"
#include "state/RunState.h"

namespace {

using Arguments = std::vector<std::string>;

// Arguments after the program's own token.
Arguments UserArguments(const char* commandLine) {
  // The guard keeps begin() + 1 from passing end() when the split yields no entries at all, so a
  // blank command line gives an empty list rather than undefined behaviour.
  Arguments all = SplitCommandLine(commandLine);
  if (all.empty()) return all;
  return Arguments(all.begin() + 1, all.end());
}

// This replaces the shared ArgumentList that FindSwitch, SwitchValue, ValueWords and the other
// lookups read. Each table row must call it before querying, or the row would see the previous
// row's arguments.
void UseCommandLine(const char* commandLine) { ArgumentList = SplitCommandLine(commandLine); }

// Quotes open and close groups without ending a word, so a"b d"e becomes the single argument ab
// de. A backslash does not escape a quote: in a\"b d the quote still opens a group, giving a\b d.
// A /H glued to the closing quote of the program path joins entry 0 and leaves no user arguments.
TEST(SplitCommandLine, Table) {
  const std::tuple<const char*, Arguments> cases[] = {
      {"prog", {}},
      {"", {}},
      {"prog   \"\"  \"\" ", {}},
      {"prog \"\" /H", {"/H"}},
      {"prog \" \"", {" "}},
      {"prog a\"b d\"e", {"ab de"}},
      {"prog /X\" 800", {"/X 800"}},
      {"prog\t/H", {"/H"}},
      {"prog\x01/H\x1f/Q", {"/H", "/Q"}},
      {"\"C:\\Program Files\\Tavelon.exe\" /H", {"/H"}},
      {"\"C:\\Program Files\\Tavelon.exe\"/H", {}},
      {"prog a\\\"b d", {"a\\b d"}},
      {"prog a\"\"b", {"ab"}},
      {"prog \"", {}},
      {"prog  \"\"\"", {}},
      {"prog \"\"x y", {"x", "y"}},
      {"prog \xe9t\xe9 /X1", {"\xe9t\xe9", "/X1"}},
      {"prog /D1 /X1024 /Y768", {"/D1", "/X1024", "/Y768"}},
      // Codes 1 to 32 separate arguments; 33 ('!') and everything above are text.
      {"prog /X800!", {"/X800!"}},
      {"prog /X800 !", {"/X800", "!"}},
      {"prog !/H", {"!/H"}},
      {"prog /X800\x20/Y600", {"/X800", "/Y600"}},
      {"prog /X800\x21/Y600", {"/X800!/Y600"}},
      {"prog /X800\x7f/Y600", {"/X800\x7f/Y600"}},
      {"prog /X800\xa0/Y600", {"/X800\xa0/Y600"}},
  };
  // SCOPED_TRACE tags each failure with its command line, because every row shares the one
  // assertion below.
  for (const auto& [commandLine, expected] : cases) {
    SCOPED_TRACE(commandLine);
    EXPECT_EQ(UserArguments(commandLine), expected);
  }
}

// Entry 0 is the program token with its quotes removed and its space kept; backslashes stay
// literal, so \t is a backslash and a t, not a tab.
TEST(SplitCommandLine, ProgramTokenIsEntryZero) {
  EXPECT_EQ(SplitCommandLine("\"C:\\a b\\t.exe\" x"), (Arguments{"C:\\a b\\t.exe", "x"}));
}

// ArgumentsFromVector drops the empty entries after the program. The count and the indexes
// FindSwitch returns therefore number only the non-empty ones: /H, fourth in the vector, is
// argument 2.
TEST(ArgumentsFromVector, EmptyEntriesAreNoArguments) {
  const char* vector[] = {"tavelon", "", "/Q", "", "/H"};
  ArgumentList = ArgumentsFromVector(5, const_cast<char**>(vector));
  EXPECT_EQ(ArgumentCount(), 2);
  EXPECT_EQ(ArgumentText(1), "/Q");
  EXPECT_EQ(ArgumentText(2), "/H");
  // An index past ArgumentCount gives empty text rather than failing.
  EXPECT_EQ(ArgumentText(3), "");
  EXPECT_EQ(FindSwitch('H'), 2);

  // A vector holding only the program and one empty entry leaves zero arguments.
  const char* onlyEmpty[] = {"tavelon", ""};
  ArgumentList = ArgumentsFromVector(2, const_cast<char**>(onlyEmpty));
  EXPECT_EQ(ArgumentCount(), 0);
}

// FindSwitch returns the 1-based index of the first argument whose letter after a / or - mark
// matches, folding ASCII case only, or 0 when none does. In "a /X1 /X2" it finds 2, the first
// match. "//X" carries the letter / and \X5 has no switch mark, so neither is found for X.
TEST(FindSwitch, Table) {
  // command line, letter, expected index
  const std::tuple<const char*, char, int> cases[] = {
      {"p /X800", 'X', 1},      {"p /x800", 'X', 1},      {"p -X800", 'X', 1},
      {"p /Quiet", 'Q', 1},     {"p /Help", 'H', 1},      {"p /Display1", 'D', 1},
      {"p / - //X \\X5", 'X', 0}, {"p a /X1 /X2", 'X', 2}, {"p /Q", 'q', 1},
      {"p /\xc9", '\xe9', 0},   {"p", 'H', 0},            {"p \"\" /H", 'H', 1},
      {"p \" \"", 'H', 0},
  };
  // SwitchPresent must agree with a non-zero FindSwitch result for every row.
  for (const auto& [commandLine, letter, expected] : cases) {
    SCOPED_TRACE(std::string(commandLine) + " letter " + letter);
    UseCommandLine(commandLine);
    EXPECT_EQ(FindSwitch(letter), expected);
    EXPECT_EQ(SwitchPresent(letter), expected != 0);
  }
}

// The path of /S, /L or /M may be the next word: then that word is the switch's value and no
// switch of its own, whatever it starts with; beside /M a switch without a value (written
// alone) and the help and version words stay what they are, and /M has no folder.
TEST(ValueWords, PathsAfterProfileSwitches) {
  // command line, the letter looked up, its index, its value text
  const std::tuple<const char*, char, int, const char*> cases[] = {
      {"p /S /home/alice/docked.json", 'S', 1, "/home/alice/docked.json"},
      {"p /S /home/alice/docked.json", 'H', 0, ""},
      {"p /S /root/docked.json", 'R', 0, ""},
      {"p /M /tmp/desks", 'T', 0, ""},
      {"p /M /tmp/desks", 'M', 1, "/tmp/desks"},
      {"p -l desk.json", 'L', 1, "desk.json"},
      {"p /L --help", 'L', 1, "--help"},
      {"p /S /S", 'S', 1, "/S"},
      {"p /S /D1", 'D', 0, ""},
      {"p /Sdesk.json /D1", 'D', 2, "1"},
      {"p /Sdesk.json /D1", 'S', 1, "desk.json"},
      {"p /M /T", 'T', 2, ""},
      {"p /M /T", 'M', 1, ""},
      {"p /m -j", 'J', 2, ""},
      {"p /M /q", 'M', 1, ""},
      {"p /M /H", 'H', 2, ""},
      {"p /M /Tx", 'T', 0, ""},
      {"p /M /Tx", 'M', 1, "/Tx"},
      {"p /M /D1", 'D', 0, ""},
      {"p /M --help", 'M', 1, ""},
      {"p /M --version", 'M', 1, ""},
      {"p /M /T /tmp/desks", 'T', 2, ""},
      {"p /S", 'S', 1, ""},
      {"p /Save x", 'S', 1, "ave"},
      {"p /D /X1", 'X', 2, "1"},
      {"p x /S /L y", 'L', 0, ""},
      {"p x /S /L y", 'S', 2, "/L"},
      {"p /S a /L b", 'L', 3, "b"},
  };
  // FindSwitch skips the words taken as a path value, and SwitchValueText reads such a word in
  // place of the inline text. In "p /S /S" the S switch is therefore at 1 with the value /S, and
  // "p /S /D1" finds no D at all.
  for (const auto& [commandLine, letter, index, value] : cases) {
    SCOPED_TRACE(std::string(commandLine) + " letter " + letter);
    UseCommandLine(commandLine);
    EXPECT_EQ(FindSwitch(letter), index);
    EXPECT_EQ(SwitchValueText(letter), value);
  }
}

// ValueWords gives one flag per ArgumentList entry, entry 0 included, set where the entry is the
// path of the /S, /L or /M before it. In "p /S a /L b" entries 2 and 4 are set. In "p /M /T /M x"
// the /T after the first /M stays a switch, so only x is marked.
TEST(ValueWords, Marks) {
  const std::tuple<const char*, std::vector<bool>> cases[] = {
      {"p", {false}},
      {"p /S a /L b", {false, false, true, false, true}},
      {"p /S /L b", {false, false, true, false}},
      {"p /M /T /M x", {false, false, false, false, true}},
      {"p /Sx /L", {false, false, false}},
  };
  for (const auto& [commandLine, marks] : cases) {
    SCOPED_TRACE(commandLine);
    UseCommandLine(commandLine);
    EXPECT_EQ(ValueWords(), marks);
  }
  // An empty list yields an empty vector, not one false flag for a missing program entry.
  ArgumentList.clear();
  EXPECT_TRUE(ValueWords().empty());
}

// SwitchValue converts the first matching switch's text and gives 0 whenever it does not convert.
// A hex value after $, x or 0x may fill 32 bits, so $FFFFFFFF wraps to -1 and -$FFFFFFFF to 1.
// Spaces may lead inside a quoted argument but may not trail it.
TEST(SwitchValue, Table) {
  // These rows sit on the 255-character edge. 252 zeros and 800abc read as 800, while 253 zeros
  // read as 80: the text after the first 255 characters is dropped before conversion, and the
  // stray abc goes with it.
  const std::string zeros252(252, '0');
  const std::string zeros253(253, '0');
  const std::string longValue252 = "p /X" + zeros252 + "800abc";
  const std::string longValue253 = "p /X" + zeros253 + "800abc";
  // command line, letter, expected value
  const std::tuple<std::string, char, int> cases[] = {
      {"p /X800", 'X', 800},
      {"p /X800 /X1024", 'X', 800},
      {"p /Display1", 'D', 0},
      {"p /X", 'X', 0},
      {"p /X 800", 'X', 0},
      {"p /X=800", 'X', 0},
      {"p /X:800", 'X', 0},
      {"p /Xabc", 'X', 0},
      {"p /X800px", 'X', 0},
      {"p /X+800", 'X', 800},
      {"p /X-5", 'X', -5},
      {"p /X0000800", 'X', 800},
      {"p /Dx1", 'D', 1},
      {"p /D$A", 'D', 10},
      {"p /X0x320", 'X', 800},
      {"p /DX", 'D', 0},
      {"p /X$", 'X', 0},
      {"p /X2147483647", 'X', 2147483647},
      {"p /X2147483648", 'X', 0},
      {"p /X-2147483648", 'X', -2147483647 - 1},
      {"p /X-2147483649", 'X', 0},
      {"p /X$FFFFFFFF", 'X', -1},
      {"p /X-$FFFFFFFF", 'X', 1},
      {"p /X-$80000000", 'X', -2147483647 - 1},
      {"p /X$100000000", 'X', 0},
      {"p /X$0000000FFFFFFFF", 'X', -1},
      {"p \"/X 800\"", 'X', 800},
      {"p \"/X800 \"", 'X', 0},
      {"p \"/X\t800\"", 'X', 0},
      {"p /X-", 'X', 0},
      {"p /X--5", 'X', 0},
      {"p \"/X- 5\"", 'X', 0},
      {"p /X+-5", 'X', 0},
      {"p /X8.5", 'X', 0},
      {"p /Y600", 'X', 0},
      {longValue252, 'X', 800},
      {longValue253, 'X', 80},
  };
  // The trace keeps only 40 characters because some rows run past 250.
  for (const auto& [commandLine, letter, expected] : cases) {
    SCOPED_TRACE(commandLine.substr(0, 40));
    UseCommandLine(commandLine.c_str());
    EXPECT_EQ(SwitchValue(letter), expected);
  }
}

// Leading spaces are accepted but tabs and trailing blanks are not. An x alone marks hex, so X1F
// is 31. A bare sign or prefix such as + or 0x fails.
TEST(ParseInteger, Table) {
  // text, succeeds, value
  const std::tuple<const char*, bool, int> cases[] = {
      {"0", true, 0},           {"   42", true, 42},        {"", false, 0},
      {"   ", false, 0},        {"+", false, 0},          {"- 5", false, 0},
      {"0x", false, 0},         {"0X1f", true, 31},       {"X1F", true, 31},
      {"$7FFFFFFF", true, 2147483647}, {"-$1", true, -1}, {"$80000000", true, -2147483647 - 1},
      {"-0", true, 0},          {"00000000000000000002147483647", true, 2147483647},
      {"99999999999999999999", false, 0}, {"$G", false, 0}, {"1 ", false, 0},
      {"\t1", false, 0},
  };
  for (const auto& [text, succeeds, value] : cases) {
    SCOPED_TRACE(text);
    // 12345 is a sentinel: a failed conversion must leave the output exactly as it was.
    std::int32_t parsed = 12345;
    EXPECT_EQ(ParseInteger(text, parsed), succeeds);
    // A text that does not convert leaves the number as it was.
    EXPECT_EQ(parsed, succeeds ? value : 12345);
  }
}

// Why a text does not convert: only a magnitude past 32 bits is out of range; a stray
// character makes any text no number, however many digits come before it.
TEST(ReadInteger, Table) {
  using enum NumberReading;
  // text, reading, value
  const std::tuple<const char*, NumberReading, int> cases[] = {
      {"2147483647", Number, 2147483647},       {"2147483648", OutOfRange, 0},
      {"-2147483648", Number, -2147483647 - 1}, {"-2147483649", OutOfRange, 0},
      {"99999999999", OutOfRange, 0},           {"  +99999999999999999999", OutOfRange, 0},
      {"00000000002147483648", OutOfRange, 0},  {"99999999999x", NotANumber, 0},
      {"9999999999 ", NotANumber, 0},           {"$FFFFFFFF", Number, -1},
      {"-$FFFFFFFF", Number, 1},                {"$100000000", OutOfRange, 0},
      {"-0x100000000", OutOfRange, 0},          {"$000000000FFFFFFFF", Number, -1},
      {"$100000000G", NotANumber, 0},           {"x", NotANumber, 0},
      {"", NotANumber, 0},                      {"DUMMY1", NotANumber, 0},
  };
  // ReadInteger separates the failures ParseInteger lumps together, and the last check holds the
  // two to the same verdict on success for every row.
  for (const auto& [text, reading, value] : cases) {
    SCOPED_TRACE(text);
    std::int32_t parsed = 12345;
    EXPECT_EQ(ReadInteger(text, parsed), reading);
    EXPECT_EQ(parsed, reading == Number ? value : 12345);
    std::int32_t again = 12345;
    EXPECT_EQ(ParseInteger(text, again), reading == Number);
  }
}

// The reading of the first switch with the letter, as SwitchValue reads it.
TEST(SwitchValueReading, Table) {
  using enum NumberReading;
  // long255's value is 254 zeros and a 1, which is 255 characters and reads as a Number; one more
  // zero makes it NotANumber. Yet 245 zeros and eleven nines, also 256 characters, read as
  // OutOfRange.
  const std::string long255 = "p /X" + std::string(254, '0') + "1";
  const std::string long256 = "p /X" + std::string(255, '0') + "1";
  const std::string long256Large = "p /X" + std::string(245, '0') + "99999999999";
  // command line, letter, reading
  const std::tuple<std::string, char, NumberReading> cases[] = {
      {"p", 'X', Number},          {"p /X", 'X', Number},           {"p /X800", 'X', Number},
      {"p /X800 /X1O", 'X', Number}, {"p /X1O /X800", 'X', NotANumber}, {"p /Xabc", 'X', NotANumber},
      {"p /X4294967296", 'X', OutOfRange}, {"p /D$1FFFFFFFF", 'D', OutOfRange}, {long255, 'X', Number},
      {long256, 'X', NotANumber},  {long256Large, 'X', OutOfRange},
  };
  // An absent switch and an empty value both read as Number. Only the first /X is judged, so
  // "/X800 /X1O" passes while "/X1O /X800" does not.
  for (const auto& [commandLine, letter, reading] : cases) {
    SCOPED_TRACE(commandLine.substr(0, 40));
    UseCommandLine(commandLine.c_str());
    EXPECT_EQ(SwitchValueReading(letter), reading);
  }
}

// What each switch of a change takes, and the fault of every value it does not: a sign, a
// number past 31 bits, a value past 255 characters, and each switch's own values.
TEST(SwitchValueRules, Table) {
  using enum ValueFault;
  // 300 zeros push any value past 255 characters, so each reader refuses it however small the
  // number is.
  const std::string zeros(300, '0');
  // letter, value text, fault, the value read (milli for Z, mHz for a rate with decimals, else whole)
  const std::tuple<char, std::string, ValueFault, std::int64_t> cases[] = {
      {'X', "", None, 0},
      {'X', "1024", None, 1024},
      {'X', "0x400", None, 1024},
      {'X', "2147483647", None, 2147483647},
      {'X', "-5", Signed, 0},
      {'X', "+800", Signed, 0},
      {'X', " -5", Signed, 0},
      {'X', "-0", Signed, 0},
      {'X', "$FFFFFFFF", OutOfRange, 0},
      {'X', "$80000000", OutOfRange, 0},
      {'X', "2147483648", OutOfRange, 0},
      {'X', "-99999999999", OutOfRange, 0},
      {'X', "1O24", NotANumber, 0},
      {'X', zeros + "1", NotANumber, 0},
      {'D', "-1", Signed, 0},
      {'D', "DP-1", NotANumber, 0},
      {'F', "", None, 0},
      {'F', "60", None, 60},
      {'F', "59.94", None, 59940},
      {'F', "-60", Signed, 0},
      {'F', "+60", Signed, 0},
      {'F', "-59.94", NotANumber, 0},
      {'F', "4294967.296", OutOfRange, 0},
      {'F', std::string(253, '0') + ".5", None, 500},
      {'F', std::string(254, '0') + ".5", NotANumber, 0},
      {'F', zeros + "59.94", NotANumber, 0},
      {'E', "0", None, 0},
      {'E', "1", None, 1},
      {'E', "$1", None, 1},
      {'E', "", NotANumber, 0},
      {'E', "2", NotOnOff, 0},
      {'E', "+1", NotOnOff, 0},
      {'E', "-0", NotOnOff, 0},
      {'E', "x", NotANumber, 0},
      {'E', "99999999999", OutOfRange, 0},
      {'E', zeros + "1", NotANumber, 0},
      {'R', "270", None, 270},
      {'R', "", NotANumber, 0},
      {'R', "+90", NotARotation, 0},
      {'R', "-90", NotARotation, 0},
      {'R', "45", NotARotation, 0},
      {'Z', "1.25", None, 1250},
      {'Z', "2", None, 2000},
      {'Z', "10", None, 10000},
      {'Z', "0.001", None, 1},
      {'Z', "", NotAScale, 0},
      {'Z', "+2", NotAScale, 0},
      {'Z', "0x2", NotAScale, 0},
      {'Z', "1.2345", NotAScale, 0},
      {'Z', "0", ScaleOutOfRange, 0},
      {'Z', "0.000", ScaleOutOfRange, 0},
      {'Z', "11", ScaleOutOfRange, 0},
      {'Z', "10.001", ScaleOutOfRange, 0},
      {'Z', "99999999999", ScaleOutOfRange, 0},
      {'Z', "4294967.296", ScaleOutOfRange, 0},
      {'Z', zeros + "2", NotAScale, 0},
  };
  // Letters without their own reader, here X and D, go through ReadCount, which refuses any sign,
  // even -0, and anything past 31 bits, such as $80000000.
  for (const auto& [letter, text, fault, value] : cases) {
    SCOPED_TRACE(std::string(1, letter) + " \"" + text.substr(0, 40) + "\"");
    std::int32_t whole = -7;
    std::int64_t milli = -7;
    ValueFault read = None;
    switch (letter) {
      case 'F': read = ReadRate(text, whole, milli); break;
      case 'E': read = ReadOnOff(text, whole); break;
      case 'R': read = ReadRotation(text, whole); break;
      case 'Z': read = ReadScale(text, milli); break;
      default: read = ReadCount(text, whole); break;
    }
    EXPECT_EQ(read, fault);
    // SwitchTakes must accept exactly the texts whose reader reports no fault, so the two cannot
    // drift apart.
    EXPECT_EQ(SwitchTakes(letter, text), fault == None);
    if (fault != None) continue;
    // Z always yields thousandths, so 1.25 becomes 1250. F yields milli only when the rate has
    // decimals, as 59.94 becomes 59940; a whole rate leaves milli at 0 and is checked through
    // whole.
    if (letter == 'Z' || (letter == 'F' && milli != 0)) {
      EXPECT_EQ(milli, value);
    } else {
      EXPECT_EQ(whole, value);
    }
  }
  // A rate with decimals is asked beside the whole rate it rounds to.
  std::int32_t hz = 0;
  // 59.94 is held as 59940 mHz and also rounded to 60 Hz, the whole rate that ChangesTest shows in
  // the request beside the exact value.
  std::int64_t milliHz = 0;
  ASSERT_EQ(ReadRate("59.94", hz, milliHz), None);
  EXPECT_EQ(hz, 60);
}

// Every fault has its words for the refusal's line, each ending the sentence.
TEST(SwitchValueRules, EveryFaultHasWords) {
  using enum ValueFault;
  // The faults are listed by hand, so a new ValueFault is only checked once it is added to this
  // list.
  for (ValueFault fault : {NotANumber, OutOfRange, Signed, NotOnOff, NotARotation, NotAScale, ScaleOutOfRange}) {
    EXPECT_TRUE(ValueFaultWords(fault).ends_with(".")) << static_cast<int>(fault);
  }
}

// IsSwitch needs a / or - mark followed by at least one more character. A lone mark, a leading
// backslash or a leading letter does not count, while // does.
TEST(IsSwitch, Table) {
  const std::tuple<const char*, bool> cases[] = {
      {"/D1", true}, {"-d", true}, {"--help", true}, {"//", true}, {"/", false},
      {"-", false},  {"1", false}, {"\\D1", false}, {"", false}, {"D/1", false},
  };
  for (const auto& [argument, isSwitch] : cases) EXPECT_EQ(IsSwitch(argument), isSwitch) << argument;
}

// Only A to Z are folded. Neighbours such as @ and [ and Latin-1 letters like \xc9 come back
// unchanged, which is why "/\xc9" never matches '\xe9' in FindSwitch.
TEST(LoCase, FoldsOnlyAsciiLetters) {
  const std::tuple<char, char> cases[] = {
      {'A', 'a'}, {'Z', 'z'}, {'q', 'q'}, {'@', '@'}, {'[', '['}, {'\xc9', '\xc9'}, {'\xe9', '\xe9'},
  };
  // The cast to unsigned char prints a high byte's code as 0 to 255 rather than as a negative
  // number.
  for (const auto& [c, folded] : cases) EXPECT_EQ(LoCase(c), folded) << int(static_cast<unsigned char>(c));
}

}  // namespace
