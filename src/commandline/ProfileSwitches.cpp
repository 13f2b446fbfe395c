#include "ProfileSwitches.h"

#include <cstdlib>
#include <string_view>

#include "CmdLin.h"
#include "SwitchRules.h"
#include "platform/ShownText.h"
#include "reports/Report.h"
#include "state/RunState.h"

namespace {

// A path written right after the letter meets no shell that would expand its ~: the program
// does, with HOME, as the shell does for a path written as a word of its own.
std::string ExpandedPath(char letter, const std::string& path) {
  const bool attached = ArgumentText(FindSwitch(letter)).size() > 2;
  if (!attached || (path != "~" && !path.starts_with("~/"))) return path;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    Refuse({"Cannot use switch ", std::string_view(&letter, 1), " - \"", ShownText(path),
            "\" starts with ~ and HOME is not set."});
  }
  return std::string(home) + path.substr(1);
}

}  // namespace

// Where /M looks without a folder: the user's configuration folder, as the XDG base directory
// rules name it, else the home folder's .config.
std::string ProfileFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/tavelon";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/tavelon";
  const char* appData = std::getenv("APPDATA");
  if (appData != nullptr && appData[0] != '\0') return std::string(appData) + "\\tavelon";
  return {};
}

ProfileAsk ReadProfileSwitches() {
  ProfileAsk asked;
  char given = 0;
  for (const char letter : ProfileLetters) {
    if (!SwitchPresent(letter)) continue;
    if (given != 0) {
      Refuse({"Cannot use switch ", std::string_view(&letter, 1), " with switch ", std::string_view(&given, 1),
              " - a run saves, loads or picks one profile."});
    }
    given = letter;
  }
  if (given == 0) return asked;
  // A profile is the whole desk: a switch that changes one device has no place beside it.
  for (const char letter : DeviceChangeLetters) {
    if (SwitchPresent(letter)) {
      Refuse({"Cannot use switch ", std::string_view(&letter, 1), " with switch ", std::string_view(&given, 1),
              " - a profile sets the whole desk."});
    }
  }
  asked.Kind = given == 'S' ? ProfileKind::Save : given == 'L' ? ProfileKind::Load : ProfileKind::Match;
  asked.Path = ExpandedPath(given, SwitchValueText(given));
  if (asked.Kind == ProfileKind::Save && SwitchPresent('T')) {
    Refuse({"Cannot use switch T with switch S - saving changes no display."});
  }
  if (asked.Kind == ProfileKind::Match && asked.Path.empty()) {
    asked.Path = ProfileFolder();
    if (asked.Path.empty()) {
      Refuse({"Cannot use switch M - no folder is given and none can be told."},
             "XDG_CONFIG_HOME and HOME are not set; write the folder after /M");
    }
  }
  if (asked.Path.empty()) {
    Refuse({"Cannot use switch ", std::string_view(&given, 1), " - it needs a file name, as in /",
            std::string_view(&given, 1), " desk.json."});
  }
  return asked;
}
