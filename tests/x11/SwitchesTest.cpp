// The refresh rate (F), the dry run (T) and the JSON document (J) on a private dummy X server,
// proven by what xrandr reports afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "Sim.h"
#include "X11Run.h"

namespace {

class Switches : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Server = std::make_unique<DummyXServer>(2);
    // DUMMY0 offers 1280x720 at 45 and 70 Hz (every output has those), and here also at
    // 59.94 and 60.00 Hz, which both round to 60; 1920x1080 progressive at 59.94 and 50 Hz
    // and interlaced at 60 Hz. Pixel clock in MHz, then horizontal and vertical display,
    // sync start and end, total.
    const std::vector<std::vector<std::string>> modes = {
        {"1280x720_60", "74.25", "1280", "1390", "1430", "1650", "720", "725", "730", "750"},
        {"1280x720_5994", "74.176", "1280", "1390", "1430", "1650", "720", "725", "730", "750"},
        {"1920x1080_5994", "148.352", "1920", "2008", "2052", "2200", "1080", "1084", "1089", "1125"},
        {"1920x1080i_60", "74.25", "1920", "2008", "2052", "2200", "1080", "1084", "1094", "1125", "Interlace"},
        {"1920x1080_50", "148.5", "1920", "2448", "2492", "2640", "1080", "1084", "1089", "1125"},
    };
    Server->AddModes(modes, {"DUMMY0"});
  }
  static void TearDownTestSuite() { Server.reset(); }
  void SetUp() override { RestoreTwoOutputLayout(*Server); }
  static std::unique_ptr<DummyXServer> Server;
};
std::unique_ptr<DummyXServer> Switches::Server;

