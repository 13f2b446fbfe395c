// tavelon under KWin's virtual backend (two outputs of one mode each), found through the
// output protocols of the compositor WAYLAND_DISPLAY names: the listing, primary changes,
// changes to the same size and refused sizes, outputs named by their names, each checked
// against kscreen-doctor.
#include <gtest/gtest.h>

#include <memory>

#include "KwinRun.h"
#include "Sim.h"

namespace {

// One KWin session is shared by every test in the suite. Each test that changes the layout ends by
// restoring StartLayout, because later tests begin by asserting it.
class Kwin : public testing::Test {
 protected:
  // Created once before the suite's first test and destroyed after its last.
  static void SetUpTestSuite() { Session = std::make_unique<KwinSession>(); }
  static void TearDownTestSuite() { Session.reset(); }
  static RunResult Run(const std::vector<std::string>& arguments) { return RunTavelon(*Session, arguments); }
  static std::unique_ptr<KwinSession> Session;
};
std::unique_ptr<KwinSession> Kwin::Session;

// Virtual-0 is primary at the origin, and Virtual-1 stands to its right at x 1024.
const std::vector<std::string> StartLayout = {"Virtual-0 enabled 1024x768@60 +0+0 priority 1",
                                              "Virtual-1 enabled 1024x768@60 +1024+0 priority 2"};

// The listing of one device as tavelon writes it, from what kscreen-doctor shows of it.
std::string Listed(int number, const KscreenOutput& output) {
  // "1024x768@60" becomes "1024x768".
  const std::string size = output.CurrentMode.substr(0, output.CurrentMode.find('@'));
  std::string text = Lines({"Device Num: " + std::to_string(number) + " Device Name: \"" + output.Name + "\"  ",
                            "Device String: \"KWin\""});
  if (output.Enabled) text += Lines({"DISPLAY_DEVICE_ATTACHED_TO_DESKTOP"});
  if (output.Priority == 1) text += Lines({"DISPLAY_DEVICE_PRIMARY_DEVICE"});
  // The resolution line joins the size with '-' ("1024-768") while the mode line keeps 'x'. Output
  // is compared exactly, so every string and blank line follows the program's listing character
  // for character.
  return text + Lines({"", "resolution: " + std::string(size).replace(size.find('x'), 1, "-") + " Bits: 32", "",
                       "Iterating display modess on device " + output.Name + "...", "Mode  Resolution: " + size,
                       "Mode ", "", "", ""});
}

std::string ListedAsKscreenDoctorShows(const KwinSession& session) {
  const std::vector<KscreenOutput> outputs = ParseKscreenDoctor(session.KscreenDoctorOutputs());
  std::string text;
  // Device numbers are positions in kscreen-doctor's order, which changes when the primary moves.
  for (std::size_t i = 0; i < outputs.size(); ++i) text += Listed(int(i), outputs[i]);
  return text + Lines({""});
}

TEST_F(Kwin, ListsOutputsAsKscreenDoctorShowsThem) {
  // Fails early if an earlier test left the layout changed.
  ASSERT_EQ(QueryOutputs(*Session), StartLayout);
  // With no arguments, the program lists every device.
  const RunResult run = Run({});
  EXPECT_EQ(run.Out, ListedAsKscreenDoctorShows(*Session));
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.ExitCode, 0);
}

TEST_F(Kwin, PrimaryMovesToTheFrontOfKwinsOutputOrder) {
  struct Case {
    std::string Device;
    std::string Report;
    std::vector<std::string> After;
  };
  // /P1 swaps the two priorities while both positions stay. /P0 then restores StartLayout, so this
  // order leaves the shared session as the other tests expect it.
  const Case cases[] = {
      {"/P1", "Successful: Primary set to 1  Virtual-1 KWin",
       {"Virtual-0 enabled 1024x768@60 +0+0 priority 2", "Virtual-1 enabled 1024x768@60 +1024+0 priority 1"}},
      {"/P0", "Successful: Primary set to 0  Virtual-0 KWin", StartLayout},
  };
  for (const Case& change : cases) {
    const RunResult run = Run({"/Q", change.Device});
    EXPECT_NE(run.Out.find(Lines({change.Report})), std::string::npos) << run.Out;
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(QueryOutputs(*Session), change.After) << change.Device;
    // A second run reads the order that kde_output_order_v1 now announces.
    EXPECT_EQ(Run({}).Out, ListedAsKscreenDoctorShows(*Session)) << change.Device;
  }
}

