// tavelon on headless labwc, checked against wlr-randr, the client of the same protocol.
// labwc's headless outputs have no modes of their own: each is shown with one mode, its
// current size, and takes any size asked, as a custom mode; the others follow the layout
// rule, one at scale 2.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "LabwcSession.h"
#include "Sim.h"
#include "WlrootsRun.h"

namespace {

using Heads = std::map<std::string, std::string>;

TEST(Labwc, ListingAgreesWithWlrRandr) {
  const LabwcSession labwc;
  const Heads heads = WlrRandrHeads(labwc.WlrRandr());
  const RunResult run = labwc.Run(TAVELON_PATH, {});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const std::vector<std::string> names = ListedNames(run.Out);
  ASSERT_EQ(names.size(), heads.size()) << run.Out;
  // Device n is the n-th head wlr-randr shows: the order labwc announces them in.
  std::vector<std::string> shown;
  for (const nlohmann::json& head : nlohmann::json::parse(labwc.WlrRandr({"--json"}))) shown.push_back(head["name"]);
  EXPECT_EQ(names, shown) << run.Out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& state = heads.at(names[i]);
    const std::string size = state.substr(0, state.find(' '));
    std::string block = Lines({"Device Num: " + std::to_string(i) + " Device Name: \"" + names[i] + "\"  "});
    const std::size_t at = run.Out.find(block);
    ASSERT_NE(at, std::string::npos) << run.Out;
    block = run.Out.substr(at, run.Out.find("Device Num:", at + 1) - at);
    EXPECT_NE(block.find("DISPLAY_DEVICE_ATTACHED_TO_DESKTOP"), std::string::npos) << block;
    EXPECT_EQ(block.find("DISPLAY_DEVICE_PRIMARY_DEVICE") != std::string::npos, state.ends_with(" +0+0")) << block;
    EXPECT_NE(block.find("resolution: " + size.substr(0, size.find('x')) + "-" + size.substr(size.find('x') + 1)),
              std::string::npos)
        << block;
  }
}

// Steps in order, each from the layout the one before left; HEADLESS-1 at scale 2 is half as
// wide on the desktop as its size.
TEST(Labwc, HeadsTakeAnySizeAndTheDesktopStaysInOnePiece) {
  const LabwcSession labwc;
  labwc.WlrRandr({"--output", "HEADLESS-1", "--scale", "2"});
  const struct {
    std::vector<std::string> Arguments;
    std::string Outcome;
    Heads After;
  } steps[] = {
      {{}, "", {{"HEADLESS-1", "1280x720 +2560+0"}, {"HEADLESS-2", "1280x720 +1280+0"}, {"HEADLESS-3", "1280x720 +0+0"}}},
      // HEADLESS-1, at scale 2 now 640 wide, and at HEADLESS-2's right edge.
      {{"/DHEADLESS-2", "/X1024", "/Y768"},
       "Successful Change: HEADLESS-2 ",
       {{"HEADLESS-1", "1280x720 +2304+0"}, {"HEADLESS-2", "1024x768 +1280+0"}, {"HEADLESS-3", "1280x720 +0+0"}}},
      {{"/DHEADLESS-1", "/X800", "/Y600", "/F50"},
       "Successful Change: HEADLESS-1 ",
       {{"HEADLESS-1", "800x600@50.000 +2304+0"}, {"HEADLESS-2", "1024x768 +1280+0"}, {"HEADLESS-3", "1280x720 +0+0"}}},
      {{"/DHEADLESS-3", "/X1920", "/Y1080"},
       "Successful Change: HEADLESS-3 ",
       {{"HEADLESS-1", "800x600@50.000 +2944+0"}, {"HEADLESS-2", "1024x768 +1920+0"}, {"HEADLESS-3", "1920x1080 +0+0"}}},
      {{"/T", "/DHEADLESS-3", "/X640", "/Y480"},
       "Successful Test: HEADLESS-3 ",
       {{"HEADLESS-1", "800x600@50.000 +2944+0"}, {"HEADLESS-2", "1024x768 +1920+0"}, {"HEADLESS-3", "1920x1080 +0+0"}}},
      {{"/PHEADLESS-2"},
       "Successful: Primary set to 1  HEADLESS-2 ",
       {{"HEADLESS-1", "800x600@50.000 +1024+0"}, {"HEADLESS-2", "1024x768 +0+0"}, {"HEADLESS-3", "1920x1080 -1920+0"}}},
  };
  for (const auto& step : steps) {
    const std::string what = step.Arguments.empty() ? "start" : step.Arguments[0];
    if (!step.Arguments.empty()) {
      std::vector<std::string> arguments = {"/Q"};
      arguments.insert(arguments.end(), step.Arguments.begin(), step.Arguments.end());
      const RunResult run = labwc.Run(TAVELON_PATH, arguments);
      EXPECT_NE(run.Out.find(step.Outcome), std::string::npos) << what << "\n" << run.Out << run.Err;
      EXPECT_EQ(run.ExitCode, 0) << what;
    }
    EXPECT_EQ(WlrRandrHeads(labwc.WlrRandr()), step.After) << what;
  }
}

}  // namespace

