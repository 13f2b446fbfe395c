// The platform's names of the results a change can have, which both reports show.
#pragma once

#include <string_view>

#include "UTypes.h"

// The platform's name of a change result, such as "DISP_CHANGE_BADMODE"; empty for a value
// that has none.
std::string_view ChangeOutcomeName(LONG result);

// The name a refusal's line shows after "Error ": the platform's, or "(unknown)" for a value
// that has none, whose number the JSON document's code keeps.
std::string_view ChangeOutcomeShownName(LONG result);
