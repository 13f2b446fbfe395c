// The profile actions. A load pairs the profile's monitors with the connected ones, finds
// every mode exactly, stages every device's place and makes them with one call, then reads the
// desk back: nothing is sent until everything is found, and a desk that reads back otherwise
// is a failure.
#include "Profiles.h"

#include <algorithm>
#include <string>
#include <vector>

#include "DeskRequests.h"
#include "DeskState.h"
#include "DeskUnits.h"
#include "Pairing.h"
#include "ProfileFile.h"
#include "ProfileReport.h"
#include "Vendors.h"
#include "listing/Inventory.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/ShownText.h"
#include "reports/ChangeOutcomes.h"
#include "reports/Output.h"
#include "reports/Report.h"
#include "state/RunState.h"

namespace {

// A path's text with each run of separators as one and none at the end, so that two ways of
// writing one folder compare equal.
std::string TidyPath(const std::string& path) {
  std::string tidy;
  for (const char c : path) {
    const bool separator = c == '/' || c == '\\';
    if (separator && !tidy.empty() && (tidy.back() == '/' || tidy.back() == '\\')) continue;
    tidy += c;
  }
  if (tidy.size() > 1 && (tidy.back() == '/' || tidy.back() == '\\')) tidy.pop_back();
  return tidy;
}

// A save into the folder /M reads makes that folder, and the configuration folder it sits in,
// where they are missing: a user's first profile needs no mkdir. Any other folder is the
// user's to make. The folders made now, outermost first; false with why when one cannot be.
bool MakeProfileFolder(const std::string& path, std::vector<std::string>& made, std::string& why) {
  const std::string profiles = ProfileFolder();
  if (profiles.empty() || TidyPath(FolderOf(path)) != TidyPath(profiles)) return true;
  for (const std::string& folder : {FolderOf(profiles), profiles}) {
    bool madeNow = false;
    if (!MakePrivateFolder(folder, madeNow, why)) {
      why = "its folder " + ShownText(folder) + " cannot be made (" + why + ")";
      return false;
    }
    if (madeNow) made.push_back(folder);
  }
  return true;
}

void SaveProfile(const std::string& path) {
  std::vector<std::int32_t> unreadable;
  Profile profile;
  profile.Devices = ReadDesk(unreadable);
  if (!unreadable.empty()) {
    Refuse({"Cannot save ", ShownText(path), " - the current mode of device ", DecimalText(unreadable.front()),
            " cannot be read."});
  }
  if (std::none_of(profile.Devices.begin(), profile.Devices.end(), [](const DeskPlace& place) { return place.Enabled; })) {
    Refuse({"Cannot save ", ShownText(path), " - no monitor is on, and a desk with none cannot be loaded."});
  }
  profile.Service = ReadServiceName();
  profile.Units = UnitsOf(profile.Devices);
  std::vector<std::string> made;
  std::string why;
  if (MakeProfileFolder(path, made, why)) why = WriteFileWhole(path, ProfileText(profile));
  if (!why.empty()) {
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) RemoveEmptyFolder(*folder);
    Refuse({"Cannot save ", ShownText(path), " - ", why, "."});
  }
  ProfileRunReport run;
  run.Action = "save";
  run.File = path;
  run.DevicesSaved = static_cast<std::int32_t>(profile.Devices.size());
  ReportProfileRun(run);
}

std::vector<MonitorId> MonitorsOf(const std::vector<DeskPlace>& places) {
  std::vector<MonitorId> monitors;
  for (const DeskPlace& place : places) monitors.push_back(place.Monitor);
  return monitors;
}

std::vector<bool> WhichOn(const std::vector<DeskPlace>& places) {
  std::vector<bool> on;
  for (const DeskPlace& place : places) on.push_back(place.Enabled);
  return on;
}

// A monitor in words for the user: its connector, and its make, model and serial as known.
std::string MonitorWords(const MonitorId& monitor) {
  std::string words = monitor.Connector;
  std::string made = std::string(VendorName(monitor.Vendor).empty() ? monitor.Vendor : VendorName(monitor.Vendor));
  if (!monitor.Model.empty()) made += (made.empty() ? "" : " ") + monitor.Model;
  const std::string serial = SerialKey(monitor.Serial);
  if (!serial.empty()) made += (made.empty() ? "serial " : ", serial ") + serial;
  return made.empty() ? words : words + " (" + made + ")";
}