namespace {

// Three outputs in a row as labwc lays them out (HEADLESS-3 at the origin, HEADLESS-2 in the
// middle, HEADLESS-1 on the right, each 1280x720); the middle one turned, scaled, turned off
// and on again, each step from the layout the one before left and each tested first. The
// primary stays at the origin and HEADLESS-1 follows HEADLESS-2's right edge; wlr-randr --json
// shows the protocol's transform: the picture turned a quarter clockwise is its "270".
TEST(Labwc, MiddleOutputTurnedScaledOffAndOn) {
  const LabwcSession labwc;
  using Desk = std::map<std::string, std::string>;
  const auto desk = [](const std::string& first, const std::string& second) {
    return Desk{{"HEADLESS-1", first}, {"HEADLESS-2", second}, {"HEADLESS-3", "normal 1.0 +0+0"}};
  };
  const Desk row = desk("normal 1.0 +2560+0", "normal 1.0 +1280+0");
  const struct {
    std::vector<std::string> Arguments;
    std::string Outcome;
    Desk After;
    std::string SecondSize;  // HEADLESS-2's mode as wlr-randr shows it
  } steps[] = {
      {{"/T", "/R90"}, "Successful Test: HEADLESS-2 ", row, "1280x720"},
      // Turned, 720 wide.
      {{"/R90"}, "Successful Change: HEADLESS-2 ", desk("normal 1.0 +2000+0", "270 1.0 +1280+0"), "1280x720"},
      {{"/R0"}, "Successful Change: HEADLESS-2 ", row, "1280x720"},
      {{"/T", "/Z1.5"}, "Successful Test: HEADLESS-2 ", row, "1280x720"},
      // At 1.5, 853 wide (1280 / 1.5, cut).
      {{"/Z1.5"}, "Successful Change: HEADLESS-2 ", desk("normal 1.0 +2133+0", "normal 1.5 +1280+0"), "1280x720"},
      {{"/Z1"}, "Successful Change: HEADLESS-2 ", row, "1280x720"},
      // 1.2 goes as 307/256, which labwc keeps: 1067 wide (1280 / 1.19921875), where sway's
      // 1.2 is 1066; HEADLESS-1 is placed at 1066, within the layout's one unit. labwc takes
      // the heads one by one: HEADLESS-1 moved first, the middle one must still stay put.
      {{"/Z1.2"}, "Successful Change: HEADLESS-2 ", desk("normal 1.0 +2346+0", "normal 1.199219 +1280+0"),
       "1280x720"},
      {{"/Z1"}, "Successful Change: HEADLESS-2 ", row, "1280x720"},
      {{"/T", "/E0"}, "Successful Test: HEADLESS-2 ", row, "1280x720"},
      {{"/E0"}, "Successful Change: HEADLESS-2 ", desk("normal 1.0 +1280+0", "off"), ""},
      // Off, a headless output shows no mode: the size is given. On at the right edge.
      {{"/T", "/E1", "/X1024", "/Y768"}, "Successful Test: HEADLESS-2 ", desk("normal 1.0 +1280+0", "off"), ""},
      {{"/E1", "/X1024", "/Y768"}, "Successful Change: HEADLESS-2 ", desk("normal 1.0 +1280+0", "normal 1.0 +2560+0"),
       "1024x768"},
  };
  for (const auto& step : steps) {
    const std::string what = testing::PrintToString(step.Arguments);
    std::vector<std::string> arguments = {"/Q", "/DHEADLESS-2"};
    arguments.insert(arguments.end(), step.Arguments.begin(), step.Arguments.end());
    const RunResult run = labwc.Run(TAVELON_PATH, arguments);
    EXPECT_NE(run.Out.find(step.Outcome), std::string::npos) << what << "\n" << run.Out << run.Err;
    EXPECT_EQ(run.ExitCode, 0) << what;
    EXPECT_EQ(WlrRandrJsonTurns(labwc.WlrRandr({"--json"})), step.After) << what;
    const std::string second = WlrRandrHeads(labwc.WlrRandr()).at("HEADLESS-2");
    EXPECT_EQ(second.substr(0, second.find(' ')), step.SecondSize.empty() ? "off" : step.SecondSize) << what;
  }
  // The primary, HEADLESS-3, is not turned off, and the refusal changes nothing.
  const std::string before = labwc.WlrRandr({"--json"});
  const RunResult refused = labwc.Run(TAVELON_PATH, {"/Q", "/DHEADLESS-3", "/E0"});
  EXPECT_NE(refused.Out.find("Error DISP_CHANGE_FAILED"), std::string::npos) << refused.Out << refused.Err;
  EXPECT_EQ(WlrRandrJsonTurns(labwc.WlrRandr({"--json"})), WlrRandrJsonTurns(before));
}

// A profile saved with two outputs scaled (1.25 and 1.5), one of them turned; then the desk
// changed (turned back, the scales changed, the primary moved): /T /L changes nothing, /L
// brings back what wlr-randr showed at save time, each in one configuration.
TEST(Labwc, ProfileSavedAndLoaded) {
  const LabwcSession labwc;
  // HEADLESS-2 turned at 1.25 is 576 wide (720 / 1.25), right of HEADLESS-3 at the origin.
  labwc.WlrRandr({"--output", "HEADLESS-2", "--transform", "270", "--scale", "1.25", "--pos", "1280,0", "--output",
                  "HEADLESS-1", "--scale", "1.5", "--pos", "1856,0"});
  const auto view = [&labwc] {
    return std::pair(WlrRandrHeads(labwc.WlrRandr()), WlrRandrJsonTurns(labwc.WlrRandr({"--json"})));
  };
  const auto saved = view();
  ASSERT_EQ(saved.second.at("HEADLESS-2"), "270 1.25 +1280+0");
  const std::string path = labwc.RuntimeDir + "/desk.json";
  const RunResult save = labwc.Run(TAVELON_PATH, {"/S" + path});
  ASSERT_EQ(save.ExitCode, 0) << save.Out << save.Err;
  for (const std::vector<std::string>& change : {std::vector<std::string>{"/Q", "/DHEADLESS-2", "/R0", "/Z2"},
                                                 {"/Q", "/DHEADLESS-1", "/Z1"}, {"/Q", "/PHEADLESS-1"}}) {
    const RunResult run = labwc.Run(TAVELON_PATH, change);
    ASSERT_NE(run.Out.find("Successful"), std::string::npos) << change[1] << "\n" << run.Out << run.Err;
  }
  const auto changed = view();
  ASSERT_NE(changed, saved);

  const RunResult test = labwc.Run(TAVELON_PATH, {"/T", "/L" + path});
  EXPECT_NE(test.Out.find("Successful Test: "), std::string::npos) << test.Out << test.Err;
  EXPECT_EQ(view(), changed);
  const RunResult load = labwc.Run(TAVELON_PATH, {"/L" + path});
  EXPECT_EQ(load.ExitCode, 0) << load.Out << load.Err;
  EXPECT_NE(load.Out.find("Successful Load: "), std::string::npos) << load.Out << load.Err;
  EXPECT_EQ(view(), saved);
}

}  // namespace
