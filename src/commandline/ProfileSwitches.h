// The switches of a layout profile: save the desk (S), load a profile (L), or pick the one
// that fits the connected monitors from a folder (M). Read and checked before the first
// display call.
#pragma once

#include <string>

enum class ProfileKind { None, Save, Load, Match };

struct ProfileAsk {
  ProfileKind Kind = ProfileKind::None;
  std::string Path;  // the file, or for M the folder, as written; ~ written after the letter expanded
};

// Where /M looks without a folder, and where /S makes the folder for a save into it: the user's
// configuration folder's tavelon ($XDG_CONFIG_HOME, else ~/.config; on Windows %APPDATA%).
// Empty when none can be told.
std::string ProfileFolder();

// Which profile action the run asks, its path, and the refusals (Refuse, exit 1) of a run that
// gives two of S, L and M, one of them beside a change switch, S or L without a path, T beside
// S, M without a folder where no configuration folder can be told, or a path written right
// after the letter that starts with ~ where HOME is not set. The path is written after the
// letter or as the next word (ValueWords).
ProfileAsk ReadProfileSwitches();
