// The inventory pass and the mode catalogue, run end to end on simulated machines.
#include <gtest/gtest.h>

#include "Sim.h"

namespace {

using nlohmann::json;

const std::string Display1 = "\\\\.\\DISPLAY1";
const std::string Adapter = "Example Display Adapter";

// Wraps one device record in the machine fixture shape RunSim takes: an object whose "devices"
// array holds just that record.
json OneDevice(const json& device) { return {{"devices", json::array({device})}}; }

TEST(Listing, WorkedExampleWithCatalogue) {
  // No arguments turns on the mode catalogue, so the whole output, catalogue included, must match
  // the golden listing byte for byte.
  const SimRun run = RunSim(MachineFile("two-devices.json"), {});
  EXPECT_EQ(run.Run.Out, GoldenFile("two-devices-listing.txt"));
  EXPECT_EQ(run.Run.Err, "");
  EXPECT_EQ(run.Run.ExitCode, 0);
  // Device 0: current mode, modes 0 to 9; device 1: current mode, modes 0 to 4.
  EXPECT_EQ(run.Calls("EnumDisplaySettingsA").size(), 11u + 6u);
  // Mode queries go by device name only, so each one must name one of the fixture's two devices.
  for (const json& call : run.Calls("EnumDisplaySettingsA")) {
    EXPECT_TRUE(call.at("name") == "\\\\.\\DISPLAY1" || call.at("name") == "\\\\.\\DISPLAY2") << call;
  }
}

TEST(Listing, WorkedExampleWithArgumentsHasNoCatalogue) {
  // An unknown word, a change request and a single word all give the same plain report with no
  // catalogue.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"foo"}, {"/D0", "/X800"}, {"word"}}) {
    const SimRun run = RunSim(MachineFile("two-devices.json"), arguments);
    EXPECT_EQ(run.Run.Out, GoldenFile("two-devices-report.txt")) << arguments[0];
    EXPECT_EQ(run.Run.ExitCode, 0);
    const std::vector<json> modeQueries = run.Calls("EnumDisplaySettingsA");
    ASSERT_EQ(modeQueries.size(), 2u);
    // Both queries ask for the current mode (-1), one per device, and never walk a mode list.
    for (const json& call : modeQueries) EXPECT_EQ(call.at("mode"), -1);
  }
}

TEST(Listing, QuietWritesNothingButStillQueries) {
  const SimRun run = RunSim(MachineFile("two-devices.json"), {"/Q"});
  EXPECT_EQ(run.Run.Out, "");
  EXPECT_EQ(run.Run.ExitCode, 0);
  // Devices 0 and 1 answer and device 2 answers 0, which ends the inventory; /Q changes what is
  // written, not what is asked.
  EXPECT_EQ(run.Calls("EnumDisplayDevicesA").size(), 3u);
  EXPECT_EQ(run.Calls("EnumDisplaySettingsA").size(), 2u);
}

TEST(Listing, NoReadableDevice) {
  // Every argument set, quiet, primary and change included, ends at the failed first device query
  // with exit code 1 and the error line.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"/Q"}, {"/P1"}, {"/D0", "/X800", "/Y600"}}) {
    const SimRun run = RunSim({{"devices", json::array()}}, arguments);
    EXPECT_EQ(run.Run.Out, Lines({"Error EnumDisplayDevices for device 0"}));
    EXPECT_EQ(run.Run.ExitCode, 1);
    EXPECT_EQ(run.Calls("EnumDisplayDevicesA").size(), 1u);
    // With no device read, no mode change is ever tried.
    EXPECT_TRUE(run.Calls("ChangeDisplaySettingsExA").empty());
  }
}

TEST(Listing, ElevenDevicesAtMostAndNoQueryForTheTwelfth) {
  json devices = json::array();
  for (int i = 0; i < 12; ++i) {
    // Only the twelfth record (index 11) carries flags 5, so any output for it would be easy to
    // spot.
    devices.push_back(Device("D" + std::to_string(i), "A", i == 11 ? 5 : 1, Mode(640, 480)));
  }
  const SimRun run = RunSim({{"devices", devices}}, {"foo"});
  EXPECT_EQ(run.Run.ExitCode, 0);
  const std::vector<json> queries = run.Calls("EnumDisplayDevicesA");
  // The inventory stops after index 10: 11 queries, and the twelfth record is never asked for.
  ASSERT_EQ(queries.size(), 11u);
  EXPECT_EQ(queries.back().at("device"), 10);
  EXPECT_NE(run.Run.Out.find("Device Num: 10 Device Name: \"D10\""), std::string::npos);
  EXPECT_EQ(run.Run.Out.find("D11"), std::string::npos);
}

