// How a profile run reports: its lines of text, or the document's "profile_run" member.
#pragma once

#include <string>
#include <vector>

#include "UTypes.h"

struct PairReport {
  std::int32_t Device = 0;  // the connected device's number
  std::string Name;         // its name
  std::string Saved;        // the saved device's name
  std::string Evidence;     // serial, model, connector, connector order
};

// Under M, a profile that fit better and was refused before anything was sent.
struct RefusedProfile {
  std::string File;
  LONG Result = DISP_CHANGE_SUCCESSFUL;
};

struct ProfileRunReport {
  std::string Action;  // save, load, match
  std::string File;
  bool Test = false;
  std::int32_t DevicesSaved = 0;
  std::vector<PairReport> Pairs;
  bool Ambiguous = false;
  std::vector<std::string> AlsoMatched;  // under M: the other profiles that fit
  std::vector<RefusedProfile> RefusedFirst;
  LONG Result = DISP_CHANGE_SUCCESSFUL;
  bool ReadBackOtherwise = false;  // made, and then the desk read back otherwise: a failure
};

// The run's report of what it did; the last line of a load is its outcome, but for a desk
// that read back otherwise, whose refusal follows.
void ReportProfileRun(const ProfileRunReport& run);
