// Layout profiles on the simulated machine: what /S saves, what /L and /M send (every device
// staged, then one call that makes them), the desk read back after it, and every refusal,
// which sends nothing. The machine logs every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "JsonDocument.h"
#include "Sim.h"

namespace {

using nlohmann::json;

constexpr std::uint32_t Staged = 0x10000001;         // CDS_UPDATEREGISTRY | CDS_NORESET
constexpr std::uint32_t StagedPrimary = 0x10000011;  // ... | CDS_SET_PRIMARY
constexpr std::uint32_t TestStaged = 0x10000002;     // CDS_TEST | CDS_NORESET
constexpr std::uint32_t TestStagedPrimary = 0x10000012;

json Desk() { return MachineFile("desk-three.json"); }

// The desk after someone changed it: DP-1 at another mode, unscaled; DP-2 primary, upright.
json ChangedDesk() {
  json machine = Desk();
  json& first = machine["devices"][0];
  first["flags"] = 1;
  first["current"].update({{"width", 1600}, {"refresh_mhz", 60000}, {"scale_milli", 1000}, {"logical_width", 1600},
                           {"logical_height", 1200}, {"x", 1920}});
  json& second = machine["devices"][1];
  second["flags"] = 5;
  // Upright, it lists its modes upright.
  for (json& mode : second["modes"]) std::swap(mode["width"], mode["height"]);
  second["current"].update({{"width", 1920}, {"height", 1200}, {"orientation", 0}, {"x", 0}, {"scale_milli", 1000},
                            {"logical_width", 1920}, {"logical_height", 1200}});
  return machine;
}

// The changed desk, which the load brings back to the saved one.
json ChangedThenLoaded() {
  json machine = ChangedDesk();
  machine["after_change"] = Desk();
  return machine;
}

std::string SaveDesk(const TempFolder& folder, const std::string& name = "desk.json") {
  const std::string path = folder.File(name);
  const SimRun run = RunSim(Desk(), {"/S" + path});
  EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Err;
  return path;
}

// A staged or test call's device, flags and the parts of the mode a profile sets.
json Sent(const json& call) {
  const json& mode = call.at("mode");
  json sent = {{"name", call.at("name")}, {"flags", call.at("flags")}};
  if (mode.is_null()) return sent;
  for (const char* key : {"width", "height", "x", "y", "exact_mhz", "orientation", "scale_milli"}) {
    if (mode.contains(key)) sent[key] = mode.at(key);
  }
  return sent;
}

std::vector<json> SentCalls(const SimRun& run) {
  std::vector<json> sent;
  for (const json& call : run.Calls("ChangeDisplaySettingsExA")) sent.push_back(Sent(call));
  return sent;
}

TEST(ProfileSave, HoldsEveryDeviceWithItsMonitor) {
  TempFolder folder;
  const std::string path = folder.File("desk.json");
  const SimRun run = RunSim(Desk(), {"/S" + path});
  EXPECT_EQ(run.Run.Out, Lines({"Saved 3 devices to " + path}));
  EXPECT_TRUE(run.Calls("ChangeDisplaySettingsExA").empty());
  const std::string text = ReadFile(path);
  EXPECT_EQ(ProfileDocumentProblem(text), "");
  const json profile = json::parse(text);
  EXPECT_EQ(profile["profile"], (json{{"format", 1}, {"service", "sim"}, {"units", "logical"}}));
  const json& devices = profile["devices"];
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0]["monitor"], (json{{"connector", "DP-1"}, {"vendor", "DEL"}, {"vendor_name", "Dell Inc."},
                                         {"model", "DELL U2415"}, {"product_code", 41191}, {"serial", "7MT0167B2YNL"}}));
  EXPECT_EQ(devices[0]["mode"], (json{{"width", 1920}, {"height", 1200}, {"refresh_mhz", 59950}, {"interlaced", false}}));
  EXPECT_EQ(devices[0]["primary"], true);
  EXPECT_EQ(devices[0]["scale"], 1.25);
  // Turned by 90 degrees: the mode's own size, the rotation beside it.
  EXPECT_EQ(devices[1]["mode"]["width"], 1920);
  EXPECT_EQ(devices[1]["rotation"], 90);
  EXPECT_EQ(devices[1]["position"], (json{{"x", 1536}, {"y", 0}}));
  EXPECT_EQ(devices[1]["scale"], 1.5);
  EXPECT_EQ(devices[2], (json{{"name", "HDMI-1"}, {"monitor", {{"connector", "HDMI-1"}}}, {"enabled", false}}));
  EXPECT_FALSE(std::filesystem::exists(path + ".tavelon-new"));
}