// What a profile came to against the connected monitors.
struct Candidate {
  std::string File;
  Profile Saved;
  Pairing Pairs;
};

// Standard error names each monitor that keeps the profile from matching.
void ExplainMismatch(const Candidate& candidate, const std::vector<DeskPlace>& desk) {
  for (const std::size_t saved : candidate.Pairs.Missing) {
    WriteErrorLine({ModuleName(), ": ", ShownText(candidate.File), ": its monitor ",
                    ShownText(MonitorWords(candidate.Saved.Devices[saved].Monitor)), " is not connected"});
  }
  for (const std::size_t extra : candidate.Pairs.Extra) {
    WriteErrorLine({ModuleName(), ": ", ShownText(candidate.File), ": device ", DecimalText(std::int64_t(extra)), " ",
                    ShownText(MonitorWords(desk[extra].Monitor)), " is connected and not in it"});
  }
}

// The desk read again and compared with the profile, pair by pair: every difference on
// standard error; true when there is none.
bool ReadsBackAsSaved(const Candidate& candidate, const std::vector<DeskPlace>& before) {
  ListDisplays();
  std::vector<std::int32_t> unreadable;
  const std::vector<DeskPlace> after = ReadDesk(unreadable);
  bool same = true;
  for (const MonitorPair& pair : candidate.Pairs.Pairs) {
    const DeskPlace& asked = candidate.Saved.Devices[pair.Saved];
    const std::string& name = before[pair.Connected].Name;
    const auto shown = std::find_if(after.begin(), after.end(), [&](const DeskPlace& place) { return place.Name == name; });
    std::string why;
    if (shown == after.end()) {
      if (!asked.Enabled) continue;  // a service may stop listing an output it turned off
      why = "it is no longer listed";
    } else if (SamePlace(asked, *shown, why)) {
      continue;
    }
    WriteErrorLine({ModuleName(), ": ", ShownText(name), " does not show what ", ShownText(candidate.File),
                    " holds: ", why});
    same = false;
  }
  return same;
}

// A profile's run as its report tells it: the file, each pairing and the other fits.
ProfileRunReport RunOf(const Candidate& candidate, const std::vector<DeskPlace>& desk, const std::string& action,
                       const std::vector<std::string>& alsoMatched) {
  ProfileRunReport run;
  run.Action = action;
  run.File = candidate.File;
  run.Test = TestMode;
  for (const MonitorPair& pair : candidate.Pairs.Pairs) {
    run.Pairs.push_back({static_cast<std::int32_t>(pair.Connected), desk[pair.Connected].Name,
                         candidate.Saved.Devices[pair.Saved].Name, EvidenceName(pair.By)});
  }
  run.Ambiguous = candidate.Pairs.Ambiguous();
  run.AlsoMatched = alsoMatched;
  return run;
}

// Everything a load checks before it makes the desk: every mode found, and where another
// profile may follow (or under test) the whole desk passed by the service's own test. The
// service's answer, or BADMODE for a mode that is not listed; nothing is made.
LONG Check(const Candidate& candidate, const std::vector<DeskPlace>& desk, bool serviceTest,
           std::vector<StagedPlace>& staged) {
  if (candidate.Pairs.Ambiguous()) {
    WriteErrorLine({ModuleName(), ": ", ShownText(candidate.File),
                    ": monitors of one model with no serial changed connectors; they are paired in connector order"});
  }
  if (!BuildRequests(candidate.Saved, candidate.Pairs, desk, staged)) return DISP_CHANGE_BADMODE;
  return serviceTest ? ApplyRequests(staged, true) : DISP_CHANGE_SUCCESSFUL;
}

