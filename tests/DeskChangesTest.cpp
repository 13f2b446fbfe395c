// Turning a device off and on, rotating and scaling it: what reaches the display service, in
// which calls, and what the run says. The simulated machine logs every call.
#include <gtest/gtest.h>

#include "Sim.h"

namespace {

using nlohmann::json;

const std::string Success2 = "\\\\.\\DISPLAY2 Example Display Adapter";
constexpr std::uint32_t OffFields = 0x20 | 0x80000 | 0x100000;  // DM_POSITION | DM_PELSWIDTH | DM_PELSHEIGHT
constexpr std::uint32_t Staged = 0x10000001;                    // CDS_UPDATEREGISTRY | CDS_NORESET
constexpr std::uint32_t Orientation = 0x80;                     // DM_DISPLAYORIENTATION

json TwoDevices() { return MachineFile("two-devices.json"); }

// Device 1 is off: not attached, no current mode, a preferred mode among its modes.
json SecondOff() {
  json machine = TwoDevices();
  json& second = machine["devices"][1];
  second["flags"] = 0;
  second["current"] = nullptr;
  second["modes"][1]["preferred"] = true;
  second["modes"][1]["refresh_mhz"] = 59940;
  return machine;
}

// Device 1 shows its 800x600 mode turned by 90 degrees: 600 wide, 800 high on the desktop.
json SecondTurned() {
  json machine = TwoDevices();
  json& current = machine["devices"][1]["current"];
  current["width"] = 600;
  current["height"] = 800;
  current["orientation"] = 1;
  current["fields"] = current["fields"].get<std::uint32_t>() | Orientation;
  return machine;
}

// The mode a change sent, without the fields every case shares.
json Sent(const json& call) {
  json mode = call.at("mode");
  for (const char* shared : {"size", "bits"}) mode.erase(shared);
  return mode;
}

// Off: staged for the registry, then the call with no device that applies it. A test asks
// the staged change once with CDS_TEST, and nothing is applied.
TEST(DeskChange, OffIsStagedThenApplied) {
  const json off = {{"width", 0}, {"height", 0}, {"frequency", 0}, {"fields", OffFields},
                    {"x", 0},     {"y", 0},      {"driver_extra", 0}};
  const SimRun run = RunSim(TwoDevices(), {"/Q", "/D1", "/E0"});
  EXPECT_EQ(run.Run.Out, Lines({"Device 1 Current resolution: 800-600 Bits: 16", "Turning off device 1",
                                "Successful Change: " + Success2, ""}));
  const std::vector<json> changes = run.Calls("ChangeDisplaySettingsExA");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].at("flags"), Staged);
  EXPECT_EQ(Sent(changes[0]), off);
  EXPECT_EQ(changes[1], (json{{"call", "ChangeDisplaySettingsExA"}, {"name", ""}, {"mode", nullptr}, {"flags", 0},
                              {"result", 0}}));

  const SimRun test = RunSim(TwoDevices(), {"/Q", "/T", "/D1", "/E0"});
  EXPECT_EQ(test.Run.Out, Lines({"Device 1 Current resolution: 800-600 Bits: 16", "Testing turning off device 1",
                                 "Successful Test: " + Success2, ""}));
  const std::vector<json> tested = test.Calls("ChangeDisplaySettingsExA");
  ASSERT_EQ(tested.size(), 1u);
  EXPECT_EQ(tested[0].at("flags"), 2);
  EXPECT_EQ(Sent(tested[0]), off);
}

// A staging the service refuses is never applied; a refused apply is the run's answer.
TEST(DeskChange, RefusedStagingIsNotApplied) {
  json refused = TwoDevices();
  refused["devices"][1]["change_result"] = -2;
  const SimRun run = RunSim(refused, {"/Q", "/D1", "/E0"});
  EXPECT_NE(run.Run.Out.find(Lines({"Error DISP_CHANGE_BADMODE"})), std::string::npos) << run.Run.Out;
  // The stand-in answers the staging itself; its refusal comes with the apply.
  const std::vector<json> changes = run.Calls("ChangeDisplaySettingsExA");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].at("result"), -2);
}

