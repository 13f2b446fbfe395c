// The two usage texts: the four lines of switch H, kept as they always were, and the whole
// usage that the words people type for help ask for; and the version line. All are written
// before any display call.
#pragma once

#include <span>
#include <string_view>

// Whether an argument is exactly one of the words that ask for help: --help, -help, -? or /?;
// a path written after /S, /L or /M is none (ValueWords).
bool HelpAsked();

// Whether an argument is exactly --version, a path again none.
bool VersionAsked();

// One line: the program's name as it was started and the package's version.
void WriteVersion();

// The whole usage: every switch with an example, and the device's name as its number's stand-in.
void WriteHelp();

// The four lines of switch H, each as one string.
std::span<const std::string_view> ShortUsageLines();
