// The profile actions. A load pairs the profile's monitors with the connected ones, finds
// every mode exactly, stages every device's place and makes them with one call, then reads the
// desk back: nothing is sent until everything is found, and a desk that reads back otherwise
// is a failure.
#include "Profiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Changes.h"
#include "DeskState.h"
#include "Devices.h"
#include "Inventory.h"
#include "Output.h"
#include "Pairing.h"
#include "ProfileFile.h"
#include "ProfileReport.h"
#include "Report.h"
#include "Vendors.h"
#include "platform/Console.h"
#include "platform/ShownText.h"

namespace {

void SaveProfile(const std::string& path) {
  std::vector<std::int32_t> unreadable;
  Profile profile;
  profile.Devices = ReadDesk(unreadable);
  if (!unreadable.empty()) {
    Refuse({"Cannot save ", ShownText(path), " - the current mode of device ", DecimalText(unreadable.front()),
            " cannot be read."});
  }
  profile.Service = ReadServiceName();
  const bool scaled = std::any_of(profile.Devices.begin(), profile.Devices.end(),
                                  [](const DeskPlace& place) { return place.Enabled && place.ScaleMilli != 0; });
  profile.Units = scaled ? "logical" : "pixels";
  const std::string why = WriteFileWhole(path, ProfileText(profile));
  if (!why.empty()) Refuse({"Cannot save ", ShownText(path), " - ", why, "."});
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

// The mode of the device that the place shows, found among those it lists: its size before
// any rotation, interlace and rate to 0.01 Hz. A device lists its modes as the desktop shows
// them in its current rotation (as Windows does without EDS_ROTATEDMODE), so a device turned
// on its side now lists them swapped. False when the device lists no such mode.
bool FindListedMode(std::int32_t number, const DeskPlace& place, bool turnedNow, DEVMODEA& found) {
  const DWORD width = turnedNow ? place.Height : place.Width;
  const DWORD height = turnedNow ? place.Width : place.Height;
  for (DWORD modeNumber = 0;; ++modeNumber) {
    QueryMode(DisplayTable[number], modeNumber);
    if (!LastCallOk) return false;
    const DisplayModeDetails* details = QueriedDetails();
    const std::int64_t milliHz = details != nullptr ? details->RefreshMilliHz : std::int64_t(CurrentMode.dmDisplayFrequency) * 1000;
    if (CurrentMode.dmPelsWidth == width && CurrentMode.dmPelsHeight == height &&
        ((CurrentMode.dmDisplayFlags & DM_INTERLACED) != 0) == place.Interlaced &&
        (milliHz + 5) / 10 == (std::int64_t(place.RefreshMilliHz) + 5) / 10) {
      found = CurrentMode;
      return true;
    }
  }
}

// One device's staged record.
struct StagedPlace {
  std::int32_t Number = 0;
  DetailedDevMode Request{};
  bool Primary = false;
};

std::string RateWords(std::uint32_t milliHz) {
  const std::uint32_t centiHz = (milliHz + 5) / 10;
  const std::string hundredths = std::to_string(100 + centiHz % 100).substr(1);
  return std::to_string(centiHz / 100) + "." + hundredths + " Hz";
}

// Builds each paired device's record. A mode a device does not list, or a scale where the
// desktop has none, is named on standard error; then false and nothing is sent.
bool BuildRequests(const Candidate& candidate, const std::vector<DeskPlace>& desk, std::vector<StagedPlace>& staged) {
  const bool desktopScales = std::any_of(desk.begin(), desk.end(),
                                         [](const DeskPlace& place) { return place.Enabled && place.ScaleMilli != 0; });
  bool found = true;
  for (const MonitorPair& pair : candidate.Pairs.Pairs) {
    const DeskPlace& place = candidate.Saved.Devices[pair.Saved];
    const auto number = static_cast<std::int32_t>(pair.Connected);
    StagedPlace entry{number, {}, place.Enabled && place.Primary};
    DEVMODEA& request = entry.Request.Mode;
    request.dmSize = DevModeSize;
    if (!place.Enabled) {
      if (!desk[pair.Connected].Enabled) continue;  // off already
      request.dmFields = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
      staged.push_back(entry);
      continue;
    }
    DEVMODEA listed{};
    const DeskPlace& now = desk[pair.Connected];
    if (!FindListedMode(number, place, now.Enabled && now.Rotation % 180 != 0, listed)) {
      WriteErrorLine({ModuleName(), ": device ", DecimalText(number), " ", ShownText(desk[pair.Connected].Name),
                      " lists no mode ", DecimalText(place.Width), "x", DecimalText(place.Height),
                      place.Interlaced ? " interlaced" : "", " at ", RateWords(place.RefreshMilliHz)});
      found = false;
      continue;
    }
    const bool scaleAsked = place.ScaleMilli != 0 && place.ScaleMilli != 1000;
    if (scaleAsked && !desktopScales) {
      WriteErrorLine({ModuleName(), ": device ", DecimalText(number), " ", ShownText(desk[pair.Connected].Name),
                      " cannot be scaled: this desktop has no per-monitor scale"});
      found = false;
      continue;
    }
    const bool sideways = place.Rotation % 180 != 0;
    request.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY | DM_DISPLAYFLAGS |
                       DM_POSITION | DM_DISPLAYORIENTATION;
    request.dmBitsPerPel = listed.dmBitsPerPel;
    request.dmPelsWidth = sideways ? place.Height : place.Width;
    request.dmPelsHeight = sideways ? place.Width : place.Height;
    request.dmDisplayFrequency = listed.dmDisplayFrequency;
    request.dmDisplayFlags = place.Interlaced ? DM_INTERLACED : 0;
    request.dmPosition = {place.X, place.Y};
    request.dmDisplayOrientation = static_cast<DWORD>(place.Rotation / 90);
    if (ModeDetailsOffered != 0) {
      DisplayModeDetails& details = entry.Request.Details;
      details.RefreshMilliHz = place.RefreshMilliHz;
      details.Flags = MODE_DETAIL_EXACT_RATE;
      if (place.ScaleMilli != 0 && desktopScales) {
        details.ScaleMilli = place.ScaleMilli;
        details.Flags |= MODE_DETAIL_SCALE;
      }
      request.dmDriverExtra = sizeof(DisplayModeDetails);
    }
    staged.push_back(entry);
  }
  // A desk of one monitor on: that monitor is its primary, whatever the file says.
  const auto on = std::count_if(staged.begin(), staged.end(), [](const StagedPlace& entry) {
    return !(entry.Request.Mode.dmPelsWidth == 0 && entry.Request.Mode.dmPelsHeight == 0);
  });
  if (staged.size() == 1 && on == 1) staged.front().Primary = true;
  return found;
}

LONG Send(const StagedPlace& entry, DWORD flags) {
  DEVMODEA* mode = const_cast<DEVMODEA*>(&entry.Request.Mode);
  return ChangeDisplaySettingsExA(DeviceNameArgument(DisplayTable[entry.Number]).Text, mode, nullptr,
                                  flags | (entry.Primary ? CDS_SET_PRIMARY : 0), nullptr);
}

// Every device's record staged, then made (or tested) by one call with no device. Where the
// platform cannot test a staged desk (Windows), each device is tested alone, and before a
// real change too: a staged record that is refused would stay in the registry.
LONG Apply(const std::vector<StagedPlace>& staged, bool test) {
  if (!StagedDeskTestable) {
    for (const StagedPlace& entry : staged) {
      const LONG result = Send(entry, CDS_TEST);
      if (result != DISP_CHANGE_SUCCESSFUL) return result;
    }
    if (test) return DISP_CHANGE_SUCCESSFUL;
  }
  const DWORD stageFlags = test ? CDS_TEST | CDS_NORESET : CDS_UPDATEREGISTRY | CDS_NORESET;
  for (const StagedPlace& entry : staged) {
    const LONG result = Send(entry, stageFlags);
    if (result != DISP_CHANGE_SUCCESSFUL) return result;
  }
  return ChangeDisplaySettingsExA(nullptr, nullptr, nullptr, test ? CDS_TEST : 0, nullptr);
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

void LoadCandidate(const Candidate& candidate, const std::vector<DeskPlace>& desk, const std::string& action,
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
  if (run.Ambiguous) {
    WriteErrorLine({ModuleName(), ": ", ShownText(candidate.File),
                    ": monitors of one model with no serial changed connectors; they are paired in connector order"});
  }
  std::vector<StagedPlace> staged;
  if (!BuildRequests(candidate, desk, staged)) {
    run.Result = DISP_CHANGE_BADMODE;
    ReportProfileRun(run);
    StopRun(1);
  }
  run.Result = Apply(staged, run.Test);
  ReportProfileRun(run);
  if (run.Result != DISP_CHANGE_SUCCESSFUL) StopRun(1);
  if (!run.Test && !ReadsBackAsSaved(candidate, desk)) {
    Refuse({"Error ", ShownText(candidate.File), " was loaded, and the desk reads back otherwise."});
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
  LoadCandidate(candidate, desk, "load", {});
}

// The *.json files of the folder, in byte order of their names.
std::vector<std::string> ProfilesIn(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator entries(fs::path(folder), error);
  if (error) Refuse({"Cannot use folder ", ShownText(folder), " - ", error.message(), "."});
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    std::error_code kindError;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0 && entry.is_regular_file(kindError)) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back((fs::path(folder) / name).string());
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
  const auto chosen = matches.begin();
  std::vector<std::string> others;
  for (auto other = matches.begin() + 1; other != matches.end(); ++other) others.push_back(other->File);
  LoadCandidate(*chosen, desk, "match", others);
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