const std::string Dummy1 = "DUMMY1 1024x768+1024+0 1024x768 60.00";
const XrandrState SetUpState = {"2048x768", {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", Dummy1}};
XrandrState Dummy0Shows(const std::string& screen, const std::string& dummy0, const std::string& dummy1 = Dummy1) {
  return {screen, {"DUMMY0 primary " + dummy0, dummy1}};
}
// DUMMY1, which touched DUMMY0's right edge, follows it there.
const std::string Dummy1At1280 = "DUMMY1 1024x768+1280+0 1024x768 60.00";
const std::string Dummy1At1920 = "DUMMY1 1024x768+1920+0 1024x768 60.00";

struct Case {
  const char* What;
  std::vector<std::string> Setup;  // an xrandr step before the run, if any
  std::vector<std::string> Arguments;
  std::vector<std::string> Report;  // the lines after "Device 0 Current resolution: ..."
  XrandrState After;
  std::string Err = "";  // standard error: why the service refused, where it says
};

TEST_F(Switches, RateAskedAndDryRun) {
  const std::string success = "Successful Change: DUMMY0 The X.Org Foundation";
  const std::string tested = "Successful Test: DUMMY0 The X.Org Foundation";
  const std::vector<std::string> from5994 = {"--output", "DUMMY0", "--mode", "1920x1080_5994"};
  const XrandrState at5994 = Dummy0Shows("2048x1080", "1920x1080+0+0 1920x1080_5994 59.94");
  const Case cases[] = {
      {"45 Hz", {}, {"/D0", "/X1280", "/Y720", "/F45"},
       {"Changing resolution to 1280x720 at 45 Hz on device 0", success},
       Dummy0Shows("2304x768", "1280x720+0+0 1280x720_45 45.00", Dummy1At1280)},
      {"70 Hz", {}, {"/D0", "/X1280", "/Y720", "/F70"},
       {"Changing resolution to 1280x720 at 70 Hz on device 0", success},
       Dummy0Shows("2304x768", "1280x720+0+0 1280x720_70 70.00", Dummy1At1280)},
      // Asked for 60 from 59.94 Hz: 60.00 is nearer the number asked than 59.94.
      {"60 Hz from 59.94", from5994, {"/D0", "/X1280", "/Y720", "/F60"},
       {"Changing resolution to 1280x720 at 60 Hz on device 0", success},
       Dummy0Shows("2048x768", "1280x720+0+0 1280x720_60 60.00")},
      // Without a rate 59.94 Hz is kept exactly, as before.
      {"no rate from 59.94", from5994, {"/D0", "/X1280", "/Y720"},
       {"Changing resolution to 1280x720 on device 0", success},
       Dummy0Shows("2048x768", "1280x720+0+0 1280x720_5994 59.94")},
      {"F0 is no rate", from5994, {"/D0", "/X1280", "/Y720", "/F0"},
       {"Changing resolution to 1280x720 on device 0", success},
       Dummy0Shows("2048x768", "1280x720+0+0 1280x720_5994 59.94")},
      // The rate the current mode shows, asked for: the mode that rounds to it and is nearest.
      {"60 Hz asked at 59.94, same size", from5994, {"/D0", "/X1920", "/Y1080", "/F60"},
       {"Changing resolution to 1920x1080 at 60 Hz on device 0", success}, at5994},
      // A rate with decimals is matched to each mode's exact rate, to the nearest 0.01 Hz.
      {"59.94 Hz exactly", {}, {"/D0", "/X1280", "/Y720", "/F59.94"},
       {"Changing resolution to 1280x720 at 59.94 Hz on device 0", success},
       Dummy0Shows("2304x768", "1280x720+0+0 1280x720_5994 59.94", Dummy1At1280)},
      {"60.00 Hz exactly from 59.94", from5994, {"/D0", "/X1280", "/Y720", "/F60.00"},
       {"Changing resolution to 1280x720 at 60.0 Hz on device 0", success},
       Dummy0Shows("2048x768", "1280x720+0+0 1280x720_60 60.00")},
      {"59.940 Hz at the larger size", {}, {"/D0", "/X1920", "/Y1080", "/F59.940"},
       {"Changing resolution to 1920x1080 at 59.94 Hz on device 0", success},
       Dummy0Shows("2944x1080", "1920x1080+0+0 1920x1080_5994 59.94", Dummy1At1920)},
      {"59.9 Hz: no mode within 0.01 Hz", {}, {"/D0", "/X1280", "/Y720", "/F59.9"},
       {"Changing resolution to 1280x720 at 59.9 Hz on device 0", "Error DISP_CHANGE_BADMODE"}, SetUpState},
      {"test at 59.94 Hz", {}, {"/T", "/D0", "/X1280", "/Y720", "/F59.94"},
       {"Testing resolution 1280x720 at 59.94 Hz on device 0", tested}, SetUpState},
      {"50 Hz", {}, {"/D0", "/X1920", "/Y1080", "/F50"},
       {"Changing resolution to 1920x1080 at 50 Hz on device 0", success},
       Dummy0Shows("2944x1080", "1920x1080+0+0 1920x1080_50 50.00", Dummy1At1920)},
      // No mode of that size rounds to the rate: nothing changes.
      {"59 Hz: 59.94 rounds to 60", {}, {"/D0", "/X1280", "/Y720", "/F59"},
       {"Changing resolution to 1280x720 at 59 Hz on device 0", "Error DISP_CHANGE_BADMODE"}, SetUpState},
      {"75 Hz: none, 70 is not near enough", {}, {"/D0", "/X1280", "/Y720", "/F75"},
       {"Changing resolution to 1280x720 at 75 Hz on device 0", "Error DISP_CHANGE_BADMODE"}, SetUpState},
      {"60 Hz on DUMMY1, which has 1280x720 at 45 and 70 only", {}, {"/D1", "/X1280", "/Y720", "/F60"},
       {"Changing resolution to 1280x720 at 60 Hz on device 1", "Error DISP_CHANGE_BADMODE"}, SetUpState},

      // Tests: the outcome the change would have, and the server left as it was.
      {"test", {}, {"/T", "/D0", "/X1280", "/Y720"}, {"Testing resolution 1280x720 on device 0", tested}, SetUpState},
      {"test at 45 Hz", {}, {"/T", "/D0", "/X1280", "/Y720", "/F45"},
       {"Testing resolution 1280x720 at 45 Hz on device 0", tested}, SetUpState},
      {"test of the current mode", {}, {"/T", "/D0", "/X1024", "/Y768"},
       {"Testing resolution 1024x768 on device 0", tested}, SetUpState},
      {"test of a shrinking screen, the other output below",
       {"--output", "DUMMY1", "--pos", "0x768", "--fb", "1024x1536"}, {"/T", "/D1", "/X1280", "/Y720"},
       {"Testing resolution 1280x720 on device 1", "Successful Test: DUMMY1 The X.Org Foundation"},
       {"1024x1536", {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1024x768+0+768 1024x768 60.00"}}},
      {"test at a rate the size lacks", {}, {"/T", "/D0", "/X1280", "/Y720", "/F75"},
       {"Testing resolution 1280x720 at 75 Hz on device 0", "Error DISP_CHANGE_BADMODE"}, SetUpState},
      {"test of a size not offered", {}, {"/T", "/D0", "/X1234", "/Y720"},
       {"Testing resolution 1234x720 on device 0", "Error DISP_CHANGE_BADMODE"}, SetUpState},
      {"test of a mode wider than the panning area", {"--output", "DUMMY0", "--panning", "1100x800"},
       {"/T", "/D0", "/X1280", "/Y720"}, {"Testing resolution 1280x720 on device 0", "Error DISP_CHANGE_FAILED"},
       {"2048x800", {"DUMMY0 primary 1100x800+0+0 1024x768 60.00", Dummy1}},
       "tavelon: DUMMY0's panning area is smaller than the mode; nothing changed.\r\n"},
      {"test on an output without a CRTC", {"--output", "DUMMY1", "--off"}, {"/T", "/D1", "/X800", "/Y600"},
       {"Testing resolution 800x600 on device 1", "Error DISP_CHANGE_FAILED"},
       {"1024x768", {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 off"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.What);
    SetUp();
    if (!test.Setup.empty()) Server->Xrandr(test.Setup);
    // A test sends the server nothing: its whole state, timestamps included, stays.
    const std::string before = Server->Xrandr({"--verbose"});
    std::vector<std::string> arguments = {"/Q"};
    arguments.insert(arguments.end(), test.Arguments.begin(), test.Arguments.end());
    const RunResult run = RunTavelon(*Server, arguments);
    const std::size_t reportAt = run.Out.find("\r\n") + 2;
    EXPECT_EQ(run.Out.substr(reportAt), Lines({test.Report[0], test.Report[1], ""}));
    EXPECT_EQ(run.Err, test.Err);
    EXPECT_EQ(run.ExitCode, 0);
    const XrandrState after = QueryState(*Server);
    EXPECT_EQ(after.Screen, test.After.Screen);
    EXPECT_EQ(after.Outputs, test.After.Outputs);
    if (test.Arguments[0] == "/T") {
      EXPECT_TRUE(Server->Xrandr({"--verbose"}) == before) << "xrandr --verbose tells of a change";
    }
  }
}

// A change runs on no word it did not understand: refused before anything reaches the server.
// D and P name an output by its name as listed, byte for byte; the lines show its number.
TEST_F(Switches, WordsRefusedAndDevicesByName) {
  const struct {
    const char* What;
    std::vector<std::string> Arguments;
    std::string Out;
    int ExitCode;
    XrandrState After;
    std::string Err = "";
  } cases[] = {
      {"a space after /D", {"/Q", "/D", "1", "/X1280", "/Y720"},
       Lines({"Cannot use argument \"1\" - it is not a switch."}), 1, SetUpState},
      {"a switch from another program", {"--dry-run", "/Q", "/D1", "/X1280", "/Y720"},
       Lines({"Unknown switch \"--dry-run\"."}), 1, SetUpState,
       Lines({"tavelon: unknown switch \"--dry-run\"; did you mean /T?"})},
      {"two widths", {"/Q", "/D1", "/X1280", "/Y720", "/X1024"},
       Lines({"Cannot use switch X twice - \"1280\" and \"1024\"."}), 1, SetUpState},
      {"DUMMY1 by name", {"/Q", "/DDUMMY1", "/X1280", "/Y720"},
       Lines({"Device 1 Current resolution: 1024-768 Bits: 32", "Changing resolution to 1280x720 on device 1",
              "Successful Change: DUMMY1 The X.Org Foundation", ""}),
       0, {"2304x768", {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 1280x720+1024+0 1280x720_70 70.00"}}},
      {"a name in another case", {"/Q", "/Ddummy1", "/X1280", "/Y720"},
       Lines({"Cannot use switch D - \"dummy1\" is not a number."}), 1, SetUpState,
       Lines({"tavelon: no device is named \"dummy1\" (letter case counts); the devices are DUMMY0, DUMMY1"})},
      {"a name no output has", {"/Q", "/DHDMI-1", "/X1280", "/Y720"},
       Lines({"Cannot use switch D - \"HDMI-1\" is not a number."}), 1, SetUpState,
       Lines({"tavelon: no device is named \"HDMI-1\" (letter case counts); the devices are DUMMY0, DUMMY1"})},
      {"DUMMY1 made primary by name", {"/Q", "/PDUMMY1"},
       Lines({"Successful: Primary set to 1  DUMMY1 The X.Org Foundation", ""}), 0,
       {"2048x768", {"DUMMY0 1024x768+0+0 1024x768 60.00", "DUMMY1 primary 1024x768+1024+0 1024x768 60.00"}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.What);
    SetUp();
    const std::string before = Server->Xrandr({"--verbose"});
    const RunResult run = RunTavelon(*Server, test.Arguments);
    EXPECT_EQ(run.Out, test.Out);
    EXPECT_EQ(run.Err, test.Err);
    EXPECT_EQ(run.ExitCode, test.ExitCode);
    const XrandrState after = QueryState(*Server);
    EXPECT_EQ(after.Screen, test.After.Screen);
    EXPECT_EQ(after.Outputs, test.After.Outputs);
    if (test.ExitCode != 0) {
      EXPECT_TRUE(Server->Xrandr({"--verbose"}) == before) << "xrandr --verbose tells of a change";
    }
  }
}

// The JSON listing names what xrandr reports: every output in the server's order, its
// current geometry and rounded refresh, the primary output and every mode's size and
// rounded refresh. Also after a change to a rate that is not a whole number.
TEST_F(Switches, JsonListingAgreesWithXrandr) {
  for (const std::vector<std::string>& setup : std::vector<std::vector<std::string>>{
           {}, {"--output", "DUMMY0", "--mode", "1280x720_5994", "--output", "DUMMY1", "--primary"}}) {
    SCOPED_TRACE(::testing::PrintToString(setup));
    if (!setup.empty()) Server->Xrandr(setup);
    const RunResult run = RunTavelon(*Server, {"/J"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out;
    const nlohmann::json document = nlohmann::json::parse(run.Out);
    const std::vector<XrandrVerboseOutput> outputs = XrandrVerbose(*Server);
    const nlohmann::json& devices = document.at("devices");
    ASSERT_EQ(devices.size(), outputs.size()) << run.Out;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const XrandrVerboseOutput& output = outputs[i];
      const nlohmann::json& device = devices[i];
      SCOPED_TRACE(output.Name);
      EXPECT_EQ(device.at("number"), i);
      EXPECT_EQ(device.at("name"), output.Name);
      EXPECT_EQ(device.at("flags").at("primary"), output.Primary);
      EXPECT_EQ(device.at("flags").at("attached"), !output.Geometry.empty());
      const nlohmann::json& current = device.at("current");
      const std::string geometry = std::to_string(current.at("width").get<unsigned>()) + "x" +
                                   std::to_string(current.at("height").get<unsigned>()) + "+" +
                                   std::to_string(current.at("position").at("x").get<int>()) + "+" +
                                   std::to_string(current.at("position").at("y").get<int>());
      EXPECT_EQ(geometry, output.Geometry);
      ASSERT_EQ(device.at("modes").size(), output.Modes.size());
      for (std::size_t m = 0; m < output.Modes.size(); ++m) {
        const nlohmann::json& mode = device.at("modes")[m];
        const long rounded = std::lround(output.Modes[m].RefreshHz);
        EXPECT_EQ(std::to_string(mode.at("width").get<unsigned>()) + "x" + std::to_string(mode.at("height").get<unsigned>()),
                  output.Modes[m].Size)
            << m;
        EXPECT_EQ(mode.at("refresh"), rounded) << m;
        EXPECT_EQ(mode.at("bits"), 32);
        // The exact rate, as xrandr prints it to two decimals, and the marks xrandr shows.
        EXPECT_NEAR(mode.at("refresh_exact").get<double>(), output.Modes[m].RefreshHz, 0.005) << m;
        EXPECT_EQ(mode.at("current"), output.Modes[m].Current) << m;
        EXPECT_EQ(mode.at("preferred"), output.Modes[m].Preferred) << m;
        EXPECT_EQ(mode.at("interlaced"), output.Modes[m].Interlaced) << m;
        // The current mode's refresh is the same rounded number, and the same exact one.
        if (output.Modes[m].Current) {
          EXPECT_EQ(current.at("refresh"), rounded);
          EXPECT_EQ(current.at("refresh_exact"), mode.at("refresh_exact"));
        }
      }
    }
  }
}

// A change's document holds the mode the server shows after it, read back: its size and exact
// rate, which xrandr confirms; nothing where no change was made.
TEST_F(Switches, JsonChangeHoldsTheModeSet) {
  struct SetCase {
    std::vector<std::string> Arguments;
    nlohmann::json Refresh;  // the rate the document says was asked
    std::string Size;        // of the mode set; empty: "set" is null
    double ExactHz;          // of the mode set
  };
  const SetCase cases[] = {
      {{"/D0", "/X1280", "/Y720", "/F59.94"}, 59.94, "1280x720", 59.94},
      {{"/D0", "/X1280", "/Y720", "/F60"}, 60, "1280x720", 60.00},
      {{"/D0", "/X1920", "/Y1080"}, nullptr, "1920x1080", 59.94},
      {{"/T", "/D0", "/X1280", "/Y720", "/F59.94"}, 59.94, "", 0},
      {{"/D0", "/X1280", "/Y720", "/F59.9"}, 59.9, "", 0},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Arguments));
    SetUp();
    std::vector<std::string> arguments = {"/J", "/Q"};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    const RunResult run = RunTavelon(*Server, arguments);
    ASSERT_EQ(run.ExitCode, 0) << run.Out;
    const nlohmann::json change = nlohmann::json::parse(run.Out).at("change");
    EXPECT_EQ(change.at("refresh"), c.Refresh);
    const nlohmann::json& set = change.at("set");
    if (c.Size.empty()) {
      EXPECT_EQ(set, nullptr);
      continue;
    }
    ASSERT_TRUE(set.is_object()) << run.Out;
    EXPECT_EQ(std::to_string(set.at("width").get<unsigned>()) + "x" + std::to_string(set.at("height").get<unsigned>()),
              c.Size);
    EXPECT_NEAR(set.at("refresh_exact").get<double>(), c.ExactHz, 0.005);
    for (const XrandrMode& mode : XrandrVerbose(*Server).at(0).Modes) {
      if (!mode.Current) continue;
      EXPECT_EQ(mode.Size, c.Size);
      EXPECT_NEAR(mode.RefreshHz, c.ExactHz, 0.005);
    }
  }
}

}  // namespace
