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
constexpr std::uint32_t PrimaryTestFlags = 0x12;      // CDS_SET_PRIMARY | CDS_TEST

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

// F with decimals asks an exact rate: the record keeps the whole rate it rounds to, the exact
// one rides behind it in the details (exact_mhz); a whole number asks as before, without them.
TEST(ExactRate, Table) {
  struct Case {
    std::vector<std::string> Rate;  // the F switch, if any
    std::string Announce;           // the rate in the announcing line, "" for none
    std::int64_t ExactMilliHz;      // logged; 0: not asked
    std::int64_t Frequency;         // the record's whole rate; -1: none asked
    std::string Refusal;            // the one line of a refused run
  };
  const Case cases[] = {
      {{"/F59.94"}, " at 59.94 Hz", 59940, 60, ""},
      {{"/F59.940"}, " at 59.94 Hz", 59940, 60, ""},
      {{"/F23.976"}, " at 23.976 Hz", 23976, 24, ""},
      {{"-f60.0"}, " at 60.0 Hz", 60000, 60, ""},
      {{"/F144.5"}, " at 144.5 Hz", 144500, 145, ""},
      {{"/F0.4"}, " at 0.4 Hz", 400, 0, ""},
      {{"/F60"}, " at 60 Hz", 0, 60, ""},
      {{"/F0.000"}, "", 0, -1, ""},
      {{}, "", 0, -1, ""},
      {{"/F59.9401"}, "", 0, -1, "Cannot use switch F - \"59.9401\" is not a number."},
      {{"/F59,94"}, "", 0, -1, "Cannot use switch F - \"59,94\" is not a number."},
      {{"/F.5"}, "", 0, -1, "Cannot use switch F - \".5\" is not a number."},
      {{"/F60."}, "", 0, -1, "Cannot use switch F - \"60.\" is not a number."},
      {{"/F-59.94"}, "", 0, -1, "Cannot use switch F - \"-59.94\" is not a number."},
      {{"/F4294967.296"}, "", 0, -1, "Cannot use switch F - \"4294967.296\" is out of range."},
      {{"/F99999999999.5"}, "", 0, -1, "Cannot use switch F - \"99999999999.5\" is out of range."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Rate));
    std::vector<std::string> arguments = {"/Q", "/D1", "/X1024", "/Y768"};
    arguments.insert(arguments.end(), c.Rate.begin(), c.Rate.end());
    const SimRun run = RunSim(TwoDevices(), arguments);
    const std::vector<json> changes = run.Calls("ChangeDisplaySettingsExA");
    if (!c.Refusal.empty()) {
      EXPECT_EQ(run.Run.Out, Lines({c.Refusal}));
      EXPECT_EQ(run.Run.ExitCode, 1);
      EXPECT_TRUE(changes.empty());
      continue;
    }
    EXPECT_EQ(run.Run.Out, Lines({"Device 1 Current resolution: 800-600 Bits: 16",
                                  "Changing resolution to 1024x768" + c.Announce + " on device 1",
                                  "Successful Change: " + Device2, ""}));
    ASSERT_EQ(changes.size(), 1u);
    const json& mode = changes[0].at("mode");
    EXPECT_EQ(mode.contains("exact_mhz"), c.ExactMilliHz != 0);
    EXPECT_EQ(mode.at("driver_extra"), c.ExactMilliHz != 0 ? 20 : 0);
    if (c.ExactMilliHz != 0) {
      EXPECT_EQ(mode.at("exact_mhz"), c.ExactMilliHz);
    }
    EXPECT_EQ((mode.at("fields").get<std::uint32_t>() & FrequencyField) != 0, c.Frequency >= 0);
    if (c.Frequency >= 0) {
      EXPECT_EQ(mode.at("frequency"), c.Frequency);
    }
  }
}

