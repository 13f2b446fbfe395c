// Profiles against the logging stand-in for Mutter (fake-displayconfig): the identity /S
// saves from the words that name each monitor, and what /L and /T /L ask of the compositor, call by call.
// The stand-in's behaviours are described in FakeDisplayConfig.cpp.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "MutterRun.h"

namespace {

using nlohmann::json;

// The monitor objects a profile saved on the stand-in holds, vendor_name left out: that is
// the program's own word from hwdata, not what the service told.
std::vector<json> SavedMonitors(const json& profile) {
  std::vector<json> monitors;
  for (json device : profile.at("devices")) {
    device.at("monitor").erase("vendor_name");
    monitors.push_back(device.at("monitor"));
  }
  return monitors;
}

TEST(ProfileStandIn, SavedIdentityIsWhatMutterNamesTheMonitorBy) {
  struct Case {
    const char* Names;  // CONNECTOR|VENDOR|PRODUCT|SERIAL of the first monitor
    json Monitor;      // what the profile keeps of it
  };
  const Case cases[] = {
      {"DP-1|DEL|DELL U2415|7MT0167B2YNL",
       {{"connector", "DP-1"}, {"vendor", "DEL"}, {"model", "DELL U2415"}, {"serial", "7MT0167B2YNL"}}},
      // Mutter's words for a monitor without an EDID, as on the Xorg dummy.
      {"DUMMY0|unknown|unknown|unknown", {{"connector", "DUMMY0"}}},
      {"HDMI-1|Unknown||", {{"connector", "HDMI-1"}}},
      // An EDID serial number of 0, as Mutter spells it.
      {"DP-2|GSM|LG ULTRAFINE|0x00000000", {{"connector", "DP-2"}, {"vendor", "GSM"}, {"model", "LG ULTRAFINE"}}},
      // Headless Mutter's virtual monitors: its own names, the serial the index.
      {"Meta-1|MetaVendor|MetaVirtualMonitor|0x01",
       {{"connector", "Meta-1"}, {"vendor", "MetaVendor"}, {"model", "MetaVirtualMonitor"}, {"serial", "0x01"}}},
      // A product code where the EDID names no model, as Mutter writes it.
      {"eDP-1|BOE|0x0747|0x00001234", {{"connector", "eDP-1"}, {"vendor", "BOE"}, {"model", "0x0747"},
                                       {"serial", "0x00001234"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.Names);
    TempFolder folder;
    const MutterSession session({FAKE_DISPLAYCONFIG, "good", folder.File("calls"), test.Names,
                                 "Fake-1|FakeVendor|FakeProduct|0001"});
    const RunResult run = RunTavelon({session.BusAddress}, {"/S" + folder.File("saved.json")});
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const json profile = json::parse(ReadFile(folder.File("saved.json")));
    EXPECT_EQ(profile.at("profile").at("service"), "gnome");
    const json second = {{"connector", "Fake-1"}, {"vendor", "FakeVendor"}, {"model", "FakeProduct"}, {"serial", "0001"}};
    EXPECT_EQ(SavedMonitors(profile), (std::vector<json>{test.Monitor, second}));
  }
}

const std::string Read = "GetCurrentState";

// A profile saved on the stand-in as it starts (Fake-0 640x480 at 60 Hz at +0+0, primary;
// Fake-1 1024x768 at 60 Hz at +640+0), then changed by the edit.
json EditedProfile(const MutterSession& session, const TempFolder& folder, void (*edit)(json& devices)) {
  const RunResult run = RunTavelon({session.BusAddress}, {"/S" + folder.File("saved.json")});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  json profile = json::parse(ReadFile(folder.File("saved.json")));
  edit(profile.at("devices"));
  return profile;
}

// Fake-0 at 800x600 and 75 Hz; Fake-1 beside it, primary.
void SizesAndPrimary(json& devices) {
  devices[0]["mode"] = {{"width", 800}, {"height", 600}, {"refresh_mhz", 75000}, {"interlaced", false}};
  devices[0]["primary"] = false;
  devices[1]["position"] = {{"x", 800}, {"y", 0}};
  devices[1]["primary"] = true;
}
// Both at 640x480 at the origin: one logical monitor shows both.
void Mirrored(json& devices) {
  devices[1]["mode"] = devices[0]["mode"];
  devices[1]["position"] = {{"x", 0}, {"y", 0}};
  devices[1]["mirror_group"] = 0;
  devices[0]["mirror_group"] = 0;
}
// Fake-1 off; Fake-0 stays as it is.
void SecondOff(json& devices) { devices[1] = {{"name", "Fake-1"}, {"monitor", devices[1]["monitor"]}, {"enabled", false}}; }
// A scale Mutter does not list (it lists 1 and 2).
void UnlistedScale(json& devices) { devices[0]["scale"] = 1.5; }
// A mode Fake-0 does not list: 800x600 at 70 Hz.
void UnlistedMode(json& devices) {
  devices[0]["mode"] = {{"width", 800}, {"height", 600}, {"refresh_mhz", 70000}, {"interlaced", false}};
}

TEST(ProfileStandIn, ALoadIsOneLayoutAndATestOnlyItsVerify) {
  const std::string sized = "Fake-0 800x600@75.000 +0+0 scale 1 transform 0; "
                            "Fake-1 1024x768@60.000 +800+0 scale 1 transform 0 primary;";
  const std::string mirrored = "Fake-0 640x480@60.000 Fake-1 640x480@60.000 +0+0 scale 1 transform 0 primary;";
  const std::string alone = "Fake-0 640x480@60.000 +0+0 scale 1 transform 0 primary;";
  struct Case {
    const char* What;
    const char* Behaviour;
    void (*Edit)(json&);
    bool Test;
    const char* Outcome;  // the line that ends the standard output
    int ExitCode;
    std::vector<std::string> Log;  // after the save's read
  };
  const Case cases[] = {
      {"two sizes, a rate and the primary", "applies", SizesAndPrimary, false, "Successful Load: ", 0,
       {Read, "ApplyMonitorsConfig serial 1 method 1: " + sized, Read}},
      {"the same tested", "applies", SizesAndPrimary, true, "Successful Test: ", 0,
       {Read, "ApplyMonitorsConfig serial 1 method 0: " + sized}},
      {"a mirror", "twins-applies", Mirrored, false, "Successful Load: ", 0,
       {Read, "ApplyMonitorsConfig serial 1 method 1: " + mirrored, Read}},
      {"one off", "applies", SecondOff, false, "Successful Load: ", 0,
       {Read, "ApplyMonitorsConfig serial 1 method 1: " + alone, Read}},
      {"a scale not listed", "applies", UnlistedScale, false, "Error DISP_CHANGE_BADMODE", 1, {Read}},
      {"a scale not listed, tested", "applies", UnlistedScale, true, "Error DISP_CHANGE_BADMODE", 1, {Read}},
      {"a mode not listed", "applies", UnlistedMode, false, "Error DISP_CHANGE_BADMODE", 1, {Read}},
      // Mutter refuses: nothing was applied, and the load says so.
      {"refused", "refuse", SizesAndPrimary, false, "Error DISP_CHANGE_FAILED", 1,
       {Read, "ApplyMonitorsConfig serial 1 method 1: " + sized, Read}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.What);
    TempFolder folder;
    const MutterSession session({FAKE_DISPLAYCONFIG, test.Behaviour, folder.File("calls")});
    WriteFile(folder.File("edited.json"), EditedProfile(session, folder, test.Edit).dump());
    const std::string saveCalls = ReadFile(folder.File("calls"));
    std::vector<std::string> arguments = {"/L" + folder.File("edited.json")};
    if (test.Test) arguments.insert(arguments.begin(), "/T");
    const RunResult run = RunTavelon({session.BusAddress}, arguments);
    EXPECT_NE(run.Out.find(test.Outcome), std::string::npos) << run.Out << run.Err;
    EXPECT_EQ(run.ExitCode, test.ExitCode) << run.Err;
    std::string log;
    for (const std::string& line : test.Log) log += line + "\n";
    EXPECT_EQ(ReadFile(folder.File("calls")), saveCalls + log);
  }
}

}  // namespace
