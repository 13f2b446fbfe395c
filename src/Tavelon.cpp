// Tavelon: lists the desktop's display devices with their modes, changes one device's
// resolution, or makes one device the primary display. This file is the main sequence
// and the end of the run.
#include "changes/Changes.h"
#include "commandline/ChangeSwitches.h"
#include "commandline/CmdLin.h"
#include "commandline/DeskSwitches.h"
#include "commandline/ProfileSwitches.h"
#include "commandline/Usage.h"
#include "listing/Inventory.h"
#include "platform/Console.h"
#include "profiles/Profiles.h"
#include "reports/Output.h"
#include "reports/Report.h"
#include "reports/TextReport.h"
#include "state/Devices.h"
#include "state/RunState.h"

namespace {

void SetStartValues() {
  DeviceQueryName = nullptr;
  DeviceQueryFlags = 0;
  LastDeviceIndex = 0;
  PrimaryIndex = 0;
  LastAttachedIndex = 0;
}

void MainSequence() {
  SetStartValues();
  if (HelpAsked()) {
    WriteHelp();
    return;
  }
  // H wins over everything but the words for help; the version line is written as text.
  const bool shortUsage = SwitchPresent('H');
  if (VersionAsked() && !shortUsage) {
    WriteVersion();
    return;
  }
  RunReport = SwitchPresent('J') ? ReportKind::Json : ReportKind::Text;
  if (shortUsage) {
    ReportUsage(ShortUsageLines());
    return;
  }
  QuietMode = SwitchPresent('Q');
  TestMode = SwitchPresent('T');
  // A profile sets the whole desk: its switches stand alone, checked before any display call.
  const ProfileAsk profile = ReadProfileSwitches();
  if (profile.Kind != ProfileKind::None) {
    RefuseUnreadArguments();
    QuietMode = true;
    ListDisplays();
    RunProfile(profile);
    return;
  }
  const ChangeKind change = ChangeAsked();
  // A change runs on no word it did not understand: refused before the first display call.
  if (change != ChangeKind::None) {
    RefuseUnreadArguments();
  }
  // Their values too: E, R and Z of a device change are read before anything is listed.
  if (change == ChangeKind::Resolution) ReadDeskSwitches(); else {
    NameUnknownSwitches();
  }
  ListDisplays();
  ExplainUnusedSwitches(change);
  if (change == ChangeKind::Primary) {
    SetPrimary();
  } else if (change == ChangeKind::Resolution) {
    SetResolution();
  }
}

// Every end of the run comes here: the texts are released, pending output is written out
// and the process ends. Output that cannot be written out is reported, never lost silently.
[[noreturn]] __attribute__((noinline)) void EndRun(int exitCode) {
  ModeText = {};
  PrevModeText = {};
  if (const int error = FlushOutput()) {
    ReportOutputFailure(error, __builtin_return_address(0));
    exitCode = 1;
  }
  EndProcess(exitCode);
}

}  // namespace

int main(int argc, char** argv) {
  StartProcess();
  const char* commandLine = ProcessCommandLine();
  ArgumentList = commandLine != nullptr ? SplitCommandLine(commandLine)
                                        : ArgumentsFromVector(argc, argv);
  int exitCode = 0;
  try {
    MainSequence();
  } catch (const RunEnd& end) {
    exitCode = end.ExitCode;
  }
  // A JSON document is written whole, also after a refusal; a failed write of it ends the
  // run as any other.
  try {
    FinishReport();
  } catch (const RunEnd& end) {
    exitCode = end.ExitCode;
  }
  EndRun(exitCode);
}
