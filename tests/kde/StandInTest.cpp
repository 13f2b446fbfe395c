// tavelon against the stand-in compositor offering KDE's output protocols: real mode changes
// between listed modes (neighbours moved, in logical units), KWin's answers (failed, gone,
// never), primary changes through set_priority and, on older Plasma, set_primary_output with
// its result checked, each checked request by request in the stand-in's log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "FakeCompositorRun.h"
#include "KdeFixtures.h"
#include "Process.h"
#include "JsonDocument.h"
#include "Sim.h"

namespace {

using nlohmann::json;

RunResult RunOn(const FakeCompositorRun& compositor, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.Arguments = arguments;
  options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XAUTHORITY"};
  options.Environment = {{"XDG_RUNTIME_DIR", compositor.RuntimeDir}, {"WAYLAND_DISPLAY", compositor.Socket}};
  options.TimeoutSeconds = 20;
  return RunProgram(TAVELON_PATH, options);
}

// The configuration requests, as "name args".
std::vector<std::string> Configurations(const FakeCompositorRun& compositor) {
  std::vector<std::string> requests = compositor.RequestsOf("kde_output_configuration_v2.");
  std::erase_if(requests, [](const std::string& request) { return request.rfind("kde_output_configuration_v2.destroy", 0) == 0; });
  return requests;
}

std::string Mode(const std::string& device, int mode) {
  return "kde_output_configuration_v2.mode [\"" + device + "\",\"" + device + " mode " + std::to_string(mode) + "\"]";
}

std::string Position(const std::string& device, int x, int y) {
  return "kde_output_configuration_v2.position [\"" + device + "\"," + std::to_string(x) + "," + std::to_string(y) + "]";
}

std::string Priority(const std::string& device, int priority) {
  return "kde_output_configuration_v2.set_priority [\"" + device + "\"," + std::to_string(priority) + "]";
}

// A request on one device with one more argument, as the log writes it (a scale as the double
// its wl_fixed holds).
std::string Request(const std::string& name, const std::string& device, const json& value) {
  return "kde_output_configuration_v2." + name + " " + json::array({device, value}).dump();
}

const std::string Apply = "kde_output_configuration_v2.apply []";

// Each device as tavelon's JSON listing shows it: "DP-1 on 1920x1080 +0+0 rotation 0 scale 1.0
// logical 1920x1080", or "DP-3 off".
std::vector<std::string> Placements(const RunResult& run) {
  std::vector<std::string> placements;
  const json document = json::parse(run.Out);
  for (const json& device : document["devices"]) {
    std::string text = device["name"].get<std::string>();
    const json& current = device["current"];
    if (!device["enabled"].get<bool>() || current.is_null()) {
      placements.push_back(text + " off");
      continue;
    }
    text += " on " + current["width"].dump() + "x" + current["height"].dump() + " +" + current["position"]["x"].dump() +
            "+" + current["position"]["y"].dump() + " rotation " + current["rotation"].dump() + " scale " +
            current["scale"].dump() + " logical " + current["logical_size"]["width"].dump() + "x" +
            current["logical_size"]["height"].dump();
    placements.push_back(text);
  }
  return placements;
}

// The number of the device a listing flags primary; empty when none.
std::string PrimaryListed(const std::string& listing) {
  const std::size_t flag = listing.find("DISPLAY_DEVICE_PRIMARY_DEVICE");
  const std::size_t device = listing.rfind("Device Num: ", flag);
  if (flag == std::string::npos || device == std::string::npos) return "";
  return listing.substr(device + 12, listing.find(' ', device + 12) - device - 12);
}

TEST(KdeStandIn, ListsDevicesModesAndDescriptions) {
  const FakeCompositorRun compositor(Desk());
  const RunResult run = RunOn(compositor, {});
  EXPECT_EQ(run.Out, Lines({"Device Num: 0 Device Name: \"DP-1\"  ", "Device String: \"Dell U2415\"",
                            "DISPLAY_DEVICE_ATTACHED_TO_DESKTOP", "DISPLAY_DEVICE_PRIMARY_DEVICE", "",
                            "resolution: 1920-1200 Bits: 32", "", "Iterating display modess on device DP-1...",
                            "Mode 1 Resolution: 1920x1080", "Mode 3 Resolution: 1024x768", "Mode  Resolution: 1024x768",
                            "Mode ", "", "", "",
                            "Device Num: 1 Device Name: \"HDMI-A-1\"  ", "Device String: \"KWin\"",
                            "DISPLAY_DEVICE_ATTACHED_TO_DESKTOP", "", "resolution: 1280-1024 Bits: 32", "",
                            "Iterating display modess on device HDMI-A-1...", "Mode 1 Resolution: 1024x768",
                            "Mode  Resolution: 1024x768", "Mode ", "", "", "",
                            "Device Num: 2 Device Name: \"DP-2\"  ", "Device String: \"BenQ\"",
                            "DISPLAY_DEVICE_ATTACHED_TO_DESKTOP", "", "resolution: 1024-768 Bits: 32", "",
                            "Iterating display modess on device DP-2...", "Mode  Resolution: 1024x768", "Mode ", "",
                            "", "", ""}));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(Configurations(compositor), std::vector<std::string>{});
}

TEST(KdeStandIn, ModeChangeMovesNeighboursInOneConfiguration) {
  struct Case {
    const char* Name;
    json Fixture;
    std::vector<std::string> Arguments;
    std::vector<std::string> Requests;
    std::string Resolution;  // what the listing after the change shows for the device
  };
  json scaled = Desk();
  // At scale 2 DP-1 measures 960x600 in KWin's logical space (DP-2 512x384), and its
  // neighbours touch that.
  scaled["outputs"][0]["scale"] = 2.0;
  scaled["outputs"][1]["position"] = {960, 0};
  scaled["outputs"][2]["position"] = {0, 600};
  scaled["outputs"][2]["scale"] = 2.0;
  json turned = Desk();
  // Turned by 90 degrees DP-1 stands 1200x1920; 1080x1920 is its 1920x1080 mode.
  turned["outputs"][0]["transform"] = 1;
  turned["outputs"][1]["position"] = {1200, 0};
  turned["outputs"][2]["position"] = {0, 1920};
  const Case cases[] = {
      {"narrower keeps the right neighbour, lifts the one below; refresh nearest 59.95 Hz", Desk(),
       {"/D0", "/X1920", "/Y1080"},
       {Mode("DP-1", 2), Position("DP-2", 0, 1080), Apply},
       "resolution: 1920-1080 Bits: 32"},
      {"smaller moves both", Desk(), {"/D0", "/X1024", "/Y768"},
       {Mode("DP-1", 3), Position("HDMI-A-1", 1024, 0), Position("DP-2", 0, 768), Apply},
       "resolution: 1024-768 Bits: 32"},
      {"nothing beyond its edges: nothing moves", Desk(), {"/D1", "/X1024", "/Y768"},
       {Mode("HDMI-A-1", 1), Apply}, "resolution: 1024-768 Bits: 32"},
      {"scale 2: logical sizes", scaled, {"/D0", "/X1024", "/Y768"},
       {Mode("DP-1", 3), Position("HDMI-A-1", 512, 0), Position("DP-2", 0, 384), Apply},
       "resolution: 1024-768 Bits: 32"},
      {"turned: sizes as the desktop shows them", turned, {"/D0", "/X1080", "/Y1920"},
       {Mode("DP-1", 2), Position("HDMI-A-1", 1080, 0), Apply}, "resolution: 1080-1920 Bits: 32"},
  };
  for (const Case& change : cases) {
    SCOPED_TRACE(change.Name);
    const FakeCompositorRun compositor(change.Fixture);
    std::vector<std::string> arguments = change.Arguments;
    arguments.insert(arguments.begin(), "/Q");
    const RunResult run = RunOn(compositor, arguments);
    EXPECT_NE(run.Out.find("Successful Change: "), std::string::npos) << run.Out;
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(Configurations(compositor), change.Requests);
    EXPECT_NE(RunOn(compositor, {}).Out.find(Lines({change.Resolution})), std::string::npos);
  }
}

TEST(KdeStandIn, RefusedOrUnansweredChangesFail) {
  struct Case {
    const char* Name;
    std::vector<std::string> Answers;
    std::string Outcome;
    bool StillRunning;
  };
  const Case cases[] = {
      {"failed", {"failed"}, "Error DISP_CHANGE_FAILED", true},
      {"compositor gone at the apply", {"vanish"}, "Error DISP_CHANGE_FAILED", false},
      {"never answered: the connection's deadline", {"silent"}, "Error DISP_CHANGE_FAILED", true},
  };
  for (const Case& answer : cases) {
    SCOPED_TRACE(answer.Name);
    json fixture = Desk();
    fixture["answers"] = answer.Answers;
    const FakeCompositorRun compositor(fixture);
    const RunResult run = RunOn(compositor, {"/Q", "/D0", "/X1024", "/Y768"});
    EXPECT_NE(run.Out.find(Lines({answer.Outcome})), std::string::npos) << run.Out;
    EXPECT_FALSE(run.TimedOut);
    // The stand-in closes its socket as it exits; its end is seen a moment later.
    for (int i = 0; i < 100 && compositor.Running() && !answer.StillRunning; ++i) usleep(20000);
    EXPECT_EQ(compositor.Running(), answer.StillRunning);
    EXPECT_EQ(Configurations(compositor),
              (std::vector<std::string>{Mode("DP-1", 3), Position("HDMI-A-1", 1024, 0), Position("DP-2", 0, 768), Apply}));
    if (answer.StillRunning && answer.Answers.front() == "failed") {
      EXPECT_NE(RunOn(compositor, {}).Out.find(Lines({"resolution: 1920-1200 Bits: 32"})), std::string::npos);
    }
  }
}

TEST(KdeStandIn, SizesTheDeviceLacksAreRefusedWithoutARequest) {
  const FakeCompositorRun compositor(Desk());
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"/Q", "/D0", "/X1200", "/Y1920"}, {"/Q", "/D1", "/X1920", "/Y1080"}, {"/Q", "/D2", "/X800", "/Y600"}}) {
    const RunResult run = RunOn(compositor, arguments);
    EXPECT_NE(run.Out.find(Lines({"Error DISP_CHANGE_BADMODE"})), std::string::npos) << arguments[1] << run.Out;
  }
  EXPECT_EQ(compositor.RequestsOf("kde_output_management_v2."), std::vector<std::string>{});
}

