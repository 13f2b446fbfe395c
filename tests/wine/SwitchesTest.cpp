// The refresh rate (F), the dry run (T) and the JSON document (J) of Tavelon.exe under Wine,
// where user32 decides: what Wine answers, and what the X server shows afterwards.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "WineRun.h"

namespace {

class WineSwitches : public WineSuite {};

// What xrandr shows of an output: "1280x720+0+0 70.00", its geometry and current rate.
std::string Shown(const DummyXServer& server, const std::string& output) {
  std::istringstream lines(server.Xrandr({"--query"}));
  std::string geometry;
  bool inOutput = false;
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != ' ') {
      inOutput = std::regex_search(line, match, std::regex(R"(^(\S+) connected (?:primary )?(\d+x\d+\+\d+\+\d+))")) &&
                 match[1] == output;
      if (inOutput) geometry = match[2];
    } else if (inOutput && std::regex_search(line, match, std::regex(R"(([\d.]+)\*)"))) {
      return geometry + " " + match[1].str();
    }
  }
  return "";
}

std::string Head(const ProbedDevice& device) {
  return "Device 0 Current resolution: " + std::to_string(device.Current.Width) + "-" +
         std::to_string(device.Current.Height) + " Bits: " + std::to_string(device.Current.Bits) + "\r\n";
}

// DUMMY0, device 0, starts at 1024x768 at 60 Hz and offers 1280x720 at 45 and 70 Hz only.
TEST_F(WineSwitches, RateAndTestAnsweredByWine) {
  const std::vector<ProbedDevice> devices = Machine->Probe();
  ASSERT_FALSE(devices.empty());
  const ProbedDevice& device = devices[0];
  ASSERT_EQ(device.Current.Width, 1024u);
  const std::string success = "Successful Change: " + device.Name + " " + device.String + "\r\n\r\n";
  const std::string tested = "Successful Test: " + device.Name + " " + device.String + "\r\n\r\n";
  const std::string start = "1024x768+0+0 60.00";
  const struct {
    std::vector<std::string> Arguments;
    std::string Report;  // after the current-resolution line
    std::string Dummy0;  // as xrandr shows it afterwards
  } cases[] = {
      // A test is answered and changes nothing; at a rate the size lacks Wine finds no mode.
      {{"/T", "/D0", "/X800", "/Y600"}, "Testing resolution 800x600 on device 0\r\n" + tested, start},
      {{"/T", "/D0", "/X1280", "/Y720", "/F70"}, "Testing resolution 1280x720 at 70 Hz on device 0\r\n" + tested,
       start},
      {{"/T", "/D0", "/X1280", "/Y720", "/F60"},
       "Testing resolution 1280x720 at 60 Hz on device 0\r\nError DISP_CHANGE_BADMODE\r\n\r\n", start},
      // The rate asked for, of the two the size has; one it lacks is refused.
      {{"/D0", "/X1280", "/Y720", "/F70"}, "Changing resolution to 1280x720 at 70 Hz on device 0\r\n" + success,
       "1280x720+0+0 70.00"},
      {{"/D0", "/X1280", "/Y720", "/F45"}, "Changing resolution to 1280x720 at 45 Hz on device 0\r\n" + success,
       "1280x720+0+0 45.00"},
      {{"/D0", "/X1024", "/Y768", "/F75"},
       "Changing resolution to 1024x768 at 75 Hz on device 0\r\nError DISP_CHANGE_BADMODE\r\n\r\n",
       "1280x720+0+0 45.00"},
      {{"/D0", "/X1024", "/Y768", "/F60"}, "Changing resolution to 1024x768 at 60 Hz on device 0\r\n" + success, start},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(::testing::PrintToString(row.Arguments));
    const ProbedDevice current = Machine->Probe()[0];
    const std::string before = Machine->Server.Xrandr({"--verbose"});
    std::vector<std::string> arguments = {"/Q"};
    arguments.insert(arguments.end(), row.Arguments.begin(), row.Arguments.end());
    const RunResult run = Tavelon(arguments);
    EXPECT_EQ(run.Out, Head(current) + row.Report);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(Shown(Machine->Server, "DUMMY0"), row.Dummy0);
    if (row.Arguments[0] == "/T") {
      EXPECT_TRUE(Machine->Server.Xrandr({"--verbose"}) == before) << "xrandr --verbose tells of a change";
    }
  }
}

// The JSON listing holds what user32 answers the probe: names, descriptions, flags, the
// current mode with its place, and every mode in order.
TEST_F(WineSwitches, JsonListingHoldsWhatTheProbeReads) {
  const std::vector<ProbedDevice> devices = Machine->Probe();
  const RunResult run = Tavelon({"/J"});
  ASSERT_EQ(run.ExitCode, 0) << run.Out;
  const nlohmann::json listing = nlohmann::json::parse(run.Out).at("devices");
  ASSERT_FALSE(devices.empty());
  ASSERT_EQ(listing.size(), devices.size());
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const ProbedDevice& device = devices[i];
    const nlohmann::json& entry = listing[i];
    SCOPED_TRACE(device.Name);
    EXPECT_EQ(entry.at("number"), i);
    EXPECT_EQ(entry.at("name"), device.Name);
    EXPECT_EQ(entry.at("description"), device.String);
    EXPECT_EQ(entry.at("flags").at("value"), device.Flags);
    ASSERT_TRUE(device.HasCurrent);
    const nlohmann::json& current = entry.at("current");
    EXPECT_EQ(current.at("width"), device.Current.Width);
    EXPECT_EQ(current.at("height"), device.Current.Height);
    EXPECT_EQ(current.at("bits"), device.Current.Bits);
    EXPECT_EQ(current.at("refresh"), device.Current.Frequency);
    EXPECT_EQ(current.at("position").at("x"), device.Current.X);
    EXPECT_EQ(current.at("position").at("y"), device.Current.Y);
    ASSERT_FALSE(device.Modes.empty());
    ASSERT_EQ(entry.at("modes").size(), device.Modes.size());
    for (std::size_t m = 0; m < device.Modes.size(); ++m) {
      const nlohmann::json& mode = entry.at("modes")[m];
      EXPECT_EQ(mode.at("width"), device.Modes[m].Width) << m;
      EXPECT_EQ(mode.at("height"), device.Modes[m].Height) << m;
      EXPECT_EQ(mode.at("bits"), device.Modes[m].Bits) << m;
      EXPECT_EQ(mode.at("refresh"), device.Modes[m].Frequency) << m;
      // user32 lists whole rates and says nothing of a preferred mode.
      EXPECT_EQ(mode.at("refresh_exact"), device.Modes[m].Frequency) << m;
      EXPECT_EQ(mode.at("preferred"), nullptr) << m;
    }
  }
}

}  // namespace
