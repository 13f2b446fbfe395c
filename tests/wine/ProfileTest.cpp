// A layout profile with Tavelon.exe under Wine: saved, then loaded through user32's staged
// calls (each device with CDS_UPDATEREGISTRY | CDS_NORESET, then the call with no device),
// and what xrandr shows after. DUMMY0 (device 0, primary) and DUMMY1 (device 1) start side by
// side at 1024x768.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

struct WindowsSave {
  std::string Target;  // the path saved to, inside the folder
  int ExitCode;
  std::string Why;  // after "Cannot save PATH - "; empty: saved
};

// What stands at the target, as Windows names it: a folder and a device are refused and left,
// a file is replaced whole, a missing folder is refused in the system's words; the file the
// save writes first never stays beside them.
TEST_F(WineProfile, SaveReplacesOnlyAFile) {
  const std::string folder = Machine->Work.File("saves");
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory(folder + "/taken");
  WriteFile(folder + "/old.json", "old");
  const WindowsSave rows[] = {
      {"taken", 1, "it is a folder, not a regular file"},
      {"old.json", 0, ""},
      {"new.json", 0, ""},
      {"NUL", 1, "it is a device, not a regular file"},
      {"missing\\desk.json", 1, "it cannot be created (Path not found)"},
  };
  for (const WindowsSave& row : rows) {
    SCOPED_TRACE(row.Target);
    const std::string path = WineMachine::WindowsPath(folder) + "\\" + row.Target;
    const RunResult save = Tavelon({"/S" + path});
    EXPECT_EQ(save.ExitCode, row.ExitCode) << save.Err;
    EXPECT_EQ(save.Out, (row.Why.empty() ? "Saved 2 devices to " + path : "Cannot save " + path + " - " + row.Why + ".") +
                            "\r\n");
  }
  EXPECT_EQ(ProfileDocumentProblem(ReadFile(folder + "/old.json")), "");
  EXPECT_EQ(ReadFile(folder + "/old.json"), ReadFile(folder + "/new.json"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"new.json", "old.json", "taken"}));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/taken"));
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