TEST_F(Kwin, ResolutionChangesOnOneModeOutputs) {
  struct Case {
    std::vector<std::string> Arguments;
    std::string Outcome;
  };
  // Each output has only 1024x768. Asking for it succeeds on either device, while 800x600 and the
  // turned 768x1024 are refused with DISP_CHANGE_BADMODE. Both outcomes exit with 0 and leave the
  // layout as it was.
  const Case cases[] = {
      {{"/Q", "/D1", "/X1024", "/Y768"}, "Successful Change: Virtual-1 KWin"},
      {{"/Q", "/D0", "/X1024", "/Y768"}, "Successful Change: Virtual-0 KWin"},
      {{"/Q", "/D0", "/X800", "/Y600"}, "Error DISP_CHANGE_BADMODE"},
      {{"/Q", "/D1", "/X768", "/Y1024"}, "Error DISP_CHANGE_BADMODE"},
  };
  for (const Case& change : cases) {
    const RunResult run = Run(change.Arguments);
    EXPECT_NE(run.Out.find(Lines({change.Outcome})), std::string::npos) << run.Out;
    EXPECT_EQ(run.ExitCode, 0);
    // Arguments[1] is the /D switch, so a failure names the device.
    EXPECT_EQ(QueryOutputs(*Session), StartLayout) << change.Arguments[1];
  }
}

// D and P name an output by the name KWin gives it, byte for byte; the lines show its number.
TEST_F(Kwin, OutputsByName) {
  // The layout once Virtual-1 has become primary.
  const std::vector<std::string> virtual1First = {"Virtual-0 enabled 1024x768@60 +0+0 priority 2",
                                                  "Virtual-1 enabled 1024x768@60 +1024+0 priority 1"};
  // The cases depend on their order. The second /PVirtual-1 finds Virtual-1 already primary and
  // exits with 1, and the last case restores StartLayout. "virtual-1" matches no name exactly, so
  // it is read as a number and refused.
  const struct {
    std::vector<std::string> Arguments;
    std::string Out;
    int ExitCode;
    std::vector<std::string> After;
  } cases[] = {
      {{"/Q", "/DVirtual-1", "/X1024", "/Y768"},
       Lines({"Device 1 Current resolution: 1024-768 Bits: 32", "Changing resolution to 1024x768 on device 1",
              "Successful Change: Virtual-1 KWin", ""}),
       0, StartLayout},
      {{"/Q", "/DVirtual-1", "/X800", "/Y600"},
       Lines({"Device 1 Current resolution: 1024-768 Bits: 32", "Changing resolution to 800x600 on device 1",
              "Error DISP_CHANGE_BADMODE", ""}),
       0, StartLayout},
      {{"/Q", "/Dvirtual-1", "/X1024", "/Y768"}, Lines({"Cannot use switch D - \"virtual-1\" is not a number."}), 1,
       StartLayout},
      {{"/Q", "/PVirtual-1"}, Lines({"Successful: Primary set to 1  Virtual-1 KWin", ""}), 0, virtual1First},
      {{"/Q", "/PVirtual-1"}, Lines({"Primary is already set to 1 - nothing to do."}), 1, virtual1First},
      {{"/Q", "/PVirtual-0"}, Lines({"Successful: Primary set to 0  Virtual-0 KWin", ""}), 0, StartLayout},
  };
  ASSERT_EQ(QueryOutputs(*Session), StartLayout);
  for (const auto& change : cases) {
    // Labels each failure with the arguments of its case.
    SCOPED_TRACE(testing::PrintToString(change.Arguments));
    const RunResult run = Run(change.Arguments);
    EXPECT_EQ(run.Out, change.Out);
    EXPECT_EQ(run.ExitCode, change.ExitCode);
    EXPECT_EQ(QueryOutputs(*Session), change.After);
  }
}

}  // namespace
