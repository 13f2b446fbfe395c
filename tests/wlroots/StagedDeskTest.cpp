// The wlroots display service called in-process against the stand-in compositor for what a
// profile needs: the monitor behind each head (device 0 of its name) and a whole staged desk
// made or tested as one configuration. Each call runs in a child process of its own, as the
// product holds one Wayland connection per process, so that every case has its own stand-in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>

#include "FakeCompositorRun.h"
#include "WlrootsRun.h"
#include "platform/wlroots/WlrootsDisplay.h"

namespace {

struct ChildRun {
  std::string Answer;  // what the call returned
  std::string Err;     // what the service wrote on standard error
};

// Calls the service in a fresh child process on the stand-in: its own connection, its own
// standard error.
ChildRun InChild(const FakeCompositorRun& compositor, const std::function<std::string()>& call) {
  const TempFolder folder;
  const std::string answerPath = folder.File("answer");
  const std::string errPath = folder.File("stderr");
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_RUNTIME_DIR", compositor.RuntimeDir.c_str(), 1);
    setenv("WAYLAND_DISPLAY", compositor.Socket.c_str(), 1);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    WriteFile(answerPath, call());
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
  return {ReadFile(answerPath), ReadFile(errPath)};
}

nlohmann::json ModeOf(int width, int height, int refreshMhz, bool preferred = false) {
  return {{"width", width}, {"height", height}, {"refresh_mhz", refreshMhz}, {"preferred", preferred}};
}

// Three monitors in a row: A at the origin (1024x768@60 preferred, 800x600 at 59.94 and at
// 60 Hz), B at its right edge (800x600@60 preferred, 1280x1024@60), C at B's (1024x768@60).
nlohmann::json ThreeMonitors() {
  return {{"protocols", {"wlroots"}},
          {"outputs",
           {{{"name", "A"}, {"description", "Dell A"}, {"make", "Dell Inc."}, {"model", "DELL U2415"},
             {"serial_number", "7MT0167B2YNL"}, {"physical_size", {520, 320}}, {"position", {0, 0}},
             {"current_mode", 0},
             {"modes", {ModeOf(1024, 768, 60000, true), ModeOf(800, 600, 59940), ModeOf(800, 600, 60000)}}},
            {{"name", "B"}, {"description", "Virtual B"}, {"make", "Unknown"}, {"model", "Unknown"},
             {"serial_number", "Unknown"}, {"position", {1024, 0}}, {"current_mode", 0},
             {"modes", {ModeOf(800, 600, 60000, true), ModeOf(1280, 1024, 60000)}}},
            {{"name", "C"}, {"description", "Virtual C"}, {"make", "GSM"}, {"model", "LG ULTRAFINE"},
             {"serial_number", "0x00000000"}, {"position", {1824, 0}}, {"current_mode", 0},
             {"modes", {ModeOf(1024, 768, 60000, true)}}}}}};
}

// A device staged as a profile stages it: its size, place and rotation, its exact rate and its
// scale in the details when given.
struct Staged {
  const char* Name;
  DWORD Width = 0;  // 0 by 0: turned off
  DWORD Height = 0;
  LONG X = 0;
  LONG Y = 0;
  DWORD RefreshMilliHz = 0;  // 0: no rate asked
  DWORD Orientation = DMDO_DEFAULT;
  DWORD ScaleMilli = 0;  // 0: none asked
  bool Primary = false;
  bool Interlaced = false;
};

StagedDevice Stage(const Staged& staged) {
  StagedDevice device{staged.Name, {}, staged.Primary};
  DEVMODEA& mode = device.Mode.Mode;
  mode.dmSize = sizeof(DEVMODEA);
  mode.dmDriverExtra = sizeof(DisplayModeDetails);
  mode.dmFields = DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmPelsWidth = staged.Width;
  mode.dmPelsHeight = staged.Height;
  mode.dmPosition = {staged.X, staged.Y};
  if (staged.Width == 0) return device;
  mode.dmFields |= DM_BITSPERPEL | DM_DISPLAYORIENTATION | DM_DISPLAYFLAGS;
  mode.dmBitsPerPel = 32;
  mode.dmDisplayOrientation = staged.Orientation;
  mode.dmDisplayFlags = staged.Interlaced ? DM_INTERLACED : 0;
  if (staged.RefreshMilliHz != 0) {
    mode.dmFields |= DM_DISPLAYFREQUENCY;
    mode.dmDisplayFrequency = (staged.RefreshMilliHz + 500) / 1000;
    device.Mode.Details.RefreshMilliHz = staged.RefreshMilliHz;
    device.Mode.Details.Flags |= MODE_DETAIL_EXACT_RATE;
  }
  if (staged.ScaleMilli != 0) {
    device.Mode.Details.ScaleMilli = staged.ScaleMilli;
    device.Mode.Details.Flags |= MODE_DETAIL_SCALE;
  }
  return device;
}

const std::map<std::string, std::string> RowAsBefore = {
    {"A", "1024x768@60.000 +0+0"}, {"B", "800x600@60.000 +1024+0"}, {"C", "1024x768@60.000 +1824+0"}};

// A at 800x600 at exactly 59.94 Hz; B turned a quarter clockwise (transform 270) in its
// 1280x1024 mode at scale 1.25, right of A; C as it is: the profile's two changed monitors.
const std::vector<Staged> TwoChanged = {{"A", 800, 600, 0, 0, 59940, DMDO_DEFAULT, 0, true},
                                        {"B", 1024, 1280, 800, 0, 60000, DMDO_90, 1250}};
const auto TwoChangedSent = [](const std::string& end) {
  return Configuration(1, {On("A", "1", 0, 0), On("B", "1", 800, 0, 3, "1.25"), On("C", "0", 1824, 0)}, end);
};

// A desk made: the compositor's test of it, then the same configuration applied.
std::vector<std::string> TestedThenApplied(int serial, const std::vector<std::vector<std::string>>& heads) {
  return Joined(Configuration(serial, heads, "test"), Configuration(serial, heads, "apply"));
}

struct DeskCase {
  const char* What;
  std::function<void(nlohmann::json&)> Fixture;  // changes to ThreeMonitors()
  std::vector<Staged> Desk;
  bool Test = false;
  LONG Result = DISP_CHANGE_SUCCESSFUL;
  std::string Err;                    // what standard error holds; empty: nothing
  std::vector<std::string> Requests;  // every configuration request, in order
  std::map<std::string, std::string> After;  // wlr-randr's view after the call
};

const auto Unchanged = [](nlohmann::json&) {};

TEST(WlrootsStagedDesk, OneConfigurationOrNone) {
  const DeskCase cases[] = {
      {"two monitors changed, one turned and scaled: one test, then one apply", Unchanged, TwoChanged, false,
       DISP_CHANGE_SUCCESSFUL, "", Joined(TwoChangedSent("test"), TwoChangedSent("apply")),
       {{"A", "800x600@59.939 +0+0"}, {"B", "1280x1024@60.000 +800+0"}, {"C", "1024x768@60.000 +1824+0"}}},
      {"the same tested: one test and nothing else", Unchanged, TwoChanged, true, DISP_CHANGE_SUCCESSFUL, "",
       TwoChangedSent("test"), RowAsBefore},
      // 60.00 is not 59.94: the 800x600 mode at 60 Hz, never the nearest.
      {"an exact rate picks its own mode", Unchanged, {{"A", 800, 600, 0, 0, 60000}}, false, DISP_CHANGE_SUCCESSFUL,
       "", TestedThenApplied(1, {On("A", "2", 0, 0), On("B", "0", 1024, 0), On("C", "0", 1824, 0)}),
       {{"A", "800x600@60.000 +0+0"}, {"B", "800x600@60.000 +1024+0"}, {"C", "1024x768@60.000 +1824+0"}}},
      {"a rate the monitor lacks", Unchanged, {{"B", 800, 600, 1024, 0}, {"A", 800, 600, 0, 0, 75000}}, false,
       DISP_CHANGE_BADMODE, "A has no mode 800x600 at 75.00 Hz: nothing changed.", {}, RowAsBefore},
      {"59.95 is not 59.94", Unchanged, {{"A", 800, 600, 0, 0, 59950}}, true, DISP_CHANGE_BADMODE,
       "A has no mode 800x600 at 59.95 Hz: nothing changed.", {}, RowAsBefore},
      {"a size the monitor lacks", Unchanged, {{"A", 800, 600, 0, 0}, {"C", 1280, 1024, 800, 0}}, false,
       DISP_CHANGE_BADMODE, "C has no mode 1280x1024: nothing changed.", {}, RowAsBefore},
      {"an interlaced mode", Unchanged, {{"A", 1024, 768, 0, 0, 0, DMDO_DEFAULT, 0, false, true}}, false,
       DISP_CHANGE_BADMODE, "A has no mode 1024x768 interlaced: nothing changed.", {}, RowAsBefore},
      {"a rotation past 270 degrees", Unchanged, {{"A", 1024, 768, 0, 0}, {"B", 800, 600, 1024, 0, 0, 4}}, false,
       DISP_CHANGE_BADPARAM, "B has no rotation 4: nothing changed.", {}, RowAsBefore},
      {"a scale no 256th holds", Unchanged, {{"B", 800, 600, 1024, 0, 0, DMDO_DEFAULT, 1}}, false,
       DISP_CHANGE_BADMODE, "B cannot be given scale 1/1000", {}, RowAsBefore},
      {"a device that is not there", Unchanged, {{"A", 1024, 768, 0, 0}, {"D", 1024, 768, 1024, 0}}, false,
       DISP_CHANGE_BADPARAM, "D is not connected: nothing changed.", {}, RowAsBefore},
      // Places are the caller's, no layout rule: C off, B moved to the left, A right of it.
      {"off, moved and the primary at the origin", Unchanged,
       {{"C", 0, 0, 0, 0}, {"B", 800, 600, 0, 0, 0, DMDO_DEFAULT, 0, true}, {"A", 1024, 768, 800, 0}}, false,
       DISP_CHANGE_SUCCESSFUL, "", TestedThenApplied(1, {On("B", "0", 0, 0), On("A", "0", 800, 0), Off("C")}),
       {{"A", "1024x768@60.000 +800+0"}, {"B", "800x600@60.000 +0+0"}, {"C", "off"}}},
      // The primary is the head at the origin: places that put it elsewhere move as one.
      {"the primary brought to the origin", Unchanged,
       {{"B", 800, 600, 1024, 0, 0, DMDO_DEFAULT, 0, true}, {"A", 1024, 768, 0, 0}}, false, DISP_CHANGE_SUCCESSFUL,
       "", TestedThenApplied(1, {On("A", "0", -1024, 0), On("B", "0", 0, 0), On("C", "0", 800, 0)}),
       {{"A", "1024x768@60.000 -1024+0"}, {"B", "800x600@60.000 +0+0"}, {"C", "1024x768@60.000 +800+0"}}},
      {"a head that is off turned on", [](nlohmann::json& f) { f["outputs"][2]["enabled"] = false; },
       {{"C", 1024, 768, 1824, 0, 60000}}, false, DISP_CHANGE_SUCCESSFUL, "",
       TestedThenApplied(1, {On("A", "0", 0, 0), On("B", "0", 1024, 0), On("C", "0", 1824, 0)}), RowAsBefore},
      {"every head off", Unchanged, {{"A", 0, 0, 0, 0}, {"B", 0, 0, 0, 0}, {"C", 0, 0, 0, 0}}, false,
       DISP_CHANGE_FAILED, "every display would be off: nothing changed.", {}, RowAsBefore},
      {"cancelled once: planned again on the new state",
       [](nlohmann::json& f) { f["answers"] = {"cancelled", "succeeded"}; }, TwoChanged, false,
       DISP_CHANGE_SUCCESSFUL, "",
       Joined(TwoChangedSent("test"),
              TestedThenApplied(2, {On("A", "1", 0, 0), On("B", "1", 800, 0, 3, "1.25"), On("C", "0", 1824, 0)})),
       {{"A", "800x600@59.939 +0+0"}, {"B", "1280x1024@60.000 +800+0"}, {"C", "1024x768@60.000 +1824+0"}}},
      {"cancelled twice", [](nlohmann::json& f) { f["answers"] = {"cancelled"}; }, TwoChanged, false,
       DISP_CHANGE_FAILED, "",
       Joined(TwoChangedSent("test"),
              Configuration(2, {On("A", "1", 0, 0), On("B", "1", 800, 0, 3, "1.25"), On("C", "0", 1824, 0)}, "test")),
       RowAsBefore},
      // Refused by its test, the desk is never applied.
      {"refused by the compositor", [](nlohmann::json& f) { f["answers"] = {"failed"}; }, TwoChanged, false,
       DISP_CHANGE_FAILED, "", TwoChangedSent("test"), RowAsBefore},
      // Its test passed, the apply failed: the answer is the apply's.
      {"the apply refused after its test", [](nlohmann::json& f) { f["answers"] = {"succeeded", "failed"}; },
       TwoChanged, false, DISP_CHANGE_FAILED, "", Joined(TwoChangedSent("test"), TwoChangedSent("apply")),
       RowAsBefore},
      {"its test refused", [](nlohmann::json& f) { f["answers"] = {"failed"}; }, TwoChanged, true,
       DISP_CHANGE_FAILED, "", TwoChangedSent("test"), RowAsBefore},
  };
  for (const DeskCase& test : cases) {
    nlohmann::json fixture = ThreeMonitors();
    test.Fixture(fixture);
    const FakeCompositorRun compositor(fixture);
    StagedDesk desk;
    for (const Staged& staged : test.Desk) desk.push_back(Stage(staged));
    const ChildRun run =
        InChild(compositor, [&desk, &test] { return std::to_string(wlroots::ChangeDesk(desk, test.Test)); });
    EXPECT_EQ(run.Answer, std::to_string(test.Result)) << test.What << "\n" << run.Err;
    if (test.Err.empty()) {
      EXPECT_EQ(run.Err, "") << test.What;
    } else {
      EXPECT_NE(run.Err.find(test.Err), std::string::npos) << test.What << "\n" << run.Err;
    }
    EXPECT_EQ(ConfigurationRequests(compositor), test.Requests) << test.What;
    const WaylandSession session{compositor.RuntimeDir, compositor.Socket};
    EXPECT_EQ(WlrRandrHeads(RunOn(session, "/usr/bin/wlr-randr", {}).Out), test.After) << test.What;
  }
}

// The monitor behind each head: its make, model and serial number as the compositor named
// them, placeholders left out; the connector is the head's name; only device number 0 of a
// listed name answers.
TEST(WlrootsStagedDesk, MonitorOfEachHead) {
  nlohmann::json fixture = ThreeMonitors();
  fixture["outputs"][2]["enabled"] = false;
  const FakeCompositorRun compositor(fixture);
  const ChildRun run = InChild(compositor, [] {
    std::string shown;
    for (const auto& [device, number] : std::vector<std::pair<const char*, DWORD>>{
             {"A", 0}, {"B", 0}, {"C", 0}, {"A", 1}, {"D", 0}, {"", 0}}) {
      DetailedMonitorRecord record{};
      record.Device.cb = sizeof record;
      auto* shortRecord = reinterpret_cast<DisplayDeviceShortA*>(&record);
      if (wlroots::EnumDisplayDevicesA(device, number, shortRecord, 0) == 0) {
        shown += "none|";
        continue;
      }
      const MonitorIdentityDetails& details = record.Details;
      shown += std::string(record.Device.DeviceName) + ";" + record.Device.DeviceString + ";" +
               record.Device.DeviceID + ";" + record.Device.DeviceKey + ";" + std::to_string(record.Device.StateFlags) +
               ";" + details.Connector + ";" + details.Make + ";" + details.Model + ";" + details.Serial + ";" +
               std::to_string(details.Flags) + "|";
    }
    return shown;
  });
  const std::string active = std::to_string(MONITOR_RECORD_ATTACHED | MONITOR_RECORD_ACTIVE);
  const std::string attached = std::to_string(MONITOR_RECORD_ATTACHED);
  EXPECT_EQ(run.Answer,
            "A\\Monitor0;Dell Inc. DELL U2415;MONITOR\\Default_Monitor\\A;wlroots;" + active +
                ";A;Dell Inc.;DELL U2415;7MT0167B2YNL;0|"
                "B\\Monitor0;Generic Monitor;MONITOR\\Default_Monitor\\B;wlroots;" + active + ";B;;;;0|"
                "C\\Monitor0;GSM LG ULTRAFINE;MONITOR\\Default_Monitor\\C;wlroots;" + attached +
                ";C;GSM;LG ULTRAFINE;;0|none|none|none|")
      << run.Err;
}

}  // namespace
