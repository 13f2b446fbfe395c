// Profiles on the stand-in compositor: the monitor behind each head as /S saves it, a load
// made as exactly one configuration (tested by the compositor, then applied; with /T one test
// and nothing else), the
// heads paired by their monitors when the compositor names them otherwise, and refusals that
// leave wlr-randr's view byte for byte as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "FakeCompositorRun.h"
#include "Sim.h"
#include "WlrootsRun.h"

namespace {

nlohmann::json ModeOf(int width, int height, int refreshMhz, bool preferred = false) {
  return {{"width", width}, {"height", height}, {"refresh_mhz", refreshMhz}, {"preferred", preferred}};
}

nlohmann::json Dell(const std::string& name) {
  return {{"name", name}, {"description", "Dell " + name}, {"make", "Dell Inc."}, {"model", "DELL U2415"},
          {"serial_number", "7MT0167B2YNL"}, {"physical_size", {520, 320}}, {"current_mode", 0},
          {"modes", {ModeOf(1024, 768, 60000, true), ModeOf(800, 600, 59940), ModeOf(800, 600, 60000)}}};
}

// A monitor the compositor knows nothing of: wlroots' placeholders.
nlohmann::json Unknown(const std::string& name) {
  return {{"name", name}, {"description", "Virtual " + name}, {"make", "Unknown"}, {"model", "Unknown"},
          {"serial_number", "Unknown"}, {"current_mode", 0},
          {"modes", {ModeOf(800, 600, 60000, true), ModeOf(1280, 1024, 60000)}}};
}

// An EDID serial number of 0, as wlroots spells it.
nlohmann::json Lg(const std::string& name) {
  return {{"name", name}, {"description", "LG " + name}, {"make", "LG Electronics"}, {"model", "LG ULTRAFINE"},
          {"serial_number", "0x00000000"}, {"current_mode", 0}, {"modes", {ModeOf(1024, 768, 60000, true)}}};
}

// Three monitors in a row: A (Dell) at the origin, B at its right edge, C at B's.
nlohmann::json ThreeMonitors() {
  nlohmann::json a = Dell("A"), b = Unknown("B"), c = Lg("C");
  a["position"] = {0, 0};
  b["position"] = {1024, 0};
  c["position"] = {1824, 0};
  return {{"protocols", {"wlroots"}}, {"outputs", {a, b, c}}};
}

struct Desk {
  std::string Text;                            // wlr-randr's whole output
  std::map<std::string, std::string> Heads;    // modes and places
  std::map<std::string, std::string> Turns;    // transforms and scales
};

Desk ReadDesk(const WaylandSession& session) {
  const std::string text = RunOn(session, "/usr/bin/wlr-randr", {}).Out;
  return {text, WlrRandrHeads(text), WlrRandrTurns(text)};
}

// The output manager's requests from the one given on, without destroys: a run's own.
std::vector<std::string> RequestsSince(const FakeCompositorRun& compositor, std::size_t from) {
  std::vector<std::string> requests = compositor.RequestsOf("zwlr_output_");
  requests.erase(requests.begin(), requests.begin() + std::ptrdiff_t(std::min(from, requests.size())));
  std::erase_if(requests, [](const std::string& request) { return request.find(".destroy ") != std::string::npos; });
  return requests;
}

std::size_t Count(const std::vector<std::string>& requests, const std::string& prefix) {
  return std::size_t(std::count_if(requests.begin(), requests.end(),
                                   [&prefix](const std::string& request) { return request.rfind(prefix, 0) == 0; }));
}

// The monitor /S saves for each head: make, model and serial as the compositor named them,
// its placeholders ("Unknown", a serial of zeros) left out, and the service's name.
TEST(WlrootsProfile, SavesEachHeadsMonitor) {
  const FakeCompositorRun compositor(ThreeMonitors());
  const WaylandSession session{compositor.RuntimeDir, compositor.Socket};
  const TempFolder folder;
  const std::string path = folder.File("desk.json");
  const RunResult run = RunOn(session, TAVELON_PATH, {"/S" + path});
  ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  const nlohmann::json saved = nlohmann::json::parse(ReadFile(path));
  EXPECT_EQ(saved.at("profile").at("service"), "wlroots") << saved;
  const nlohmann::json expected[] = {
      {{"connector", "A"}, {"vendor", "Dell Inc."}, {"model", "DELL U2415"}, {"serial", "7MT0167B2YNL"}},
      {{"connector", "B"}},
      {{"connector", "C"}, {"vendor", "LG Electronics"}, {"model", "LG ULTRAFINE"}}};
  ASSERT_EQ(saved.at("devices").size(), 3u) << saved;
  for (std::size_t i = 0; i < 3; ++i) {
    nlohmann::json monitor = saved["devices"][i].at("monitor");
    monitor.erase("vendor_name");  // hwdata's name for a three-letter code: none of these is one
    EXPECT_EQ(monitor, expected[i]) << i;
  }
}

// Saved with B turned a quarter (transform 270); then two monitors' sizes and rates changed,
// B turned back, C scaled, the primary moved. /T /L tests the saved desk as one configuration
// and changes nothing, and /L has it tested, then applies it: wlr-randr shows what it showed at save
// time.
TEST(WlrootsProfile, RoundTripInOneConfiguration) {
  nlohmann::json fixture = ThreeMonitors();
  fixture["outputs"][1]["transform"] = 3;
  fixture["outputs"][2]["position"] = {1624, 0};
  const FakeCompositorRun compositor(fixture);
  const WaylandSession session{compositor.RuntimeDir, compositor.Socket};
  const TempFolder folder;
  const std::string path = folder.File("desk.json");
  const Desk saved = ReadDesk(session);
  ASSERT_EQ(RunOn(session, TAVELON_PATH, {"/S" + path}).ExitCode, 0);
  for (const std::vector<std::string>& change :
       {std::vector<std::string>{"/D0", "/X800", "/Y600", "/F59.94"}, {"/D1", "/X1280", "/Y1024", "/R0"},
        {"/D2", "/Z1.25"}, {"/P1"}}) {
    const RunResult run = RunOn(session, TAVELON_PATH, change);
    ASSERT_NE(run.Out.find("Successful"), std::string::npos) << change[0] << "\n" << run.Out << run.Err;
  }
  const Desk changed = ReadDesk(session);
  ASSERT_NE(changed.Heads, saved.Heads);
  ASSERT_NE(changed.Turns, saved.Turns);

  std::size_t from = compositor.RequestsOf("zwlr_output_").size();
  const RunResult test = RunOn(session, TAVELON_PATH, {"/T", "/L" + path});
  EXPECT_EQ(test.ExitCode, 0) << test.Out << test.Err;
  EXPECT_NE(test.Out.find("Successful Test: " + path), std::string::npos) << test.Out << test.Err;
  const std::vector<std::string> tested = RequestsSince(compositor, from);
  EXPECT_EQ(Count(tested, "zwlr_output_manager_v1.create_configuration"), 1u) << testing::PrintToString(tested);
  EXPECT_EQ(Count(tested, "zwlr_output_configuration_v1.test"), 1u);
  EXPECT_EQ(Count(tested, "zwlr_output_configuration_v1.apply"), 0u);
  ASSERT_FALSE(tested.empty());
  EXPECT_EQ(tested.back(), "zwlr_output_configuration_v1.test []");
  EXPECT_EQ(ReadDesk(session).Text, changed.Text);

  from = compositor.RequestsOf("zwlr_output_").size();
  const RunResult load = RunOn(session, TAVELON_PATH, {"/L" + path});
  EXPECT_EQ(load.ExitCode, 0) << load.Out << load.Err;
  EXPECT_NE(load.Out.find("Successful Load: " + path), std::string::npos) << load.Out << load.Err;
  const std::vector<std::string> loaded = RequestsSince(compositor, from);
  // One configuration tested, the same applied: every head named once in each.
  EXPECT_EQ(Count(loaded, "zwlr_output_manager_v1.create_configuration"), 2u) << testing::PrintToString(loaded);
  EXPECT_EQ(Count(loaded, "zwlr_output_configuration_v1.test"), 1u);
  EXPECT_EQ(Count(loaded, "zwlr_output_configuration_v1.apply"), 1u);
  EXPECT_EQ(Count(loaded, "zwlr_output_configuration_v1.enable_head"), 6u);
  ASSERT_FALSE(loaded.empty());
  EXPECT_EQ(loaded.back(), "zwlr_output_configuration_v1.apply []");
  const Desk after = ReadDesk(session);
  EXPECT_EQ(after.Heads, saved.Heads);
  EXPECT_EQ(after.Turns, saved.Turns);
}

// The same monitors under other head names, announced in another order and showing another
// desk: paired by serial (the Dell) and by model (the LG), each takes its own saved place.
TEST(WlrootsProfile, HeadsRenamedArePairedByTheirMonitors) {
  const TempFolder folder;
  const std::string path = folder.File("desk.json");
  nlohmann::json first = {{"protocols", {"wlroots"}}, {"outputs", {Dell("A"), Lg("C")}}};
  first["outputs"][0]["position"] = {0, 0};
  first["outputs"][0]["current_mode"] = 1;  // 800x600 at 59.94 Hz
  first["outputs"][1]["position"] = {800, 0};
  std::map<std::string, std::string> savedHeads;
  {
    const FakeCompositorRun compositor(first);
    const WaylandSession session{compositor.RuntimeDir, compositor.Socket};
    ASSERT_EQ(RunOn(session, TAVELON_PATH, {"/S" + path}).ExitCode, 0);
    savedHeads = ReadDesk(session).Heads;
  }
  nlohmann::json second = {{"protocols", {"wlroots"}}, {"outputs", {Lg("DP-1"), Dell("DP-2")}}};
  second["outputs"][0]["position"] = {0, 0};
  second["outputs"][1]["position"] = {1024, 0};
  const FakeCompositorRun compositor(second);
  const WaylandSession session{compositor.RuntimeDir, compositor.Socket};
  const RunResult load = RunOn(session, TAVELON_PATH, {"/L" + path});
  EXPECT_EQ(load.ExitCode, 0) << load.Out << load.Err;
  EXPECT_NE(load.Out.find("Device 0 DP-1 is C, paired by model"), std::string::npos) << load.Out;
  EXPECT_NE(load.Out.find("Device 1 DP-2 is A, paired by serial"), std::string::npos) << load.Out;
  const std::vector<std::string> sent = RequestsSince(compositor, 0);
  EXPECT_EQ(Count(sent, "zwlr_output_configuration_v1.apply"), 1u) << testing::PrintToString(sent);
  EXPECT_EQ(ReadDesk(session).Heads,
            (std::map<std::string, std::string>{{"DP-2", savedHeads.at("A")}, {"DP-1", savedHeads.at("C")}}));
}

// A profile the desk cannot show: a mode a monitor lacks is refused before anything is sent;
// a configuration the compositor refuses is sent once and changes nothing. wlr-randr's whole
// output is the same before and after.
TEST(WlrootsProfile, RefusedProfileChangesNothing) {
  struct Case {
    const char* What;
    std::function<void(nlohmann::json&)> Profile;  // changes to the saved file
    std::vector<std::string> Answers;              // the compositor's
    std::size_t Applies;
  };
  const Case cases[] = {
      {"a mode the monitor lacks", [](nlohmann::json& p) { p["devices"][0]["mode"]["width"] = 1600; }, {"succeeded"},
       0},
      {"a rate the monitor lacks", [](nlohmann::json& p) { p["devices"][0]["mode"]["refresh_mhz"] = 59950; },
       {"succeeded"}, 0},
      // Refused by the compositor's test: never applied.
      {"refused by the compositor", [](nlohmann::json& p) { p["devices"][1]["rotation"] = 90; }, {"failed"}, 0},
      {"its test passed, the apply refused", [](nlohmann::json& p) { p["devices"][1]["rotation"] = 90; },
       {"succeeded", "failed"}, 1},
  };
  for (const Case& test : cases) {
    nlohmann::json fixture = ThreeMonitors();
    const TempFolder folder;
    const std::string path = folder.File("desk.json");
    {
      const FakeCompositorRun compositor(fixture);
      ASSERT_EQ(RunOn({compositor.RuntimeDir, compositor.Socket}, TAVELON_PATH, {"/S" + path}).ExitCode, 0);
    }
    nlohmann::json profile = nlohmann::json::parse(ReadFile(path));
    test.Profile(profile);
    WriteFile(path, profile.dump());
    // The desk now differs from the profile: A at 800x600, B and C beyond it.
    fixture["outputs"][0]["current_mode"] = 2;
    fixture["outputs"][1]["position"] = {800, 0};
    fixture["outputs"][2]["position"] = {1600, 0};
    fixture["answers"] = test.Answers;
    const FakeCompositorRun compositor(fixture);
    const WaylandSession session{compositor.RuntimeDir, compositor.Socket};
    const std::string before = ReadDesk(session).Text;
    const RunResult load = RunOn(session, TAVELON_PATH, {"/L" + path});
    EXPECT_EQ(load.ExitCode, 1) << test.What << "\n" << load.Out << load.Err;
    EXPECT_NE(load.Out.find("Error DISP_CHANGE_"), std::string::npos) << test.What << "\n" << load.Out;
    EXPECT_EQ(Count(RequestsSince(compositor, 0), "zwlr_output_configuration_v1.apply"), test.Applies) << test.What;
    EXPECT_EQ(ReadDesk(session).Text, before) << test.What;
  }
}

}  // namespace
