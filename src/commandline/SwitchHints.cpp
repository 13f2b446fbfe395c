// Suggestions for switches the program does not know. Only words; nothing here changes the run.
#include "SwitchHints.h"

#include "CmdLin.h"
#include "SwitchRules.h"

namespace {

// Long options as other display tools and command lines spell them, with the letter that does
// the same here, and the value that letter takes for the word written alone (--enable: /E1).
struct LongWord {
  std::string_view Word;
  char Letter;
  std::string_view Alone = {};
};

constexpr LongWord LongWords[] = {
    {"dry-run", 'T'}, {"test", 'T'},     {"device", 'D'},    {"output", 'D'}, {"width", 'X'},
    {"height", 'Y'},  {"refresh", 'F'},  {"frequency", 'F'}, {"rate", 'F'},   {"primary", 'P'},
    {"json", 'J'},    {"quiet", 'Q'},    {"usage", 'H'},     {"rotate", 'R'}, {"rotation", 'R'},
    {"transform", 'R'}, {"scale", 'Z'},  {"enable", 'E', "1"},
};

// The letters that take a value, and those that take none.
constexpr std::string_view ValueLetters = "DXYFPERZSLM";
constexpr std::string_view FlagLetters = "TJQH";

constexpr std::string_view KeyboardRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};

char Upper(char letter) { return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 32) : letter; }

bool IsLetter(char c) { return LoCase(c) >= 'a' && LoCase(c) <= 'z'; }

// Whether the run gives the switch already: then it is not what the user meant.
bool Given(char letter) { return SwitchPresent(LoCase(letter)); }

std::string Written(char letter, std::string_view value) {
  std::string text = "/";
  text += Upper(letter);
  text += value;
  return text;
}

// The keys that touch this one on a QWERTY keyboard, whose rows are staggered: the row above
// meets a key at its own column and the next, the row below at the one before and its own.
std::string KeyboardNeighbours(char letter) {
  std::string neighbours;
  for (int row = 0; row < 3; ++row) {
    const std::size_t found = KeyboardRows[row].find(Upper(letter));
    if (found == std::string_view::npos) continue;
    const int column = static_cast<int>(found);
    const int touching[][2] = {{row, column - 1},     {row, column + 1},     {row - 1, column},
                               {row - 1, column + 1}, {row + 1, column - 1}, {row + 1, column}};
    for (const auto& [keyRow, keyColumn] : touching) {
      if (keyRow < 0 || keyRow > 2 || keyColumn < 0) continue;
      const std::string_view keys = KeyboardRows[keyRow];
      if (static_cast<std::size_t>(keyColumn) < keys.size()) neighbours += keys[static_cast<std::size_t>(keyColumn)];
    }
  }
  return neighbours;
}

// The switch written with this value, when the run lacks it and would take it: a hint never
// names a form the run would then refuse.
std::string Suggested(char letter, std::string_view value) {
  return Given(letter) || !SwitchJoins(letter, value) ? std::string() : Written(letter, value);
}

// After two dashes: a known letter with its value (--D1), or a long option, its value after
// "=" or straight after the word (--device=1, --dry-run).
std::string LongOptionSwitch(std::string_view word) {
  if (!word.empty() && IsKnownSwitchLetter(word[0]) && (word.size() == 1 || !IsLetter(word[1]))) {
    return Suggested(word[0], word.substr(1));
  }
  for (const LongWord& entry : LongWords) {
    if (word.size() < entry.Word.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < entry.Word.size(); ++i) same = same && LoCase(word[i]) == entry.Word[i];
    std::string_view value = word.substr(entry.Word.size());
    if (!value.empty() && value[0] == '=') value.remove_prefix(1);
    if (!same || (!value.empty() && IsLetter(value[0]))) continue;
    const std::string suggested = Suggested(entry.Letter, value.empty() ? entry.Alone : value);
    if (!suggested.empty()) return suggested;
  }
  return {};
}

// Whether a value reads as one of the numbers the value switches take (1024, 0x400, 59.94).
bool IsNumber(std::string_view value) {
  std::int32_t number = 0;
  std::int64_t milliHz = 0;
  return ReadInteger(value, number) == NumberReading::Number || ReadDecimalRate(value, milliHz) == NumberReading::Number;
}

// One letter the program does not know: the known ones beside it on the keyboard, of the kind
// the user wrote (a number after it, or nothing).
std::string NeighbourSwitches(char letter, std::string_view value) {
  if (LoCase(letter) == 'v' && value.empty()) return "--version";
  if (!value.empty() && !IsNumber(value)) return {};
  const std::string_view kind = value.empty() ? FlagLetters : ValueLetters;
  std::string suggestions;
  for (char neighbour : KeyboardNeighbours(letter)) {
    const std::string suggested = Suggested(neighbour, value);
    if (kind.find(neighbour) == std::string_view::npos || suggested.empty()) continue;
    if (!suggestions.empty()) suggestions += " or ";
    suggestions += suggested;
  }
  return suggestions;
}

}  // namespace

bool IsKnownSwitchLetter(char letter) {
  const char upper = Upper(letter);
  return upper != '\0' &&
         (ValueLetters.find(upper) != std::string_view::npos || FlagLetters.find(upper) != std::string_view::npos);
}

std::string NearestSwitch(std::string_view argument) {
  if (argument.size() < 2) return {};
  if (argument[1] == '-') {
    std::string_view word = argument.substr(1);
    while (!word.empty() && word[0] == '-') word.remove_prefix(1);
    return LongOptionSwitch(word);
  }
  return NeighbourSwitches(argument[1], argument.substr(2));
}
