// tavelon against the stand-in compositor offering zwlr_output_manager_v1: the configuration
// each change sends (from the stand-in's request log), how each answer ends, and the state
// the compositor then holds as wlr-randr reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "FakeCompositorRun.h"
#include "Sim.h"
#include "WlrootsRun.h"

namespace {

nlohmann::json ModeOf(int width, int height, int refreshMhz, bool preferred = false) {
  return {{"width", width}, {"height", height}, {"refresh_mhz", refreshMhz}, {"preferred", preferred}};
}

// A at (0,0) showing 1024x768@60 (also 800x600 at 59.94 and at 75 Hz, and 640x480), B at
// its right edge showing 800x600@60 (also 1280x1024).
nlohmann::json TwoHeads() {
  return {{"protocols", {"wlroots"}},
          {"outputs",
           {{{"name", "A"}, {"description", "Virtual A"}, {"position", {0, 0}}, {"current_mode", 0},
             {"modes",
              {ModeOf(1024, 768, 60000, true), ModeOf(800, 600, 59940), ModeOf(800, 600, 75000),
               ModeOf(640, 480, 60000)}}},
            {{"name", "B"}, {"description", "Virtual B"}, {"position", {1024, 0}}, {"current_mode", 0},
             {"modes", {ModeOf(800, 600, 60000), ModeOf(1280, 1024, 60000)}}}}}};
}

// A head of a configuration given a custom mode, as the stand-in logs it.
std::vector<std::string> OnCustom(const std::string& head, const std::string& mode, int x, int y, int transform = 0) {
  std::vector<std::string> requests = On(head, "0", x, y, transform);
  requests[1] = "zwlr_output_configuration_head_v1.set_custom_mode [" + mode + "]";
  return requests;
}

struct Case {
  const char* What;
  std::function<void(nlohmann::json&)> Fixture;  // changes to TwoHeads()
  std::vector<std::string> Arguments;
  std::vector<std::string> Shows;  // lines the output holds
  std::vector<std::string> Requests;  // every configuration request, in order
  std::map<std::string, std::string> After;  // wlr-randr's view after the run
};

const auto Unchanged = [](nlohmann::json&) {};
// A as wlroots shows an output with no modes of its own: one mode, its size, no rate, not
// preferred, no physical size, make or serial number; the mode follows a custom mode applied.
const auto AnySizeA = [](nlohmann::json& f) {
  f["outputs"][0]["modes"] = {{{"width", 1024}, {"height", 768}}};
  f["outputs"][0]["virtual_mode"] = true;
};
const std::map<std::string, std::string> AnySizeAsBefore = {{"A", "1024x768 +0+0"}, {"B", "800x600@60.000 +1024+0"}};
// A with one mode of its own at 60 Hz, not marked preferred; whether it names a monitor is
// up to the case.
const auto OneModeA = [](nlohmann::json& f) { f["outputs"][0]["modes"] = {ModeOf(1024, 768, 60000)}; };
const std::vector<std::string> ResizeA = {"/Q", "/D0", "/X800", "/Y600"};
const std::map<std::string, std::string> AsBefore = {{"A", "1024x768@60.000 +0+0"}, {"B", "800x600@60.000 +1024+0"}};
const std::map<std::string, std::string> AResized = {{"A", "800x600@59.939 +0+0"}, {"B", "800x600@60.000 +800+0"}};
const auto ResizeASent = Configuration(1, {On("A", "1", 0, 0), On("B", "0", 800, 0)});

TEST(WlrootsStandIn, ConfigurationsAndAnswers) {
  const Case cases[] = {
      {"listing", Unchanged, {},
       {"Device Num: 0 Device Name: \"A\"  ", "Device String: \"Virtual A\"", "DISPLAY_DEVICE_PRIMARY_DEVICE",
        "resolution: 1024-768 Bits: 32", "Device Num: 1 Device Name: \"B\"  ", "resolution: 800-600 Bits: 32"},
       {}, AsBefore},
      // 800x600 at 59.94 Hz, nearest 60; B, at A's right edge, follows it.
      {"resize", Unchanged, ResizeA, {"Successful Change: A Virtual A"}, ResizeASent, AResized},
      {"resize the right one", Unchanged, {"/Q", "/D1", "/X1280", "/Y1024"}, {"Successful Change: B Virtual B"},
       Configuration(1, {On("A", "0", 0, 0), On("B", "1", 1024, 0)}),
       {{"A", "1024x768@60.000 +0+0"}, {"B", "1280x1024@60.000 +1024+0"}}},
      {"size not offered", Unchanged, {"/Q", "/D0", "/X700", "/Y500"}, {"Error DISP_CHANGE_BADMODE"}, {}, AsBefore},
      // A rate asked for: the mode of that size that rounds to it (59.94 Hz is 60).
      {"rate 75", Unchanged, {"/Q", "/D0", "/X800", "/Y600", "/F75"}, {"Successful Change: A Virtual A"},
       Configuration(1, {On("A", "2", 0, 0), On("B", "0", 800, 0)}),
       {{"A", "800x600@75.000 +0+0"}, {"B", "800x600@60.000 +800+0"}}},
      {"rate 60", Unchanged, {"/Q", "/D0", "/X800", "/Y600", "/F60"}, {"Successful Change: A Virtual A"}, ResizeASent,
       AResized},
      {"rate not offered", Unchanged, {"/Q", "/D0", "/X800", "/Y600", "/F50"}, {"Error DISP_CHANGE_BADMODE"}, {},
       AsBefore},
      // A rate with decimals: the mode of that size whose exact rate is the same to 0.01 Hz.
      {"rate 59.94 exactly", Unchanged, {"/Q", "/D0", "/X800", "/Y600", "/F59.94"}, {"Successful Change: A Virtual A"},
       ResizeASent, AResized},
      {"rate 60.00 exactly: 59.94 is not it", Unchanged, {"/Q", "/D0", "/X800", "/Y600", "/F60.00"},
       {"Error DISP_CHANGE_BADMODE"}, {}, AsBefore},
      // A test: the same configuration, tested and never applied.
      {"test", Unchanged, {"/Q", "/T", "/D0", "/X800", "/Y600"}, {"Successful Test: A Virtual A"},
       Configuration(1, {On("A", "1", 0, 0), On("B", "0", 800, 0)}, "test"), AsBefore},
      {"test at a rate", Unchanged, {"/Q", "/T", "/D0", "/X800", "/Y600", "/F75"}, {"Successful Test: A Virtual A"},
       Configuration(1, {On("A", "2", 0, 0), On("B", "0", 800, 0)}, "test"), AsBefore},
      {"test refused", [](nlohmann::json& f) { f["answers"] = {"failed"}; }, {"/Q", "/T", "/D0", "/X800", "/Y600"},
       {"Error DISP_CHANGE_FAILED"}, Configuration(1, {On("A", "1", 0, 0), On("B", "0", 800, 0)}, "test"), AsBefore},
      {"test at a rate not offered", Unchanged, {"/Q", "/T", "/D0", "/X800", "/Y600", "/F50"},
       {"Error DISP_CHANGE_BADMODE"}, {}, AsBefore},
      // Layout coordinates are the mode's size divided by the scale: A at scale 2 is 400 wide.
      {"scale 2",
       [](nlohmann::json& f) {
         f["outputs"][0]["scale"] = 2.0;
         f["outputs"][1]["position"] = {512, 0};
       },
       ResizeA, {"Successful Change: A Virtual A"},
       Configuration(1, {On("A", "1", 0, 0), On("B", "0", 400, 0)}),
       {{"A", "800x600@59.939 +0+0"}, {"B", "800x600@60.000 +400+0"}}},
      // A scale of 1.2 comes as the wl_fixed 1.19921875. A 1920-pixel mode is 1599 units at
      // the 1.2 a configuration file gives (wlroots cuts 1599.9999 in float), B sits at 1600.
      {"scale 1.2, shrink: the neighbour follows",
       [](nlohmann::json& f) {
         f["outputs"][0]["modes"] = {ModeOf(1920, 1080, 60000, true), ModeOf(1280, 720, 60000)};
         f["outputs"][0]["scale"] = 1.2;
         f["outputs"][1]["position"] = {1600, 0};
       },
       {"/Q", "/D0", "/X1280", "/Y720"}, {"Successful Change: A Virtual A"},
       Configuration(1, {On("A", "1", 0, 0), On("B", "0", 1067, 0)}),
       {{"A", "1280x720@60.000 +0+0"}, {"B", "800x600@60.000 +1067+0"}}},
      {"scale 1.2, the neighbour changes",
       [](nlohmann::json& f) {
         f["outputs"][0]["modes"] = {ModeOf(1920, 1080, 60000, true), ModeOf(1280, 720, 60000)};
         f["outputs"][0]["scale"] = 1.2;
         f["outputs"][1]["position"] = {1600, 0};
       },
       {"/Q", "/D1", "/X1280", "/Y1024"}, {"Successful Change: B Virtual B"},
       Configuration(1, {On("A", "0", 0, 0), On("B", "1", 1600, 0)}),
       {{"A", "1920x1080@60.000 +0+0"}, {"B", "1280x1024@60.000 +1600+0"}}},
      // Set through this protocol, the compositor holds 1.19921875 itself: A is 1601 wide.
      {"scale 1.19921875 as a client set it, shrink",
       [](nlohmann::json& f) {
         f["outputs"][0]["modes"] = {ModeOf(1920, 1080, 60000, true), ModeOf(1280, 720, 60000)};
         f["outputs"][0]["scale"] = 1.19921875;
         f["outputs"][1]["position"] = {1601, 0};
       },
       {"/Q", "/D0", "/X1280", "/Y720"}, {"Successful Change: A Virtual A"},
       Configuration(1, {On("A", "1", 0, 0), On("B", "0", 1067, 0)}),
       {{"A", "1280x720@60.000 +0+0"}, {"B", "800x600@60.000 +1067+0"}}},
      // A mirrored pair: B at A's place and size. Both change together, or neither.
      {"mirrored pair, change",
       [](nlohmann::json& f) {
         f["outputs"][1]["position"] = {0, 0};
         f["outputs"][1]["modes"] = {ModeOf(1024, 768, 60000), ModeOf(800, 600, 60000)};
       },
       ResizeA, {"Successful Change: A Virtual A"}, Configuration(1, {On("A", "1", 0, 0), On("B", "1", 0, 0)}),
       {{"A", "800x600@59.939 +0+0"}, {"B", "800x600@60.000 +0+0"}}},
      {"mirrored pair, test of the second at its size",
       [](nlohmann::json& f) {
         f["outputs"][1]["position"] = {0, 0};
         f["outputs"][1]["modes"] = {ModeOf(1024, 768, 60000), ModeOf(800, 600, 60000)};
       },
       {"/Q", "/T", "/D1", "/X1024", "/Y768"}, {"Successful Test: B Virtual B"},
       Configuration(1, {On("A", "0", 0, 0), On("B", "0", 0, 0)}, "test"),
       {{"A", "1024x768@60.000 +0+0"}, {"B", "1024x768@60.000 +0+0"}}},
      {"mirrored pair, a size one member lacks",
       [](nlohmann::json& f) {
         f["outputs"][1]["position"] = {0, 0};
         f["outputs"][1]["modes"] = {ModeOf(1024, 768, 60000, true)};
       },
       ResizeA, {"Error DISP_CHANGE_BADMODE"}, {}, {{"A", "1024x768@60.000 +0+0"}, {"B", "1024x768@60.000 +0+0"}}},
      // The primary is the first head at the origin: B, sharing A's place, cannot become it.
      {"mirrored pair, primary to the second",
       [](nlohmann::json& f) {
         f["outputs"][1]["position"] = {0, 0};
         f["outputs"][1]["modes"] = {ModeOf(1024, 768, 60000, true)};
       },
       {"/Q", "/P1"}, {"Error DISP_CHANGE_FAILED"}, {},
       {{"A", "1024x768@60.000 +0+0"}, {"B", "1024x768@60.000 +0+0"}}},
      // Its test answers the same, and asks the compositor nothing.
      {"mirrored pair, test of primary to the second",
       [](nlohmann::json& f) {
         f["outputs"][1]["position"] = {0, 0};
         f["outputs"][1]["modes"] = {ModeOf(1024, 768, 60000, true)};
       },
       {"/Q", "/T", "/P1"}, {"Error DISP_CHANGE_FAILED"}, {},
       {{"A", "1024x768@60.000 +0+0"}, {"B", "1024x768@60.000 +0+0"}}},
      // Turned by 90 degrees: sizes as the desktop shows them, the transform kept.
      {"turned listing",
       [](nlohmann::json& f) {
         f["outputs"][0]["transform"] = 1;
         f["outputs"][1]["position"] = {768, 0};
       },
       {}, {"resolution: 768-1024 Bits: 32"}, {}, {}},
      {"turned",
       [](nlohmann::json& f) {
         f["outputs"][0]["transform"] = 1;
         f["outputs"][1]["position"] = {768, 0};
       },
       {"/Q", "/D0", "/X600", "/Y800"}, {"Successful Change: A Virtual A"},
       Configuration(1, {On("A", "1", 0, 0, 1), On("B", "0", 600, 0)}),
       {{"A", "800x600@59.939 +0+0"}, {"B", "800x600@60.000 +600+0"}}},
      {"turned, unturned size", [](nlohmann::json& f) { f["outputs"][0]["transform"] = 1; }, ResizeA,
       {"Error DISP_CHANGE_BADMODE"}, {}, {}},
      // A head that is off is named off and stays off; it is not attached to the desktop.
      {"a head off",
       [](nlohmann::json& f) {
         f["outputs"].push_back({{"name", "C"}, {"enabled", false}, {"modes", {ModeOf(640, 480, 60000)}}});
       },
       ResizeA, {"Successful Change: A Virtual A"},
       Joined(std::vector<std::string>(ResizeASent.begin(), ResizeASent.end() - 1),
              {"zwlr_output_configuration_v1.disable_head [\"C\"]", "zwlr_output_configuration_v1.apply []"}),
       {{"A", "800x600@59.939 +0+0"}, {"B", "800x600@60.000 +800+0"}, {"C", "off"}}},
      {"cancelled once", [](nlohmann::json& f) { f["answers"] = {"cancelled", "succeeded"}; }, ResizeA,
       {"Successful Change: A Virtual A"},
       Joined(ResizeASent, Configuration(2, {On("A", "1", 0, 0), On("B", "0", 800, 0)})), AResized},
      {"cancelled twice", [](nlohmann::json& f) { f["answers"] = {"cancelled"}; }, ResizeA,
       {"Error DISP_CHANGE_FAILED"}, Joined(ResizeASent, Configuration(2, {On("A", "1", 0, 0), On("B", "0", 800, 0)})),
       AsBefore},
      {"failed", [](nlohmann::json& f) { f["answers"] = {"failed"}; }, ResizeA, {"Error DISP_CHANGE_FAILED"},
       ResizeASent, AsBefore},
      // Only the compositor's own word makes a success.
      {"failed but applied", [](nlohmann::json& f) { f["answers"] = {"failed-but-applied"}; }, ResizeA,
       {"Error DISP_CHANGE_FAILED"}, ResizeASent, AResized},
      // /P1: every head moves by B's offset, so B's corner is the desktop's origin.
      {"primary", Unchanged, {"/Q", "/P1"}, {"Successful: Primary set to 1  B Virtual B"},
       Configuration(1, {On("A", "0", -1024, 0), On("B", "0", 0, 0)}),
       {{"A", "1024x768@60.000 -1024+0"}, {"B", "800x600@60.000 +0+0"}}},
      // Its test is the compositor's test of the moved layout, and the compositor's answer.
      {"primary, test", Unchanged, {"/Q", "/T", "/P1"}, {"Successful Test: Primary can be set to 1  B Virtual B"},
       Configuration(1, {On("A", "0", -1024, 0), On("B", "0", 0, 0)}, "test"), AsBefore},
      {"primary, test refused", [](nlohmann::json& f) { f["answers"] = {"failed"}; }, {"/Q", "/T", "/P1"},
       {"Error DISP_CHANGE_FAILED"}, Configuration(1, {On("A", "0", -1024, 0), On("B", "0", 0, 0)}, "test"),
       AsBefore},
      {"primary past 32 bits", [](nlohmann::json& f) { f["outputs"][1]["position"] = {-2147483647 - 1, 0}; },
       {"/Q", "/P1"}, {"Error DISP_CHANGE_FAILED"}, {}, {}},
      // No current mode: the query fails, and no layout can be stated for a change.
      {"no current mode", [](nlohmann::json& f) { f["outputs"][0].erase("current_mode"); }, {},
       {"Device Num: 0 Device Name: \"A\"  ", "EnumDisplaySettings returned 0"}, {}, {}},
      {"no current mode, change", [](nlohmann::json& f) { f["outputs"][0].erase("current_mode"); }, ResizeA,
       {"Error DISP_CHANGE_FAILED"}, {}, {}},
      // A head with no modes of its own, shown with one mode of its current size, no
      // preference and nothing that names a monitor, as wlroots shows a headless or nested
      // output, takes any size as a custom mode: at the rate asked, else at its own (none
      // here); its own size is its mode. wlr-randr then reads the new size back.
      {"any size", AnySizeA, {"/Q", "/D0", "/X1280", "/Y720"}, {"Successful Change: A Virtual A"},
       Configuration(1, {OnCustom("A", "1280,720,0", 0, 0), On("B", "0", 1280, 0)}),
       {{"A", "1280x720 +0+0"}, {"B", "800x600@60.000 +1280+0"}}},
      {"any size at a rate", AnySizeA, {"/Q", "/D0", "/X1280", "/Y720", "/F50"}, {"Successful Change: A Virtual A"},
       Configuration(1, {OnCustom("A", "1280,720,50000", 0, 0), On("B", "0", 1280, 0)}),
       {{"A", "1280x720@50.000 +0+0"}, {"B", "800x600@60.000 +1280+0"}}},
      {"any size, tested", AnySizeA, {"/Q", "/T", "/D0", "/X1280", "/Y720"}, {"Successful Test: A Virtual A"},
       Configuration(1, {OnCustom("A", "1280,720,0", 0, 0), On("B", "0", 1280, 0)}, "test"), AnySizeAsBefore},
      {"any size, its own", AnySizeA, {"/Q", "/D0", "/X1024", "/Y768"}, {"Successful Change: A Virtual A"},
       Configuration(1, {On("A", "0", 0, 0), On("B", "0", 1024, 0)}), AnySizeAsBefore},
      {"any size, turned",
       [](nlohmann::json& f) {
         AnySizeA(f);
         f["outputs"][0]["transform"] = 1;
         f["outputs"][1]["position"] = {768, 0};
       },
       {"/Q", "/D0", "/X720", "/Y1280"}, {"Successful Change: A Virtual A"},
       Configuration(1, {OnCustom("A", "1280,720,0", 0, 0, 1), On("B", "0", 720, 0)}),
       {{"A", "1280x720 +0+0"}, {"B", "800x600@60.000 +720+0"}}},
      // One mode, preferred: a monitor's own; never driven at a size it did not offer.
      {"one preferred mode", [](nlohmann::json& f) { f["outputs"][0]["modes"] = {ModeOf(1024, 768, 60000, true)}; },
       {"/Q", "/D0", "/X1280", "/Y720"}, {"Error DISP_CHANGE_BADMODE"}, {}, AsBefore},
      // One mode not marked preferred, from a monitor that gives its physical size, make or
      // serial number (its EDID's): still a monitor's own mode, and nothing is sent.
      {"one mode, a physical size",
       [](nlohmann::json& f) {
         OneModeA(f);
         f["outputs"][0]["physical_size"] = {520, 290};
       },
       {"/Q", "/D0", "/X1280", "/Y720"}, {"Error DISP_CHANGE_BADMODE"}, {}, AsBefore},
      {"one mode, a make",
       [](nlohmann::json& f) {
         OneModeA(f);
         f["outputs"][0]["make"] = "Dell Inc.";
       },
       {"/Q", "/D0", "/X1280", "/Y720"}, {"Error DISP_CHANGE_BADMODE"}, {}, AsBefore},
      {"one mode, a serial number",
       [](nlohmann::json& f) {
         OneModeA(f);
         f["outputs"][0]["serial_number"] = "7MT0186";
       },
       {"/Q", "/D0", "/X1280", "/Y720", "/F60"}, {"Error DISP_CHANGE_BADMODE"}, {}, AsBefore},
      {"one mode, a monitor that names itself in full, tested",
       [](nlohmann::json& f) {
         OneModeA(f);
         f["outputs"][0]["physical_size"] = {520, 290};
         f["outputs"][0]["make"] = "Dell Inc.";
         f["outputs"][0]["serial_number"] = "7MT0186";
       },
       {"/Q", "/T", "/D0", "/X1280", "/Y720"}, {"Error DISP_CHANGE_BADMODE"}, {}, AsBefore},
      // The same mode from a head that names no monitor, as sway's headless outputs after a
      // change of rate: any size, at its own rate.
      {"one mode at a rate, naming no monitor",
       [](nlohmann::json& f) {
         OneModeA(f);
         f["outputs"][0]["virtual_mode"] = true;
       },
       {"/Q", "/D0", "/X1280", "/Y720"},
       {"Successful Change: A Virtual A"},
       Configuration(1, {OnCustom("A", "1280,720,60000", 0, 0), On("B", "0", 1280, 0)}),
       {{"A", "1280x720@60.000 +0+0"}, {"B", "800x600@60.000 +1280+0"}}},
      {"any size, a rate past the protocol's numbers", AnySizeA, {"/Q", "/D0", "/X1280", "/Y720", "/F3000000"},
       {"Error DISP_CHANGE_BADMODE"}, {}, AnySizeAsBefore},
  };
  for (const Case& test : cases) {
    nlohmann::json fixture = TwoHeads();
    test.Fixture(fixture);
    const FakeCompositorRun compositor(fixture);
    const WaylandSession session{compositor.RuntimeDir, compositor.Socket};
    const RunResult run = RunOn(session, TAVELON_PATH, test.Arguments);
    for (const std::string& line : test.Shows) {
      EXPECT_NE(run.Out.find(Lines({line})), std::string::npos) << test.What << ": " << line << "\n" << run.Out;
    }
    EXPECT_EQ(run.ExitCode, 0) << test.What << "\n" << run.Out << run.Err;
    EXPECT_EQ(ConfigurationRequests(compositor), test.Requests) << test.What;
    // The manager is bound once a run, at version 2.
    EXPECT_EQ(compositor.RequestsOf("wl_registry.bind"),
              std::vector<std::string>{"wl_registry.bind [1,\"zwlr_output_manager_v1\",2]"})
        << test.What;
    if (!test.After.empty()) {
      EXPECT_EQ(WlrRandrHeads(RunOn(session, "/usr/bin/wlr-randr", {}).Out), test.After) << test.What;
    }
  }
}

// Three monitors in a row: A at the origin (1024x768@60, also 800x600), B at its right edge
// (800x600@60 preferred, also 1280x1024), C at B's right edge (1024x768@60).
nlohmann::json ThreeHeads() {
  return {{"protocols", {"wlroots"}},
          {"outputs",
           {{{"name", "A"}, {"description", "Virtual A"}, {"position", {0, 0}}, {"current_mode", 0},
             {"modes", {ModeOf(1024, 768, 60000, true), ModeOf(800, 600, 60000)}}},
            {{"name", "B"}, {"description", "Virtual B"}, {"position", {1024, 0}}, {"current_mode", 0},
             {"modes", {ModeOf(800, 600, 60000, true), ModeOf(1280, 1024, 60000)}}},
            {{"name", "C"}, {"description", "Virtual C"}, {"position", {1824, 0}}, {"current_mode", 0},
             {"modes", {ModeOf(1024, 768, 60000, true)}}}}}};
}

const std::map<std::string, std::string> RowAsBefore = {
    {"A", "1024x768@60.000 +0+0"}, {"B", "800x600@60.000 +1024+0"}, {"C", "1024x768@60.000 +1824+0"}};
const std::map<std::string, std::string> RowWithoutB = {
    {"A", "1024x768@60.000 +0+0"}, {"B", "off"}, {"C", "1024x768@60.000 +1024+0"}};
// B off, C closed up to A: how the row is left by /D1 /E0.
const auto BOff = [](nlohmann::json& f) {
  f["outputs"][1]["enabled"] = false;
  f["outputs"][2]["position"] = {1024, 0};
};
// The configuration that turns B off: the heads that stay on from left to right, the one
// turned off last.
const auto TurnBOff = Configuration(1, {On("A", "0", 0, 0), On("C", "0", 1024, 0), Off("B")});
// B turned on at the desktop's right edge (C's, 1024 + 1024), top-aligned with A.
const auto TurnBOn = Configuration(1, {On("A", "0", 0, 0), On("C", "0", 1024, 0), On("B", "0", 2048, 0)});

struct DeskCase {
  const char* What;
  std::function<void(nlohmann::json&)> Fixture;  // changes to ThreeHeads()
  std::vector<std::string> Arguments;
  std::string Shows;                          // a line the output holds
  std::vector<std::string> Requests;          // every configuration request, in order
  std::map<std::string, std::string> After;   // wlr-randr's view after the run
  std::map<std::string, std::string> Turns;   // its transform and scale of each head that is on
};

// The whole desk: a monitor turned off and on, rotated and scaled, each one configuration (one
// apply, or with /T one test and nothing else); the primary, A, stays at the origin; a refusal
// sends nothing.
TEST(WlrootsStandIn, WholeDeskInOneConfiguration) {
  const std::map<std::string, std::string> plain = {{"A", "normal 1.000000"}, {"C", "normal 1.000000"}};
  const auto with = [&plain](const std::string& b) {
    std::map<std::string, std::string> turns = plain;
    turns["B"] = b;
    return turns;
  };
  const DeskCase cases[] = {
      {"off", Unchanged, {"/Q", "/D1", "/E0"}, "Successful Change: B Virtual B", TurnBOff, RowWithoutB, plain},
      {"off, tested", Unchanged, {"/Q", "/T", "/D1", "/E0"}, "Successful Test: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("C", "0", 1024, 0), Off("B")}, "test"), RowAsBefore,
       with("normal 1.000000")},
      {"off, refused by the compositor", [](nlohmann::json& f) { f["answers"] = {"failed"}; }, {"/Q", "/D1", "/E0"},
       "Error DISP_CHANGE_FAILED", TurnBOff, RowAsBefore, with("normal 1.000000")},
      {"off, the primary", Unchanged, {"/Q", "/D0", "/E0"}, "Error DISP_CHANGE_FAILED", {}, RowAsBefore,
       with("normal 1.000000")},
      {"off, cancelled once", [](nlohmann::json& f) { f["answers"] = {"cancelled", "succeeded"}; },
       {"/Q", "/D1", "/E0"}, "Successful Change: B Virtual B",
       Joined(TurnBOff, Configuration(2, {On("A", "0", 0, 0), On("C", "0", 1024, 0), Off("B")})), RowWithoutB,
       plain},
      // Off, a head still lists its modes: turned on in the one it prefers, at the right edge.
      {"on", BOff, {"/Q", "/D1", "/E1"}, "Successful Change: B Virtual B", TurnBOn,
       {{"A", "1024x768@60.000 +0+0"}, {"B", "800x600@60.000 +2048+0"}, {"C", "1024x768@60.000 +1024+0"}},
       with("normal 1.000000")},
      // Turned before it went off (the transform told still), it shows no rotation: its modes
      // listed upright, on upright.
      {"on, turned before it went off",
       [](nlohmann::json& f) {
         BOff(f);
         f["outputs"][1]["transform"] = 3;
         f["outputs"][1]["transform_while_off"] = true;
       },
       {"/Q", "/D1", "/E1"}, "Successful Change: B Virtual B", TurnBOn,
       {{"A", "1024x768@60.000 +0+0"}, {"B", "800x600@60.000 +2048+0"}, {"C", "1024x768@60.000 +1024+0"}},
       with("normal 1.000000")},
      {"on, tested", BOff, {"/Q", "/T", "/D1", "/E1"}, "Successful Test: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("C", "0", 1024, 0), On("B", "0", 2048, 0)}, "test"), RowWithoutB,
       plain},
      {"on at a size", BOff, {"/Q", "/D1", "/E1", "/X1280", "/Y1024"}, "Successful Change: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("C", "0", 1024, 0), On("B", "1", 2048, 0)}),
       {{"A", "1024x768@60.000 +0+0"}, {"B", "1280x1024@60.000 +2048+0"}, {"C", "1024x768@60.000 +1024+0"}},
       with("normal 1.000000")},
      // Of that size, the rate nearest the preferred mode's (60 Hz), not the first listed.
      {"on at a size, two rates",
       [](nlohmann::json& f) {
         BOff(f);
         f["outputs"][1]["modes"] = {ModeOf(800, 600, 60000, true), ModeOf(1280, 1024, 50000),
                                     ModeOf(1280, 1024, 60000)};
       },
       {"/Q", "/D1", "/E1", "/X1280", "/Y1024"}, "Successful Change: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("C", "0", 1024, 0), On("B", "2", 2048, 0)}),
       {{"A", "1024x768@60.000 +0+0"}, {"B", "1280x1024@60.000 +2048+0"}, {"C", "1024x768@60.000 +1024+0"}},
       with("normal 1.000000")},
      {"on at a size it lacks", BOff, {"/Q", "/D1", "/E1", "/X640", "/Y480"}, "Error DISP_CHANGE_BADMODE", {},
       RowWithoutB, plain},
      {"on, turned and scaled", BOff, {"/Q", "/D1", "/E1", "/R90", "/Z2"}, "Successful Change: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("C", "0", 1024, 0), On("B", "0", 2048, 0, 3, "2.0")}),
       {{"A", "1024x768@60.000 +0+0"}, {"B", "800x600@60.000 +2048+0"}, {"C", "1024x768@60.000 +1024+0"}},
       with("270 2.000000")},
      // The picture turned a quarter clockwise is wl_output's 270: B is 600 wide, C follows.
      {"rotate 90", Unchanged, {"/Q", "/D1", "/R90"}, "Successful Change: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("B", "0", 1024, 0, 3), On("C", "0", 1624, 0)}),
       {{"A", "1024x768@60.000 +0+0"}, {"B", "800x600@60.000 +1024+0"}, {"C", "1024x768@60.000 +1624+0"}},
       with("270 1.000000")},
      {"rotate 90, tested", Unchanged, {"/Q", "/T", "/D1", "/R90"}, "Successful Test: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("B", "0", 1024, 0, 3), On("C", "0", 1624, 0)}, "test"), RowAsBefore,
       with("normal 1.000000")},
      {"rotate 180", Unchanged, {"/Q", "/D1", "/R180"}, "Successful Change: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("B", "0", 1024, 0, 2), On("C", "0", 1824, 0)}), RowAsBefore,
       with("180 1.000000")},
      {"rotate 270", Unchanged, {"/Q", "/D1", "/R270"}, "Successful Change: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("B", "0", 1024, 0, 1), On("C", "0", 1624, 0)}),
       {{"A", "1024x768@60.000 +0+0"}, {"B", "800x600@60.000 +1024+0"}, {"C", "1024x768@60.000 +1624+0"}},
       with("90 1.000000")},
      {"rotate back",
       [](nlohmann::json& f) {
         f["outputs"][1]["transform"] = 3;
         f["outputs"][2]["position"] = {1624, 0};
       },
       {"/Q", "/D1", "/R0"}, "Successful Change: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("B", "0", 1024, 0, 0), On("C", "0", 1824, 0)}), RowAsBefore,
       with("normal 1.000000")},
      // The size is the one the desktop shows after the turn: 1024x1280 is the 1280x1024 mode.
      {"rotate with a size", Unchanged, {"/Q", "/D1", "/R90", "/X1024", "/Y1280"}, "Successful Change: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("B", "1", 1024, 0, 3), On("C", "0", 2048, 0)}),
       {{"A", "1024x768@60.000 +0+0"}, {"B", "1280x1024@60.000 +1024+0"}, {"C", "1024x768@60.000 +2048+0"}},
       with("270 1.000000")},
      {"rotate with the size before the turn", Unchanged, {"/Q", "/D1", "/R90", "/X1280", "/Y1024"},
       "Error DISP_CHANGE_BADMODE", {}, RowAsBefore, with("normal 1.000000")},
      // A flipped head keeps its flip: flipped-270.
      {"rotate a flipped head", [](nlohmann::json& f) { f["outputs"][1]["transform"] = 4; }, {"/Q", "/D1", "/R90"},
       "Successful Change: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("B", "0", 1024, 0, 7), On("C", "0", 1624, 0)}),
       {{"A", "1024x768@60.000 +0+0"}, {"B", "800x600@60.000 +1024+0"}, {"C", "1024x768@60.000 +1624+0"}},
       with("flipped-270 1.000000")},
      // 1.5 is 384/256 exactly; B is 533 units wide (800 / 1.5 cut), C follows.
      {"scale 1.5", Unchanged, {"/Q", "/D1", "/Z1.5"}, "Successful Change: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("B", "0", 1024, 0, 0, "1.5"), On("C", "0", 1557, 0)}),
       {{"A", "1024x768@60.000 +0+0"}, {"B", "800x600@60.000 +1024+0"}, {"C", "1024x768@60.000 +1557+0"}},
       with("normal 1.500000")},
      {"scale 1.5, tested", Unchanged, {"/Q", "/T", "/D1", "/Z1.5"}, "Successful Test: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("B", "0", 1024, 0, 0, "1.5"), On("C", "0", 1557, 0)}, "test"),
       RowAsBefore, with("normal 1.000000")},
      {"scale back",
       [](nlohmann::json& f) {
         f["outputs"][1]["scale"] = 1.5;
         f["outputs"][2]["position"] = {1557, 0};
       },
       {"/Q", "/D1", "/Z1"}, "Successful Change: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("B", "0", 1024, 0, 0, "1.0"), On("C", "0", 1824, 0)}), RowAsBefore,
       with("normal 1.000000")},
      // 1.2 goes as the nearest 256th, 307/256; taken as the 1.2 sway keeps: 800 / 1.2 is 666.
      {"scale 1.2", Unchanged, {"/Q", "/D1", "/Z1.2"}, "Successful Change: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("B", "0", 1024, 0, 0, "1.19921875"), On("C", "0", 1690, 0)}),
       {{"A", "1024x768@60.000 +0+0"}, {"B", "800x600@60.000 +1024+0"}, {"C", "1024x768@60.000 +1690+0"}},
       with("normal 1.199219")},
      // C mirrors B (same place and size): the pair turns and scales together.
      {"rotate and scale a mirrored pair",
       [](nlohmann::json& f) {
         f["outputs"][2]["position"] = {1024, 0};
         f["outputs"][2]["modes"] = {ModeOf(800, 600, 60000, true)};
       },
       {"/Q", "/D1", "/R90", "/Z2"}, "Successful Change: B Virtual B",
       Configuration(1, {On("A", "0", 0, 0), On("B", "0", 1024, 0, 3, "2.0"), On("C", "0", 1024, 0, 3, "2.0")}),
       {{"A", "1024x768@60.000 +0+0"}, {"B", "800x600@60.000 +1024+0"}, {"C", "800x600@60.000 +1024+0"}},
       {{"A", "normal 1.000000"}, {"B", "270 2.000000"}, {"C", "270 2.000000"}}},
      // No 256th is that small: nothing the protocol can carry.
      {"scale below a 256th", Unchanged, {"/Q", "/D1", "/Z0.001"}, "Error DISP_CHANGE_BADMODE", {}, RowAsBefore,
       with("normal 1.000000")},
  };
  for (const DeskCase& test : cases) {
    nlohmann::json fixture = ThreeHeads();
    test.Fixture(fixture);
    const FakeCompositorRun compositor(fixture);
    const WaylandSession session{compositor.RuntimeDir, compositor.Socket};
    const RunResult run = RunOn(session, TAVELON_PATH, test.Arguments);
    EXPECT_NE(run.Out.find(Lines({test.Shows})), std::string::npos) << test.What << "\n" << run.Out << run.Err;
    EXPECT_EQ(ConfigurationRequests(compositor), test.Requests) << test.What;
    const std::string after = RunOn(session, "/usr/bin/wlr-randr", {}).Out;
    EXPECT_EQ(WlrRandrHeads(after), test.After) << test.What;
    EXPECT_EQ(WlrRandrTurns(after), test.Turns) << test.What;
  }
}

// The JSON listing of a turned, scaled head and of one that is off: the rotation (clockwise),
// the scale, the size shown and the logical size; off, no current mode and its modes listed.
TEST(WlrootsStandIn, JsonShowsRotationScaleAndHeadsOff) {
  nlohmann::json fixture = ThreeHeads();
  fixture["outputs"][1]["transform"] = 3;
  fixture["outputs"][1]["scale"] = 1.5;
  fixture["outputs"][2]["enabled"] = false;
  const FakeCompositorRun compositor(fixture);
  const RunResult run = RunOn({compositor.RuntimeDir, compositor.Socket}, TAVELON_PATH, {"/J"});
  ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  const nlohmann::json devices = nlohmann::json::parse(run.Out).at("devices");
  ASSERT_EQ(devices.size(), 3u) << run.Out;
  const nlohmann::json& turned = devices[1].at("current");
  EXPECT_EQ(turned.at("rotation"), 90) << turned;
  EXPECT_EQ(turned.at("scale"), 1.5) << turned;
  EXPECT_EQ(turned.at("width"), 600) << turned;
  EXPECT_EQ(turned.at("height"), 800) << turned;
  EXPECT_EQ(turned.at("logical_size"), (nlohmann::json{{"width", 400}, {"height", 533}})) << turned;
  EXPECT_EQ(devices[0].at("current").at("rotation"), 0);
  EXPECT_EQ(devices[0].at("current").at("scale"), 1);
  EXPECT_EQ(devices[2].at("enabled"), false);
  EXPECT_TRUE(devices[2].at("current").is_null()) << devices[2];
  EXPECT_EQ(devices[2].at("modes").size(), 1u) << devices[2];
}

// After a change the next listing shows the compositor's new state, read afresh in the same
// run: /P lists the devices again.
// The JSON listing carries each mode's exact rate and the marks the compositor gives: the
// current mode and the preferred one; wlroots has no interlaced modes.
TEST(WlrootsStandIn, JsonModesCarryExactRatesAndMarks) {
  const FakeCompositorRun compositor(TwoHeads());
  const RunResult run = RunOn({compositor.RuntimeDir, compositor.Socket}, TAVELON_PATH, {"/J"});
  ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  const nlohmann::json modes = nlohmann::json::parse(run.Out).at("devices")[0].at("modes");
  const std::tuple<double, bool, bool> expected[] = {{60.0, true, true}, {59.94, false, false}, {75.0, false, false},
                                                     {60.0, false, false}};
  ASSERT_EQ(modes.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& [exact, current, preferred] = expected[i];
    EXPECT_EQ(modes[i].at("refresh_exact"), exact) << i;
    EXPECT_EQ(modes[i].at("current"), current) << i;
    EXPECT_EQ(modes[i].at("preferred"), preferred) << i;
    EXPECT_EQ(modes[i].at("interlaced"), false) << i;
  }
}

TEST(WlrootsStandIn, ListingAfterPrimaryShowsTheNewState) {
  const FakeCompositorRun compositor(TwoHeads());
  const RunResult run = RunOn({compositor.RuntimeDir, compositor.Socket}, TAVELON_PATH, {"/P1"});
  const std::size_t after = run.Out.find("Successful: Primary set to 1");
  ASSERT_NE(after, std::string::npos) << run.Out;
  const std::string second = run.Out.substr(after);
  EXPECT_NE(second.find(Lines({"Device Num: 1 Device Name: \"B\"  ", "Device String: \"Virtual B\"",
                               "DISPLAY_DEVICE_ATTACHED_TO_DESKTOP", "DISPLAY_DEVICE_PRIMARY_DEVICE"})),
            std::string::npos)
      << second;
  EXPECT_EQ(second.find(Lines({"Device Num: 0 Device Name: \"A\"  ", "Device String: \"Virtual A\"",
                               "DISPLAY_DEVICE_ATTACHED_TO_DESKTOP", "DISPLAY_DEVICE_PRIMARY_DEVICE"})),
            std::string::npos)
      << second;
}

// A compositor that exits at the apply, or never answers it: the change fails, the run ends
// within the connection's deadline (3 s) and the listing that follows /P reports no device.
TEST(WlrootsStandIn, CompositorGoneOrSilent) {
  for (const char* answer : {"vanish", "silent"}) {
    nlohmann::json fixture = TwoHeads();
    fixture["answers"] = {answer};
    for (const std::vector<std::string>& arguments : {ResizeA, std::vector<std::string>{"/P1"}}) {
      const FakeCompositorRun compositor(fixture);
      const auto start = std::chrono::steady_clock::now();
      const RunResult run = RunOn({compositor.RuntimeDir, compositor.Socket}, TAVELON_PATH, arguments);
      const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_FALSE(run.TimedOut) << answer;
      EXPECT_LT(seconds, 8.0) << answer;
      EXPECT_NE(run.Out.find(Lines({"Error DISP_CHANGE_FAILED"})), std::string::npos) << answer << "\n" << run.Out;
      if (arguments[0] == "/P1") {
        EXPECT_NE(run.Out.find("Error EnumDisplayDevices for device 0"), std::string::npos) << answer << run.Out;
        EXPECT_EQ(run.ExitCode, 1) << answer;
      }
      // The process may still be ending when its socket has closed.
      for (int i = 0; i < 200 && compositor.Running() && std::string(answer) == "vanish"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_EQ(compositor.Running(), std::string(answer) == "silent") << answer;
    }
  }
}

}  // namespace