// A desk that cannot be read whole is not saved, and a file already there stays as it was.
TEST(ProfileSave, RefusedLeavesNoFileAndKeepsTheOldOne) {
  TempFolder folder;
  const std::string path = folder.File("desk.json");
  WriteFile(path, "old");
  json unreadable = Desk();
  unreadable["devices"][1]["current"] = nullptr;
  const SimRun run = RunSim(unreadable, {"/S" + path});
  EXPECT_EQ(run.Run.ExitCode, 1);
  EXPECT_EQ(run.Run.Out, Lines({"Cannot save " + path + " - the current mode of device 1 cannot be read."}));
  EXPECT_EQ(ReadFile(path), "old");

  const std::string nowhere = folder.File("missing/desk.json");
  const SimRun missing = RunSim(Desk(), {"/S" + nowhere});
  EXPECT_EQ(missing.Run.ExitCode, 1);
  EXPECT_EQ(missing.Run.Out, Lines({"Cannot save " + nowhere + " - it cannot be created (No such file or directory)."}));
  // A folder where the file should go: written beside it, then not put in place, and the
  // written file goes again.
  const std::string taken = folder.File("taken.json");
  std::filesystem::create_directory(taken);
  const SimRun onFolder = RunSim(Desk(), {"/S" + taken});
  EXPECT_EQ(onFolder.Run.ExitCode, 1);
  EXPECT_EQ(onFolder.Run.Out, Lines({"Cannot save " + taken + " - it cannot be put in place (Is a directory)."}));

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"desk.json", "taken.json"}));
}

// Every device staged with its whole place, the primary with CDS_SET_PRIMARY, then one call
// with no device; the desk reads back as saved.
TEST(ProfileLoad, StagesEveryDeviceThenMakesThemInOneCall) {
  TempFolder folder;
  const std::string path = SaveDesk(folder);
  const SimRun run = RunSim(ChangedThenLoaded(), {"/L" + path});
  EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Err;
  EXPECT_EQ(run.Run.Out, Lines({"Profile " + path, "  Device 0 DP-1 is DP-1, paired by serial",
                                "  Device 1 DP-2 is DP-2, paired by serial",
                                "  Device 2 HDMI-1 is HDMI-1, paired by connector", "Successful Load: " + path}));
  EXPECT_EQ(run.Run.Err, "");
  const std::vector<json> expected = {
      {{"name", "DP-1"}, {"flags", StagedPrimary}, {"width", 1920}, {"height", 1200}, {"x", 0}, {"y", 0},
       {"exact_mhz", 59950}, {"orientation", 0}, {"scale_milli", 1250}},
      {{"name", "DP-2"}, {"flags", Staged}, {"width", 1200}, {"height", 1920}, {"x", 1536}, {"y", 0},
       {"exact_mhz", 60000}, {"orientation", 1}, {"scale_milli", 1500}},
      {{"name", ""}, {"flags", 0}}};
  EXPECT_EQ(SentCalls(run), expected);
}

// A monitor turned on its side lists its modes as the desktop shows them: the saved mode is
// found swapped, and the record asks it as it will show.
TEST(ProfileLoad, FindsTheModeOfAMonitorTurnedNow) {
  TempFolder folder;
  const std::string path = SaveDesk(folder);
  json machine = Desk();
  machine["after_change"] = Desk();
  const SimRun run = RunSim(machine, {"/L" + path});
  EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Err;
  const std::vector<json> sent = SentCalls(run);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1]["width"], 1200);
  EXPECT_EQ(sent[1]["height"], 1920);
  EXPECT_EQ(sent[1]["orientation"], 1);
}