// A rate asked for (F) picks the mode of that size that rounds to it, and a rate the size
// lacks sends nothing; a test (T) makes every check and sends no configuration.
TEST(KdeStandIn, RatesAndTests) {
  struct Case {
    std::vector<std::string> Arguments;
    std::string Outcome;
    std::vector<std::string> Requests;
  };
  const Case cases[] = {
      {{"/D0", "/X1920", "/Y1080", "/F50"}, "Successful Change: DP-1 Dell U2415",
       {Mode("DP-1", 1), Position("DP-2", 0, 1080), Apply}},
      {{"/D0", "/X1920", "/Y1080", "/F60"}, "Successful Change: DP-1 Dell U2415",
       {Mode("DP-1", 2), Position("DP-2", 0, 1080), Apply}},
      {{"/D0", "/X1920", "/Y1080", "/F75"}, "Error DISP_CHANGE_BADMODE", {}},
      {{"/D1", "/X1024", "/Y768", "/F60"}, "Error DISP_CHANGE_BADMODE", {}},
      {{"/T", "/D0", "/X1024", "/Y768"}, "Successful Test: DP-1 Dell U2415", {}},
      {{"/T", "/D0", "/X1920", "/Y1080", "/F50"}, "Successful Test: DP-1 Dell U2415", {}},
      {{"/T", "/D0", "/X1920", "/Y1080", "/F75"}, "Error DISP_CHANGE_BADMODE", {}},
      {{"/T", "/D2", "/X800", "/Y600"}, "Error DISP_CHANGE_BADMODE", {}},
  };
  for (const Case& change : cases) {
    SCOPED_TRACE(testing::PrintToString(change.Arguments));
    const FakeCompositorRun compositor(Desk());
    const std::string before = RunOn(compositor, {}).Out;
    std::vector<std::string> arguments = change.Arguments;
    arguments.insert(arguments.begin(), "/Q");
    const RunResult run = RunOn(compositor, arguments);
    EXPECT_NE(run.Out.find(Lines({change.Outcome})), std::string::npos) << run.Out;
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(Configurations(compositor), change.Requests);
    if (change.Requests.empty()) {
      EXPECT_EQ(RunOn(compositor, {}).Out, before);
    }
  }
}

