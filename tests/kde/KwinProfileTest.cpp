// Profiles under KWin's virtual backend with three outputs in a row: a desk with one output
// turned and scaled to 1.25 and another scaled to 1.5 saved with /S, changed behind tavelon's
// back with kscreen-doctor (the turn and both scales undone, the primary moved to the other
// end), and loaded with /L, after which kscreen-doctor -j shows what it showed when the desk
// was saved; a profile asking for a mode an output lacks is
// refused with kscreen-doctor -j the same byte for byte. KWin's virtual outputs have one mode
// each (1024x768 at 60 Hz), so no mode can change here: the stand-in's runs (StandInTest)
// change modes and rates. Profiles in pixels (X11's, GNOME's in its physical layout mode)
// load joined at the desk's own units; an output turned and then turned off comes back.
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


// A profile written as X11 or GNOME saves KWin's two virtual outputs, by their connectors
// alone: Virtual-0 primary at the origin, Virtual-1 beside it at x, each with its scale
// (null for none), in pixels.
json PixelsProfile(const std::string& service, std::int64_t x, const json& scaleZero, const json& scaleOne) {
  const auto device = [](const std::string& name, bool primary, std::int64_t at, const json& scale) {
    return json{{"name", name},
                {"monitor", {{"connector", name}}},
                {"enabled", true},
                {"primary", primary},
                {"mode", {{"width", 1024}, {"height", 768}, {"refresh_mhz", 60000}, {"interlaced", false}}},
                {"position", {{"x", at}, {"y", 0}}},
                {"rotation", 0},
                {"scale", scale}};
  };
  return {{"profile", {{"format", 1}, {"service", service}, {"units", "pixels"}}},
          {"devices", {device("Virtual-0", true, 0, scaleZero), device("Virtual-1", false, x, scaleOne)}}};
}

// Profiles in pixels on KWin, whose outputs stand at scales 1.25 and 2: X11's (no scales)
// loads at scale 1 everywhere, GNOME's in its physical layout mode (Virtual-0 at scale 2,
// 1024 pixels wide) with Virtual-1 where Virtual-0's 512 logical units end; the desk joined
// either way, as kscreen-doctor shows it.
TEST(KwinProfile, ProfilesInPixelsLoadJoined) {
  const KwinSession session;
  const TempFolder folder;
  const struct {
    const char* What;
    json Profile;
    std::vector<std::string> Shown;
  } loads[] = {
      {"X11's, no scales", PixelsProfile("x11", 1024, nullptr, nullptr),
       {"Virtual-0 on +0+0 1024x768 rotation 1 scale 1.00", "Virtual-1 on +1024+0 1024x768 rotation 1 scale 1.00"}},
      {"GNOME's in its physical layout mode", PixelsProfile("gnome", 1024, 2, 1),
       {"Virtual-0 on +0+0 1024x768 rotation 1 scale 2.00", "Virtual-1 on +512+0 1024x768 rotation 1 scale 1.00"}},
  };
  for (const auto& load : loads) {
    SCOPED_TRACE(load.What);
    // 1024 / 1.25 is 819.2: KWin's Virtual-0 is 819 units wide.
    session.KscreenDoctorSet({"output.Virtual-0.scale.1.25", "output.Virtual-1.scale.2", "output.Virtual-1.position.819,0"});
    ASSERT_EQ(KwinShows(session, false), (std::vector<std::string>{"Virtual-0 on +0+0 1024x768 rotation 1 scale 1.25",
                                                                   "Virtual-1 on +819+0 1024x768 rotation 1 scale 2.00"}));
    const std::string path = folder.File("pixels.json");
    WriteFile(path, load.Profile.dump(2));
    const RunResult run = RunTavelon(session, {"/L" + path});
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("Successful Load: " + path), std::string::npos) << run.Out;
    EXPECT_EQ(KwinShows(session, false), load.Shown);
  }
}

// An output turned, then turned off: off, it lists its mode upright, so the profile saved
// while it was on and turned brings it back on and turned, and the one saved while it was off
// turns it off again; kscreen-doctor shows each desk as it was saved.
TEST(KwinProfile, AnOutputTurnedThenTurnedOffComesBack) {
  const KwinSession session;
  const TempFolder folder;
  session.KscreenDoctorSet({"output.Virtual-1.rotation.right"});
  const std::vector<std::string> turned = KwinShows(session);
  ASSERT_EQ(turned[1], "Virtual-1 on +1024+0 768x1024 rotation 8 scale 1.00 priority 2");
  const std::string onPath = folder.File("turned.json");
  ASSERT_EQ(RunTavelon(session, {"/S" + onPath}).ExitCode, 0);

  session.KscreenDoctorSet({"output.Virtual-1.disable"});
  const std::vector<std::string> off = KwinShows(session);
  ASSERT_EQ(off[1], "Virtual-1 off priority 0");
  const std::string offPath = folder.File("off.json");
  ASSERT_EQ(RunTavelon(session, {"/S" + offPath}).ExitCode, 0);
  const json listed = json::parse(RunTavelon(session, {"/J"}).Out)["devices"][1]["modes"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["width"], 1024);
  EXPECT_EQ(listed[0]["height"], 768);

  for (const auto& [path, shown] : {std::pair{onPath, turned}, std::pair{offPath, off}}) {
    SCOPED_TRACE(path);
    const RunResult run = RunTavelon(session, {"/L" + path});
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("Successful Load: " + path), std::string::npos) << run.Out;
    EXPECT_EQ(KwinShows(session), shown);
  }
}

}  // namespace