// The primary, the last device on and a device already off are never sent: the first two are
// the service's failure with a reason, the third a refusal.
TEST(DeskChange, OffRefusals) {
  json onlyOne = SecondOff();
  onlyOne["devices"][0]["flags"] = 1;  // attached, not flagged primary
  struct Case {
    json Machine;
    std::vector<std::string> Arguments;
    std::string Last;  // the run's last line before the empty one
    std::string Err;
    int ExitCode;
  };
  const Case cases[] = {
      {TwoDevices(), {"/Q", "/D0", "/E0"}, "Error DISP_CHANGE_FAILED",
       "device 0 is the primary display; make another device primary (/P) before turning it off", 0},
      {onlyOne, {"/Q", "/D0", "/E0"}, "Error DISP_CHANGE_FAILED",
       "device 0 is the only device on; the desktop would be left with none", 0},
      {SecondOff(), {"/Q", "/D1", "/E0"}, "Device 1 is already off - nothing to do.", "", 1},
      // A device that is off has no size to turn or scale.
      {SecondOff(), {"/Q", "/D1", "/R90"}, "Cannot change device 1 - its current size cannot be read.",
       "give the size with /X and /Y, or turn the device on with /E1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Arguments));
    const SimRun run = RunSim(c.Machine, c.Arguments);
    EXPECT_NE(run.Run.Out.find(Lines({c.Last})), std::string::npos) << run.Run.Out;
    EXPECT_EQ(run.Run.Err, c.Err.empty() ? "" : Lines({SimProgramName() + ": " + c.Err}));
    EXPECT_EQ(run.Run.ExitCode, c.ExitCode);
    EXPECT_TRUE(run.Calls("ChangeDisplaySettingsExA").empty());
  }
}

// On: the preferred mode at its exact rate (or the size and rate asked), at the desktop's
// right edge, level with the primary's top, staged and applied.
TEST(DeskChange, OnTakesThePreferredModeAtTheRightEdge) {
  const std::uint32_t onFields = OffFields | 0x400000;  // and DM_DISPLAYFREQUENCY
  struct Case {
    std::vector<std::string> Arguments;
    std::string Announce;
    json Mode;
  };
  const Case cases[] = {
      {{"/Q", "/D1", "/E1"}, "Changing device 1 to 800x600 at 59.94 Hz, on",
       {{"width", 800}, {"height", 600}, {"frequency", 60}, {"fields", onFields}, {"x", 1024}, {"y", 0},
        {"driver_extra", 20}, {"exact_mhz", 59940}}},
      {{"/Q", "/D1", "/E1", "/X640", "/Y480", "/F60"}, "Changing device 1 to 640x480 at 60 Hz, on",
       {{"width", 640}, {"height", 480}, {"frequency", 60}, {"fields", onFields}, {"x", 1024}, {"y", 0},
        {"driver_extra", 0}}},
      {{"/Q", "/D1", "/E1", "/R90"}, "Changing device 1 to 600x800 at 59.94 Hz, rotation 90, on",
       {{"width", 600}, {"height", 800}, {"frequency", 60}, {"fields", onFields | Orientation}, {"x", 1024},
        {"y", 0}, {"driver_extra", 20}, {"exact_mhz", 59940}, {"orientation", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Announce);
    const SimRun run = RunSim(SecondOff(), c.Arguments);
    EXPECT_EQ(run.Run.Out, Lines({"EnumDisplaySettings returned 0", c.Announce, "Successful Change: " + Success2, ""}));
    const std::vector<json> changes = run.Calls("ChangeDisplaySettingsExA");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].at("flags"), Staged);
    EXPECT_EQ(Sent(changes[0]), c.Mode);
    EXPECT_EQ(changes[1].at("mode"), nullptr);
  }
}

// The right edge is the desk's farthest, whichever device makes it; the top is the primary's,
// though the monitor beside it (the one that makes the edge) sits higher.
TEST(DeskChange, OnLinesUpWithThePrimarysTopAtTheFarthestEdge) {
  json machine = SecondOff();
  json third = machine["devices"][1];
  third["name"] = "\\\\.\\DISPLAY3";
  machine["devices"].push_back(third);
  machine["devices"][1] = TwoDevices()["devices"][1];  // on, at 1024,0, 800 wide
  machine["devices"][0]["current"].update({{"x", 0}, {"y", 300}, {"fields", 1835040}});
  const SimRun run = RunSim(machine, {"/Q", "/D2", "/E1"});
  EXPECT_EQ(run.Run.ExitCode, 0) << run.Run.Out << run.Run.Err;
  const std::vector<json> changes = run.Calls("ChangeDisplaySettingsExA");
  ASSERT_EQ(changes.size(), 2u) << run.Run.Out;
  EXPECT_EQ(changes[0].at("mode").at("x"), 1824);
  EXPECT_EQ(changes[0].at("mode").at("y"), 300);
}

// A rotation keeps the mode and turns the size the desktop shows; with /X /Y the size is the
// one asked, as the desktop shows it after the change. A scale travels in the details.
TEST(DeskChange, RotationAndScaleInOneCall) {
  const std::uint32_t fields = 1835040;  // the fixture's current fields
  struct Case {
    json Machine;
    std::vector<std::string> Arguments;
    std::string Announce;
    json Mode;
  };
  const Case cases[] = {
      {TwoDevices(), {"/Q", "/D1", "/R90"}, "Changing device 1 to 600x800, rotation 90",
       {{"width", 600}, {"height", 800}, {"frequency", 60}, {"fields", fields | Orientation}, {"x", 1024},
        {"y", 0}, {"driver_extra", 0}, {"orientation", 1}}},
      {TwoDevices(), {"/Q", "/D1", "/R180"}, "Changing device 1 to 800x600, rotation 180",
       {{"width", 800}, {"height", 600}, {"frequency", 60}, {"fields", fields | Orientation}, {"x", 1024},
        {"y", 0}, {"driver_extra", 0}, {"orientation", 2}}},
      {TwoDevices(), {"/Q", "/D1", "/X480", "/Y640", "/R270"}, "Changing device 1 to 480x640, rotation 270",
       {{"width", 480}, {"height", 640}, {"frequency", 60}, {"fields", fields | Orientation}, {"x", 1024},
        {"y", 0}, {"driver_extra", 0}, {"orientation", 3}}},
      {SecondTurned(), {"/Q", "/D1", "/R0"}, "Changing device 1 to 800x600, rotation 0",
       {{"width", 800}, {"height", 600}, {"frequency", 60}, {"fields", fields | Orientation}, {"x", 1024},
        {"y", 0}, {"driver_extra", 0}, {"orientation", 0}}},
      {SecondTurned(), {"/Q", "/D1", "/R270"}, "Changing device 1 to 600x800, rotation 270",
       {{"width", 600}, {"height", 800}, {"frequency", 60}, {"fields", fields | Orientation}, {"x", 1024},
        {"y", 0}, {"driver_extra", 0}, {"orientation", 3}}},
      {TwoDevices(), {"/Q", "/D1", "/Z1.25"}, "Changing device 1 to 800x600, scale 1.25",
       {{"width", 800}, {"height", 600}, {"frequency", 60}, {"fields", fields}, {"x", 1024}, {"y", 0},
        {"driver_extra", 20}, {"scale_milli", 1250}}},
      // The largest scale taken.
      {TwoDevices(), {"/Q", "/D1", "/Z10"}, "Changing device 1 to 800x600, scale 10",
       {{"width", 800}, {"height", 600}, {"frequency", 60}, {"fields", fields}, {"x", 1024}, {"y", 0},
        {"driver_extra", 20}, {"scale_milli", 10000}}},
      {TwoDevices(), {"/Q", "/D1", "/F59.94", "/Z2", "/R90"}, "Changing device 1 to 600x800 at 59.94 Hz, rotation 90, scale 2",
       {{"width", 600}, {"height", 800}, {"frequency", 60}, {"fields", fields | Orientation | 0x400000},
        {"x", 1024}, {"y", 0}, {"driver_extra", 20}, {"exact_mhz", 59940}, {"scale_milli", 2000},
        {"orientation", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Announce);
    const SimRun run = RunSim(c.Machine, c.Arguments);
    EXPECT_NE(run.Run.Out.find(Lines({c.Announce})), std::string::npos) << run.Run.Out;
    const std::vector<json> changes = run.Calls("ChangeDisplaySettingsExA");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].at("flags"), 0);
    EXPECT_EQ(Sent(changes[0]), c.Mode);
  }
}

}  // namespace