TEST(KdeStandIn, PrimaryThroughSetPriorityNamesEveryEnabledOutput) {
  struct Case {
    const char* Name;
    json Order;  // kde_output_order_v1 as the stand-in starts
    std::string Target;
    std::vector<std::string> Requests;
    std::string Report;
  };
  const Case cases[] = {
      {"the rest keep their order", {"DP-1", "HDMI-A-1", "DP-2"}, "/P2",
       {Priority("DP-2", 1), Priority("DP-1", 2), Priority("HDMI-A-1", 3), Apply},
       "Successful: Primary set to 2  DP-2 BenQ"},
      {"the order KWin announced, not the devices' order", {"HDMI-A-1", "DP-2", "DP-1"}, "/P0",
       {Priority("DP-1", 1), Priority("HDMI-A-1", 2), Priority("DP-2", 3), Apply},
       "Successful: Primary set to 0  DP-1 Dell U2415"},
      {"an enabled output the order leaves out comes last", {"DP-2", "DP-1"}, "/P0",
       {Priority("DP-1", 1), Priority("DP-2", 2), Priority("HDMI-A-1", 3), Apply},
       "Successful: Primary set to 0  DP-1 Dell U2415"},
  };
  for (const Case& change : cases) {
    SCOPED_TRACE(change.Name);
    json fixture = Desk();
    fixture["kde_order"] = change.Order;
    // A disabled output has no place in the order.
    fixture["outputs"].push_back({{"name", "DP-3"}, {"enabled", false}, {"modes", {ModeOf(800, 600, 60000)}}});
    const FakeCompositorRun compositor(fixture);
    const RunResult run = RunOn(compositor, {change.Target});
    EXPECT_NE(run.Out.find(Lines({change.Report})), std::string::npos) << run.Out;
    EXPECT_EQ(Configurations(compositor), change.Requests);
    // The listing after the change reads the order KWin sent back.
    EXPECT_EQ(PrimaryListed(run.Out.substr(run.Out.find(Lines({change.Report})))), change.Target.substr(2));
  }
}