// Loads (or tests) the candidates in turn until one is made: a candidate refused before
// anything was sent gives way to the next, said on standard error; the last refusal, a
// refusal of the desk itself, or a desk that reads back otherwise, ends the run.
void LoadCandidates(const std::vector<Candidate>& candidates, const std::vector<DeskPlace>& desk,
                    const std::string& action) {
  std::vector<RefusedProfile> refused;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // The profile as this desk is to show it, in its units: what is staged and read back.
    Candidate candidate = candidates[i];
    candidate.Saved = InDeskUnits(candidates[i].Saved, desk);
    std::vector<std::string> others;
    for (std::size_t j = 0; j < candidates.size(); ++j) {
      if (j != i) others.push_back(candidates[j].File);
    }
    ProfileRunReport run = RunOf(candidate, desk, action, others);
    run.RefusedFirst = refused;
    const bool last = i + 1 == candidates.size();
    std::vector<StagedPlace> staged;
    run.Result = Check(candidate, desk, run.Test || !last, staged);
    if (run.Result != DISP_CHANGE_SUCCESSFUL && !last) {
      WriteErrorLine({ModuleName(), ": ", ShownText(candidate.File), " is refused (", ChangeOutcomeShownName(run.Result),
                      "); the next profile that fits is tried: ", ShownText(candidates[i + 1].File)});
      refused.push_back({candidate.File, run.Result});
      continue;
    }
    if (run.Result == DISP_CHANGE_SUCCESSFUL && !run.Test) run.Result = ApplyRequests(staged, false);
    const bool readBack = run.Result == DISP_CHANGE_SUCCESSFUL && !run.Test;
    if (readBack && !ReadsBackAsSaved(candidate, desk)) {
      run.Result = DISP_CHANGE_FAILED;
      run.ReadBackOtherwise = true;
      ReportProfileRun(run);
      Refuse({"Error ", ShownText(candidate.File), " was loaded, and the desk reads back otherwise."});
    }
    ReportProfileRun(run);
    if (run.Result != DISP_CHANGE_SUCCESSFUL) StopRun(1);
    return;
  }
}

std::vector<DeskPlace> ConnectedDesk() {
  std::vector<std::int32_t> unreadable;
  return ReadDesk(unreadable);
}

void LoadProfile(const std::string& path) {
  Candidate candidate{path, {}, {}};
  std::string why;
  if (!ReadProfile(path, candidate.Saved, why)) Refuse({"Cannot load ", ShownText(path), " - ", why, "."});
  const std::vector<DeskPlace> desk = ConnectedDesk();
  candidate.Pairs = PairMonitors(MonitorsOf(candidate.Saved.Devices), WhichOn(candidate.Saved.Devices), MonitorsOf(desk));
  if (!candidate.Pairs.Matches()) {
    ExplainMismatch(candidate, desk);
    Refuse({"Cannot load ", ShownText(path), " - its monitors are not the connected ones."});
  }
  LoadCandidates({candidate}, desk, "load");
}

// The *.json files of the folder, in byte order of their names.
std::vector<std::string> ProfilesIn(const std::string& folder) {
  std::vector<std::string> files;
  std::string why;
  if (!RegularFilesIn(folder, files, why)) Refuse({"Cannot use folder ", ShownText(folder), " - ", why, "."});
  std::vector<std::string> names;
  for (const std::string& name : files) {
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(PathInFolder(folder, name));
  return paths;
}

// Whether a fits better than b: more pairs by hardware identity, then fewer renamed connectors;
// the file name decides the rest, as the list is in name order.
bool FitsBetter(const Candidate& a, const Candidate& b) {
  if (a.Pairs.HardwarePairs() != b.Pairs.HardwarePairs()) return a.Pairs.HardwarePairs() > b.Pairs.HardwarePairs();
  return a.Pairs.Renames() < b.Pairs.Renames();
}

void MatchProfile(const std::string& folder) {
  const std::vector<DeskPlace> desk = ConnectedDesk();
  std::vector<Candidate> matches;
  std::vector<Candidate> misses;
  for (const std::string& path : ProfilesIn(folder)) {
    Candidate candidate{path, {}, {}};
    std::string why;
    if (!ReadProfile(path, candidate.Saved, why)) {
      WriteErrorLine({ModuleName(), ": ", ShownText(path), " is skipped: ", why});
      continue;
    }
    candidate.Pairs =
        PairMonitors(MonitorsOf(candidate.Saved.Devices), WhichOn(candidate.Saved.Devices), MonitorsOf(desk));
    (candidate.Pairs.Matches() ? matches : misses).push_back(std::move(candidate));
  }
  if (matches.empty()) {
    for (const Candidate& miss : misses) ExplainMismatch(miss, desk);
    Refuse({"Cannot use folder ", ShownText(folder), " - no profile in it matches the connected monitors."});
  }
  std::stable_sort(matches.begin(), matches.end(), FitsBetter);
  LoadCandidates(matches, desk, "match");
}

}  // namespace

void RunProfile(const ProfileAsk& asked) {
  switch (asked.Kind) {
    case ProfileKind::Save: SaveProfile(asked.Path); break;
    case ProfileKind::Load: LoadProfile(asked.Path); break;
    case ProfileKind::Match: MatchProfile(asked.Path); break;
    case ProfileKind::None: break;
  }
}
