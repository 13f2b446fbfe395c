// Profiles under KWin's virtual backend with three outputs in a row: a desk with one output
// turned and scaled to 1.25 and another scaled to 1.5 saved with /S, changed behind tavelon's
// back with kscreen-doctor (the turn and both scales undone, the primary moved to the other
// end), and loaded with /L, after which kscreen-doctor -j shows what it showed when the desk
// was saved; a profile asking for a mode an output lacks is
// refused with kscreen-doctor -j the same byte for byte. KWin's virtual outputs have one mode
// each (1024x768 at 60 Hz), so no mode can change here: the stand-in's runs (StandInTest)
// change modes and rates.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "KwinRun.h"
#include "Sim.h"

namespace {

using nlohmann::json;

TEST(KwinProfile, SavedDeskComesBackAfterKscreenDoctorChangedIt) {
  const KwinSession session(KwinSession::Kind::Virtual, 3);
  const TempFolder folder;
  const std::string path = folder.File("desk.json");
  // 768x1024 at 1.25 is 614 units wide, 1024x768 at 1.5 683.
  session.KscreenDoctorSet({"output.Virtual-1.rotation.right", "output.Virtual-1.scale.1.25",
                            "output.Virtual-2.scale.1.5", "output.Virtual-2.position.1638,0"});
  const std::string saved = session.KscreenDoctorJson();
  const RunResult save = RunTavelon(session, {"/S" + path});
  ASSERT_EQ(save.ExitCode, 0) << save.Out << save.Err;
  // The monitor behind each virtual output: KWin tells its connector alone.
  const json profile = json::parse(ReadFile(path));
  for (const json& device : profile["devices"]) {
    EXPECT_EQ(device["monitor"], json({{"connector", device["name"]}}));
  }

  session.KscreenDoctorSet({"output.Virtual-1.rotation.none", "output.Virtual-1.scale.1",
                            "output.Virtual-2.scale.1", "output.Virtual-2.priority.1",
                            "output.Virtual-2.position.0,0", "output.Virtual-0.position.1024,0",
                            "output.Virtual-1.position.2048,0"});
  const std::string changed = session.KscreenDoctorJson();
  ASSERT_NE(json::parse(changed), json::parse(saved));

  const RunResult tested = RunTavelon(session, {"/T", "/L" + path});
  EXPECT_EQ(tested.ExitCode, 0) << tested.Out << tested.Err;
  EXPECT_EQ(session.KscreenDoctorJson(), changed);

  const RunResult loaded = RunTavelon(session, {"/L" + path});
  EXPECT_EQ(loaded.ExitCode, 0) << loaded.Out << loaded.Err;
  const json after = json::parse(session.KscreenDoctorJson());
  EXPECT_EQ(after, json::parse(saved)) << json::diff(json::parse(saved), after).dump();
}

TEST(KwinProfile, ProfileWithAModeAnOutputLacksChangesNothing) {
  const KwinSession session(KwinSession::Kind::Virtual, 3);
  const TempFolder folder;
  const std::string path = folder.File("desk.json");
  ASSERT_EQ(RunTavelon(session, {"/S" + path}).ExitCode, 0);
  json profile = json::parse(ReadFile(path));
  // Everything else would change: the primary moved, an output turned and scaled.
  for (json& device : profile["devices"]) {
    const std::string name = device["name"];
    device["primary"] = name == "Virtual-2";
    if (name == "Virtual-1") device["rotation"] = 90, device["scale"] = 1.5;
    if (name == "Virtual-2") device["mode"]["width"] = 1920, device["mode"]["height"] = 1080;
  }
  WriteFile(path, profile.dump(2));
  const std::string before = session.KscreenDoctorJson();
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"/T", "/L" + path}, {"/L" + path}}) {
    const RunResult run = RunTavelon(session, arguments);
    EXPECT_NE(run.ExitCode, 0) << run.Out;
    EXPECT_NE(run.Err.find("Virtual-2 lists no mode 1920x1080 at 60.00 Hz"), std::string::npos) << run.Err;
    EXPECT_EQ(session.KscreenDoctorJson(), before);
  }
}

}  // namespace
