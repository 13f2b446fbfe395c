// The platform's names of the results a change can have: one table, read by a loop.
#include "ChangeOutcomes.h"

namespace {

struct ChangeOutcome {
  LONG Result;
  std::string_view Name;  // the platform's; a refusal's line is "Error " and the name
};

constexpr ChangeOutcome ChangeOutcomes[] = {
    {DISP_CHANGE_SUCCESSFUL, "DISP_CHANGE_SUCCESSFUL"},
    {DISP_CHANGE_RESTART, "DISP_CHANGE_RESTART"},
    {DISP_CHANGE_FAILED, "DISP_CHANGE_FAILED"},
    {DISP_CHANGE_BADMODE, "DISP_CHANGE_BADMODE"},
    {DISP_CHANGE_NOTUPDATED, "DISP_CHANGE_NOTUPDATED"},
    {DISP_CHANGE_BADFLAGS, "DISP_CHANGE_BADFLAGS"},
    {DISP_CHANGE_BADPARAM, "DISP_CHANGE_BADPARAM"},
};

}  // namespace

std::string_view ChangeOutcomeName(LONG result) {
  for (const ChangeOutcome& outcome : ChangeOutcomes) {
    if (outcome.Result == result) return outcome.Name;
  }
  return {};
}

std::string_view ChangeOutcomeShownName(LONG result) {
  const std::string_view name = ChangeOutcomeName(result);
  return name.empty() ? "(unknown)" : name;
}
