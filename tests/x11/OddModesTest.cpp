// Numbers a server reports that no record holds. Any user can give an output a mode whose
// refresh (dot clock over the totals) is billions of hertz: it is left out of the listing
// and cannot be chosen; an output showing it has no current mode to list. Each case runs
// the product and its sanitized build, where undefined behaviour ends the run.
#include <gtest/gtest.h>

#include <algorithm>

#include "Sim.h"
#include "X11Run.h"

namespace {

RunResult RunOn(const char* program, const XServer& server, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.Arguments = arguments;
  options.Environment = {{"DISPLAY", server.Display}};
  options.Unset = {"DBUS_SESSION_BUS_ADDRESS"};
  options.TimeoutSeconds = 30;
  return RunProgram(program, options);
}

// 4294.967295 MHz over one pixel per line and one line per frame, interlaced: 8.6e9 Hz.
const std::vector<std::string> OddMode = {"1000x700_odd", "4294.967295", "1000", "1001", "1002", "1",
                                          "700",          "701",         "702",  "1",    "Interlace"};

TEST(OddModes, ARefreshNoRecordHoldsIsLeftOut) {
  DummyXServer server(2);
  const std::string before = RunOn(TAVELON_PATH, server, {}).Out;
  server.AddModes({OddMode}, {"DUMMY1"});
  const std::vector<std::string> xrandrSizes = XrandrOutputs(server).at(1).Sizes;
  ASSERT_NE(std::find(xrandrSizes.begin(), xrandrSizes.end(), "1000x700"), xrandrSizes.end());

  for (const char* program : {TAVELON_PATH, TAVELON_SANITIZED_PATH}) {
    SCOPED_TRACE(program);
    // xrandr lists the mode; tavelon lists what it did before the mode came.
    const RunResult listing = RunOn(program, server, {});
    EXPECT_EQ(listing.Out, before);
    EXPECT_EQ(listing.Err, "");
    EXPECT_EQ(listing.ExitCode, 0);

    const RunResult change = RunOn(program, server, {"/Q", "/D1", "/X1000", "/Y700"});
    EXPECT_NE(change.Out.find(Lines({"Error DISP_CHANGE_BADMODE"})), std::string::npos) << change.Out;
    EXPECT_EQ(change.Err, "");
    EXPECT_EQ(QueryState(server).Outputs.at(1), "DUMMY1 1024x768+1024+0 1024x768 60.00");
  }

  // Shown by another client: DUMMY1 has no current mode a record holds.
  server.Xrandr({"--output", "DUMMY1", "--mode", OddMode[0]});
  for (const char* program : {TAVELON_PATH, TAVELON_SANITIZED_PATH}) {
    SCOPED_TRACE(program);
    const RunResult listing = RunOn(program, server, {"foo"});
    EXPECT_NE(listing.Out.find(Lines({"DISPLAY_DEVICE_ATTACHED_TO_DESKTOP", "", "EnumDisplaySettings returned 0"})),
              std::string::npos)
        << listing.Out;
    EXPECT_EQ(listing.Err, "");
    EXPECT_EQ(listing.ExitCode, 0);
  }
}

}  // namespace
