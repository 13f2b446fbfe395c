// tavelon under KWin's virtual backend with three outputs in a row: the middle one turned by
// each rotation, scaled to Plasma's fractional scales, turned off and on again, one turned on
// rotated and scaled at once. Each step is read back with kscreen-doctor (-j: on or off,
// rotation, scale, the output order, positions in KWin's logical units) and with tavelon's
// JSON listing, which must show the same desk; the primary stays at the origin throughout, a test
// (/T) of each step and a refusal change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "KwinRun.h"
#include "Sim.h"

namespace {

using nlohmann::json;

class KwinDesk : public testing::Test {
 protected:
  static void SetUpTestSuite() { Session = std::make_unique<KwinSession>(KwinSession::Kind::Virtual, 3); }
  static void TearDownTestSuite() { Session.reset(); }
  static std::unique_ptr<KwinSession> Session;
};
std::unique_ptr<KwinSession> KwinDesk::Session;

// The rotation tavelon shows (degrees clockwise, Windows' DMDO_*) and the rotation
// kscreen-doctor -j shows for the same picture (KScreen's: 1 none, 2 left, 4 inverted, 8
// right). docs/kde.md has this table.
const std::map<int, int> KscreenRotationOf = {{0, 1}, {90, 8}, {180, 4}, {270, 2}};

// The same from tavelon's JSON listing, its rotation written as kscreen-doctor writes it.
std::vector<std::string> TavelonShows(const KwinSession& session) {
  const RunResult run = RunTavelon(session, {"/J"});
  std::vector<std::string> shown;
  const json document = json::parse(run.Out);
  for (const json& device : document["devices"]) {
    const json& current = device["current"];
    std::string text = device["name"].get<std::string>() + (device["enabled"].get<bool>() ? " on " : " off");
    if (device["enabled"].get<bool>()) {
      const auto rotation = KscreenRotationOf.find(current["rotation"].get<int>());
      text += Place(current["position"]["x"], current["position"]["y"], current["width"], current["height"]) +
              " rotation " + (rotation != KscreenRotationOf.end() ? std::to_string(rotation->second) : "?") +
              " scale " + ScaleText(current["scale"].get<double>());
    }
    shown.push_back(text);
  }
  return shown;
}

// The logical width tavelon's listing gives a device: what its right neighbour's place shows.
std::int64_t LogicalWidth(const KwinSession& session, int device) {
  const json document = json::parse(RunTavelon(session, {"/J"}).Out);
  return document["devices"][device]["current"]["logical_size"]["width"];
}

const std::string Primary = "Virtual-0 on +0+0 1024x768 rotation 1 scale 1.00 priority 1";
const std::vector<std::string> Row = {Primary, "Virtual-1 on +1024+0 1024x768 rotation 1 scale 1.00 priority 2",
                                      "Virtual-2 on +2048+0 1024x768 rotation 1 scale 1.00 priority 3"};

struct Step {
  std::vector<std::string> Arguments;
  std::string Outcome;             // the change's last line; a test's says "Test" for "Change"
  std::vector<std::string> After;  // empty: the desk stays as it was
  std::int64_t MiddleWidth = 0;    // the logical width tavelon then lists for Virtual-1; 0: unchecked
};

void RunSteps(const KwinSession& session, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::PrintToString(step.Arguments));
    const std::vector<std::string> before = KwinShows(session);
    ASSERT_EQ(before.front(), Primary);
    // A test first: the same checks, and KWin shows the same desk.
    std::vector<std::string> test = step.Arguments;
    test.insert(test.begin(), {"/Q", "/T"});
    const RunResult tested = RunTavelon(session, test);
    std::string testOutcome = step.Outcome;
    if (testOutcome.rfind("Successful Change", 0) == 0) testOutcome.replace(11, 6, "Test");
    EXPECT_NE(tested.Out.find(Lines({testOutcome})), std::string::npos) << tested.Out << tested.Err;
    EXPECT_EQ(KwinShows(session), before);

    std::vector<std::string> change = step.Arguments;
    change.insert(change.begin(), "/Q");
    const RunResult run = RunTavelon(session, change);
    EXPECT_NE(run.Out.find(Lines({step.Outcome})), std::string::npos) << run.Out << run.Err;
    EXPECT_EQ(run.ExitCode, 0);
    const std::vector<std::string> after = KwinShows(session);
    EXPECT_EQ(after, step.After.empty() ? before : step.After);
    // tavelon reads back what KWin shows.
    EXPECT_EQ(TavelonShows(session), KwinShows(session, false));
    if (step.MiddleWidth != 0) {
      EXPECT_EQ(LogicalWidth(session, 1), step.MiddleWidth);
    }
  }
}

