// Profiles on plain X11: tavelon /S and /L against a private dummy X server whose outputs the
// test gave EDIDs (FakeEdid.h), read back with xrandr --verbose. A round trip comes back as it
// was saved; a refused profile, and /T /L, leave xrandr --verbose as it was, byte for byte; a
// monitor moved to another connector takes its own place by its EDID, and one whose EDID texts
// are no UTF-8 pairs with itself; a compositor's profile at scale 1 loads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <sstream>

#include "FakeEdid.h"
#include "Process.h"
#include "X11Run.h"

namespace {

const EdidIdentity Dell = {"DEL", 41191, 0x30423137, "DELL U2415", "7MT0167B2YNL"};
// A serial number and no serial string: the serial is the number as text.
const EdidIdentity Goldstar = {"GSM", 0x5B09, 16843009, "LG ULTRAFINE", ""};

class X11Profiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Server = std::make_unique<DummyXServer>(3);
    // Broadcast timings for DUMMY0 and DUMMY1 (DUMMY2 keeps the setup's): pixel clock in MHz,
    // horizontal and vertical display, sync start and end, total.
    const std::vector<std::vector<std::string>> modes = {
        {"1920x1080_5994", "148.352", "1920", "2008", "2052", "2200", "1080", "1084", "1089", "1125"},
        {"1280x720_60", "74.25", "1280", "1390", "1430", "1650", "720", "725", "730", "750"},
        {"1280x720_5994", "74.176", "1280", "1390", "1430", "1650", "720", "725", "730", "750"},
    };
    Server->AddModes(modes, {"DUMMY0", "DUMMY1"});
  }
  static void TearDownTestSuite() { Server.reset(); }
  // Every test starts with the Dell on DUMMY0, the LG on DUMMY1; DUMMY2 never has an EDID.
  void SetUp() override {
    SetEdid(*Server, "DUMMY0", EdidBlock(Dell));
    SetEdid(*Server, "DUMMY1", EdidBlock(Goldstar));
  }
  static std::unique_ptr<DummyXServer> Server;
  TempFolder Folder;
};
std::unique_ptr<DummyXServer> X11Profiles::Server;

// DUMMY0 at 1280x720 59.94 Hz, DUMMY1 the primary at 1920x1080 59.94 Hz beside it, DUMMY2
// after them.
const std::vector<std::string> Saved = {"--output", "DUMMY0", "--mode", "1280x720_5994", "--pos", "0x0",
                                        "--output", "DUMMY1", "--mode", "1920x1080_5994", "--pos", "1280x0", "--primary",
                                        "--output", "DUMMY2", "--mode", "1024x768", "--pos", "3200x0"};
// Another desk of the same outputs: other sizes and rates, the primary elsewhere.
const std::vector<std::string> Changed = {"--output", "DUMMY0", "--mode", "1280x720_60", "--pos", "1024x0", "--primary",
                                          "--output", "DUMMY1", "--mode", "1024x768", "--pos", "0x0",
                                          "--output", "DUMMY2", "--mode", "1024x768", "--pos", "2304x0"};

// Saves the server's desk as it is now; the profile's document.
nlohmann::json Save(const XServer& server, const std::string& path) {
  const RunResult run = RunTavelon(server, {"/S" + path});
  EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  EXPECT_EQ(run.Err, "");
  return nlohmann::json::parse(ReadFile(path));
}

// The monitor the profile saved for each output is what its EDID states, the serial string
// before the serial number; an output without an EDID is known by its connector alone.
TEST_F(X11Profiles, SavedMonitorsAreTheEdids) {
  Server->Xrandr(Saved);
  const nlohmann::json profile = Save(*Server, Folder.File("desk.json"));
  EXPECT_EQ(profile.at("profile").at("service"), "x11");
  EXPECT_EQ(profile.at("profile").at("units"), "pixels");
  const struct {
    std::string Name;
    nlohmann::json Monitor;
  } expected[] = {
      {"DUMMY0",
       {{"connector", "DUMMY0"}, {"vendor", Dell.Vendor}, {"model", Dell.Name}, {"product_code", Dell.ProductCode},
        {"serial", Dell.SerialText}}},
      {"DUMMY1",
       {{"connector", "DUMMY1"}, {"vendor", Goldstar.Vendor}, {"model", Goldstar.Name},
        {"product_code", Goldstar.ProductCode}, {"serial", std::to_string(Goldstar.SerialNumber)}}},
      {"DUMMY2", {{"connector", "DUMMY2"}}},
  };
  const nlohmann::json& devices = profile.at("devices");
  ASSERT_EQ(devices.size(), std::size(expected)) << profile.dump(2);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].Name);
    EXPECT_EQ(devices[i].at("name"), expected[i].Name);
    nlohmann::json monitor = devices[i].at("monitor");
    monitor.erase("vendor_name");  // hwdata's name for the vendor, where this machine has it
    EXPECT_EQ(monitor, expected[i].Monitor) << devices[i].dump();
  }
}

