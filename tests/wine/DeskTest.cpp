// Turning a device off and on, rotating and scaling it with Tavelon.exe under Wine: the
// calls user32 documents (a detach or attach staged with CDS_UPDATEREGISTRY | CDS_NORESET,
// then applied by the call with no device), what Wine answers, and what xrandr shows after.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "WineRun.h"

namespace {

class WineDesk : public WineSuite {};

// Where xrandr shows an output: "1024x768+1024+0", or "off" for one connected without a CRTC.
std::string Place(const DummyXServer& server, const std::string& output) {
  std::istringstream lines(server.Xrandr({"--query"}));
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_search(line, match, std::regex(R"(^(\S+) connected ?(?:primary )?(\d+x\d+\+\d+\+\d+)?)"))) continue;
    if (match[1] == output) return match[2].matched ? match[2].str() : "off";
  }
  return "";
}

std::string Head(const ProbedDevice& device, int number) {
  return "Device " + std::to_string(number) + " Current resolution: " + std::to_string(device.Current.Width) + "-" +
         std::to_string(device.Current.Height) + " Bits: " + std::to_string(device.Current.Bits) + "\r\n";
}

constexpr std::uint32_t Attached = 0x1;

// Wine makes a detach and an attach through the staged calls: the output loses its CRTC, and
// gets one back at the desktop's right edge. DUMMY0 (device 0, primary) and DUMMY1 (device 1)
// start side by side at 1024x768.
TEST_F(WineDesk, OffAndOnAreMadeByWine) {
  const std::vector<ProbedDevice> devices = Machine->Probe();
  ASSERT_EQ(devices.size(), 2u);
  ASSERT_EQ(Place(Machine->Server, "DUMMY1"), "1024x768+1024+0");
  const std::string success = "Successful Change: " + devices[1].Name + " " + devices[1].String + "\r\n\r\n";

  const RunResult off = Tavelon({"/Q", "/D1", "/E0"});
  EXPECT_EQ(off.Out, Head(devices[1], 1) + "Turning off device 1\r\n" + success);
  EXPECT_EQ(off.ExitCode, 0);
  EXPECT_EQ(Place(Machine->Server, "DUMMY1"), "off");
  EXPECT_EQ(Place(Machine->Server, "DUMMY0"), "1024x768+0+0");
  const std::vector<ProbedDevice> offDevices = Machine->Probe();
  EXPECT_EQ(offDevices[1].Flags & Attached, 0u);

  // Windows' modes do not say which one the monitor prefers: the largest listed is taken.
  // Wine answers the current mode of a detached device as a record of zeros.
  const RunResult on = Tavelon({"/Q", "/D1", "/E1"});
  EXPECT_EQ(on.Out, Head(offDevices[1], 1) + "Changing device 1 to 1280x720 at 70 Hz, on\r\n" + success);
  EXPECT_EQ(on.ExitCode, 0);
  EXPECT_EQ(Place(Machine->Server, "DUMMY1"), "1280x720+1024+0");
  EXPECT_NE(Machine->Probe()[1].Flags & Attached, 0u);

  // Off again, and on at the size and rate asked: as it was at the start.
  ASSERT_EQ(Tavelon({"/Q", "/D1", "/E0"}).ExitCode, 0);
  ASSERT_EQ(Place(Machine->Server, "DUMMY1"), "off");
  const RunResult asked = Tavelon({"/Q", "/D1", "/E1", "/X1024", "/Y768", "/F60"});
  EXPECT_EQ(asked.Out, Head(offDevices[1], 1) + "Changing device 1 to 1024x768 at 60 Hz, on\r\n" + success);
  EXPECT_EQ(Place(Machine->Server, "DUMMY1"), "1024x768+1024+0");
  EXPECT_EQ(Place(Machine->Server, "DUMMY0"), "1024x768+0+0");
}

// A test, the primary turned off, a rotation the dummy driver cannot show and a scale, which
// Windows' display interface does not carry: xrandr --verbose shows nothing moved.
TEST_F(WineDesk, TestsAndRefusalsChangeNothing) {
  const std::vector<ProbedDevice> devices = Machine->Probe();
  ASSERT_EQ(devices.size(), 2u);
  const std::string device1 = devices[1].Name + " " + devices[1].String;
  const struct {
    std::vector<std::string> Arguments;
    int Number;
    std::string Report;  // after the current-resolution line
    std::string Err;
  } cases[] = {
      {{"/T", "/D1", "/E0"}, 1, "Testing turning off device 1\r\nSuccessful Test: " + device1 + "\r\n\r\n", ""},
      {{"/D0", "/E0"}, 0, "Turning off device 0\r\nError DISP_CHANGE_FAILED\r\n\r\n",
       "Tavelon.exe: device 0 is the primary display; make another device primary (/P) before turning it off\r\n"},
      // Wine's X11 driver finds no rotated mode on the dummy driver, whose CRTCs offer none.
      {{"/D1", "/R90"}, 1, "Changing device 1 to 768x1024, rotation 90\r\nError DISP_CHANGE_BADMODE\r\n\r\n", ""},
      {{"/T", "/D1", "/R270"}, 1, "Testing device 1 to 768x1024, rotation 270\r\nError DISP_CHANGE_BADMODE\r\n\r\n",
       ""},
      {{"/D1", "/Z1.5"}, 1, "Changing device 1 to 1024x768, scale 1.5\r\nError DISP_CHANGE_BADMODE\r\n\r\n",
       "Tavelon.exe: this display interface has no per-monitor scale; Windows sets it in Settings, System, Display\r\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(::testing::PrintToString(row.Arguments));
    const std::string before = Machine->Server.Xrandr({"--verbose"});
    std::vector<std::string> arguments = {"/Q"};
    arguments.insert(arguments.end(), row.Arguments.begin(), row.Arguments.end());
    const RunResult run = Tavelon(arguments);
    EXPECT_EQ(run.Out, Head(devices[static_cast<std::size_t>(row.Number)], row.Number) + row.Report);
    EXPECT_EQ(run.Err, row.Err);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(Machine->Server.Xrandr({"--verbose"}) == before) << "xrandr --verbose tells of a change";
  }
}

}  // namespace
