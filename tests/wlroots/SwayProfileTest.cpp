// Profiles on headless sway, desk after desk: each set with swaymsg, saved with /S, changed with
// swaymsg to another desk, loaded with /L, and read back with swaymsg -t get_outputs, which
// must show what it showed at save time. Sway 1.10 (Debian 13's) reports its headless heads as
// they are; sway 1.7 (Debian 12's) reports them off through the output manager while its IPC
// shows them on, so there no desk can be saved, and /S says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "Sim.h"
#include "SwaySession.h"
#include "WlrootsRun.h"

namespace {

// Sway's version as its IPC gives it: {major, minor}.
std::pair<int, int> SwayVersion(const SwaySession& sway) {
  const RunResult run = sway.Run("/usr/bin/swaymsg", {"-r", "-t", "get_version"});
  const nlohmann::json version = nlohmann::json::parse(run.Out);
  return {version.at("major").get<int>(), version.at("minor").get<int>()};
}

bool IsAtLeast110(const std::pair<int, int>& version) {
  return version.first > 1 || (version.first == 1 && version.second >= 10);
}

// Sway's view of the desk, output by output: "1024x768+0+0 normal 1.0" (the rectangle on the
// desktop, its transform as its IPC names it, its scale), or "inactive".
using Desk = std::map<std::string, std::string>;
Desk SwayDesk(const SwaySession& sway) {
  Desk outputs;
  const auto withSign = [](int number) { return (number < 0 ? "" : "+") + std::to_string(number); };
  for (const nlohmann::json& output : nlohmann::json::parse(sway.GetOutputs())) {
    const nlohmann::json& rect = output["rect"];
    outputs[output["name"]] = output["active"].get<bool>()
                                  ? std::to_string(rect["width"].get<int>()) + "x" +
                                        std::to_string(rect["height"].get<int>()) + withSign(rect["x"].get<int>()) +
                                        withSign(rect["y"].get<int>()) + " " + output["transform"].get<std::string>() +
                                        " " + output["scale"].dump()
                                  : "inactive";
  }
  return outputs;
}

// Everything sway's view says of each output that a profile holds: on or off, the rectangle,
// the mode with its refresh, the transform and the scale as sway keeps them.
std::map<std::string, nlohmann::json> SwayWhole(const SwaySession& sway) {
  std::map<std::string, nlohmann::json> outputs;
  for (const nlohmann::json& output : nlohmann::json::parse(sway.GetOutputs())) {
    nlohmann::json kept = {{"active", output["active"]}};
    if (output["active"].get<bool>()) {
      for (const char* field : {"rect", "current_mode", "transform", "scale"}) kept[field] = output[field];
    }
    outputs[output["name"]] = kept;
  }
  return outputs;
}

// Runs swaymsg commands in order, each as one message ("--" first, for negative places).
void Swaymsg(const SwaySession& sway, const std::vector<std::string>& commands) {
  for (const std::string& command : commands) {
    const RunResult run = sway.Run("/usr/bin/swaymsg", {"--", command});
    ASSERT_EQ(run.ExitCode, 0) << command << "\n" << run.Out << run.Err;
  }
}

// Two desks to change to before a load: every output on in a row at scale 1, unturned; and
// every output on, turned, scaled and moved.
const std::vector<std::string> RowOfThree = {
    "output HEADLESS-1 enable mode 1024x768 pos 0 0 transform normal scale 1",
    "output HEADLESS-2 enable mode 800x600 pos 1024 0 transform normal scale 1",
    "output HEADLESS-3 enable mode 1280x720 pos 1824 0 transform normal scale 1"};
// 1024x768 at 2 is 512x384; 1280x720 turned at 1.5 is 480x853.
const std::vector<std::string> Moved = {"output HEADLESS-1 pos 800 0 scale 2 transform normal",
                                        "output HEADLESS-2 pos 0 0 transform 180 scale 1",
                                        "output HEADLESS-3 pos 1312 0 transform 90 scale 1.5"};

// Each desk saved, changed, loaded: sway shows what it showed at save time; loaded once more
// as it is, it still does, and the run says success. The primary saved is the head at the
// desktop's origin, as the wlroots service names it.
TEST(SwayProfile, EachDeskComesBackAsSaved) {
  const struct {
    const char* What;
    std::vector<std::string> Commands;  // swaymsg's, from the session's start
    std::vector<std::string> Changed;
    Desk Shown;           // the desk as sway shows it, for the reader
    std::string Primary;  // the device the profile marks primary
  } desks[] = {
      {"staggered, one below another",
       {"output HEADLESS-2 pos 1024 100", "output HEADLESS-3 pos 200 768"},
       Moved,
       {{"HEADLESS-1", "1024x768+0+0 normal 1.0"},
        {"HEADLESS-2", "800x600+1024+100 normal 1.0"},
        {"HEADLESS-3", "1280x720+200+768 normal 1.0"}},
       "HEADLESS-1"},
      // Sway's IPC names the turn the picture takes clockwise.
      {"one turned 90, another 270",
       {"output HEADLESS-2 pos 1024 0 transform 90", "output HEADLESS-3 pos 1624 0 transform 270"},
       RowOfThree,
       {{"HEADLESS-1", "1024x768+0+0 normal 1.0"},
        {"HEADLESS-2", "600x800+1024+0 90 1.0"},
        {"HEADLESS-3", "720x1280+1624+0 270 1.0"}},
       "HEADLESS-1"},
      // 800x600 at 1.5 is 533x400 (sway cuts the quotient); 1280x720 at 1.25 is 1024x576.
      {"scales 1.5 and 1.25",
       {"output HEADLESS-2 pos 1024 0 scale 1.5", "output HEADLESS-3 pos 1557 0 scale 1.25"},
       Moved,
       {{"HEADLESS-1", "1024x768+0+0 normal 1.0"},
        {"HEADLESS-2", "533x400+1024+0 normal 1.5"},
        {"HEADLESS-3", "1024x576+1557+0 normal 1.25"}},
       "HEADLESS-1"},
      {"one off, the others on",
       {"output HEADLESS-2 disable", "output HEADLESS-3 pos 1024 0"},
       RowOfThree,
       {{"HEADLESS-1", "1024x768+0+0 normal 1.0"}, {"HEADLESS-2", "inactive"}, {"HEADLESS-3", "1280x720+1024+0 normal 1.0"}},
       "HEADLESS-1"},
      {"the primary elsewhere: HEADLESS-2 at the origin, HEADLESS-1 left of it",
       {"output HEADLESS-1 pos -1024 0", "output HEADLESS-2 pos 0 0", "output HEADLESS-3 pos 800 -100"},
       Moved,
       {{"HEADLESS-1", "1024x768-1024+0 normal 1.0"},
        {"HEADLESS-2", "800x600+0+0 normal 1.0"},
        {"HEADLESS-3", "1280x720+800-100 normal 1.0"}},
       "HEADLESS-2"},
      // No head at the origin: the protocol has no primary, and the profile marks none.
      {"no head at the origin",
       {"output HEADLESS-1 pos 100 0", "output HEADLESS-2 pos 1124 0", "output HEADLESS-3 pos 1924 0"},
       Moved,
       {{"HEADLESS-1", "1024x768+100+0 normal 1.0"},
        {"HEADLESS-2", "800x600+1124+0 normal 1.0"},
        {"HEADLESS-3", "1280x720+1924+0 normal 1.0"}},
       ""},
      // Off, a headless head lists no mode: the load sends it the saved one all the same.
      {"a head saved on is off before the load",
       {"output HEADLESS-3 pos 1024 768"},
       {"output HEADLESS-3 disable"},
       {{"HEADLESS-1", "1024x768+0+0 normal 1.0"},
        {"HEADLESS-2", "800x600+1024+0 normal 1.0"},
        {"HEADLESS-3", "1280x720+1024+768 normal 1.0"}},
       "HEADLESS-1"},
      // 800x600 turned at 1.25 is 480x640; 1280x720 turned at 1.5 is 480x853.
      {"all at once: one off, two turned and scaled, the primary elsewhere",
       {"output HEADLESS-1 disable", "output HEADLESS-2 pos 0 0 transform 270 scale 1.25",
        "output HEADLESS-3 pos 480 0 transform 90 scale 1.5"},
       RowOfThree,
       {{"HEADLESS-1", "inactive"}, {"HEADLESS-2", "480x640+0+0 270 1.25"}, {"HEADLESS-3", "480x853+480+0 90 1.5"}},
       "HEADLESS-2"},
  };
  for (const auto& desk : desks) {
    SCOPED_TRACE(desk.What);
    const SwaySession sway(3);
    if (const std::pair<int, int> version = SwayVersion(sway); !IsAtLeast110(version)) {
      GTEST_SKIP() << "sway " << version.first << "." << version.second << " reports its headless heads off through the output manager, so no desk can be saved; "
                      "these desks need sway 1.10 (they run among Debian 13's desktops)";
    }
    Swaymsg(sway, desk.Commands);
    ASSERT_EQ(SwayDesk(sway), desk.Shown);
    const auto atSave = SwayWhole(sway);
    const std::string path = sway.RuntimeDir + "/desk.json";
    const RunResult save = sway.Run(TAVELON_PATH, {"/S" + path});
    ASSERT_EQ(save.ExitCode, 0) << save.Out << save.Err;
    ASSERT_EQ(save.Err, "");
    const nlohmann::json saved = nlohmann::json::parse(ReadFile(path));
    std::string primary;
    for (const nlohmann::json& device : saved.at("devices")) {
      if (device.value("primary", false)) primary += device.at("name").get<std::string>();
    }
    EXPECT_EQ(primary, desk.Primary) << saved.dump(2);

    Swaymsg(sway, desk.Changed);
    ASSERT_NE(SwayWhole(sway), atSave) << sway.GetOutputs();

    const RunResult load = sway.Run(TAVELON_PATH, {"/L" + path});
    EXPECT_EQ(load.ExitCode, 0) << load.Out << load.Err;
    EXPECT_EQ(load.Err, "");
    EXPECT_NE(load.Out.find("Successful Load: " + path), std::string::npos) << load.Out;
    EXPECT_EQ(SwayDesk(sway), desk.Shown);
    EXPECT_EQ(SwayWhole(sway), atSave);

    const RunResult again = sway.Run(TAVELON_PATH, {"/L" + path});
    EXPECT_EQ(again.ExitCode, 0) << again.Out << again.Err;
    EXPECT_NE(again.Out.find("Successful Load: " + path), std::string::npos) << again.Out;
    EXPECT_EQ(SwayWhole(sway), atSave);
  }
}

// The files a folder holds, by name.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// A desk whose heads the output manager reports off cannot be loaded, so it is not saved: exit
// code 1, the reason, and no file, not even a temporary one. On sway 1.7 that is every desk of
// headless heads (its IPC shows them on); on 1.10, one whose outputs swaymsg turned off.
TEST(SwayProfile, SaveOfADeskWithNoHeadOnIsRefused) {
  const SwaySession sway(3);
  if (IsAtLeast110(SwayVersion(sway))) {
    Swaymsg(sway, {"output HEADLESS-1 disable", "output HEADLESS-2 disable", "output HEADLESS-3 disable"});
    ASSERT_EQ(SwayDesk(sway),
              (Desk{{"HEADLESS-1", "inactive"}, {"HEADLESS-2", "inactive"}, {"HEADLESS-3", "inactive"}}));
  } else {
    EXPECT_EQ(SwayDesk(sway), (Desk{{"HEADLESS-1", "1024x768+0+0 normal 1.0"},
                                    {"HEADLESS-2", "800x600+1024+0 normal 1.0"},
                                    {"HEADLESS-3", "1280x720+1824+0 normal 1.0"}}));
  }
  const std::map<std::string, std::string> heads = WlrRandrHeads(sway.Run("/usr/bin/wlr-randr", {}).Out);
  EXPECT_EQ(heads, (std::map<std::string, std::string>{{"HEADLESS-1", "off"}, {"HEADLESS-2", "off"},
                                                       {"HEADLESS-3", "off"}}));
  const std::set<std::string> before = FilesIn(sway.RuntimeDir);
  const std::string path = sway.RuntimeDir + "/desk.json";
  const RunResult save = sway.Run(TAVELON_PATH, {"/S" + path});
  EXPECT_EQ(save.ExitCode, 1) << save.Out << save.Err;
  EXPECT_EQ(save.Out, Lines({"Cannot save " + path + " - no monitor is on, and a desk with none cannot be loaded."}));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(FilesIn(sway.RuntimeDir), before);
}

}  // namespace