// T asks the service to test the change (CDS_TEST) and never to make one; a primary change is
// asked as a test too, so the service's refusal is its answer, with no second listing.
TEST(DryRun, Table) {
  struct Case {
    json Machine;
    std::vector<std::string> Arguments;
    std::string Out;
    int ExitCode;
    bool Called;
    std::uint32_t Flags = TestFlag;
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
       true, PrimaryTestFlags},
      {WithResult("primary_result", -1), {"/Q", "/T", "/P1"}, Lines({"Error DISP_CHANGE_FAILED", ""}), 0, true,
       PrimaryTestFlags},
      {WithResult("primary_result", -2), {"/Q", "/T", "/P1"}, Lines({"Error DISP_CHANGE_BADMODE", ""}), 0, true,
       PrimaryTestFlags},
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
    for (const json& change : changes) EXPECT_EQ(change.at("flags"), c.Flags);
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

// A listed mode that is not the current one, of a service that gives whole rates and says
// nothing preferred.
json ModeOf(std::uint32_t width, std::uint32_t height, std::uint32_t bits, std::uint32_t refresh) {
  return {{"width", width},           {"height", height},  {"bits", bits},         {"refresh", refresh},
          {"refresh_exact", refresh}, {"current", false}, {"preferred", false}, {"interlaced", false}};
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
                                            {"refresh_exact", 60.0}, {"position", nullptr}, {"rotation", nullptr},
                                            {"scale", nullptr}, {"logical_size", {{"width", 1024}, {"height", 768}}}}));
  EXPECT_EQ(devices[0].at("enabled"), true);
  EXPECT_EQ(devices[2].at("enabled"), false);
  // No position: no place on the desk to share.
  EXPECT_EQ(devices[0].at("mirror_group"), nullptr);
  EXPECT_EQ(devices[1].at("mirror_group"), 1);
  EXPECT_EQ(devices[2].at("mirror_group"), nullptr);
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
  json noneAfter = TwoDevices();
  noneAfter["after_change"] = {{"devices", json::array()}};
  struct Case {
    json Machine;
    std::vector<std::string> Arguments;
    json Expected;  // the document without "devices", or the refusal
    int ExitCode;
    std::size_t Listings;  // devices listed: none, "devices", or both
  };
  const json result0 = {{"name", "DISP_CHANGE_SUCCESSFUL"}, {"code", 0}};
  const json current1 = {{"width", 800},
                         {"height", 600},
                         {"bits", 16},
                         {"refresh", 60},
                         {"refresh_exact", 60.0},
                         {"position", {{"x", 1024}, {"y", 0}}},
                         {"rotation", nullptr},
                         {"scale", nullptr},
                         {"logical_size", {{"width", 800}, {"height", 600}}}};
  json set1 = {{"enabled", true}};
  set1.update(current1);
  // Device 1 turned off: no longer attached, no current mode.
  json offAfter = TwoDevices();
  json off = TwoDevices();
  off["devices"][1]["flags"] = 0;
  off["devices"][1]["current"] = nullptr;
  offAfter["after_change"] = off;
  const auto change = [&](json fields, json tail) {
    json made = std::move(fields);
    made.update(tail);
    return json{{"change", made}};
  };
  const Case cases[] = {
      {offAfter, {"/J", "/Q", "/D1", "/E0"},
       change({{"device", 1}, {"width", 0}, {"height", 0}, {"refresh", nullptr}, {"enabled", false},
               {"rotation", nullptr}, {"scale", nullptr}},
              {{"test", false}, {"current", current1}, {"result", result0}, {"set", {{"enabled", false}}}}),
       0, 0},
      {TwoDevices(), {"/J", "/Q", "/T", "/D1", "/R90", "/Z1.25"},
       change({{"device", 1}, {"width", 600}, {"height", 800}, {"refresh", nullptr}, {"enabled", nullptr},
               {"rotation", 90}, {"scale", 1.25}},
              {{"test", true}, {"current", current1}, {"result", result0}, {"set", nullptr}}),
       0, 0},
      {TwoDevices(), {"/J", "/Q"}, nullptr, 0, 0},
      {TwoDevices(), {"/J", "/Q", "/D1", "/X1024", "/Y768", "/F75"},
       {{"change", {{"device", 1}, {"width", 1024}, {"height", 768}, {"refresh", 75}, {"enabled", nullptr},
                    {"rotation", nullptr}, {"scale", nullptr}, {"test", false},
                    {"current", current1}, {"result", result0}, {"set", set1}}}},
       0, 0},
      {WithResult("change_result", -2), {"/J", "/T", "/D1", "/X1024", "/Y768"},
       {{"change", {{"device", 1}, {"width", 1024}, {"height", 768}, {"refresh", nullptr}, {"enabled", nullptr},
                    {"rotation", nullptr}, {"scale", nullptr}, {"test", true},
                    {"current", current1}, {"result", {{"name", "DISP_CHANGE_BADMODE"}, {"code", -2}}}, {"set", nullptr}}}},
       0, 1},
      {WithResult("change_result", 9), {"/J", "/Q", "/D1", "/X1024", "/Y768"},
       {{"change", {{"device", 1}, {"width", 1024}, {"height", 768}, {"refresh", nullptr}, {"enabled", nullptr},
                    {"rotation", nullptr}, {"scale", nullptr}, {"test", false},
                    {"current", current1}, {"result", {{"name", nullptr}, {"code", 9}}}, {"set", nullptr}}}},
       0, 0},
      {changed, {"/J", "/P1"}, {{"primary", {{"device", 1}, {"test", false}, {"result", result0}}}}, 0, 2},
      {changed, {"/J", "/T", "/P1"}, {{"primary", {{"device", 1}, {"test", true}, {"result", result0}}}}, 0, 1},
      {TwoDevices(), {"/J", "/P0"}, {{"error", "Primary is already set to 0 - nothing to do."}}, 1, 0},
      {TwoDevices(), {"/J", "/Q", "/P7"}, {{"error", "Cannot set primary to 7 - not a physical display."}}, 1, 0},
      {TwoDevices(), {"/J", "/D1", "/X1\x1b", "/Y1"}, {{"error", "Cannot use switch X - \"1?\" is not a number."}}, 1, 0},
      {TwoDevices(), {"/J", "/D1", "/X99999999999", "/Y1"},
       {{"error", "Cannot use switch X - \"99999999999\" is out of range."}}, 1, 0},
      {TwoDevices(), {"/J", "/Q", "/D\\\\.\\DISPLAY2", "/X1024", "/Y768", "/F75"},
       {{"change", {{"device", 1}, {"width", 1024}, {"height", 768}, {"refresh", 75}, {"enabled", nullptr},
                    {"rotation", nullptr}, {"scale", nullptr}, {"test", false},
                    {"current", current1}, {"result", result0}, {"set", set1}}}},
       0, 0},
      {changed, {"/J", "/Q", "/P\\\\.\\DISPLAY2"}, {{"primary", {{"device", 1}, {"test", false}, {"result", result0}}}},
       0, 0},
      {{{"devices", json::array()}}, {"/J"}, {{"error", "Error EnumDisplayDevices for device 0"}}, 1, 0},
      // The change was made, and then no device could be read: the document keeps both.
      {noneAfter, {"/J", "/P1"},
       {{"primary", {{"device", 1}, {"test", false}, {"result", result0}}},
        {"error", "Error EnumDisplayDevices for device 0"}},
       1, 0},
      {noneAfter, {"/J", "/Q", "/P1"},
       {{"primary", {{"device", 1}, {"test", false}, {"result", result0}}},
        {"error", "Error EnumDisplayDevices for device 0"}},
       1, 0},
      // Under J the short usage is a document too.
      {TwoDevices(), {"/J", "/H"},
       {{"usage",
         {"Usage: Tavelon.exe /H -    This help",
          "       Tavelon.exe with no parameters - list current display devices and supported modes",
          "       Tavelon.exe /Dn /Xxxx /Yyyy - set resolution of device n to xxx by yyy pixels",
          "       Tavelon.exe /Q - Quiet mode - suppress console output"}}},
       0, 0},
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

// The JSON listing carries each mode's exact rate beside the rounded one and the marks the
// service gives; a change holds the mode read back after it, and the rate as it was asked.
TEST(ExactRate, JsonMarksAndTheModeSet) {
  const auto mode = [](std::uint32_t width, std::uint32_t height, std::uint32_t hz, std::uint32_t milliHz) {
    return json{{"width", width}, {"height", height}, {"bits", 32}, {"frequency", hz}, {"refresh_mhz", milliHz}};
  };
  json current = mode(800, 600, 60, 60317);
  json modes = json::array({mode(1024, 768, 60, 60000), mode(1024, 768, 60, 59940), mode(1920, 1080, 60, 60000),
                            current});
  modes[1]["preferred"] = true;
  modes[2]["interlaced"] = true;
  modes[3]["is_current"] = true;
  json machine = {{"devices", json::array({Device("DP-1", "Monitor", 5, current, modes)})}};
  json after = machine;
  after["devices"][0]["current"] = modes[1];
  machine["after_change"] = after;

  const json listed = Document(RunSim(machine, {"/J"})).at("devices")[0];
  EXPECT_EQ(listed.at("current").at("refresh"), 60);
  EXPECT_EQ(listed.at("current").at("refresh_exact"), 60.317);
  const std::tuple<double, bool, json, bool> marks[] = {
      {60.0, false, false, false}, {59.94, false, true, false}, {60.0, false, false, true}, {60.317, true, false, false}};
  ASSERT_EQ(listed.at("modes").size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto& [exact, isCurrent, preferred, interlaced] = marks[i];
    const json& shown = listed.at("modes")[i];
    EXPECT_EQ(shown.at("refresh"), 60);
    EXPECT_EQ(shown.at("refresh_exact"), exact);
    EXPECT_EQ(shown.at("current"), isCurrent);
    EXPECT_EQ(shown.at("preferred"), preferred);
    EXPECT_EQ(shown.at("interlaced"), interlaced);
  }

  const json change = Document(RunSim(machine, {"/J", "/Q", "/D0", "/X1024", "/Y768", "/F59.94"})).at("change");
  EXPECT_EQ(change.at("refresh"), 59.94);
  EXPECT_EQ(change.at("current").at("refresh_exact"), 60.317);
  EXPECT_EQ(change.at("set"), json({{"enabled", true},
                                    {"width", 1024},
                                    {"height", 768},
                                    {"bits", 32},
                                    {"refresh", 60},
                                    {"refresh_exact", 59.94},
                                    {"position", nullptr},
                                    {"rotation", nullptr},
                                    {"scale", nullptr},
                                    {"logical_size", {{"width", 1024}, {"height", 768}}}}));
  EXPECT_EQ(Document(RunSim(machine, {"/J", "/Q", "/T", "/D0", "/X1024", "/Y768", "/F59.94"})).at("change").at("set"),
            nullptr);
}

// A test of a primary change answers what the change would, in text and in the document: the
// service's refusal of a device that is not attached to the desktop is the test's answer too.
TEST(PrimaryTest, DeviceNotAttached) {
  json machine = TwoDevices();
  machine["devices"][1]["flags"] = 0;
  machine["devices"].push_back(Device("\\\\.\\DISPLAY3", "Example Display Adapter", 1, Mode(640, 480)));
  machine["devices"][1]["primary_result"] = -1;
  const json failed = {{"name", "DISP_CHANGE_FAILED"}, {"code", -1}};
  const std::tuple<std::vector<std::string>, std::string, json> cases[] = {
      {{"/Q", "/T", "/P1"}, Lines({"Error DISP_CHANGE_FAILED", ""}), nullptr},
      {{"/Q", "/P1"}, Lines({"Error DISP_CHANGE_FAILED", ""}), nullptr},
      {{"/Q", "/T", "/P2"}, Lines({"Successful Test: Primary can be set to 2  \\\\.\\DISPLAY3 Example Display Adapter", ""}),
       nullptr},
      {{"/J", "/Q", "/T", "/P1"}, "", {{"primary", {{"device", 1}, {"test", true}, {"result", failed}}}}},
  };
  for (const auto& [arguments, out, document] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const SimRun run = RunSim(machine, arguments);
    if (document.is_null()) {
      EXPECT_EQ(run.Run.Out, out);
    } else {
      EXPECT_EQ(Document(run), document);
    }
    EXPECT_EQ(run.Run.ExitCode, 0);
    const bool test = arguments[arguments.size() - 2] == "/T";
    const std::vector<json> changes = run.Calls("ChangeDisplaySettingsExA");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].at("flags"), test ? PrimaryTestFlags : 0x10u);
  }
}

}  // namespace