// A desk of one monitor on goes as a desk, that monitor its primary.
TEST(ProfileLoad, OneMonitorOnIsThePrimary) {
  TempFolder folder;
  json single = Desk();
  single["devices"].erase(1);
  single["devices"].erase(1);
  const std::string path = folder.File("one.json");
  ASSERT_EQ(RunSim(single, {"/S" + path}).Run.ExitCode, 0);
  json profile = json::parse(ReadFile(path));
  profile["devices"][0]["primary"] = false;
  WriteFile(path, profile.dump());
  single["after_change"] = single;
  const SimRun run = RunSim(single, {"/L" + path});
  EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Err;
  const std::vector<json> sent = SentCalls(run);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["flags"], StagedPrimary);
}

TEST(ProfileLoad, TestStagesForTheTestAndMakesNothing) {
  TempFolder folder;
  const std::string path = SaveDesk(folder);
  const SimRun run = RunSim(ChangedThenLoaded(), {"/T", "/L" + path});
  EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Err;
  EXPECT_NE(run.Run.Out.find(Lines({"Successful Test: " + path})), std::string::npos) << run.Run.Out;
  std::vector<json> flags;
  for (const json& call : SentCalls(run)) flags.push_back(call.at("flags"));
  EXPECT_EQ(flags, (std::vector<json>{TestStagedPrimary, TestStaged, 2}));

  // The service's refusal of the whole desk is the run's answer.
  json refusing = ChangedThenLoaded();
  refusing["devices"][1]["change_result"] = -2;
  const SimRun refused = RunSim(refusing, {"/T", "/L" + path});
  EXPECT_EQ(refused.Run.ExitCode, 1);
  EXPECT_NE(refused.Run.Out.find(Lines({"Error DISP_CHANGE_BADMODE"})), std::string::npos) << refused.Run.Out;
}

// A desk that reads back otherwise after the service said yes is a failure, and says where.
TEST(ProfileLoad, ReadBackOtherwiseIsAFailure) {
  TempFolder folder;
  const std::string path = SaveDesk(folder);
  const SimRun run = RunSim(ChangedDesk(), {"/L" + path});
  EXPECT_EQ(run.Run.ExitCode, 1);
  EXPECT_NE(run.Run.Out.find(Lines({"Error " + path + " was loaded, and the desk reads back otherwise."})),
            std::string::npos) << run.Run.Out;
  EXPECT_NE(run.Run.Err.find("DP-1 does not show what " + path + " holds: it shows 1600x1200 at 60.00 Hz, not "
                             "1920x1200 at 59.95 Hz"),
            std::string::npos) << run.Run.Err;
  const SimRun json = RunSim(ChangedDesk(), {"/J", "/L" + path});
  EXPECT_EQ(json.Run.ExitCode, 1);
  const nlohmann::json document = nlohmann::json::parse(json.Run.Out);
  EXPECT_EQ(document["profile_run"]["result"]["name"], "DISP_CHANGE_SUCCESSFUL");
  EXPECT_TRUE(document.contains("error"));
}

// A mode a monitor no longer lists: named, one line per monitor, and nothing is sent.
TEST(ProfileLoad, ModeThatIsGoneSendsNothing) {
  TempFolder folder;
  const std::string path = SaveDesk(folder);
  json machine = ChangedThenLoaded();
  machine["devices"][0]["modes"].erase(0);
  machine["devices"][1]["modes"].erase(0);
  const SimRun run = RunSim(machine, {"/L" + path});
  EXPECT_EQ(run.Run.ExitCode, 1);
  EXPECT_NE(run.Run.Out.find(Lines({"Error DISP_CHANGE_BADMODE"})), std::string::npos) << run.Run.Out;
  const std::string program = SimProgramName();
  EXPECT_EQ(run.Run.Err, Lines({program + ": device 0 DP-1 lists no mode 1920x1200 at 59.95 Hz",
                                program + ": device 1 DP-2 lists no mode 1920x1200 at 60.00 Hz"})
                             );
  EXPECT_TRUE(run.Calls("ChangeDisplaySettingsExA").empty());
}

