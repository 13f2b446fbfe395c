// Which change a command line asks for, the checks its words get before a change may run,
// and the reason, on standard error, when switches of a change are given but make none.
#pragma once

#include "SwitchRules.h"

enum class ChangeKind { None, Resolution, Primary };

// P asks for the primary change, and wins; else D, X and Y together ask for a resolution change,
// and so do D and F without X and Y: the rate alone, at the current size.
ChangeKind ChangeAsked();

// Refuses the run (Refuse) at the first word the program would not read as the user meant it:
// a word that is not a switch (a profile switch's path written as the next word is its
// value), a switch whose letter the program does not know, or a switch that takes a value
// given again with another value. For a run that changes something,
// before its first display call; a run that only lists reads past such words, as it always has.
void RefuseUnreadArguments();

// One line on standard error for each switch whose letter the program does not know, in a run
// that changes nothing: it is ignored, and the switch most likely meant is named.
void NameUnknownSwitches();

// One line on standard error when switches of a change go unused: D, X or Y missing beside the
// others (or F), or D, X, Y or F beside P, which wins. Nothing otherwise.
void ExplainUnusedSwitches(ChangeKind change);

// Refuses the run (Refuse, exit 1) for the value of the first switch with this letter (upper
// case): "Cannot use switch X - "<value>" " and the fault's words.
[[noreturn]] void RefuseSwitchValue(char letter, ValueFault fault);
