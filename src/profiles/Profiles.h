// The profile actions: the whole desk saved to a file (S), loaded from one (L), or loaded from
// the profile in a folder that fits the connected monitors (M); each tested under T.
#pragma once

#include "commandline/ProfileSwitches.h"

// Runs the action after the devices were read (ListDisplays). A refusal ends the run with
// exit 1 and changes nothing; a load that was made but reads back otherwise ends it with 1.
void RunProfile(const ProfileAsk& asked);