// The monitors swapped cables: each pairs by its serial, and takes its own place.
TEST(ProfileLoad, MonitorsFollowTheirSerialsAcrossConnectors) {
  TempFolder folder;
  const std::string path = SaveDesk(folder);
  json machine = ChangedDesk();
  std::swap(machine["devices"][0]["monitor"], machine["devices"][1]["monitor"]);
  json after = Desk();
  std::swap(after["devices"][0]["monitor"], after["devices"][1]["monitor"]);
  std::swap(after["devices"][0]["current"], after["devices"][1]["current"]);
  std::swap(after["devices"][0]["flags"], after["devices"][1]["flags"]);
  machine["after_change"] = after;
  const SimRun run = RunSim(machine, {"/L" + path});
  EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Err << run.Run.Out;
  EXPECT_NE(run.Run.Out.find(Lines({"  Device 0 DP-1 is DP-2, paired by serial", "  Device 1 DP-2 is DP-1, paired by serial"})),
            std::string::npos) << run.Run.Out;
  const std::vector<json> sent = SentCalls(run);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["name"], "DP-1");
  EXPECT_EQ(sent[0]["orientation"], 1);
  EXPECT_EQ(sent[1]["name"], "DP-2");
  EXPECT_EQ(sent[1]["flags"], StagedPrimary);
  EXPECT_EQ(sent[1]["exact_mhz"], 59950);
}

// Among a folder's profiles: the match with the most pairs by hardware, then the first name.
TEST(ProfileMatch, PicksTheBestFitThenTheFirstName) {
  TempFolder folder;
  const std::string best = SaveDesk(folder, "b.json");
  json byConnector = json::parse(ReadFile(best));
  for (json& device : byConnector["devices"]) device["monitor"] = {{"connector", device["name"]}};
  WriteFile(folder.File("a.json"), byConnector.dump());
  // A profile of one monitor more than there are: it cannot match.
  json bigger = json::parse(ReadFile(best));
  bigger["devices"].push_back({{"name", "DP-3"}, {"monitor", {{"connector", "DP-3"}}}, {"enabled", true},
                               {"primary", false}, {"mode", bigger["devices"][0]["mode"]},
                               {"position", {{"x", 0}, {"y", 2000}}}, {"rotation", 0}});
  WriteFile(folder.File("c.json"), bigger.dump());
  WriteFile(folder.File("d.json"), ReadFile(best));
  WriteFile(folder.File("notes.txt"), "not a profile");
  // A folder named like a profile is not one, and is not read.
  std::filesystem::create_directory(folder.File("0.json"));

  const SimRun run = RunSim(ChangedThenLoaded(), {"/M" + folder.Path});
  EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Err;
  EXPECT_EQ(run.Run.Out.substr(0, run.Run.Out.find("\r\n")), "Profile " + best);
  EXPECT_NE(run.Run.Out.find(Lines({"  Also matched: " + folder.File("d.json"), "  Also matched: " + folder.File("a.json")})),
            std::string::npos) << run.Run.Out;
  EXPECT_EQ(run.Run.Err.find("0.json"), std::string::npos) << run.Run.Err;

  // Only the profile with a monitor that is not there: none matches, and nothing is sent.
  TempFolder none;
  WriteFile(none.File("c.json"), bigger.dump());
  const SimRun refused = RunSim(ChangedDesk(), {"/M" + none.Path});
  EXPECT_EQ(refused.Run.ExitCode, 1);
  EXPECT_EQ(refused.Run.Out, Lines({"Cannot use folder " + none.Path + " - no profile in it matches the connected monitors."}));
  EXPECT_NE(refused.Run.Err.find(": its monitor DP-3 is not connected"), std::string::npos) << refused.Run.Err;
  EXPECT_TRUE(refused.Calls("ChangeDisplaySettingsExA").empty());

  // Without a folder: the configuration folder's tavelon.
  const SimRun home = RunSim(ChangedThenLoaded(), {"/T", "/M"}, {.Environment = {{"XDG_CONFIG_HOME", none.Path + "/x"}}});
  EXPECT_EQ(home.Run.Out, Lines({"Cannot use folder " + none.Path + "/x/tavelon - No such file or directory."}));
}