// KDE has no test request: a primary change's test makes the change's checks and sends
// nothing, and answers what the change would. Output management before version 2 cannot name
// a primary at all: the change and its test are refused alike.
TEST(KdeStandIn, PrimaryTestAnswersAsTheChange) {
  const std::tuple<const char*, unsigned, std::vector<std::string>, std::string, std::vector<std::string>> cases[] = {
      {"version 3, test", 3, {"/Q", "/T", "/P1"}, "Successful Test: Primary can be set to 1  HDMI-A-1 KWin", {}},
      {"version 3, change", 3, {"/Q", "/P1"}, "Successful: Primary set to 1  HDMI-A-1 KWin",
       {Priority("HDMI-A-1", 1), Priority("DP-1", 2), Priority("DP-2", 3), Apply}},
      {"version 1, test", 1, {"/Q", "/T", "/P1"}, "Error DISP_CHANGE_FAILED", {}},
      {"version 1, change", 1, {"/Q", "/P1"}, "Error DISP_CHANGE_FAILED", {}},
  };
  for (const auto& [what, version, arguments, outcome, requests] : cases) {
    SCOPED_TRACE(what);
    json fixture = Desk();
    fixture["kde_management_version"] = version;
    const FakeCompositorRun compositor(fixture);
    const std::string before = RunOn(compositor, {}).Out;
    const RunResult run = RunOn(compositor, arguments);
    EXPECT_EQ(run.Out.find(Lines({outcome, ""})), 0u) << run.Out;
    EXPECT_EQ(Configurations(compositor), requests);
    if (requests.empty()) {
      EXPECT_EQ(RunOn(compositor, {}).Out, before);
    }
  }
}

TEST(KdeStandIn, PrimaryThroughSetPrimaryOutputCountsOnlyWhenItMoved) {
  struct Case {
    const char* Name;
    json Order;  // null: kde_output_order_v1 not offered
    std::vector<std::string> Answers;
    std::string Outcome;
  };
  const Case cases[] = {
      {"older Plasma: kde_primary_output_v1 names the new primary", nullptr, {"applied"},
       "Successful: Primary set to 1  HDMI-A-1 KWin"},
      {"applied but ignored: the output order still starts with DP-1", {"DP-1", "HDMI-A-1", "DP-2"}, {"applied"},
       "Error DISP_CHANGE_FAILED"},
      {"failed", nullptr, {"failed"}, "Error DISP_CHANGE_FAILED"},
  };
  for (const Case& change : cases) {
    SCOPED_TRACE(change.Name);
    json fixture = Desk();
    fixture["kde_management_version"] = 2;
    fixture["kde_primary"] = "DP-1";
    fixture["kde_order"] = change.Order;
    fixture["answers"] = change.Answers;
    const FakeCompositorRun compositor(fixture);
    const RunResult run = RunOn(compositor, {"/Q", "/P1"});
    EXPECT_NE(run.Out.find(Lines({change.Outcome})), std::string::npos) << run.Out;
    EXPECT_EQ(Configurations(compositor),
              (std::vector<std::string>{"kde_output_configuration_v2.set_primary_output [\"HDMI-A-1\"]", Apply}));
  }
}

}  // namespace

TEST(KdeStandIn, HostileOutputsListAndChange) {
  const FakeCompositorRun compositor(Hostile());
  const RunResult run = RunOn(compositor, {});
  std::vector<std::string> names;
  for (std::size_t at = run.Out.find("Device Name: "); at != std::string::npos; at = run.Out.find("Device Name: ", at + 1)) {
    names.push_back(run.Out.substr(at + 13, run.Out.find("\r\n", at) - at - 13));
  }
  // Eleven devices at most; control characters shown as ?.
  EXPECT_EQ(names, (std::vector<std::string>{"\"unnamed~1\"  ", "\"unnamed~2\"  ", "\"DP-1\"  ", "\"DP-1~2\"  ",
                                             "\"?[31mred?\"  ", "\"edge\"  ", "\"odd\"  ", "\"no-mode\"  ",
                                             "\"Virtual-8\"  ", "\"Virtual-9\"  ", "\"Virtual-10\"  "}));
  EXPECT_NE(run.Out.find(Lines({"Mode 1 Resolution: 2147483647x2147483647"})), std::string::npos) << run.Out;
  EXPECT_EQ(run.ExitCode, 0);

  // Among them a plain change is made as anywhere; the odd ones ask nothing.
  const RunResult change = RunOn(compositor, {"/Q", "/D8", "/X1024", "/Y768"});
  EXPECT_NE(change.Out.find(Lines({"Successful Change: Virtual-8 KWin"})), std::string::npos) << change.Out;
  const RunResult edge = RunOn(compositor, {"/Q", "/D5", "/X2048", "/Y1536"});
  EXPECT_NE(edge.Out.find(Lines({"Error DISP_CHANGE_FAILED"})), std::string::npos) << edge.Out;
  EXPECT_EQ(Configurations(compositor), (std::vector<std::string>{Mode("Virtual-8", 0), Apply}));
}

