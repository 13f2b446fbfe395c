// The monitor on each output, called in-process against a private dummy X server whose
// outputs were given EDID properties by the test (the dummy driver reads no monitor): the
// record and its identity details say what the EDID said, and an output without one is
// known by its connector alone.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "FakeEdid.h"
#include "X11Run.h"
#include "platform/x11/X11Display.h"

namespace {

const EdidIdentity Dell = {"DEL", 41191, 0x30423137, "DELL U2415", "7MT0167B2YNL"};
// A serial number and no serial string: the serial shows as the number.
const EdidIdentity Goldstar = {"GSM", 0x5B09, 16843009, "LG ULTRAFINE", ""};

class X11Monitor : public testing::Test {
 protected:
  // One server for the process, as the service keeps one connection per process; the EDIDs
  // and the layout are set before the service first reads the server.
  static void SetUpTestSuite() {
    signal(SIGPIPE, SIG_IGN);
    Server = std::make_unique<DummyXServer>(3);
    SetEdid(*Server, "DUMMY0", EdidBlock(Dell));
    SetEdid(*Server, "DUMMY1", EdidBlock(Goldstar));
    Server->Xrandr({"--output", "DUMMY1", "--off"});
    setenv("DISPLAY", Server->Display.c_str(), 1);
  }
  static void TearDownTestSuite() { Server.reset(); }
  static std::unique_ptr<DummyXServer> Server;
};
std::unique_ptr<DummyXServer> X11Monitor::Server;

DetailedMonitorRecord MonitorOf(const char* device, BOOL& answered, DWORD deviceNumber = 0) {
  DetailedMonitorRecord record;
  std::memset(&record, 'x', sizeof record);
  record.Device.cb = sizeof record;
  answered = x11::EnumDisplayDevicesA(device, deviceNumber, reinterpret_cast<DisplayDeviceShortA*>(&record), 0);
  return record;
}

// The EDID property as xrandr --verbose prints it for the output: the hex lines joined.
std::string EdidShown(const XServer& server, const std::string& output) {
  std::istringstream lines(server.Xrandr({"--verbose"}));
  std::string line, hex;
  bool inOutput = false, inEdid = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != ' ' && line[0] != '\t') inOutput = line.rfind(output + " ", 0) == 0;
    const std::size_t text = line.find_first_not_of(" \t");
    if (text == std::string::npos) continue;
    if (inEdid && line.find(':') == std::string::npos && line.size() - text == 32) {
      hex += line.substr(text);
      continue;
    }
    inEdid = inOutput && line.compare(text, 5, "EDID:") == 0;
  }
  return hex;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : bytes) hex += {digits[byte >> 4], digits[byte & 15]};
  return hex;
}

// The server holds the EDIDs as built, and each monitor's record says what its EDID says:
// vendor and product in DeviceID, the name in DeviceString, the numbers and texts in the
// details. DUMMY1 is off: attached, not active. DUMMY2 has no EDID: its connector alone.
TEST_F(X11Monitor, RecordsSayWhatTheEdidSays) {
  ASSERT_EQ(EdidShown(*Server, "DUMMY0"), Hex(EdidBlock(Dell)));
  ASSERT_EQ(EdidShown(*Server, "DUMMY1"), Hex(EdidBlock(Goldstar)));
  ASSERT_EQ(EdidShown(*Server, "DUMMY2"), "");
  const struct {
    const char* Device;
    const char* DeviceString;
    const char* DeviceId;
    DWORD StateFlags;
    const char* Model;
    const char* Serial;
    const char* VendorCode;
    DWORD ProductCode, SerialNumber, Flags;
  } cases[] = {
      {"DUMMY0", "DELL U2415", "MONITOR\\DELA0E7\\DUMMY0", MONITOR_RECORD_ATTACHED | MONITOR_RECORD_ACTIVE,
       "DELL U2415", "7MT0167B2YNL", "DEL", 41191, 0x30423137, MONITOR_DETAIL_EDID},
      {"DUMMY1", "LG ULTRAFINE", "MONITOR\\GSM5B09\\DUMMY1", MONITOR_RECORD_ATTACHED, "LG ULTRAFINE", "16843009",
       "GSM", 0x5B09, 16843009, MONITOR_DETAIL_EDID},
      {"DUMMY2", "Generic Monitor", "MONITOR\\Default_Monitor\\DUMMY2",
       MONITOR_RECORD_ATTACHED | MONITOR_RECORD_ACTIVE, "", "", "", 0, 0, 0},
  };
  for (const auto& monitor : cases) {
    SCOPED_TRACE(monitor.Device);
    BOOL answered = 0;
    const DetailedMonitorRecord record = MonitorOf(monitor.Device, answered);
    ASSERT_NE(answered, 0);
    EXPECT_EQ(record.Device.DeviceName, std::string(monitor.Device) + "\\Monitor0");
    EXPECT_STREQ(record.Device.DeviceString, monitor.DeviceString);
    EXPECT_STREQ(record.Device.DeviceID, monitor.DeviceId);
    EXPECT_STREQ(record.Device.DeviceKey, "x11");
    EXPECT_EQ(record.Device.StateFlags, monitor.StateFlags);
    EXPECT_STREQ(record.Details.Connector, monitor.Device);
    EXPECT_STREQ(record.Details.Make, "");
    EXPECT_STREQ(record.Details.Model, monitor.Model);
    EXPECT_STREQ(record.Details.Serial, monitor.Serial);
    EXPECT_STREQ(record.Details.VendorCode, monitor.VendorCode);
    EXPECT_EQ(record.Details.ProductCode, monitor.ProductCode);
    EXPECT_EQ(record.Details.SerialNumber, monitor.SerialNumber);
    EXPECT_EQ(record.Details.Flags, monitor.Flags);
  }
}

// One monitor per output: device number 1 and up, and a name no output is listed under,
// have none.
TEST_F(X11Monitor, NoOtherMonitors) {
  const struct {
    const char* Device;
    DWORD Number;
  } cases[] = {{"DUMMY0", 1}, {"DUMMY2", 5}, {"DUMMY9", 0}, {"DUMMY", 0}, {"", 0}};
  for (const auto& query : cases) {
    SCOPED_TRACE(std::string(query.Device) + " " + std::to_string(query.Number));
    BOOL answered = 1;
    MonitorOf(query.Device, answered, query.Number);
    EXPECT_EQ(answered, 0);
  }
}

}  // namespace
