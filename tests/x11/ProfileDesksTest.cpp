// Profiles on plain X11, desk after desk: each set with xrandr, saved with /S, changed with
// xrandr to another desk, loaded with /L, and read back with xrandr --verbose, which must show
// what it showed at save time. A load of the desk as it already is sends nothing. The dummy's
// CRTCs offer no rotation but "normal" (found below), so a saved rotation is refused before
// anything is sent.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "Process.h"
#include "X11Run.h"

namespace {

class X11ProfileDesks : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Every output also lists 1280x720 at 45 and 70 Hz (DummyXServer) and the dummy's own
    // 800x600 at 60.32 and 56.25 Hz; these add 59.94 Hz beside 60 Hz.
    Server = std::make_unique<DummyXServer>(3);
    const std::vector<std::vector<std::string>> modes = {
        {"1920x1080_5994", "148.352", "1920", "2008", "2052", "2200", "1080", "1084", "1089", "1125"},
        {"1280x720_60", "74.25", "1280", "1390", "1430", "1650", "720", "725", "730", "750"},
        {"1280x720_5994", "74.176", "1280", "1390", "1430", "1650", "720", "725", "730", "750"},
    };
    Server->AddModes(modes, {"DUMMY0", "DUMMY1", "DUMMY2"});
  }
  static void TearDownTestSuite() { Server.reset(); }
  static std::unique_ptr<DummyXServer> Server;
  TempFolder Folder;
};
std::unique_ptr<DummyXServer> X11ProfileDesks::Server;

using Layout = std::vector<std::string>;  // xrandr's arguments for every output

// Three in a row, all at 60 Hz where another rate of the size is listed, DUMMY0 primary.
const Layout ThreeAt60 = {"--output", "DUMMY0", "--mode", "1280x720_60", "--pos", "0x0", "--primary",
                          "--output", "DUMMY1", "--mode", "1024x768", "--pos", "1280x0",
                          "--output", "DUMMY2", "--mode", "800x600", "--rate", "60.32", "--pos", "2304x0"};
// DUMMY1 at the right end of the widest screen the dummy takes (32767 pixels), DUMMY2 off.
const Layout FarRight = {"--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--primary",
                         "--output", "DUMMY1", "--mode", "1024x768", "--pos", "31743x0",
                         "--output", "DUMMY2", "--off"};
// DUMMY1 at the bottom end of the tallest screen; the dummy's memory holds either end, not both.
const Layout FarDown = {"--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--primary",
                        "--output", "DUMMY1", "--mode", "1024x768", "--pos", "0x31999",
                        "--output", "DUMMY2", "--off"};

// Saves the desk as the server shows it now.
void Save(const XServer& server, const std::string& path) {
  const RunResult run = RunTavelon(server, {"/S" + path});
  ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  ASSERT_EQ(run.Err, "");
  ASSERT_NE(run.Out.find("Saved 3 devices to " + path), std::string::npos) << run.Out;
}