namespace {

// Each change of the desk is one configuration: the device's enable, mode, transform and scale,
// the positions of those the layout rule moves (in logical units) and, where a device turns
// on or off, the whole output order; tavelon's listing afterwards shows what KWin sent back.
TEST(KdeStandIn, DeskChangesInOneConfiguration) {
  struct Case {
    std::vector<std::string> Arguments;
    std::vector<std::string> Requests;
    std::vector<std::string> After;  // HDMI-A-1, DP-2 and DP-3 as the listing then shows them
    json Fixture = Row();
  };
  json flipped = Row();
  flipped["outputs"][1]["transform"] = 4;
  const std::string dp2Row = "DP-2 on 1920x1080 +3840+0 rotation 0 scale 1.0 logical 1920x1080";
  const Case cases[] = {
      {{"/D1", "/E0"},
       {Request("enable", "HDMI-A-1", 0), Priority("HDMI-A-1", 0), Position("DP-2", 1920, 0), Priority("DP-2", 2),
        Priority("DP-1", 1), Priority("DP-3", 0), Apply},
       {"HDMI-A-1 off", "DP-2 on 1920x1080 +1920+0 rotation 0 scale 1.0 logical 1920x1080", "DP-3 off"}},
      // DMDO_90, the picture turned clockwise, is wl_output's transform 270 (3).
      {{"/D1", "/R90"},
       {Mode("HDMI-A-1", 0), Request("transform", "HDMI-A-1", 3), Position("DP-2", 3000, 0), Apply},
       {"HDMI-A-1 on 1080x1920 +1920+0 rotation 90 scale 1.0 logical 1080x1920",
        "DP-2 on 1920x1080 +3000+0 rotation 0 scale 1.0 logical 1920x1080", "DP-3 off"}},
      {{"/D1", "/R180"}, {Mode("HDMI-A-1", 0), Request("transform", "HDMI-A-1", 2), Apply},
       {"HDMI-A-1 on 1920x1080 +1920+0 rotation 180 scale 1.0 logical 1920x1080", dp2Row, "DP-3 off"}},
      {{"/D1", "/R270"},
       {Mode("HDMI-A-1", 0), Request("transform", "HDMI-A-1", 1), Position("DP-2", 3000, 0), Apply},
       {"HDMI-A-1 on 1080x1920 +1920+0 rotation 270 scale 1.0 logical 1080x1920",
        "DP-2 on 1920x1080 +3000+0 rotation 0 scale 1.0 logical 1920x1080", "DP-3 off"}},
      // Turned, the size asked is the one the desktop shows: 720x1280 is the 1280x720 mode.
      {{"/D1", "/X720", "/Y1280", "/R90"},
       {Mode("HDMI-A-1", 1), Request("transform", "HDMI-A-1", 3), Position("DP-2", 2640, 0), Apply},
       {"HDMI-A-1 on 720x1280 +1920+0 rotation 90 scale 1.0 logical 720x1280",
        "DP-2 on 1920x1080 +2640+0 rotation 0 scale 1.0 logical 1920x1080", "DP-3 off"}},
      {{"/D1", "/Z1.5"}, {Mode("HDMI-A-1", 0), Request("scale", "HDMI-A-1", 1.5), Position("DP-2", 3200, 0), Apply},
       {"HDMI-A-1 on 1920x1080 +1920+0 rotation 0 scale 1.5 logical 1280x720",
        "DP-2 on 1920x1080 +3200+0 rotation 0 scale 1.0 logical 1920x1080", "DP-3 off"}},
      // 1.15 is 138 of KWin's 120ths; the wl_fixed sent holds 294/256, which KWin takes back
      // to 138/120. 1920 / 1.15 is 1669.6: 1670 logical units.
      {{"/D1", "/Z1.15"},
       {Mode("HDMI-A-1", 0), Request("scale", "HDMI-A-1", 294 / 256.0), Position("DP-2", 3590, 0), Apply},
       {"HDMI-A-1 on 1920x1080 +1920+0 rotation 0 scale 1.15 logical 1670x939",
        "DP-2 on 1920x1080 +3590+0 rotation 0 scale 1.0 logical 1920x1080", "DP-3 off"}},
      // 1.126 is nearest 135/120, 1.125.
      {{"/D1", "/Z1.126"},
       {Mode("HDMI-A-1", 0), Request("scale", "HDMI-A-1", 1.125), Position("DP-2", 3627, 0), Apply},
       {"HDMI-A-1 on 1920x1080 +1920+0 rotation 0 scale 1.125 logical 1707x960",
        "DP-2 on 1920x1080 +3627+0 rotation 0 scale 1.0 logical 1920x1080", "DP-3 off"}},
      // A flipped output keeps its flip: flipped_270 is the flipped picture turned clockwise.
      {{"/D1", "/R90"},
       {Mode("HDMI-A-1", 0), Request("transform", "HDMI-A-1", 7), Position("DP-2", 3000, 0), Apply},
       {"HDMI-A-1 on 1080x1920 +1920+0 rotation 90 scale 1.0 logical 1080x1920",
        "DP-2 on 1920x1080 +3000+0 rotation 0 scale 1.0 logical 1920x1080", "DP-3 off"},
       flipped},
      // On: the preferred mode at its exact rate, at the desktop's right edge, last in the order.
      {{"/D3", "/E1"},
       {Request("enable", "DP-3", 1), Mode("DP-3", 0), Position("DP-3", 5760, 0), Priority("DP-3", 4),
        Priority("DP-1", 1), Priority("HDMI-A-1", 2), Priority("DP-2", 3), Apply},
       {"HDMI-A-1 on 1920x1080 +1920+0 rotation 0 scale 1.0 logical 1920x1080", dp2Row,
        "DP-3 on 1600x900 +5760+0 rotation 0 scale 1.0 logical 1600x900"}},
      {{"/D3", "/E1", "/X900", "/Y1600", "/F75", "/R90", "/Z2"},
       {Request("enable", "DP-3", 1), Mode("DP-3", 1), Request("transform", "DP-3", 3), Request("scale", "DP-3", 2.0),
        Position("DP-3", 5760, 0), Priority("DP-3", 4), Priority("DP-1", 1), Priority("HDMI-A-1", 2),
        Priority("DP-2", 3), Apply},
       {"HDMI-A-1 on 1920x1080 +1920+0 rotation 0 scale 1.0 logical 1920x1080", dp2Row,
        "DP-3 on 900x1600 +5760+0 rotation 90 scale 2.0 logical 450x800"}},
  };
  for (const Case& change : cases) {
    SCOPED_TRACE(testing::PrintToString(change.Arguments));
    const FakeCompositorRun compositor(change.Fixture);
    std::vector<std::string> arguments = change.Arguments;
    arguments.insert(arguments.begin(), "/Q");
    const RunResult run = RunOn(compositor, arguments);
    EXPECT_NE(run.Out.find("Successful Change: "), std::string::npos) << run.Out << run.Err;
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(Configurations(compositor), change.Requests);
    std::vector<std::string> after = change.After;
    after.insert(after.begin(), "DP-1 on 1920x1080 +0+0 rotation 0 scale 1.0 logical 1920x1080");
    EXPECT_EQ(Placements(RunOn(compositor, {"/J"})), after);
  }
}

// Refusals and tests ask nothing, and the desk stays as it was.
TEST(KdeStandIn, DeskRefusalsAndTestsSendNothing) {
  struct Case {
    std::vector<std::string> Arguments;
    std::string Outcome;
  };
  const Case cases[] = {
      {{"/T", "/D1", "/E0"}, "Successful Test: HDMI-A-1 KWin"},
      {{"/T", "/D1", "/R90"}, "Successful Test: HDMI-A-1 KWin"},
      {{"/T", "/D1", "/Z1.5"}, "Successful Test: HDMI-A-1 KWin"},
      {{"/T", "/D3", "/E1"}, "Successful Test: DP-3 KWin"},
      // The core refuses these before asking; see ServiceTest for the service's own refusal.
      {{"/D0", "/E0"}, "Error DISP_CHANGE_FAILED"},
      // Turned, 1920x1080 would be a 1080x1920 mode, which the monitor lacks.
      {{"/D1", "/X1920", "/Y1080", "/R90"}, "Error DISP_CHANGE_BADMODE"},
      {{"/T", "/D1", "/X1920", "/Y1080", "/R90"}, "Error DISP_CHANGE_BADMODE"},
      // Below half of KWin's 1/120 step there is no scale to set.
      {{"/D1", "/Z0.004"}, "Error DISP_CHANGE_BADMODE"},
      {{"/D3", "/E1", "/X800", "/Y600"}, "Error DISP_CHANGE_BADMODE"},
  };
  for (const Case& change : cases) {
    SCOPED_TRACE(testing::PrintToString(change.Arguments));
    const FakeCompositorRun compositor(Row());
    const std::string before = RunOn(compositor, {"/J"}).Out;
    std::vector<std::string> arguments = change.Arguments;
    arguments.insert(arguments.begin(), "/Q");
    const RunResult run = RunOn(compositor, arguments);
    EXPECT_NE(run.Out.find(Lines({change.Outcome})), std::string::npos) << run.Out;
    EXPECT_EQ(compositor.RequestsOf("kde_output_management_v2."), std::vector<std::string>{});
    EXPECT_EQ(RunOn(compositor, {"/J"}).Out, before);
  }
}

// KWin refusing a device turned off leaves it on, and tavelon says so.
TEST(KdeStandIn, TurningOffRefusedByKwin) {
  json fixture = Row();
  fixture["answers"] = {"failed"};
  const FakeCompositorRun compositor(fixture);
  const std::string before = RunOn(compositor, {"/J"}).Out;
  const RunResult run = RunOn(compositor, {"/Q", "/D1", "/E0"});
  EXPECT_NE(run.Out.find(Lines({"Error DISP_CHANGE_FAILED"})), std::string::npos) << run.Out;
  EXPECT_EQ(RunOn(compositor, {"/J"}).Out, before);
}

}  // namespace

