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
      {{"/L"}, "Cannot use switch L - it needs a file name, as in /L desk.json."},
      {{"/La.json", "/Lb.json"}, "Cannot use switch L twice - \"a.json\" and \"b.json\"."},
  };
  for (const Refusal& refusal : refusals) {
    const SimRun run = RunSim(Desk(), refusal.Arguments);
    EXPECT_EQ(run.Run.ExitCode, 1) << refusal.Line;
    EXPECT_EQ(run.Run.Out, Lines({refusal.Line}));
    EXPECT_TRUE(run.Log.empty()) << refusal.Line;
  }
}

// The forms the README and the manual show, as the shell hands them over (~ expanded): the
// path is the next word when nothing follows the letter, whatever it starts with (a folder
// under /tmp was once read as /T, one under /home as /H); after /M a switch that may stand
// beside it stays a switch. ~/ written right after the letter is the home folder.
TEST(ProfileSwitches, PathAsTheNextWord) {
  TempFolder home;
  std::filesystem::create_directories(home.File(".config/tavelon"));
  const std::string folder = home.File(".config/tavelon");
  const std::string path = home.File(".config/tavelon/docked.json");
  const RunOptions options = {.Environment = {{"HOME", home.Path}}, .Unset = {"XDG_CONFIG_HOME"}};
  const SimRun save = RunSim(Desk(), {"/S", path}, options);
  EXPECT_EQ(save.Run.Out, Lines({"Saved 3 devices to " + path}));
  EXPECT_EQ(save.Run.ExitCode, 0) << save.Run.Err;
  EXPECT_EQ(ProfileDocumentProblem(ReadFile(path)), "");

  // the words, the last line, and the flags of the call with no device: 0 makes the desk,
  // CDS_TEST tests it
  const std::tuple<std::vector<std::string>, std::string, std::uint32_t> cases[] = {
      {{"/L", path}, "Successful Load: " + path, 0},
      {{"/T", "/L", path}, "Successful Test: " + path, 2},
      {{"-l", path, "/T"}, "Successful Test: " + path, 2},
      {{"/M"}, "Successful Load: " + path, 0},
      {{"/T", "/M"}, "Successful Test: " + path, 2},
      {{"/M", "/T"}, "Successful Test: " + path, 2},
      {{"/m", "-t"}, "Successful Test: " + path, 2},
      {{"/M", folder}, "Successful Load: " + path, 0},
      {{"/L~/.config/tavelon/docked.json"}, "Successful Load: " + path, 0},
      {{"/M~/.config/tavelon"}, "Successful Load: " + path, 0},
  };
  for (const auto& [arguments, lastLine, applyFlags] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const SimRun run = RunSim(ChangedThenLoaded(), arguments, options);
    EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Err;
    EXPECT_TRUE(run.Run.Out.ends_with(Lines({lastLine}))) << run.Run.Out;
    const std::vector<json> sent = SentCalls(run);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent.back(), (json{{"name", ""}, {"flags", applyFlags}}));
  }
  // Saved through ~/ too, to the file the home folder holds.
  const SimRun tilde = RunSim(Desk(), {"/S~/docked.json"}, options);
  EXPECT_EQ(tilde.Run.Out, Lines({"Saved 3 devices to " + home.File("docked.json")}));
  EXPECT_EQ(ProfileDocumentProblem(ReadFile(home.File("docked.json"))), "");
}

// A word taken as a path is no switch for any other check: not the short usage, not help,
// not an unknown switch, not a switch beside a profile's. The run saves or loads that path.
TEST(ProfileSwitches, PathIsNeverASwitch) {
  const std::string noFile = " - it cannot be read (No such file or directory).";
  struct Case {
    std::vector<std::string> Arguments;
    std::string Line;
    bool Listed;  // the desk was read before the refusal
  };
  const Case cases[] = {
      {{"/L", "/home/none-tavelon/docked.json"}, "Cannot load /home/none-tavelon/docked.json" + noFile, true},
      {{"/S", "/run/none-tavelon/docked.json"},
       "Cannot save /run/none-tavelon/docked.json - it cannot be created (No such file or directory).", true},
      {{"/L", "none-tavelon.json"}, "Cannot load none-tavelon.json" + noFile, true},
      {{"/L", "/H"}, "Cannot load /H" + noFile, true},
      {{"/L", "--help"}, "Cannot load --help" + noFile, true},
      {{"/L", "--version"}, "Cannot load --version" + noFile, true},
      {{"/L", "--dry-run"}, "Cannot load --dry-run" + noFile, true},
      {{"/L", "/Coom.json"}, "Cannot load /Coom.json" + noFile, true},
      {{"/L", "/D1.json"}, "Cannot load /D1.json" + noFile, true},
      {{"/M", "/tmp/none-tavelon"}, "Cannot use folder /tmp/none-tavelon - No such file or directory.", true},
      {{"/S", "a.json", "/S", "b.json"}, "Cannot use switch S twice - \"a.json\" and \"b.json\".", false},
      {{"/L", "a.json", "/D1"}, "Cannot use switch D with switch L - a profile sets the whole desk.", false},
      {{"/S"}, "Cannot use switch S - it needs a file name, as in /S desk.json.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    const SimRun run = RunSim(ChangedDesk(), c.Arguments);
    EXPECT_EQ(run.Run.Out, Lines({c.Line}));
    EXPECT_EQ(run.Run.Err, "");
    EXPECT_EQ(run.Run.ExitCode, 1);
    EXPECT_EQ(run.Log.empty(), !c.Listed);
    EXPECT_TRUE(run.Calls("ChangeDisplaySettingsExA").empty());
  }
  // ~/ after the letter where HOME is not set: refused before the desk is read, no file named ~.
  const SimRun noHome = RunSim(Desk(), {"/S~/docked.json"}, {.Unset = {"HOME"}});
  EXPECT_EQ(noHome.Run.Out, Lines({"Cannot use switch S - \"~/docked.json\" starts with ~ and HOME is not set."}));
  EXPECT_EQ(noHome.Run.ExitCode, 1);
  EXPECT_TRUE(noHome.Log.empty());
}

// A refusal of the whole desk whose answer has no name still says one: the line a change
// writes for it.
TEST(ProfileLoad, AnswerWithoutANameSaysUnknown) {
  TempFolder folder;
  const std::string path = SaveDesk(folder);
  json refusing = ChangedThenLoaded();
  refusing["devices"][1]["change_result"] = 7;
  const SimRun run = RunSim(refusing, {"/L" + path});
  EXPECT_EQ(run.Run.ExitCode, 1);
  EXPECT_TRUE(run.Run.Out.ends_with(Lines({"Error (unknown)"}))) << run.Run.Out;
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
