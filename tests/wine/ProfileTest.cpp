// A layout profile with Tavelon.exe under Wine: saved, then loaded through user32's staged
// calls (each device with CDS_UPDATEREGISTRY | CDS_NORESET, then the call with no device),
// and what xrandr shows after. DUMMY0 (device 0, primary) and DUMMY1 (device 1) start side by
// side at 1024x768.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "JsonDocument.h"
#include "WineRun.h"

namespace {

class WineProfile : public WineSuite {};

TEST_F(WineProfile, SavedDeskComesBackInOneStep) {
  const std::string saved = Machine->Server.Xrandr({"--verbose"});
  const std::string path = Machine->Work.File("desk.json");
  const RunResult save = Tavelon({"/S" + WineMachine::WindowsPath(path)});
  ASSERT_EQ(save.ExitCode, 0) << save.Out << save.Err;
  const std::string text = ReadFile(path);
  EXPECT_EQ(ProfileDocumentProblem(text), "");
  const nlohmann::json profile = nlohmann::json::parse(text);
  EXPECT_EQ(profile["profile"]["service"], "windows");
  ASSERT_EQ(profile["devices"].size(), 2u);
  EXPECT_EQ(profile["devices"][0]["primary"], true);

  // Someone changes the desk: another size on device 1, and device 1 made primary.
  ASSERT_EQ(Tavelon({"/Q", "/D1", "/X800", "/Y600"}).ExitCode, 0);
  ASSERT_EQ(Tavelon({"/Q", "/P1"}).ExitCode, 0);
  const std::string changed = Machine->Server.Xrandr({"--verbose"});
  ASSERT_NE(changed, saved);

  // A test and a refused profile change nothing.
  const RunResult test = Tavelon({"/T", "/L" + WineMachine::WindowsPath(path)});
  EXPECT_EQ(test.ExitCode, 0) << test.Out << test.Err;
  EXPECT_NE(test.Out.find("Successful Test: "), std::string::npos) << test.Out;
  EXPECT_EQ(Machine->Server.Xrandr({"--verbose"}), changed);
  nlohmann::json gone = profile;
  gone["devices"][1]["mode"]["width"] = 1234;
  const std::string gonePath = Machine->Work.File("gone.json");
  WriteFile(gonePath, gone.dump());
  const RunResult refused = Tavelon({"/L" + WineMachine::WindowsPath(gonePath)});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_NE(refused.Out.find("Error DISP_CHANGE_BADMODE"), std::string::npos) << refused.Out;
  EXPECT_NE(refused.Err.find("lists no mode 1234x768"), std::string::npos) << refused.Err;
  EXPECT_EQ(Machine->Server.Xrandr({"--verbose"}), changed);

  const RunResult load = Tavelon({"/L" + WineMachine::WindowsPath(path)});
  EXPECT_EQ(load.ExitCode, 0) << load.Out << load.Err;
  EXPECT_NE(load.Out.find("Successful Load: "), std::string::npos) << load.Out;
  const std::string loaded = Machine->Server.Xrandr({"--query"});
  EXPECT_NE(loaded.find("DUMMY0 connected primary 1024x768+0+0"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("DUMMY1 connected 1024x768+1024+0"), std::string::npos) << loaded;
}

// A profile a compositor saved at scale 1 (its logical units are then pixels): Windows' record
// carries no scale, which is scale 1, so it loads, and reads back as loaded.
TEST_F(WineProfile, ScaleOneLoads) {
  const std::string path = Machine->Work.File("scaled.json");
  ASSERT_EQ(Tavelon({"/S" + WineMachine::WindowsPath(path)}).ExitCode, 0);
  nlohmann::json profile = nlohmann::json::parse(ReadFile(path));
  profile["profile"]["service"] = "kde";
  profile["profile"]["units"] = "logical";
  for (nlohmann::json& device : profile["devices"]) {
    if (device["enabled"]) device["scale"] = 1;
  }
  WriteFile(path, profile.dump());
  const std::string atSave = Machine->Server.Xrandr({"--query"});
  ASSERT_EQ(Tavelon({"/Q", "/D1", "/X800", "/Y600"}).ExitCode, 0);
  ASSERT_NE(Machine->Server.Xrandr({"--query"}), atSave);
  const RunResult load = Tavelon({"/L" + WineMachine::WindowsPath(path)});
  EXPECT_EQ(load.ExitCode, 0) << load.Out << load.Err;
  EXPECT_NE(load.Out.find("Successful Load: "), std::string::npos) << load.Out;
  EXPECT_EQ(Machine->Server.Xrandr({"--query"}), atSave);
}

}  // namespace
