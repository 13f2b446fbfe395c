// The switch letters the program reads, and the known switch a user most likely meant by one
// it does not: a long option as other tools spell it (--dry-run, --device=1), a known letter
// after two dashes (--D1), or a letter next to a known one on the keyboard (/U768 for /Y768).
#pragma once

#include <string>
#include <string_view>

// Whether the program reads a switch with this letter, in either case.
bool IsKnownSwitchLetter(char letter);

// The switch to suggest for the unknown switch argument, written as the user would type it
// ("/T", "/Y768", "--version"); empty when none is near. Letters the run already gives are
// never suggested: their switch is there.
std::string NearestSwitch(std::string_view argument);