// One device block written for a device record, current mode 640 by 480 at 8 bits.
struct FlagCase {
  // Raw flag word handed to the simulated device.
  unsigned Flags;
  // Flag names expected, one per line, in table order whatever the bit order in the word.
  std::vector<std::string_view> FlagLines;
};

TEST(Listing, FlagLinesInTableOrder) {
  // 0x05 sets bits 0 and 2; 0x1F sets all five known bits; 0xFFFFFFE0 sets only higher bits, so
  // nothing prints; 0xFFFFFFFA keeps bits 1, 3 and 4 of the low five.
  const FlagCase cases[] = {
      {0x00, {}},
      {0x05, {"DISPLAY_DEVICE_ATTACHED_TO_DESKTOP", "DISPLAY_DEVICE_PRIMARY_DEVICE"}},
      {0x1F,
       {"DISPLAY_DEVICE_ATTACHED_TO_DESKTOP", "DISPLAY_DEVICE_MULTI_DRIVER", "DISPLAY_DEVICE_PRIMARY_DEVICE",
        "DISPLAY_DEVICE_MIRRORING_DRIVER", "DISPLAY_DEVICE_VGA_COMPATIBLE"}},
      {0xFFFFFFE0, {}},
      {0xFFFFFFFA, {"DISPLAY_DEVICE_MULTI_DRIVER", "DISPLAY_DEVICE_MIRRORING_DRIVER", "DISPLAY_DEVICE_VGA_COMPATIBLE"}},
  };
  for (const FlagCase& flagCase : cases) {
    const SimRun run = RunSim(OneDevice(Device("N", "S", flagCase.Flags, Mode(640, 480, 8))), {"foo"});
    // The header line ends in two spaces after the closing quote.
    std::string expected = Lines({"Device Num: 0 Device Name: \"N\"  ", "Device String: \"S\""});
    for (std::string_view line : flagCase.FlagLines) expected += Lines({line});
    expected += Lines({"", "resolution: 640-480 Bits: 8", "", "", ""});
    EXPECT_EQ(run.Run.Out, expected) << "flags " << flagCase.Flags;
  }
}

TEST(Listing, NamesAndNumbersAtTheirLimits) {
  // A 32-character name, asserted so the fixture cannot drift from that length.
  const std::string name32 = "\\\\.\\DISPLAY_NAME_OF_32_CHARACTER";
  ASSERT_EQ(name32.size(), 32u);
  const std::string string128(128, 'S');
  // Width and bits at the 32-bit unsigned maximum and height at 2^31 must print unsigned; the
  // second device has no current mode, so its block reports the failed query instead.
  const SimRun run = RunSim(
      {{"devices", json::array({Device(name32, string128, 1, Mode(4294967295u, 2147483648u, 4294967295u)),
                                Device("", "", 1, nullptr)})}},
      {"foo"});
  EXPECT_EQ(run.Run.Out, Lines({"Device Num: 0 Device Name: \"" + name32 + "\"  ",
                                "Device String: \"" + string128 + "\"",
                                "DISPLAY_DEVICE_ATTACHED_TO_DESKTOP",
                                "",
                                "resolution: 4294967295-2147483648 Bits: 4294967295",
                                "",
                                "",
                                "Device Num: 1 Device Name: \"\"  ",
                                "Device String: \"\"",
                                "DISPLAY_DEVICE_ATTACHED_TO_DESKTOP",
                                "",
                                "EnumDisplaySettings returned 0",
                                "",
                                "",
                                ""}));
  // The service is asked by the name alone, never by the description behind a full name.
  EXPECT_EQ(run.Calls("EnumDisplaySettingsA").at(0).at("name"), name32);
}

// The catalogue of one device: its modes as (width, height, bits), the lines expected
// between the heading and the closing "Mode " line.
struct CatalogueCase {
  // Label streamed with a failing expectation to tell the cases apart.
  const char* What;
  std::vector<std::tuple<unsigned, unsigned, unsigned>> Modes;
  std::vector<std::string_view> RunLines;
};

