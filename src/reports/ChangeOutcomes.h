// The platform's names of the results a change can have, which both reports show.
#pragma once

#include <string_view>

#include "UTypes.h"

// The platform's name of a change result, such as "DISP_CHANGE_BADMODE"; empty for a value
// that has none.
std::string_view ChangeOutcomeName(LONG result);