namespace profiles {

// The three monitors of Desk(), each known another way: DP-1 by its EDID, HDMI-A-1 by make,
// model and serial_number, DP-2 by KWin's placeholders only; DP-1's make and model differ from
// its EDID's, so the listing shows which one was read.
json KnownDesk() {
  json desk = Desk();
  desk["outputs"][0]["edid"] = DellEdid;
  desk["outputs"][1]["make"] = "Samsung Electric Company";
  desk["outputs"][1]["model"] = "S24R65x";
  desk["outputs"][1]["serial_number"] = "H4ZN900123";
  desk["outputs"][1]["edid"] = "";
  desk["outputs"][2]["make"] = "unknown";
  desk["outputs"][2]["model"] = "Unknown";
  desk["outputs"][2]["serial_number"] = "0x00000000";
  desk["outputs"][2]["edid"] = "not base64!";
  return desk;
}

// The monitor object of each device in the profile /S wrote.
std::map<std::string, json> SavedMonitors(const FakeCompositorRun& compositor, const TempFolder& folder) {
  const std::string path = folder.File("desk.json");
  const RunResult save = RunOn(compositor, {"/S" + path});
  EXPECT_EQ(save.ExitCode, 0) << save.Out << save.Err;
  std::map<std::string, json> monitors;
  const std::string text = ReadFile(path);
  EXPECT_EQ(ProfileDocumentProblem(text), "") << text;
  const json profile = json::parse(text);
  for (const json& device : profile["devices"]) {
    monitors[device["name"].get<std::string>()] = device["monitor"];
  }
  return monitors;
}

TEST(KdeStandInProfile, SavesTheMonitorEachOutputDrives) {
  const FakeCompositorRun compositor(KnownDesk());
  const TempFolder folder;
  const std::map<std::string, json> monitors = SavedMonitors(compositor, folder);
  ASSERT_EQ(monitors.size(), 3u);
  EXPECT_EQ(monitors.at("DP-1"), json::parse(R"({"connector": "DP-1", "vendor": "DEL", "vendor_name": "Dell Inc.",
      "model": "DELL U2415", "product_code": 41191, "serial": "7MT0167B2YNL"})"));
  EXPECT_EQ(monitors.at("HDMI-A-1").value("model", ""), "S24R65x");
  EXPECT_EQ(monitors.at("HDMI-A-1").value("serial", ""), "H4ZN900123");
  EXPECT_FALSE(monitors.at("HDMI-A-1").contains("product_code"));
  EXPECT_EQ(monitors.at("DP-2"), json::parse(R"({"connector": "DP-2"})"));
  // Reading a monitor sends nothing.
  EXPECT_EQ(compositor.RequestsOf("kde_output_management_v2."), std::vector<std::string>{});
}

// The saved desk changed: DP-1 to 1920x1080 at 50 Hz, HDMI-A-1 to 1024x768 at 75.03 Hz turned
// and at scale 1.25, DP-2 primary at the origin and DP-1 beside it.
json Changed(json profile) {
  for (json& device : profile["devices"]) {
    const std::string name = device["name"];
    if (name == "DP-1") {
      device["mode"] = {{"width", 1920}, {"height", 1080}, {"refresh_mhz", 50000}, {"interlaced", false}};
      device["position"] = {{"x", 1024}, {"y", 0}};
      device["primary"] = false;
    } else if (name == "HDMI-A-1") {
      // A profile gives the mode's own size: turned, this 1024x768 mode shows as 768x1024.
      device["mode"] = {{"width", 1024}, {"height", 768}, {"refresh_mhz", 75029}, {"interlaced", false}};
      device["rotation"] = 90;
      device["scale"] = 1.25;
      device["position"] = {{"x", 2944}, {"y", 0}};
    } else {
      device["position"] = {{"x", 0}, {"y", 0}};
      device["primary"] = true;
    }
  }
  return profile;
}

TEST(KdeStandInProfile, LoadIsOneConfigurationAndTestSendsNone) {
  const FakeCompositorRun compositor(KnownDesk());
  const TempFolder folder;
  const std::string path = folder.File("desk.json");
  ASSERT_EQ(RunOn(compositor, {"/S" + path}).ExitCode, 0);
  WriteFile(path, Changed(json::parse(ReadFile(path))).dump(2));
  const std::string before = RunOn(compositor, {"/J"}).Out;

  const RunResult tested = RunOn(compositor, {"/T", "/L" + path});
  EXPECT_EQ(tested.ExitCode, 0) << tested.Out << tested.Err;
  EXPECT_EQ(compositor.RequestsOf("kde_output_management_v2."), std::vector<std::string>{});
  EXPECT_EQ(RunOn(compositor, {"/J"}).Out, before);

  const RunResult loaded = RunOn(compositor, {"/L" + path});
  EXPECT_EQ(loaded.ExitCode, 0) << loaded.Out << loaded.Err;
  EXPECT_EQ(compositor.RequestsOf("kde_output_management_v2.").size(), 1u);
  const std::vector<std::string> sent = Configurations(compositor);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), Apply), 1);
  // Every device of the desk named whole in it, DP-2 first in KWin's order; the scale as the
  // 120ths KWin keeps (1.25 is 150 of them, which wl_fixed holds exactly).
  for (const std::string& expected :
       {Mode("DP-1", 1), Position("DP-1", 1024, 0), Mode("HDMI-A-1", 1), Request("transform", "HDMI-A-1", 3),
        Request("scale", "HDMI-A-1", 1.25), Position("HDMI-A-1", 2944, 0), Position("DP-2", 0, 0),
        Priority("DP-2", 1), Priority("DP-1", 2), Priority("HDMI-A-1", 3)}) {
    EXPECT_NE(std::find(sent.begin(), sent.end(), expected), sent.end()) << expected;
  }
  EXPECT_EQ(Placements(RunOn(compositor, {"/J"})),
            (std::vector<std::string>{"DP-1 on 1920x1080 +1024+0 rotation 0 scale 1.0 logical 1920x1080",
                                      "HDMI-A-1 on 768x1024 +2944+0 rotation 90 scale 1.25 logical 614x819",
                                      "DP-2 on 1024x768 +0+0 rotation 0 scale 1.0 logical 1024x768"}));
  EXPECT_EQ(PrimaryListed(RunOn(compositor, {}).Out), "2");
}