// The units a profile says are the desk's: logical where the service says its places count
// logical units, else pixels, whatever scales it has (GNOME in its physical layout mode).
TEST(ProfileSave, UnitsAreTheOnesTheServiceSays) {
  TempFolder folder;
  const std::string path = folder.File("desk.json");
  json physical = Desk();
  for (json& device : physical["devices"]) {
    if (device["current"].is_object()) device["current"].erase("logical_units");
  }
  for (const auto& [machine, units] : {std::pair{Desk(), "logical"}, std::pair{physical, "pixels"}}) {
    ASSERT_EQ(RunSim(machine, {"/S" + path}).Run.ExitCode, 0);
    EXPECT_EQ(json::parse(ReadFile(path))["profile"]["units"], units);
  }
}

// The saved desk in pixels: DP-1 1920x1200 at the origin, DP-2 turned beside it, as X11 (no
// scales) or GNOME in its physical layout mode (scales) would save it.
json PixelsProfile(const json& scaleOne, const json& scaleTwo) {
  const json mode = {{"width", 1920}, {"height", 1200}, {"refresh_mhz", 59950}, {"interlaced", false}};
  json turnedMode = mode;
  turnedMode["refresh_mhz"] = 60000;
  return {{"profile", {{"format", 1}, {"service", "x11"}, {"units", "pixels"}}},
          {"devices",
           {{{"name", "DP-1"}, {"monitor", {{"connector", "DP-1"}}}, {"enabled", true}, {"primary", true},
             {"mode", mode}, {"position", {{"x", 0}, {"y", 0}}}, {"rotation", 0}, {"scale", scaleOne}},
            {{"name", "DP-2"}, {"monitor", {{"connector", "DP-2"}}}, {"enabled", true}, {"primary", false},
             {"mode", turnedMode}, {"position", {{"x", 1920}, {"y", 0}}}, {"rotation", 90}, {"scale", scaleTwo}},
            {{"name", "HDMI-1"}, {"monitor", {{"connector", "HDMI-1"}}}, {"enabled", false}}}}};
}

// The desk at scale 1 everywhere, DP-2 beside DP-1's 1920 pixels; without scales and in
// pixels (X11) when the service has none.
json AtScaleOne(bool scales) {
  json desk = Desk();
  for (json& device : desk["devices"]) {
    json& current = device["current"];
    if (!current.is_object()) continue;
    for (const char* key : {"scale_milli", "logical_width", "logical_height", "logical_units"}) current.erase(key);
    if (scales) {
      current["scale_milli"] = 1000;
      current["logical_units"] = true;
    }
  }
  desk["devices"][1]["current"]["x"] = 1920;
  return desk;
}

// A profile in pixels loaded on a desk of logical units: without scales each monitor goes to
// scale 1, at the same places; with scales every place is mapped so that the desk stays
// joined, and the desk read back in its own units is the profile's.
TEST(ProfileLoad, PixelsBecomeTheDesksLogicalUnits) {
  const struct {
    const char* What;
    json Profile;
    json After;
    std::int64_t SecondX;
    std::int64_t ScaleOne;
    std::int64_t ScaleTwo;
  } loads[] = {
      {"no scales: X11", PixelsProfile(nullptr, nullptr), AtScaleOne(true), 1920, 1000, 1000},
      {"scales: GNOME in its physical layout mode", PixelsProfile(1.25, 1.5), Desk(), 1536, 1250, 1500},
  };
  for (const auto& load : loads) {
    SCOPED_TRACE(load.What);
    TempFolder folder;
    const std::string path = folder.File("pixels.json");
    WriteFile(path, load.Profile.dump());
    json machine = Desk();
    machine["after_change"] = load.After;
    const SimRun run = RunSim(machine, {"/L" + path});
    EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Out << run.Run.Err;
    const std::vector<json> sent = SentCalls(run);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]["x"], 0);
    EXPECT_EQ(sent[0]["scale_milli"], load.ScaleOne);
    EXPECT_EQ(sent[1]["x"], load.SecondX);
    EXPECT_EQ(sent[1]["scale_milli"], load.ScaleTwo);
  }
}