TEST(Catalogue, RunLines) {
  // A "Mode N" line appears only where a mode's width or height differs from the previous mode's,
  // so depth changes are silent; the last line shows the final resolution, empty with no modes.
  // For "A B A", 640, 800, 800, 640 give lines at modes 1 and 3.
  const CatalogueCase cases[] = {
      {"no modes", {}, {"Mode  Resolution: "}},
      {"one resolution, several depths", {{800, 600, 8}, {800, 600, 16}, {800, 600, 32}},
       {"Mode  Resolution: 800x600"}},
      {"mode 1 differs", {{640, 480, 8}, {800, 600, 8}}, {"Mode 1 Resolution: 800x600", "Mode  Resolution: 800x600"}},
      {"A B A", {{640, 480, 8}, {800, 600, 8}, {800, 600, 16}, {640, 480, 8}},
       {"Mode 1 Resolution: 800x600", "Mode 3 Resolution: 640x480", "Mode  Resolution: 640x480"}},
      {"same width, other height", {{800, 600, 8}, {800, 480, 8}}, {"Mode 1 Resolution: 800x480", "Mode  Resolution: 800x480"}},
      {"unsigned sizes", {{1, 1, 8}, {4294967295u, 2147483648u, 8}},
       {"Mode 1 Resolution: 4294967295x2147483648", "Mode  Resolution: 4294967295x2147483648"}},
  };
  for (const CatalogueCase& catalogueCase : cases) {
    json modes = json::array();
    for (const auto& [width, height, bits] : catalogueCase.Modes) modes.push_back(Mode(width, height, bits));
    // The current mode 1x2x3 differs from every catalogue mode, so the heading cannot be mistaken
    // for a run line.
    const SimRun run = RunSim(OneDevice(Device("N", "S", 0, Mode(1, 2, 3), modes)), {});
    std::string expected = Lines({"Device Num: 0 Device Name: \"N\"  ", "Device String: \"S\"", "",
                                  "resolution: 1-2 Bits: 3", "", "Iterating display modess on device N..."});
    for (std::string_view line : catalogueCase.RunLines) expected += Lines({line});
    expected += Lines({"Mode ", "", "", "", ""});
    EXPECT_EQ(run.Run.Out, expected) << catalogueCase.What;
    // One current-mode query, one per listed mode, and one more whose failure ends the catalogue:
    // modes plus 2.
    EXPECT_EQ(run.Calls("EnumDisplaySettingsA").size(), catalogueCase.Modes.size() + 2);
  }
}

TEST(Catalogue, LaterDeviceWithoutModesShowsNoEarlierResolution) {
  // Device A lists 800x600 while device B lists no modes, so B's closing line proves the last
  // resolution is not carried over from A.
  const json machine = {{"devices", json::array({Device("A", "S", 1, Mode(800, 600), json::array({Mode(800, 600)})),
                                                 Device("B", "S", 1, Mode(800, 600))})}};
  const SimRun run = RunSim(machine, {});
  EXPECT_NE(run.Run.Out.find(Lines({"Iterating display modess on device A...", "Mode  Resolution: 800x600", "Mode "})),
            std::string::npos);
  EXPECT_NE(run.Run.Out.find(Lines({"Iterating display modess on device B...", "Mode  Resolution: ", "Mode "})),
            std::string::npos);
}

TEST(Catalogue, EveryModeQueryStartsWithTheRecordSizes) {
  const SimRun run = RunSim(MachineFile("two-devices.json"), {"/D1", "/X1024", "/Y768"});
  const std::vector<json> changes = run.Calls("ChangeDisplaySettingsExA");
  ASSERT_EQ(changes.size(), 1u);
  // The mode record handed to the change carries size 156 and no driver extra bytes.
  EXPECT_EQ(changes[0].at("mode").at("size"), 156);
  EXPECT_EQ(changes[0].at("mode").at("driver_extra"), 0);
}

TEST(SimMachine, UnreadableFixtureExitsWithTwo) {
  TempFolder folder;
  // A truncated JSON document, next to a file that does not exist, covers both an unparsable
  // fixture and a missing one.
  WriteFile(folder.File("bad.json"), "{ \"devices\": [ ");
  for (const std::string& path : {folder.File("bad.json"), folder.File("missing.json")}) {
    RunOptions options;
    options.Environment = {{"TAVELON_SIM_MACHINE", path}};
    // The program is started directly, not through RunSim, so it sees only the fixture path from
    // the environment.
    const RunResult run = RunProgram(SimPath(), options);
    // Exit code 2, distinct from the program's own 1, marks a run the simulation could not set up,
    // with nothing written to standard output.
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("tavelon-sim: unusable machine fixture"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
}

}  // namespace
