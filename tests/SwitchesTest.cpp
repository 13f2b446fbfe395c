// The refresh rate (F), the dry run (T) and the JSON document (J), through the simulated
// machine: what is written, the exit code and every call the service gets.
#include <gtest/gtest.h>

#include "Sim.h"

namespace {

using nlohmann::json;

const std::string Report = GoldenFile("two-devices-report.txt");
const std::string Device2 = "\\\\.\\DISPLAY2 Example Display Adapter";
constexpr std::uint32_t FrequencyField = 0x00400000;  // DM_DISPLAYFREQUENCY
constexpr std::uint32_t TestFlag = 0x02;              // CDS_TEST

json TwoDevices() { return MachineFile("two-devices.json"); }

json WithResult(const char* key, int result) {
  json machine = TwoDevices();
  for (json& device : machine.at("devices")) device[key] = result;
  return machine;
}

// F gives the change its rate and names it; without a rate (no F, F0, an empty F) the request
// is the one a run without F makes; a value that is no number changes nothing.
TEST(RefreshRate, Table) {
  const json plainChange = RunSim(TwoDevices(), {"/Q", "/D1", "/X1024", "/Y768"}).Calls("ChangeDisplaySettingsExA").at(0);
  struct Case {
    std::vector<std::string> Arguments;
    std::string Out;
    int ExitCode;
    std::int64_t Frequency;  // asked of the service; -1: the same request as without F; -2: no call
  };
  const Case cases[] = {
      {{"/Q", "/D1", "/X1024", "/Y768", "/F144"},
       Lines({"Device 1 Current resolution: 800-600 Bits: 16", "Changing resolution to 1024x768 at 144 Hz on device 1",
              "Successful Change: " + Device2, ""}),
       0, 144},
      {{"/Q", "-f0x4B", "/D1", "/X1024", "/Y768"},
       Lines({"Device 1 Current resolution: 800-600 Bits: 16", "Changing resolution to 1024x768 at 75 Hz on device 1",
              "Successful Change: " + Device2, ""}),
       0, 75},
      {{"/Q", "/D1", "/X1024", "/Y768", "/F0"},
       Lines({"Device 1 Current resolution: 800-600 Bits: 16", "Changing resolution to 1024x768 on device 1",
              "Successful Change: " + Device2, ""}),
       0, -1},
      {{"/Q", "/D1", "/X1024", "/Y768", "/F"},
       Lines({"Device 1 Current resolution: 800-600 Bits: 16", "Changing resolution to 1024x768 on device 1",
              "Successful Change: " + Device2, ""}),
       0, -1},
      {{"/Q", "/D1", "/X1024", "/Y768", "/F6O"}, Lines({"Cannot use switch F - \"6O\" is not a number."}), 1, -2},
      {{"/Q", "/D1", "/X1024", "/F60"}, "", 0, -2},
      {{"/F60"}, GoldenFile("two-devices-report.txt"), 0, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    const SimRun run = RunSim(TwoDevices(), c.Arguments);
    EXPECT_EQ(run.Run.Out, c.Out);
    EXPECT_EQ(run.Run.ExitCode, c.ExitCode);
    const std::vector<json> changes = run.Calls("ChangeDisplaySettingsExA");
    if (c.Frequency == -2) {
      EXPECT_TRUE(changes.empty());
    } else if (c.Frequency == -1) {
      ASSERT_EQ(changes.size(), 1u);
      EXPECT_EQ(changes[0], plainChange);
    } else {
      ASSERT_EQ(changes.size(), 1u);
      const json& mode = changes[0].at("mode");
      EXPECT_EQ(mode.at("frequency"), c.Frequency);
      EXPECT_EQ(mode.at("fields").get<std::uint32_t>(),
                plainChange.at("mode").at("fields").get<std::uint32_t>() | FrequencyField);
      EXPECT_EQ(mode.at("width"), 1024);
      EXPECT_EQ(mode.at("bits"), 16);
    }
  }
}

// T asks the service to test the change (CDS_TEST) and never to make one; a primary change
// is tested by its refusal checks alone, with no call and no second listing.
TEST(DryRun, Table) {
  struct Case {
    json Machine;
    std::vector<std::string> Arguments;
    std::string Out;
    int ExitCode;
    bool Called;
  };
  const Case cases[] = {
      {TwoDevices(), {"/Q", "/T", "/D1", "/X1024", "/Y768"},
       Lines({"Device 1 Current resolution: 800-600 Bits: 16", "Testing resolution 1024x768 on device 1",
              "Successful Test: " + Device2, ""}),
       0, true},
      {TwoDevices(), {"/Q", "/T", "/D1", "/X1024", "/Y768", "/F75"},
       Lines({"Device 1 Current resolution: 800-600 Bits: 16", "Testing resolution 1024x768 at 75 Hz on device 1",
              "Successful Test: " + Device2, ""}),
       0, true},
      {WithResult("change_result", -2), {"/Q", "/T", "/D1", "/X1024", "/Y768"},
       Lines({"Device 1 Current resolution: 800-600 Bits: 16", "Testing resolution 1024x768 on device 1",
              "Error DISP_CHANGE_BADMODE", ""}),
       0, true},
      {WithResult("change_result", 7), {"/Q", "/T", "/D1", "/X1024", "/Y768"},
       Lines({"Device 1 Current resolution: 800-600 Bits: 16", "Testing resolution 1024x768 on device 1",
              "Error (unknown)", ""}),
       0, true},
      {TwoDevices(), {"/T", "/P1"}, Report + Lines({"Successful Test: Primary can be set to 1  " + Device2, ""}), 0,
       false},
      {WithResult("primary_result", -1), {"/Q", "/T", "/P1"},
       Lines({"Successful Test: Primary can be set to 1  " + Device2, ""}), 0, false},
      {TwoDevices(), {"/Q", "/T", "/P0"}, Lines({"Primary is already set to 0 - nothing to do."}), 1, false},
      {TwoDevices(), {"/Q", "/T", "/P2"}, Lines({"Cannot set primary to 2 - not a physical display."}), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    json machine = c.Machine;
    // What a real change would turn the machine into: a tested one must leave it as it is.
    machine["after_change"] = {{"devices", json::array()}};
    const SimRun run = RunSim(machine, c.Arguments);
    EXPECT_EQ(run.Run.Out, c.Out);
    EXPECT_EQ(run.Run.ExitCode, c.ExitCode);
    const std::vector<json> changes = run.Calls("ChangeDisplaySettingsExA");
    ASSERT_EQ(changes.size(), c.Called ? 1u : 0u);
    for (const json& change : changes) EXPECT_EQ(change.at("flags"), TestFlag);
  }
}

// The text run's lines after the CR LF check, as one JSON document.
json Document(const SimRun& run) {
  EXPECT_EQ(run.Run.Out.find_first_not_of("\t\r\n\x20\x21\x22\x23\x24\x25\x26\x27\x28\x29\x2a\x2b\x2c\x2d\x2e\x2f"
                                          "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                          "abcdefghijklmnopqrstuvwxyz{|}~"),
            std::string::npos)
      << "ASCII only";
  for (std::size_t at = run.Run.Out.find('\n'); at != std::string::npos; at = run.Run.Out.find('\n', at + 1)) {
    EXPECT_TRUE(at > 0 && run.Run.Out[at - 1] == '\r') << "CR LF at " << at;
  }
  return json::parse(run.Run.Out);
}

json ModeOf(std::uint32_t width, std::uint32_t height, std::uint32_t bits, std::uint32_t refresh) {
  return {{"width", width}, {"height", height}, {"bits", bits}, {"refresh", refresh}};
}

// Every device with its flags, current mode and every mode (not only the first of each size).
TEST(JsonListing, DevicesModesAndFlags) {
  json machine = TwoDevices();
  machine["devices"].push_back(Device("\\\\.\\DISPLAY3", "Other", 0, nullptr, json::array()));
  const json document = Document(RunSim(machine, {"/J"}));
  const json& devices = document.at("devices");
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].at("number"), 0);
  EXPECT_EQ(devices[0].at("name"), "\\\\.\\DISPLAY1");
  EXPECT_EQ(devices[0].at("description"), "Example Display Adapter");
  EXPECT_EQ(devices[0].at("flags"), json({{"value", 5}, {"attached", true}, {"primary", true}}));
  EXPECT_EQ(devices[0].at("current"), json({{"width", 1024}, {"height", 768}, {"bits", 32}, {"refresh", 60},
                                            {"position", nullptr}}));
  ASSERT_EQ(devices[0].at("modes").size(), 9u);
  EXPECT_EQ(devices[0].at("modes")[1], ModeOf(640, 480, 16, 60));
  EXPECT_EQ(devices[1].at("flags"), json({{"value", 1}, {"attached", true}, {"primary", false}}));
  EXPECT_EQ(devices[1].at("current").at("position"), json({{"x", 1024}, {"y", 0}}));
  EXPECT_EQ(devices[1].at("modes")[3], ModeOf(640, 480, 32, 60));
  EXPECT_EQ(devices[2].at("current"), nullptr);
  EXPECT_EQ(devices[2].at("modes"), json::array());
  EXPECT_EQ(devices[2].at("flags"), json({{"value", 0}, {"attached", false}, {"primary", false}}));
}

// With an action the whole output stays one document; with Q the listing is left out; a
// refusal is the line the text run would write, with the same exit code.
TEST(JsonListing, ActionsAndRefusals) {
  json changed = TwoDevices();
  json after = TwoDevices();
  after["devices"][0]["flags"] = 1;
  after["devices"][1]["flags"] = 5;
  changed["after_change"] = after;
  struct Case {
    json Machine;
    std::vector<std::string> Arguments;
    json Expected;  // the document without "devices", or the refusal
    int ExitCode;
    std::size_t Listings;  // devices listed: none, "devices", or both
  };
  const json result0 = {{"name", "DISP_CHANGE_SUCCESSFUL"}, {"code", 0}};
  const json current1 = {{"width", 800}, {"height", 600}, {"bits", 16}, {"refresh", 60},
                         {"position", {{"x", 1024}, {"y", 0}}}};
  const Case cases[] = {
      {TwoDevices(), {"/J", "/Q"}, nullptr, 0, 0},
      {TwoDevices(), {"/J", "/Q", "/D1", "/X1024", "/Y768", "/F75"},
       {{"change", {{"device", 1}, {"width", 1024}, {"height", 768}, {"refresh", 75}, {"test", false},
                    {"current", current1}, {"result", result0}}}},
       0, 0},
      {WithResult("change_result", -2), {"/J", "/T", "/D1", "/X1024", "/Y768"},
       {{"change", {{"device", 1}, {"width", 1024}, {"height", 768}, {"refresh", nullptr}, {"test", true},
                    {"current", current1}, {"result", {{"name", "DISP_CHANGE_BADMODE"}, {"code", -2}}}}}},
       0, 1},
      {WithResult("change_result", 9), {"/J", "/Q", "/D1", "/X1024", "/Y768"},
       {{"change", {{"device", 1}, {"width", 1024}, {"height", 768}, {"refresh", nullptr}, {"test", false},
                    {"current", current1}, {"result", {{"name", nullptr}, {"code", 9}}}}}},
       0, 0},
      {changed, {"/J", "/P1"}, {{"primary", {{"device", 1}, {"test", false}, {"result", result0}}}}, 0, 2},
      {changed, {"/J", "/T", "/P1"}, {{"primary", {{"device", 1}, {"test", true}, {"result", result0}}}}, 0, 1},
      {TwoDevices(), {"/J", "/P0"}, {{"error", "Primary is already set to 0 - nothing to do."}}, 1, 0},
      {TwoDevices(), {"/J", "/Q", "/P7"}, {{"error", "Cannot set primary to 7 - not a physical display."}}, 1, 0},
      {TwoDevices(), {"/J", "/D1", "/X1\x1b", "/Y1"}, {{"error", "Cannot use switch X - \"1?\" is not a number."}}, 1, 0},
      {TwoDevices(), {"/J", "/D1", "/X99999999999", "/Y1"},
       {{"error", "Cannot use switch X - \"99999999999\" is out of range."}}, 1, 0},
      {TwoDevices(), {"/J", "/Q", "/D\\\\.\\DISPLAY2", "/X1024", "/Y768", "/F75"},
       {{"change", {{"device", 1}, {"width", 1024}, {"height", 768}, {"refresh", 75}, {"test", false},
                    {"current", current1}, {"result", result0}}}},
       0, 0},
      {changed, {"/J", "/Q", "/P\\\\.\\DISPLAY2"}, {{"primary", {{"device", 1}, {"test", false}, {"result", result0}}}},
       0, 0},
      {{{"devices", json::array()}}, {"/J"}, {{"error", "Error EnumDisplayDevices for device 0"}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    const SimRun run = RunSim(c.Machine, c.Arguments);
    EXPECT_EQ(run.Run.ExitCode, c.ExitCode);
    if (c.Expected.is_null()) {
      EXPECT_EQ(run.Run.Out, "");
      continue;
    }
    json document = Document(run);
    EXPECT_EQ(document.contains("devices"), c.Listings >= 1);
    EXPECT_EQ(document.contains("devices_after"), c.Listings >= 2);
    if (c.Listings >= 1) {
      EXPECT_EQ(document["devices"][1].at("flags").at("primary"), false);
    }
    if (c.Listings >= 2) {
      EXPECT_EQ(document["devices_after"][1].at("flags").at("primary"), true);
    }
    document.erase("devices");
    document.erase("devices_after");
    EXPECT_EQ(document, c.Expected);
  }
}

// Names and descriptions are the service's bytes: the document stays valid ASCII JSON, a
// byte that is not UTF-8 shows as U+FFFD and a control character as its escape.
TEST(JsonListing, NamesThatAreNotText) {
  json machine = TwoDevices();
  // A fixture's text holds one byte per character: here the bytes C3 A9 (é in UTF-8) and the
  // bytes E9 and FF, which are not UTF-8 where they stand.
  machine["devices"][0]["name"] = "\x1b[31mDP\xc3\x83\xc2\xa9\r\n";
  machine["devices"][0]["string"] = "Caf\xc3\xa9 \xc3\xbf\x7f";
  const SimRun run = RunSim(machine, {"/J"});
  EXPECT_NE(run.Run.Out.find(R"("name": "\u001b[31mDP\u00e9\r\n")"), std::string::npos) << run.Run.Out;
  EXPECT_NE(run.Run.Out.find(R"("description": "Caf\ufffd \ufffd\u007f")"), std::string::npos) << run.Run.Out;
  const json document = Document(run);
  EXPECT_EQ(document["devices"][0]["name"], "\x1b[31mDP\xc3\xa9\r\n");
}

}  // namespace
