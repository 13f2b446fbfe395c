// Layout profiles on the simulated machine: what /S saves, what /L and /M send (every device
// staged, then one call that makes them), the desk read back after it, and every refusal,
// which sends nothing. The machine logs every call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path), {}), 1);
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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path), {}), 1);
}

// Every entry below folder with its kind and permission bits, in name order: "desk.json file
// 600", "config folder 700", "desk.json link" (a link is not followed).
std::vector<std::string> FolderContents(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const fs::file_status status = entry.symlink_status();
    const std::pair<fs::file_type, const char*> kinds[] = {
        {fs::file_type::regular, "file"}, {fs::file_type::directory, "folder"}, {fs::file_type::symlink, "link"},
        {fs::file_type::fifo, "pipe"},    {fs::file_type::character, "device"}, {fs::file_type::socket, "socket"}};
    std::string kind = "other";
    for (const auto& [type, name] : kinds) {
      if (status.type() == type) kind = name;
    }
    std::string line = entry.path().lexically_relative(folder).string() + " " + kind;
    if (kind != "link") {
      char bits[8];
      std::snprintf(bits, sizeof bits, " %o", static_cast<unsigned>(status.permissions() & fs::perms::mask));
      line += bits;
    }
    entries.push_back(line);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// What stands where a save goes, planted in folder; elsewhere holds a file no save may touch.
using Planting = std::function<void(const std::string& folder, const std::string& elsewhere)>;

struct HostileSave {
  std::string Row;
  std::string Target;  // the path saved to, inside the folder
  Planting Plant;
  std::string Why;  // empty: saved
  std::vector<std::string> After;  // the folder afterwards, as FolderContents lists it
  bool NeedsRoot = false;
};

void PlantFile(const std::string& path, mode_t bits) {
  WriteFile(path, "old");
  ASSERT_EQ(chmod(path.c_str(), bits), 0);
}

// Whatever stands at the target or beside it, a save either writes a whole profile there as a
// regular file, or refuses and leaves everything as it was; it never writes through a link
// and leaves nothing of its own behind. New profiles and the folder /M reads are the user's
// alone: 0600 and 0700 under the usual umask of 022.
TEST(ProfileSave, HostileTargetsAreNeverDamaged) {
  const mode_t umaskBefore = umask(022);
  TempFolder reference;
  ASSERT_EQ(RunSim(Desk(), {"/S" + reference.File("desk.json")}).Run.ExitCode, 0);
  const std::string profileText = ReadFile(reference.File("desk.json"));
  const std::string longest(255, 'p');  // NAME_MAX on Linux file systems
  const std::string tooLong(256, 'p');
  const auto link = [](const std::string& name) {
    return [name](const std::string& folder, const std::string& elsewhere) {
      std::filesystem::create_symlink(elsewhere + "/victim.json", folder + "/" + name);
    };
  };
  const HostileSave rows[] = {
      {"a link at the name the old save wrote first", "desk.json", link("desk.json.tavelon-new"), "",
       {"desk.json file 600", "desk.json.tavelon-new link"}},
      {"the target a link", "desk.json", link("desk.json"), "it is a link, not a regular file", {"desk.json link"}},
      {"a named pipe", "desk.json",
       [](const std::string& folder, const std::string&) { ASSERT_EQ(mkfifo((folder + "/desk.json").c_str(), 0640), 0); },
       "it is a named pipe, not a regular file", {"desk.json pipe 640"}},
      {"a device node (/dev/null's numbers)", "desk.json",
       [](const std::string& folder, const std::string&) {
         ASSERT_EQ(mknod((folder + "/desk.json").c_str(), S_IFCHR | 0640, makedev(1, 3)), 0);
       },
       "it is a device, not a regular file", {"desk.json device 640"}, true},
      {"a folder", "desk.json",
       [](const std::string& folder, const std::string&) {
         ASSERT_TRUE(std::filesystem::create_directory(folder + "/desk.json"));
         ASSERT_EQ(chmod((folder + "/desk.json").c_str(), 0750), 0);
       },
       "it is a folder, not a regular file", {"desk.json folder 750"}},
      {"a name of 255 bytes", longest, nullptr, "", {longest + " file 600"}},
      {"a file kept at 0600", "desk.json",
       [](const std::string& folder, const std::string&) { PlantFile(folder + "/desk.json", 0600); }, "",
       {"desk.json file 600"}},
      {"a file kept at 0664", "desk.json",
       [](const std::string& folder, const std::string&) { PlantFile(folder + "/desk.json", 0664); }, "",
       {"desk.json file 664"}},
      {"a new file", "desk.json", nullptr, "", {"desk.json file 600"}},
      {"the folder /M reads, and its configuration folder, missing", "config/tavelon/desk.json", nullptr, "",
       {"config folder 700", "config/tavelon folder 700", "config/tavelon/desk.json file 600"}},
      {"the folder /M reads missing in a configuration folder that is there", "config/tavelon/desk.json",
       [](const std::string& folder, const std::string&) {
         ASSERT_TRUE(std::filesystem::create_directory(folder + "/config"));
         ASSERT_EQ(chmod((folder + "/config").c_str(), 0755), 0);
       },
       "", {"config folder 755", "config/tavelon folder 700", "config/tavelon/desk.json file 600"}},
      {"another missing folder", "other/desk.json", nullptr, "it cannot be created (No such file or directory)", {}},
      {"a name too long for the folder /M reads, which is made and goes again", "config/tavelon/" + tooLong, nullptr,
       "it cannot be created (File name too long)", {}},
  };
  for (const HostileSave& row : rows) {
    SCOPED_TRACE(row.Row);
    if (row.NeedsRoot && geteuid() != 0) {
      std::printf("Skipped the row \"%s\": mknod needs root\n", row.Row.c_str());
      continue;
    }
    TempFolder folder;
    TempFolder elsewhere;
    WriteFile(elsewhere.File("victim.json"), "keep");
    ASSERT_EQ(chmod(elsewhere.File("victim.json").c_str(), 0644), 0);
    if (row.Plant) row.Plant(folder.Path, elsewhere.Path);
    const std::string path = folder.File(row.Target);
    const SimRun run = RunSim(Desk(), {"/S" + path}, {.Environment = {{"XDG_CONFIG_HOME", folder.File("config")}}});
    EXPECT_EQ(run.Run.ExitCode, row.Why.empty() ? 0 : 1);
    EXPECT_EQ(run.Run.Out,
              Lines({row.Why.empty() ? "Saved 3 devices to " + path : "Cannot save " + path + " - " + row.Why + "."}));
    EXPECT_EQ(FolderContents(folder.Path), row.After);
    struct stat target {};
    if (lstat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
      EXPECT_EQ(ReadFile(path), row.Why.empty() ? profileText : "old");
    }
    EXPECT_EQ(FolderContents(elsewhere.Path), (std::vector<std::string>{"victim.json file 644"}));
    EXPECT_EQ(ReadFile(elsewhere.File("victim.json")), "keep");
  }
  umask(umaskBefore);
}

// Waits, ten seconds at most, until every pipe is read empty: each run has its machine and
// waits for the end of it.
void AwaitAllRead(const int (&pipes)[2]) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (const int pipe : pipes) {
    int unread = 1;
    while (ioctl(pipe, FIONREAD, &unread) == 0 && unread > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
}

// Two saves of one file at once, of two desks: both succeed, and the file is one of the two
// whole. Each run reads its machine from a named pipe at its first display call; both
// machines wait in their pipes, and once both runs have read them, the pipes close together
// and both runs go on at once, so that their writes meet. They do not meet in every round.
TEST(ProfileSave, TwoAtOnceBothSucceedAndTheFileIsOneOfThemWhole) {
  const json machines[] = {Desk(), ChangedDesk()};
  std::string alone[2];
  TempFolder reference;
  for (int k = 0; k < 2; ++k) {
    const std::string path = reference.File("desk" + std::to_string(k) + ".json");
    ASSERT_EQ(RunSim(machines[k], {"/S" + path}).Run.ExitCode, 0);
    alone[k] = ReadFile(path);
  }
  ASSERT_NE(alone[0], alone[1]);
  TempFolder pipes;
  const std::string machinePipes[] = {pipes.File("machine0"), pipes.File("machine1")};
  for (const std::string& pipe : machinePipes) ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  TempFolder folder;
  const std::string path = folder.File("desk.json");
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RunResult runs[2];
    int ends[2];
    for (int k = 0; k < 2; ++k) {
      ends[k] = open(machinePipes[k].c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_NE(ends[k], -1);
      const std::string text = machines[k].dump();
      ASSERT_EQ(write(ends[k], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    std::thread savers[2];
    for (int k = 0; k < 2; ++k) {
      savers[k] = std::thread([&, k] {
        runs[k] = RunProgram(SimPath(), {.Arguments = {"/S" + path},
                                         .Environment = {{"TAVELON_SIM_MACHINE", machinePipes[k]},
                                                         {"ASAN_OPTIONS", "exitcode=86"},
                                                         {"UBSAN_OPTIONS", "exitcode=86"}}});
      });
    }
    AwaitAllRead(ends);
    for (const int end : ends) close(end);
    for (std::thread& saver : savers) saver.join();
    for (const RunResult& run : runs) {
      EXPECT_EQ(run.ExitCode, 0) << run.Err;
      EXPECT_EQ(run.Out, Lines({"Saved 3 devices to " + path}));
    }
    const std::string saved = ReadFile(path);
    EXPECT_TRUE(saved == alone[0] || saved == alone[1]) << saved;
    EXPECT_EQ(FolderContents(folder.Path), (std::vector<std::string>{"desk.json file 600"}));
  }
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

// A desktop that flags no primary (a wlroots desk with no monitor at the origin) saves none,
// and its profile loads asking for none: every device staged without CDS_SET_PRIMARY.
TEST(ProfileLoad, DeskWithoutAPrimaryComesBackWithoutOne) {
  TempFolder folder;
  json machine = Desk();
  machine["devices"][0]["flags"] = 1;
  const std::string path = folder.File("none.json");
  ASSERT_EQ(RunSim(machine, {"/S" + path}).Run.ExitCode, 0);
  for (const json& device : json::parse(ReadFile(path))["devices"]) EXPECT_FALSE(device.value("primary", false));
  const SimRun run = RunSim(machine, {"/L" + path});
  EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Out << run.Run.Err;
  std::vector<json> flags;
  for (const json& call : SentCalls(run)) flags.push_back(call.at("flags"));
  EXPECT_EQ(flags, (std::vector<json>{Staged, Staged, 0}));
}

// A device that is off and lists no mode at all (a headless output) is sent the saved mode,
// for its service to check; one that lists others but not the saved one is refused.
TEST(ProfileLoad, DeviceThatListsNoModeIsSentTheSavedOne) {
  TempFolder folder;
  const std::string path = SaveDesk(folder);
  json machine = ChangedThenLoaded();
  json& second = machine["devices"][1];
  second["flags"] = 0;
  second["current"] = nullptr;
  second["modes"] = json::array();
  const SimRun run = RunSim(machine, {"/L" + path});
  EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Out << run.Run.Err;
  const std::vector<json> sent = SentCalls(run);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1], (json{{"name", "DP-2"}, {"flags", Staged}, {"width", 1200}, {"height", 1920}, {"x", 1536},
                           {"y", 0}, {"exact_mhz", 60000}, {"orientation", 1}, {"scale_milli", 1500}}));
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
  // The outcome is the failure alone: no success is said before it.
  EXPECT_EQ(run.Run.Out.substr(run.Run.Out.find("Device 2")),
            Lines({"Device 2 HDMI-1 is HDMI-1, paired by connector",
                   "Error " + path + " was loaded, and the desk reads back otherwise."}));
  EXPECT_NE(run.Run.Err.find("DP-1 does not show what " + path + " holds: it shows 1600x1200 at 60.00 Hz, not "
                             "1920x1200 at 59.95 Hz"),
            std::string::npos) << run.Run.Err;
  const SimRun json = RunSim(ChangedDesk(), {"/J", "/L" + path});
  EXPECT_EQ(json.Run.ExitCode, 1);
  const nlohmann::json document = nlohmann::json::parse(json.Run.Out);
  EXPECT_EQ(document["profile_run"]["result"]["name"], "DISP_CHANGE_FAILED");
  EXPECT_EQ(document["error"], "Error " + path + " was loaded, and the desk reads back otherwise.");
}

// The desk that differs in one coordinate of one monitor only is not the saved one.
TEST(ProfileLoad, ReadBackOfOneCoordinateOffIsAFailure) {
  TempFolder folder;
  const std::string path = SaveDesk(folder);
  for (const char* coordinate : {"x", "y"}) {
    json machine = ChangedDesk();
    json after = Desk();
    after["devices"][1]["current"][coordinate] = after["devices"][1]["current"][coordinate].get<int>() + 1;
    machine["after_change"] = after;
    const SimRun run = RunSim(machine, {"/L" + path});
    EXPECT_EQ(run.Run.ExitCode, 1) << coordinate;
    const std::string shown = std::string(coordinate) == "x" ? "1537,0" : "1536,1";
    EXPECT_NE(run.Run.Err.find("DP-2 does not show what " + path + " holds: it is at " + shown + ", not 1536,0"),
              std::string::npos) << run.Run.Err;
  }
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
  const std::string tooLarge = with([](json& p) { p["devices"][0]["mode"]["refresh_mhz"] = 1; });
  const BadProfile cases[] = {
      {"{\"profile\": ", "it is not JSON (line 1, column 13)"},
      {"{\r\n  \"profile\": {\"format\": 1},\r\n  \"devices\": [}\r\n", "it is not JSON (line 3, column 15)"},
      {"[1, 2]", "it is not a JSON object"},
      // A number no double holds, anywhere in the document, even in a member nothing reads.
      {tooLarge.substr(0, tooLarge.find("\"refresh_mhz\":1")) + "\"refresh_mhz\":1e400" +
           tooLarge.substr(tooLarge.find("\"refresh_mhz\":1") + 15),
       "it holds a number too large to read"},
      {"{\"note\": -1e999, " + good.dump().substr(1), "it holds a number too large to read"},
      {with([](json& p) { p["profile"]["format"] = 2; }), "its format is 2; this tavelon reads format 1"},
      {with([](json& p) { p["profile"]["units"] = "furlongs"; }),
       "its profile's \"units\" is neither \"pixels\" nor \"logical\""},
      {with([](json& p) { p["devices"] = json::array(); }), "its \"devices\" list is empty or too long"},
      {with([](json& p) { p["devices"][0]["rotation"] = 45; }), "device 0's \"rotation\" is not 0, 90, 180 or 270"},
      {with([](json& p) { p["devices"][0]["rotation"] = 360; }), "device 0's \"rotation\" is not 0, 90, 180 or 270"},
      {with([](json& p) { p["devices"][1]["rotation"] = -90; }), "device 1's \"rotation\" is not 0, 90, 180 or 270"},
      {with([](json& p) { p["devices"][1]["mode"]["width"] = 0; }), "device 1's mode's \"width\" is not from 1 to 65535"},
      {with([](json& p) { p["devices"][1]["mode"]["height"] = 65536; }),
       "device 1's mode's \"height\" is not from 1 to 65535"},
      {with([](json& p) { p["devices"][0]["scale"] = 11; }),
       "device 0's \"scale\" is not a number from 0.004 (1/256) to 10"},
      // Below the finest step any compositor keeps: it would round to no scale at all.
      {with([](json& p) { p["devices"][0]["scale"] = 0.0004; }),
       "device 0's \"scale\" is not a number from 0.004 (1/256) to 10"},
      {with([](json& p) { p["devices"][0]["scale"] = 0.0039; }),
       "device 0's \"scale\" is not a number from 0.004 (1/256) to 10"},
      {with([](json& p) { p["devices"][0]["monitor"]["serial"] = 7; }),
       "device 0's monitor's \"serial\" is not a text of at most 255 characters"},
      {with([](json& p) { p["devices"][2]["name"] = std::string(256, 'a'); }),
       "device 2's \"name\" is not a text of at most 255 characters"},
      {with([](json& p) { p["devices"][0].erase("enabled"); }), "device 0 has no true or false \"enabled\""},
      // JSON's integers past 64 bits are refused as they are written, never wrapped.
      {with([](json& p) { p["devices"][0]["position"]["x"] = 18446744073709550592u; }),
       "device 0's position's \"x\" is not from -2147483648 to 2147483647"},
      {with([](json& p) { p["devices"][0]["position"]["y"] = -2147483649ll; }),
       "device 0's position's \"y\" is not from -2147483648 to 2147483647"},
      // 1920 pixels at 1.25 take 1536 logical units: one past the last one fits no more.
      {with([](json& p) { p["devices"][0]["position"]["x"] = 2147483648ll - 1535; }),
       "device 0 reaches past 2147483647, the edge of the desk"},
      {with([](json& p) { p["devices"][1]["primary"] = true; }),
       "it marks 2 of its 2 monitors on as \"primary\"; one at most is"},
      {with([](json& p) {
         for (json& device : p["devices"]) device = {{"name", device["name"]}, {"monitor", device["monitor"]}, {"enabled", false}};
       }),
       "it has no monitor on"},
      {with([](json& p) { p["devices"][0]["mirror_group"] = "x"; }), "device 0 has no whole number \"mirror_group\""},
      {with([](json& p) { p["devices"][0]["mirror_group"] = 1; }),
       "device 0's \"mirror_group\" is not the index of a device on, before it or itself"},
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
  // A pipe with no writer, a device and a folder: refused at once, never waited on.
  const std::string pipe = folder.File("pipe.json");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::pair<std::string, std::string> notFiles[] = {
      {pipe, "it is a named pipe, not a regular file"},
      {"/dev/null", "it is a device, not a regular file"},
      {folder.Path, "it is a folder, not a regular file"},
  };
  for (const auto& [path, why] : notFiles) {
    const SimRun run = RunSim(ChangedDesk(), {"/L" + path});
    EXPECT_EQ(run.Run.Out, Lines({"Cannot load " + path + " - " + why + "."}));
  }
  const SimRun missing = RunSim(ChangedDesk(), {"/L" + folder.File("none.json")});
  EXPECT_EQ(missing.Run.Out,
            Lines({"Cannot load " + folder.File("none.json") + " - it cannot be read (No such file or directory)."}));
}

}  // namespace

namespace {

// Every range is taken at its top: the far corner of the 32-bit desk, the finest and the
// largest scale, a name of 255 characters that takes 510 bytes, a monitor turned by 270.
TEST(ProfileLoad, ValuesAtTheTopOfTheirRangesAreTaken) {
  TempFolder folder;
  json profile = json::parse(ReadFile(SaveDesk(folder)));
  json& first = profile["devices"][0];
  first["position"] = {{"x", 2147483648ll - 1536}, {"y", 2147483648ll - 960}};
  first["name"] = "";
  for (int i = 0; i < 255; ++i) first["name"] = first["name"].get<std::string>() + "\xc3\xa9";
  json& second = profile["devices"][1];
  second["position"] = {{"x", -2147483648ll}, {"y", -2147483648ll}};
  second["rotation"] = 270;
  const std::string path = folder.File("tops.json");
  for (const double scale : {10.0, 1.0 / 256}) {
    second["scale"] = scale;
    WriteFile(path, profile.dump());
    const SimRun run = RunSim(ChangedDesk(), {"/T", "/L" + path});
    EXPECT_EQ(run.Run.ExitCode, 0) << scale << run.Run.Out << run.Run.Err;
    const std::vector<json> sent = SentCalls(run);
    ASSERT_EQ(sent.size(), 3u) << scale;
    EXPECT_EQ(sent[0]["x"], 2147483648ll - 1536);
    EXPECT_EQ(sent[0]["y"], 2147483648ll - 960);
    EXPECT_EQ(sent[1]["x"], -2147483648ll);
    EXPECT_EQ(sent[1]["orientation"], 3);
    EXPECT_EQ(sent[1]["scale_milli"], scale == 10.0 ? 10000 : 4);
  }
}

// A desk with no monitor on cannot be loaded, so it is not saved.
TEST(ProfileSave, DeskWithNoMonitorOnIsRefused) {
  TempFolder folder;
  json dark = Desk();
  for (json& device : dark["devices"]) {
    device["flags"] = 0;
    device["current"] = nullptr;
  }
  const std::string path = folder.File("dark.json");
  const SimRun run = RunSim(dark, {"/S" + path});
  EXPECT_EQ(run.Run.ExitCode, 1);
  EXPECT_EQ(run.Run.Out, Lines({"Cannot save " + path + " - no monitor is on, and a desk with none cannot be loaded."}));
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A path is the user's bytes: one that is not UTF-8 is written in the document as the listing
// writes a name, and the run that saved or loaded says so with exit code 0.
TEST(ProfileJson, PathThatIsNotUtf8IsWrittenSafely) {
  TempFolder folder;
  const std::string path = folder.File("desk-\xff\xfe.json");
  const SimRun saved = RunSim(Desk(), {"/J", "/S" + path});
  EXPECT_EQ(saved.Run.ExitCode, 0) << saved.Run.Err;
  EXPECT_EQ(nlohmann::json::parse(saved.Run.Out)["profile_run"]["file"], folder.Path + "/desk-\ufffd\ufffd.json");
  const SimRun loaded = RunSim(ChangedThenLoaded(), {"/J", "/L" + path});
  EXPECT_EQ(loaded.Run.ExitCode, 0) << loaded.Run.Err;
  EXPECT_EQ(nlohmann::json::parse(loaded.Run.Out)["profile_run"]["result"]["name"], "DISP_CHANGE_SUCCESSFUL");
}

// Two profiles of the same monitors, both paired by serial: the one saved on today's
// connectors wins over the one saved on others, whatever their names; twins without serial
// saved on today's connectors win over the same twins on others, paired in order.
TEST(ProfileMatch, TodaysConnectorsWinATie) {
  TempFolder folder;
  const std::string today = SaveDesk(folder, "b.json");
  json elsewhere = json::parse(ReadFile(today));
  elsewhere["devices"][0]["monitor"]["connector"] = "HDMI-A-1";
  elsewhere["devices"][1]["monitor"]["connector"] = "HDMI-A-2";
  WriteFile(folder.File("a.json"), elsewhere.dump());
  const SimRun run = RunSim(ChangedThenLoaded(), {"/T", "/M" + folder.Path});
  EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Err;
  EXPECT_EQ(run.Run.Out.substr(0, run.Run.Out.find("\r\n")), "Profile " + today);
  EXPECT_NE(run.Run.Out.find(Lines({"  Also matched: " + folder.File("a.json")})), std::string::npos) << run.Run.Out;

  TempFolder twins;
  json twinDesk = ChangedThenLoaded();
  for (json* machine : {&twinDesk, &twinDesk["after_change"]}) {
    for (json& device : (*machine)["devices"]) {
      device["monitor"].erase("serial");
      device["monitor"].erase("serial_number");
    }
  }
  const std::string twinsToday = twins.File("b.json");
  json twinProfile = json::parse(ReadFile(today));
  for (json& device : twinProfile["devices"]) device["monitor"].erase("serial");
  WriteFile(twinsToday, twinProfile.dump());
  twinProfile["devices"][0]["monitor"]["connector"] = "HDMI-A-1";
  twinProfile["devices"][1]["monitor"]["connector"] = "HDMI-A-2";
  WriteFile(twins.File("a.json"), twinProfile.dump());
  const SimRun twinRun = RunSim(twinDesk, {"/T", "/M" + twins.Path});
  EXPECT_EQ(twinRun.Run.ExitCode, 0) << twinRun.Run.Err;
  EXPECT_EQ(twinRun.Run.Out.substr(0, twinRun.Run.Out.find("\r\n")), "Profile " + twinsToday);
}

// Under /M a file that cannot be read is named and skipped; the best fit that is refused
// before anything is sent gives way to the next, and each is said.
TEST(ProfileMatch, RefusedBestFitGivesWayToTheNext) {
  TempFolder folder;
  const std::string best = SaveDesk(folder, "b.json");
  json byConnector = json::parse(ReadFile(best));
  for (json& device : byConnector["devices"]) device["monitor"] = {{"connector", device["name"]}};
  // A mode the monitor no longer lists: refused before the service is asked.
  json gone = json::parse(ReadFile(best));
  gone["devices"][0]["mode"]["width"] = 1280;
  WriteFile(folder.File("a-gone.json"), gone.dump());
  WriteFile(folder.File("c.json"), byConnector.dump());
  std::string huge = ReadFile(best);
  huge.insert(1, "\"note\": 1e400, ");
  WriteFile(folder.File("0-huge.json"), huge);

  const SimRun run = RunSim(ChangedThenLoaded(), {"/M" + folder.Path});
  EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Err;
  const std::string program = SimProgramName();
  EXPECT_NE(run.Run.Err.find(program + ": " + folder.File("0-huge.json") + " is skipped: it holds a number too large to read"),
            std::string::npos) << run.Run.Err;
  // a-gone.json and b.json pair by serial and fit best, a-gone.json first by its name.
  EXPECT_NE(run.Run.Err.find(program + ": " + folder.File("a-gone.json") + " is refused (DISP_CHANGE_BADMODE); the next "
                             "profile that fits is tried: " + best),
            std::string::npos) << run.Run.Err;
  EXPECT_NE(run.Run.Out.find(Lines({"  Refused first: " + folder.File("a-gone.json") + ", DISP_CHANGE_BADMODE",
                                    "Successful Load: " + best})),
            std::string::npos) << run.Run.Out;
  // The refused profile sent nothing; the one made was tested first, then staged and made.
  std::vector<json> flags;
  for (const json& call : SentCalls(run)) flags.push_back(call.at("flags"));
  EXPECT_EQ(flags, (std::vector<json>{TestStagedPrimary, TestStaged, 2, StagedPrimary, Staged, 0}));

  // The service refuses every one in its test: each is said, and the last answer is the run's.
  json refusing = ChangedThenLoaded();
  refusing["devices"][1]["change_result"] = -2;
  const SimRun refused = RunSim(refusing, {"/J", "/M" + folder.Path});
  EXPECT_EQ(refused.Run.ExitCode, 1);
  const json document = json::parse(refused.Run.Out);
  EXPECT_EQ(document["profile_run"]["file"], folder.File("c.json"));
  EXPECT_EQ(document["profile_run"]["refused_first"],
            (json{{{"file", folder.File("a-gone.json")}, {"result", {{"name", "DISP_CHANGE_BADMODE"}, {"code", -2}}}},
                  {{"file", best}, {"result", {{"name", "DISP_CHANGE_BADMODE"}, {"code", -2}}}}}));
}

}  // namespace