// Saved, changed (two outputs' sizes and rates, one of them 59.94 Hz, the primary moved; an
// output that was off turned on), loaded: xrandr --verbose shows what it showed at save time.
TEST_F(X11Profiles, RoundTrip) {
  std::vector<std::string> thirdOff(Saved.begin(), Saved.end() - 6);
  thirdOff.insert(thirdOff.end(), {"--output", "DUMMY2", "--off"});
  const struct {
    const char* What;
    std::vector<std::string> Layout;
    std::vector<std::string> Shown;
  } cases[] = {
      {"three on", Saved,
       {"DUMMY0 1280x720+0+0 1280x720 59.94", "DUMMY1 primary 1920x1080+1280+0 1920x1080 59.94",
        "DUMMY2 1024x768+3200+0 1024x768 60.00"}},
      {"the third off", thirdOff,
       {"DUMMY0 1280x720+0+0 1280x720 59.94", "DUMMY1 primary 1920x1080+1280+0 1920x1080 59.94", "DUMMY2 off"}},
  };
  for (const auto& desk : cases) {
    SCOPED_TRACE(desk.What);
    Server->Xrandr(desk.Layout);
    const std::string path = Folder.File("desk.json");
    const std::string atSave = Untimed(Server->Xrandr({"--verbose"}));
    Save(*Server, path);
    Server->Xrandr(Changed);
    ASSERT_NE(Untimed(Server->Xrandr({"--verbose"})), atSave);
    const RunResult run = RunTavelon(*Server, {"/L" + path});
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_NE(run.Out.find("Successful Load: " + path), std::string::npos) << run.Out;
    EXPECT_EQ(Untimed(Server->Xrandr({"--verbose"})), atSave);
    EXPECT_EQ(Shown(*Server), desk.Shown);
  }
}

// A profile that cannot be made, and the test of one that can: xrandr --verbose byte for byte
// as before, Timestamp lines too (nothing was sent). The mode an output lacks is found by the
// command line; the rotation the dummy's CRTCs lack is refused by the service.
TEST_F(X11Profiles, RefusalsAndTestsChangeNothing) {
  Server->Xrandr(Saved);
  const std::string path = Folder.File("desk.json");
  const nlohmann::json saved = Save(*Server, path);
  nlohmann::json lacking = saved;
  lacking["devices"][2]["mode"] = {{"width", 1920}, {"height", 1080}, {"refresh_mhz", 59940}, {"interlaced", false}};
  nlohmann::json turned = saved;
  turned["devices"][2]["rotation"] = 90;
  // The desk joined, but wider than any screen the server makes.
  nlohmann::json wide = saved;
  wide["devices"][0]["position"]["x"] = 32000 - 1920 - 1280;
  wide["devices"][1]["position"]["x"] = 32000 - 1920;
  wide["devices"][2]["position"]["x"] = 32000;
  nlohmann::json far = saved;
  far["devices"][2]["position"]["x"] = 40000;
  const struct {
    const char* What;
    nlohmann::json Profile;
    bool Test;
    int ExitCode;
    std::string Out;     // a part of standard output
    std::string Reason;  // a part of standard error; empty: nothing there
  } cases[] = {
      {"a mode DUMMY2 lacks", lacking, false, 1, "", "DUMMY2 lists no mode 1920x1080 at 59.94 Hz"},
      {"a rotation the dummy lacks", turned, false, 1, "DISP_CHANGE_BADMODE", "DUMMY2 cannot be turned by 90 degrees"},
      {"a test of the rotation", turned, true, 1, "DISP_CHANGE_BADMODE", "DUMMY2 cannot be turned by 90 degrees"},
      {"a test of the saved desk", saved, true, 0, "Successful Test: ", ""},
      {"a screen too large", wide, false, 1, "DISP_CHANGE_FAILED",
       "the desk needs a screen of 33024x1080, and this X server allows at most "},
      {"a place past the screen's", far, false, 1, "DISP_CHANGE_FAILED",
       "DUMMY2 cannot be placed at 40000,0: the X screen holds places from 0,0 to 32767,32767; nothing changed."},
  };
  for (const auto& load : cases) {
    SCOPED_TRACE(load.What);
    WriteFile(path, load.Profile.dump(2));
    Server->Xrandr(Changed);
    const std::string before = Server->Xrandr({"--verbose"});
    std::vector<std::string> arguments = {"/L" + path};
    if (load.Test) arguments.insert(arguments.begin(), "/T");
    const RunResult run = RunTavelon(*Server, arguments);
    EXPECT_EQ(run.ExitCode, load.ExitCode) << run.Out << run.Err;
    EXPECT_NE(run.Out.find(load.Out), std::string::npos) << run.Out;
    if (load.Reason.empty()) {
      EXPECT_EQ(run.Err, "");
    } else {
      EXPECT_NE(run.Err.find(load.Reason), std::string::npos) << run.Err;
    }
    EXPECT_TRUE(Server->Xrandr({"--verbose"}) == before) << "xrandr --verbose tells of a change";
  }
}