// A profile KWin cannot show is refused before anything is sent: a mode an output lacks, an
// exact rate 0.01 Hz off the one it has, an interlaced mode (which the listing already rules
// out), a scale below KWin's step (which only the service knows).
TEST(KdeStandInProfile, RefusedProfilesSendNothing) {
  struct Case {
    std::string Device;
    json Member;
    std::string Reason;
  };
  const Case cases[] = {
      {"HDMI-A-1", {"mode", {{"width", 1920}, {"height", 1080}, {"refresh_mhz", 60000}, {"interlaced", false}}},
       "HDMI-A-1 lists no mode 1920x1080 at 60.00 Hz"},
      {"DP-1", {"mode", {{"width", 1920}, {"height", 1080}, {"refresh_mhz", 50010}, {"interlaced", false}}},
       "DP-1 lists no mode 1920x1080 at 50.01 Hz"},
      {"DP-2", {"mode", {{"width", 1024}, {"height", 768}, {"refresh_mhz", 60000}, {"interlaced", true}}},
       "DP-2 lists no mode 1024x768 interlaced at 60.00 Hz"},
      // Above the finest step a file takes (1/256), below half of KWin's (1/120).
      {"DP-2", {"scale", 0.004}, "DP-2 cannot be given scale"},
  };
  for (const Case& refusal : cases) {
    SCOPED_TRACE(refusal.Reason);
    const FakeCompositorRun compositor(KnownDesk());
    const TempFolder folder;
    const std::string path = folder.File("desk.json");
    ASSERT_EQ(RunOn(compositor, {"/S" + path}).ExitCode, 0);
    json profile = Changed(json::parse(ReadFile(path)));
    for (json& device : profile["devices"]) {
      if (device["name"] == refusal.Device) device[refusal.Member[0].get<std::string>()] = refusal.Member[1];
    }
    WriteFile(path, profile.dump(2));
    const std::string before = RunOn(compositor, {"/J"}).Out;
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"/T", "/L" + path}, {"/L" + path}}) {
      const RunResult run = RunOn(compositor, arguments);
      EXPECT_NE(run.ExitCode, 0) << run.Out;
      EXPECT_NE(run.Err.find(refusal.Reason), std::string::npos) << run.Err;
    }
    EXPECT_EQ(compositor.RequestsOf("kde_output_management_v2."), std::vector<std::string>{});
    EXPECT_EQ(RunOn(compositor, {"/J"}).Out, before);
  }
}

}  // namespace profiles