// What the desk reads back after a load, compared in the desk's units: no scale is scale 1; a
// scale within a 256th of the one asked is that scale, and one past it is not; a place that
// differs in one coordinate differs.
TEST(ProfileLoad, ReadBackComparesScalesAndPlaces) {
  const std::string program = SimProgramName();
  const struct {
    const char* What;
    json Profile;  // null: the desk as saved
    json Machine;
    std::function<void(json&)> AfterChange;
    int ExitCode;
    std::string Err;
  } cases[] = {
      {"scale 1 on a desk without scales", PixelsProfile(1, 1), AtScaleOne(false), [](json&) {}, 0, ""},
      {"a scale three thousandths off", nullptr, Desk(),
       [](json& after) { after["devices"][0]["current"]["scale_milli"] = 1253; }, 0, ""},
      {"a scale four thousandths off, past a 256th", nullptr, Desk(),
       [](json& after) { after["devices"][0]["current"]["scale_milli"] = 1254; }, 1,
       program + ": DP-1 does not show what PATH holds: its scale is 1254/1000, not 1250/1000"},
      {"one coordinate off", nullptr, Desk(), [](json& after) { after["devices"][1]["current"]["y"] = 1; }, 1,
       program + ": DP-2 does not show what PATH holds: it is at 1536,1, not 1536,0"},
  };
  for (const auto& check : cases) {
    SCOPED_TRACE(check.What);
    TempFolder folder;
    const std::string path = check.Profile.is_null() ? SaveDesk(folder) : folder.File("desk.json");
    if (!check.Profile.is_null()) WriteFile(path, check.Profile.dump());
    json machine = check.Machine;
    machine["after_change"] = check.Machine;
    check.AfterChange(machine["after_change"]);
    const SimRun run = RunSim(machine, {"/L" + path});
    EXPECT_EQ(run.Run.ExitCode, check.ExitCode) << run.Run.Out << run.Run.Err;
    std::string err = check.Err;
    if (const std::size_t at = err.find("PATH"); at != std::string::npos) err.replace(at, 4, path);
    EXPECT_EQ(run.Run.Err, err.empty() ? "" : Lines({err}));
  }
}

// A monitor's name and serial with bytes that are no UTF-8 (an EDID's code page) are saved
// byte for byte, and the profile pairs with that very monitor by its serial.
TEST(ProfileSave, MonitorTextsAreKeptByteForByte) {
  json machine = Desk();
  // The fixture's characters U+0080 to U+00FF are the service's bytes: C9 and B0 alone, no UTF-8.
  json& monitor = machine["devices"][0]["monitor"];
  monitor["model"] = "\u00c9cran \u00b0";
  monitor["serial"] = "7MT\u00ff\u0080";
  TempFolder folder;
  const std::string path = folder.File("desk.json");
  const SimRun save = RunSim(machine, {"/S" + path});
  ASSERT_EQ(save.Run.ExitCode, 0) << save.Run.Out;
  const std::string text = ReadFile(path);
  EXPECT_EQ(ProfileDocumentProblem(text), "");
  EXPECT_NE(text.find(R"("model": "\udcc9cran \udcb0")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("serial": "7MT\udcff\udc80")"), std::string::npos) << text;
  machine["after_change"] = machine;
  const SimRun load = RunSim(machine, {"/L" + path});
  EXPECT_EQ(load.Run.ExitCode, 0) << load.Run.Out << load.Run.Err;
  EXPECT_NE(load.Run.Out.find("  Device 0 DP-1 is DP-1, paired by serial"), std::string::npos) << load.Run.Out;
}