// The two monitors change connectors (their EDIDs swapped between DUMMY0 and DUMMY1): the
// load pairs each by its serial and gives it its own mode, rate and place on its new output.
TEST_F(X11Profiles, MonitorsMovedToOtherConnectorsPairByEdid) {
  Server->Xrandr(Saved);
  const std::string path = Folder.File("desk.json");
  Save(*Server, path);
  SetEdid(*Server, "DUMMY0", EdidBlock(Goldstar));
  SetEdid(*Server, "DUMMY1", EdidBlock(Dell));
  Server->Xrandr(Changed);
  const RunResult run = RunTavelon(*Server, {"/L" + path});
  EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("Device 0 DUMMY0 is DUMMY1, paired by serial"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("Device 1 DUMMY1 is DUMMY0, paired by serial"), std::string::npos) << run.Out;
  // The LG (saved on DUMMY1: primary, 1920x1080 at 1280,0) is now on DUMMY0, the Dell (saved
  // on DUMMY0: 1280x720 at the origin) on DUMMY1.
  EXPECT_EQ(Shown(*Server), (std::vector<std::string>{"DUMMY0 primary 1920x1080+1280+0 1920x1080 59.94",
                                                      "DUMMY1 1280x720+0+0 1280x720 59.94",
                                                      "DUMMY2 1024x768+3200+0 1024x768 60.00"}));
}


// A monitor whose EDID names it in bytes that are no UTF-8 (an EDID's code page): the profile
// keeps them byte for byte, and the monitor pairs by its serial with itself.
TEST_F(X11Profiles, EdidTextsBeyondAsciiPairBySerial) {
  const EdidIdentity accented = {"DEL", 41191, 0x30423137, "\xC9" "CRAN \xB0", "7MT\xFF\x80" "0167"};
  SetEdid(*Server, "DUMMY0", EdidBlock(accented));
  Server->Xrandr(Saved);
  const std::string atSave = Untimed(Server->Xrandr({"--verbose"}));
  const std::string path = Folder.File("desk.json");
  // Saved, and not read back here: this JSON library reads no lone surrogate.
  const RunResult save = RunTavelon(*Server, {"/S" + path});
  ASSERT_EQ(save.ExitCode, 0) << save.Out << save.Err;
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find(R"("model": "\udcc9CRAN \udcb0")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("serial": "7MT\udcff\udc800167")"), std::string::npos) << text;
  Server->Xrandr(Changed);
  const RunResult run = RunTavelon(*Server, {"/L" + path});
  EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("Device 0 DUMMY0 is DUMMY0, paired by serial"), std::string::npos) << run.Out;
  EXPECT_EQ(Untimed(Server->Xrandr({"--verbose"})), atSave);
}

// A profile a compositor saved at scale 1 (its logical units are then pixels): X11 has no
// scale, which is scale 1, so it loads, and reads back as loaded.
TEST_F(X11Profiles, ScaleOneLoads) {
  Server->Xrandr(Saved);
  const std::string atSave = Untimed(Server->Xrandr({"--verbose"}));
  const std::string path = Folder.File("desk.json");
  nlohmann::json profile = Save(*Server, path);
  profile["profile"]["service"] = "kde";
  profile["profile"]["units"] = "logical";
  for (nlohmann::json& device : profile["devices"]) {
    if (device["enabled"]) device["scale"] = 1;
  }
  WriteFile(path, profile.dump(2));
  Server->Xrandr(Changed);
  const RunResult run = RunTavelon(*Server, {"/L" + path});
  EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(Untimed(Server->Xrandr({"--verbose"})), atSave);
}

}  // namespace
