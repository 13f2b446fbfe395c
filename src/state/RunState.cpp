/*
 * Holds the command-line words and the run's flags and targets. Word 0 is not counted:
 * ArgumentCount is the size minus one, 0 when empty, and ArgumentText gives an empty string
 * outside 1 to that count.
 */
#include "RunState.h"

std::vector<std::string> ArgumentList;
bool QuietMode = false;
bool TestMode = false;
std::int32_t TargetDevice = 0;
std::int32_t TargetWidth = 0;
std::int32_t TargetHeight = 0;
std::int32_t TargetFrequency = 0;

std::int32_t ArgumentCount() {
  return ArgumentList.empty() ? 0 : static_cast<std::int32_t>(ArgumentList.size() - 1);
}

std::string ArgumentText(std::int32_t index) {
  if (index < 1 || index > ArgumentCount()) return {};
  return ArgumentList[static_cast<std::size_t>(index)];
}
