// Which change a command line asks for, and the checks on its words before the change runs.
// Every refusal here comes before the first display call, so nothing is listed or changed.
#include "ChangeSwitches.h"

#include <string>
#include <string_view>
#include <vector>

#include "CmdLin.h"
#include "SwitchHints.h"
#include "platform/Console.h"
#include "platform/ShownText.h"
#include "reports/Output.h"
#include "reports/Report.h"
#include "state/RunState.h"

namespace {

// The letters whose value a change uses: given twice, one of the two values would go unread.
constexpr std::string_view ChangeLetters = "dxyfperzslm";
// The switches of a device change, and the three a new size cannot go without.
constexpr std::string_view ResolutionLetters = "DXYFERZ";
constexpr std::string_view NeededLetters = "DXY";

bool Contains(std::string_view letters, char letter) { return letters.find(letter) != std::string_view::npos; }

char UpperLetter(char letter) { return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 32) : letter; }

// The switches of these letters that are given (present true) or not (present false), as
// "/D /X", and how many.
struct SwitchList {
  std::string Text;
  int Count = 0;
};

// What standard error says of a switch the program does not know: its name, and the switch
// that was most likely meant, or where the switches are listed.
std::string UnknownSwitchReason(const std::string& argument, std::string_view ignored) {
  const std::string nearest = NearestSwitch(argument);
  return "unknown switch \"" + ShownText(argument) + "\"" + std::string(ignored) +
         (nearest.empty() ? "; " + ModuleName() + " --help lists the switches" : "; did you mean " + nearest + "?");
}

SwitchList ListSwitches(std::string_view letters, bool present) {
  SwitchList list;
  for (char letter : letters) {
    if (SwitchPresent(letter) != present) continue;
    if (list.Count++ > 0) list.Text += ' ';
    list.Text += '/';
    list.Text += letter;
  }
  return list;
}

}  // namespace

ChangeKind ChangeAsked() {
  if (SwitchPresent('P')) return ChangeKind::Primary;
  if (!SwitchPresent('D')) return ChangeKind::None;
  const bool width = SwitchPresent('X');
  const bool height = SwitchPresent('Y');
  if (width && height) return ChangeKind::Resolution;
  // F alone beside D changes the rate at the current size; E, R and Z set the rest of the
  // device's place on the desk, at the current size unless X and Y give one.
  if (!width && !height && (SwitchPresent('F') || SwitchPresent('E') || SwitchPresent('R') || SwitchPresent('Z'))) {
    return ChangeKind::Resolution;
  }
  return ChangeKind::None;
}

void RefuseUnreadArguments() {
  const std::vector<bool> valueWords = ValueWords();
  for (std::int32_t index = 1; index <= ArgumentCount(); ++index) {
    // A profile switch's path, written as the next word, is read as its value.
    if (valueWords[static_cast<std::size_t>(index)]) continue;
    const std::string argument = ArgumentText(index);
    if (!IsSwitch(argument)) {
      Refuse({"Cannot use argument \"", ShownText(argument), "\" - it is not a switch."});
    }
    const char letter = LoCase(argument[1]);
    if (!IsKnownSwitchLetter(letter)) {
      Refuse({"Unknown switch \"", ShownText(argument), "\"."}, UnknownSwitchReason(argument, ""));
    }
    if (!Contains(ChangeLetters, letter)) continue;
    // The first switch with the letter is the one the change reads.
    const std::string first = SwitchValueText(letter);
    const std::string value = SwitchValueTextAt(index);
    if (value != first) {
      const char shown = UpperLetter(letter);
      Refuse({"Cannot use switch ", std::string_view(&shown, 1), " twice - \"", ShownText(first), "\" and \"",
              ShownText(value), "\"."});
    }
  }
}

void NameUnknownSwitches() {
  const std::vector<bool> valueWords = ValueWords();
  for (std::int32_t index = 1; index <= ArgumentCount(); ++index) {
    const std::string argument = ArgumentText(index);
    if (!valueWords[static_cast<std::size_t>(index)] && IsSwitch(argument) && !IsKnownSwitchLetter(argument[1])) {
      WriteErrorLine({ModuleName(), ": ", UnknownSwitchReason(argument, " ignored")});
    }
  }
}

void ExplainUnusedSwitches(ChangeKind change) {
  const SwitchList given = ListSwitches(ResolutionLetters, true);
  if (given.Count == 0 || change == ChangeKind::Resolution) return;
  const std::string program = ModuleName();
  if (change == ChangeKind::Primary) {
    WriteErrorLine({program, ": ", given.Text, " ignored: /P is given"});
    return;
  }
  // E, R and Z need only the device; with X or Y, the size needs the pair.
  const bool deskOnly = !SwitchPresent('X') && !SwitchPresent('Y') &&
                        (SwitchPresent('E') || SwitchPresent('R') || SwitchPresent('Z'));
  const SwitchList missing = ListSwitches(deskOnly ? "D" : NeededLetters, false);
  WriteErrorLine({program, ": no change made: ", missing.Text, missing.Count > 1 ? " are" : " is",
                  deskOnly ? " missing (a change names its device with /D)" : " missing (a change needs /D, /X and /Y)"});
}

void RefuseSwitchValue(char letter, ValueFault fault) {
  Refuse({"Cannot use switch ", std::string_view(&letter, 1), " - \"", ShownText(SwitchValueText(letter)), "\" ",
          ValueFaultWords(fault)});
}
