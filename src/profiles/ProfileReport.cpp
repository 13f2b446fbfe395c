/*
 * Turns a profile run's record into either lines of text or the JSON document's "profile_run"
 * member, as the run's report kind chooses. A save reports only how many devices it wrote and
 * where. A load or match reports each pairing, the other profiles that fit, the ones refused
 * before anything was sent, and then its outcome.
 */
#include "ProfileReport.h"

#include <nlohmann/json.hpp>

#include "platform/ShownText.h"
#include "reports/ChangeOutcomes.h"
#include "reports/JsonReport.h"
#include "reports/Output.h"
#include "reports/Report.h"

namespace {

using json = nlohmann::ordered_json;

// The outcome line is left out when the desk read back otherwise, because the refusal's own line
// follows.
void WriteRunText(const ProfileRunReport& run) {
  if (run.Action == "save") {
    // "device" is used only for exactly one: 1 gives "Saved 1 device to", and 0 or 2 give
    // "devices".
    WriteLine({"Saved ", DecimalText(run.DevicesSaved), run.DevicesSaved == 1 ? " device to " : " devices to ",
               ShownText(run.File)});
    return;
  }
  WriteLine({"Profile ", ShownText(run.File)});
  for (const PairReport& pair : run.Pairs) {
    WriteLine({"  Device ", DecimalText(pair.Device), " ", ShownText(pair.Name), " is ", ShownText(pair.Saved),
               ", paired by ", pair.Evidence});
  }
  for (const std::string& other : run.AlsoMatched) WriteLine({"  Also matched: ", ShownText(other)});
  for (const RefusedProfile& refused : run.RefusedFirst) {
    WriteLine({"  Refused first: ", ShownText(refused.File), ", ", ChangeOutcomeShownName(refused.Result)});
  }
  if (run.ReadBackOtherwise) return;
  if (run.Result == DISP_CHANGE_SUCCESSFUL) {
    WriteLine({run.Test ? "Successful Test: " : "Successful Load: ", ShownText(run.File)});
  } else {
    WriteLine({"Error ", ChangeOutcomeShownName(run.Result)});
  }
}

// The name is null where the table has none, while "code" always keeps the number, so an unknown
// result can still be told apart.
json ResultJson(LONG result) {
  const std::string_view name = ChangeOutcomeName(result);
  return {{"name", name.empty() ? json(nullptr) : json(std::string(name))}, {"code", result}};
}

json RunJson(const ProfileRunReport& run) {
  json document = {{"action", run.Action}, {"file", run.File}};
  if (run.Action == "save") {
    document["devices_saved"] = run.DevicesSaved;
    return document;
  }
  document["test"] = run.Test;
  json pairs = json::array();
  for (const PairReport& pair : run.Pairs) {
    pairs.push_back({{"device", pair.Device}, {"name", pair.Name}, {"saved", pair.Saved}, {"evidence", pair.Evidence}});
  }
  document["pairs"] = pairs;
  document["ambiguous"] = run.Ambiguous;
  document["also_matched"] = run.AlsoMatched;
  // "refused_first" appears only when some profile was refused, but "ambiguous" and "also_matched"
  // are always written for a load or match.
  if (!run.RefusedFirst.empty()) {
    json refused = json::array();
    for (const RefusedProfile& profile : run.RefusedFirst) {
      refused.push_back({{"file", profile.File}, {"result", ResultJson(profile.Result)}});
    }
    document["refused_first"] = std::move(refused);
  }
  document["result"] = ResultJson(run.Result);
  return document;
}

}  // namespace


void ReportProfileRun(const ProfileRunReport& run) {
  if (RunReport == ReportKind::Json) {
    // A path is the user's bytes: one that is not UTF-8 is written as the listing writes a
    // name, never thrown at.
    SetJsonProfileRun(RunJson(run).dump(-1, ' ', false, json::error_handler_t::replace));
  } else {
    WriteRunText(run);
  }
}