TEST_F(KwinDesk, MiddleOutputTurnsAndScalesAndBack) {
  ASSERT_EQ(KwinShows(*Session), Row);
  const std::string done = "Successful Change: Virtual-1 KWin";
  const auto middle = [](const std::string& place, const std::string& rotation, const std::string& scale,
                         const std::string& rightX) {
    return std::vector<std::string>{
        Primary, "Virtual-1 on " + place + " rotation " + rotation + " scale " + scale + " priority 2",
        "Virtual-2 on +" + rightX + "+0 1024x768 rotation 1 scale 1.00 priority 3"};
  };
  RunSteps(*Session,
           {
               {{"/D1", "/R90"}, done, middle("+1024+0 768x1024", "8", "1.00", "1792"), 768},
               {{"/D1", "/R180"}, done, middle("+1024+0 1024x768", "4", "1.00", "2048"), 1024},
               {{"/D1", "/R270"}, done, middle("+1024+0 768x1024", "2", "1.00", "1792"), 768},
               {{"/D1", "/R0"}, done, Row},
               // KWin's logical size is the mode's divided by the scale, to the nearest unit:
               // 1024 / 1.15 is 890.4, / 1.25 819.2, / 1.5 682.7.
               {{"/D1", "/Z1.15"}, done, middle("+1024+0 1024x768", "1", "1.15", "1914"), 890},
               {{"/D1", "/Z1.25"}, done, middle("+1024+0 1024x768", "1", "1.25", "1843"), 819},
               {{"/D1", "/Z1.5"}, done, middle("+1024+0 1024x768", "1", "1.50", "1707"), 683},
               {{"/D1", "/Z1"}, done, Row},
               // Turned, 1024x768 on the desktop would be a 768x1024 mode, which it lacks.
               {{"/D1", "/X1024", "/Y768", "/R90"}, "Error DISP_CHANGE_BADMODE", {}},
           });
}

TEST_F(KwinDesk, MiddleOutputTurnsOffAndOn) {
  ASSERT_EQ(KwinShows(*Session), Row);
  RunSteps(*Session,
           {
               // The primary stays on.
               {{"/D0", "/E0"}, "Error DISP_CHANGE_FAILED", {}},
               {{"/D1", "/E0"},
                "Successful Change: Virtual-1 KWin",
                {Primary, "Virtual-1 off priority 0", "Virtual-2 on +1024+0 1024x768 rotation 1 scale 1.00 priority 2"}},
           });
  // Off, it is still listed, not on the desktop, with its modes and no current mode.
  const json listing = json::parse(RunTavelon(*Session, {"/J"}).Out)["devices"][1];
  EXPECT_EQ(listing["name"], "Virtual-1");
  EXPECT_EQ(listing["flags"]["attached"], false);
  EXPECT_EQ(listing["current"], nullptr);
  ASSERT_EQ(listing["modes"].size(), 1u);
  EXPECT_EQ(listing["modes"][0]["width"], 1024);
  EXPECT_EQ(listing["modes"][0]["height"], 768);
  RunSteps(*Session,
           {
               // On again at the desktop's right edge, last in the order.
               {{"/D1", "/E1"},
                "Successful Change: Virtual-1 KWin",
                {Primary, "Virtual-1 on +2048+0 1024x768 rotation 1 scale 1.00 priority 3",
                 "Virtual-2 on +1024+0 1024x768 rotation 1 scale 1.00 priority 2"}},
               {{"/D2", "/E0"},
                "Successful Change: Virtual-2 KWin",
                {Primary, "Virtual-1 on +1024+0 1024x768 rotation 1 scale 1.00 priority 2", "Virtual-2 off priority 0"}},
               // On, turned and scaled in one configuration.
               {{"/D2", "/E1", "/R90", "/Z1.25"},
                "Successful Change: Virtual-2 KWin",
                {Primary, "Virtual-1 on +1024+0 1024x768 rotation 1 scale 1.00 priority 2",
                 "Virtual-2 on +2048+0 768x1024 rotation 8 scale 1.25 priority 3"}},
           });
}


// Turned and then turned off, an output shows no rotation, as on every desktop: it lists its
// mode upright, and comes on again upright unless a rotation is asked. A session of its own:
// the tests above share theirs, and leave it changed.
TEST(KwinOutputOff, TurnedThenOffComesOnUpright) {
  const KwinSession session(KwinSession::Kind::Virtual, 3);
  ASSERT_EQ(KwinShows(session), Row);
  const std::string done = "Successful Change: Virtual-1 KWin";
  RunSteps(session,
           {
               {{"/D1", "/R90"},
                done,
                {Primary, "Virtual-1 on +1024+0 768x1024 rotation 8 scale 1.00 priority 2",
                 "Virtual-2 on +1792+0 1024x768 rotation 1 scale 1.00 priority 3"}},
               {{"/D1", "/E0"},
                done,
                {Primary, "Virtual-1 off priority 0", "Virtual-2 on +1024+0 1024x768 rotation 1 scale 1.00 priority 2"}},
           });
  const json modes = json::parse(RunTavelon(session, {"/J"}).Out)["devices"][1]["modes"];
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0]["width"], 1024);
  EXPECT_EQ(modes[0]["height"], 768);
  RunSteps(session, {{{"/D1", "/E1"},
                       done,
                       {Primary, "Virtual-1 on +2048+0 1024x768 rotation 1 scale 1.00 priority 3",
                        "Virtual-2 on +1024+0 1024x768 rotation 1 scale 1.00 priority 2"}}});
}

}  // namespace