struct Refusal {
  std::vector<std::string> Arguments;
  std::string Line;
};

// Refused before the first display call: the log stays empty.
TEST(ProfileSwitches, RefusedBeforeAnyDisplayCall) {
  const Refusal refusals[] = {
      {{"/Sa.json", "/Lb.json"}, "Cannot use switch L with switch S - a run saves, loads or picks one profile."},
      {{"/La.json", "/M"}, "Cannot use switch M with switch L - a run saves, loads or picks one profile."},
      {{"/La.json", "/D1"}, "Cannot use switch D with switch L - a profile sets the whole desk."},
      {{"/Ma", "/P1"}, "Cannot use switch P with switch M - a profile sets the whole desk."},
      {{"/La.json", "/R90"}, "Cannot use switch R with switch L - a profile sets the whole desk."},
      {{"/T", "/Sa.json"}, "Cannot use switch T with switch S - saving changes no display."},
      {{"/L"}, "Cannot use switch L - it needs a file name, as in /Ldesk.json."},
      {{"/La.json", "/Lb.json"}, "Cannot use switch L twice - \"a.json\" and \"b.json\"."},
  };
  for (const Refusal& refusal : refusals) {
    const SimRun run = RunSim(Desk(), refusal.Arguments);
    EXPECT_EQ(run.Run.ExitCode, 1) << refusal.Line;
    EXPECT_EQ(run.Run.Out, Lines({refusal.Line}));
    EXPECT_TRUE(run.Log.empty()) << refusal.Line;
  }
}

struct BadProfile {
  std::string Text;
  std::string Why;
};

// A file that is no profile is refused whole, and nothing is sent.
TEST(ProfileLoad, FileThatIsNoProfileIsRefused) {
  TempFolder folder;
  const json good = json::parse(ReadFile(SaveDesk(folder)));
  const auto with = [&](const std::function<void(json&)>& change) {
    json profile = good;
    change(profile);
    return profile.dump();
  };
  const BadProfile cases[] = {
      {"{\"profile\": ", "it is not JSON"},
      {"[1, 2]", "it is not a JSON object"},
      {with([](json& p) { p["profile"]["format"] = 2; }), "its format is 2; this tavelon reads format 1"},
      {with([](json& p) { p["devices"] = json::array(); }), "its \"devices\" list is empty or too long"},
      {with([](json& p) { p["devices"][0]["rotation"] = 45; }), "device 1's \"rotation\" is not 0, 90, 180 or 270"},
      {with([](json& p) { p["devices"][1]["mode"]["width"] = 0; }), "device 2's mode's \"width\" is not from 1 to 65535"},
      {with([](json& p) { p["devices"][0]["scale"] = 11; }), "device 1's \"scale\" is not a number above 0 and at most 10"},
      {with([](json& p) { p["devices"][0]["monitor"]["serial"] = 7; }),
       "device 1's monitor's \"serial\" is not a text of at most 255 bytes"},
      {with([](json& p) { p["devices"][0].erase("enabled"); }), "device 1 has no true or false \"enabled\""},
      {std::string(1100000, ' '), "it is larger than a profile can be (1 MiB)"},
  };
  for (const BadProfile& bad : cases) {
    const std::string path = folder.File("bad.json");
    WriteFile(path, bad.Text);
    const SimRun run = RunSim(ChangedDesk(), {"/L" + path});
    EXPECT_EQ(run.Run.ExitCode, 1) << bad.Why;
    EXPECT_EQ(run.Run.Out, Lines({"Cannot load " + path + " - " + bad.Why + "."}));
    EXPECT_TRUE(run.Calls("ChangeDisplaySettingsExA").empty()) << bad.Why;
  }
  const SimRun missing = RunSim(ChangedDesk(), {"/L" + folder.File("none.json")});
  EXPECT_EQ(missing.Run.Out,
            Lines({"Cannot load " + folder.File("none.json") + " - it cannot be read (No such file or directory)."}));
}

}  // namespace