// Each desk saved, changed to another, loaded: xrandr --verbose as at save time (the screen's
// size too); then loaded once more as it is: nothing sent, so xrandr --verbose is the same byte
// for byte, its Timestamp lines too, and the run says success.
TEST_F(X11ProfileDesks, EachDeskComesBackAsSaved) {
  const struct {
    const char* What;
    Layout Desk;
    Layout Changed;
    std::vector<std::string> Shown;  // the desk as xrandr shows it, for the reader
  } desks[] = {
      {"a monitor off between two on",
       {"--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--primary", "--output", "DUMMY1", "--off",
        "--output", "DUMMY2", "--mode", "1280x720_70", "--pos", "1024x0"},
       ThreeAt60,
       {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 off", "DUMMY2 1280x720+1024+0 1280x720 70.00"}},
      {"the primary not at the origin, lower than its neighbour's top",
       {"--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--output", "DUMMY1", "--mode", "1280x720_5994",
        "--pos", "1024x48", "--primary", "--output", "DUMMY2", "--mode", "640x480", "--pos", "2304x0"},
       ThreeAt60,
       {"DUMMY0 1024x768+0+0 1024x768 60.00", "DUMMY1 primary 1280x720+1024+48 1280x720 59.94",
        "DUMMY2 640x480+2304+0 640x480 59.94"}},
      // Every size has another rate listed: each rate saved is the one that comes back.
      {"three in a row of different sizes and rates",
       {"--output", "DUMMY0", "--mode", "1280x720_5994", "--pos", "0x0", "--output", "DUMMY1", "--mode",
        "1920x1080_5994", "--pos", "1280x0", "--primary", "--output", "DUMMY2", "--mode", "800x600", "--rate", "56.25",
        "--pos", "3200x0"},
       ThreeAt60,
       {"DUMMY0 1280x720+0+0 1280x720 59.94", "DUMMY1 primary 1920x1080+1280+0 1920x1080 59.94",
        "DUMMY2 800x600+3200+0 800x600 56.25"}},
      {"a monitor below another, DUMMY2 turned off by the load",
       {"--output", "DUMMY0", "--mode", "1920x1080_5994", "--pos", "0x0", "--primary", "--output", "DUMMY1", "--mode",
        "1280x720_45", "--pos", "320x1080", "--output", "DUMMY2", "--off"},
       ThreeAt60,
       {"DUMMY0 primary 1920x1080+0+0 1920x1080 59.94", "DUMMY1 1280x720+320+1080 1280x720 45.00", "DUMMY2 off"}},
      // From one end of the screen to the other: the screen cannot hold both at once.
      {"at the right end of the widest screen", FarRight, FarDown,
       {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1024x768+31743+0 1024x768 60.00", "DUMMY2 off"}},
      {"at the bottom end of the tallest screen", FarDown, FarRight,
       {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1024x768+0+31999 1024x768 60.00", "DUMMY2 off"}},
      {"three at 60 Hz where other rates are listed, turned back on from one off", ThreeAt60, FarRight,
       {"DUMMY0 primary 1280x720+0+0 1280x720 60.00", "DUMMY1 1024x768+1280+0 1024x768 60.00",
        "DUMMY2 800x600+2304+0 800x600 60.32"}},
  };
  const std::string path = Folder.File("desk.json");
  for (const auto& desk : desks) {
    SCOPED_TRACE(desk.What);
    Server->Xrandr(desk.Desk);
    ASSERT_EQ(Shown(*Server), desk.Shown);
    const std::string atSave = Untimed(Server->Xrandr({"--verbose"}));
    Save(*Server, path);
    Server->Xrandr(desk.Changed);
    ASSERT_NE(Untimed(Server->Xrandr({"--verbose"})), atSave);

    const RunResult load = RunTavelon(*Server, {"/L" + path});
    EXPECT_EQ(load.ExitCode, 0) << load.Out << load.Err;
    EXPECT_EQ(load.Err, "");
    EXPECT_NE(load.Out.find("Successful Load: " + path), std::string::npos) << load.Out;
    EXPECT_EQ(Shown(*Server), desk.Shown);
    const std::string loaded = Server->Xrandr({"--verbose"});
    EXPECT_EQ(Untimed(loaded), atSave);

    const RunResult again = RunTavelon(*Server, {"/L" + path});
    EXPECT_EQ(again.ExitCode, 0) << again.Out << again.Err;
    EXPECT_EQ(again.Err, "");
    EXPECT_NE(again.Out.find("Successful Load: " + path), std::string::npos) << again.Out;
    EXPECT_TRUE(Server->Xrandr({"--verbose"}) == loaded) << "a load of the desk as it is sent a change";
  }
}

// The rotations each output's CRTC offers, as xrandr --verbose lists them in parentheses after
// the current one: "DUMMY0 connected primary 1024x768+0+0 (0x5e) normal (normal) 0mm x 0mm".
std::vector<std::string> OfferedRotations(const XServer& server) {
  static const std::regex outputLine(R"(^(DUMMY\d+) connected.* \(0x[0-9a-f]+\) \w+ \(([\w ]*)\))");
  std::vector<std::string> offered;
  std::istringstream lines(server.Xrandr({"--verbose"}));
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, outputLine)) offered.push_back(match[1].str() + " " + match[2].str());
  }
  return offered;
}

// The dummy's CRTCs offer no rotation (Debian 12's and 13's drivers alike; xrandr --rotate is
// refused too), so no desk with one can be saved there. A profile that asks one, of an output
// on or of one turned on by the load, is refused before anything is sent: xrandr --verbose byte
// for byte as before, Timestamp lines too.
TEST_F(X11ProfileDesks, RotationsTheDummyLacksAreRefusedBeforeAnythingIsSent) {
  const Layout saved = {"--output", "DUMMY0", "--mode", "1280x720_5994", "--pos", "0x0", "--primary",
                        "--output", "DUMMY1", "--mode", "1024x768", "--pos", "1280x0",
                        "--output", "DUMMY2", "--mode", "800x600", "--pos", "2304x0"};
  Server->Xrandr(saved);
  ASSERT_EQ(OfferedRotations(*Server), (std::vector<std::string>{"DUMMY0 normal", "DUMMY1 normal", "DUMMY2 normal"}))
      << "the dummy offers a rotation now: make these rows round trips";
  EXPECT_THROW(Server->Xrandr({"--output", "DUMMY1", "--rotate", "left"}), std::runtime_error);

  const std::string path = Folder.File("desk.json");
  Save(*Server, path);
  const nlohmann::json profile = nlohmann::json::parse(ReadFile(path));
  const struct {
    const char* What;
    std::size_t Device;
    int Degrees;
    Layout Before;  // the desk the load starts from
  } rows[] = {
      {"the primary turned by 90", 0, 90, ThreeAt60},
      {"DUMMY1 turned by 180", 1, 180, ThreeAt60},
      {"DUMMY2 turned by 270", 2, 270, ThreeAt60},
      // DUMMY2 off before the load: the free CRTC it would take is the one that lacks the turn.
      {"DUMMY2 turned by 270 and turned on", 2, 270, FarRight},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.What);
    nlohmann::json asked = profile;
    asked["devices"][row.Device]["rotation"] = row.Degrees;
    WriteFile(path, asked.dump(2));
    Server->Xrandr(row.Before);
    const std::string before = Server->Xrandr({"--verbose"});
    const RunResult load = RunTavelon(*Server, {"/L" + path});
    EXPECT_EQ(load.ExitCode, 1) << load.Out << load.Err;
    EXPECT_NE(load.Out.find("Error DISP_CHANGE_BADMODE"), std::string::npos) << load.Out;
    const std::string name = "DUMMY" + std::to_string(row.Device);
    EXPECT_NE(load.Err.find(name + " cannot be turned by " + std::to_string(row.Degrees) + " degrees"),
              std::string::npos)
        << load.Err;
    EXPECT_TRUE(Server->Xrandr({"--verbose"}) == before) << "xrandr --verbose tells of a change";
  }
}

}  // namespace
