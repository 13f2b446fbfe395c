// One profile, two desktops: a desk saved on GNOME (the Mutter stand-in, which names a Dell
// monitor's vendor "DEL") loads on a wlroots compositor (the stand-in compositor, which names it
// "Dell Inc.") with the same monitors on other connectors: each pairs by its serial, and the
// desk comes back in one configuration.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "FakeCompositorRun.h"
#include "MutterRun.h"
#include "WlrootsRun.h"

namespace {

nlohmann::json Head(const std::string& name, const std::string& make, const std::string& model,
                    const std::string& serial, int x) {
  return {{"name", name}, {"description", make + " " + model}, {"make", make}, {"model", model},
          {"serial_number", serial}, {"physical_size", {520, 320}}, {"current_mode", 1}, {"position", {x, 0}},
          {"modes", {{{"width", 640}, {"height", 480}, {"refresh_mhz", 60000}, {"preferred", false}},
                     {{"width", 1024}, {"height", 768}, {"refresh_mhz", 60000}, {"preferred", true}}}}};
}

TEST(AcrossDesktops, SavedOnGnomeLoadsOnWlroots) {
  const TempFolder folder;
  const std::string path = folder.File("desk.json");
  {
    // GNOME: DP-1 (DEL) 640x480 at the origin, primary; DP-2 1024x768 beside it.
    const MutterSession gnome({FAKE_DISPLAYCONFIG, "good", folder.File("calls"), "DP-1|DEL|DELL U2415|7MT0167B2YNL",
                               "DP-2|GSM|LG ULTRAFINE|0x0001E240"});
    const RunResult save = RunTavelon({gnome.BusAddress}, {"/S" + path});
    ASSERT_EQ(save.ExitCode, 0) << save.Out << save.Err;
  }
  const nlohmann::json saved = nlohmann::json::parse(ReadFile(path));
  ASSERT_EQ(saved["profile"]["service"], "gnome");
  ASSERT_EQ(saved["devices"][0]["monitor"]["vendor"], "DEL");

  // wlroots: the same two monitors as its make and model spell them, the serial number as a
  // decimal, on other connectors, in the other order and places.
  const FakeCompositorRun compositor({{"protocols", {"wlroots"}},
                                      {"outputs",
                                       {Head("HDMI-A-3", "LG Electronics", "LG ULTRAFINE", "123456", 0),
                                        Head("DP-7", "Dell Inc.", "DELL U2415", "7MT0167B2YNL", 1024)}}});
  const WaylandSession wlroots{compositor.RuntimeDir, compositor.Socket};
  const std::size_t before = compositor.RequestsOf("zwlr_output_configuration_v1.apply").size();
  const RunResult load = RunOn(wlroots, TAVELON_PATH, {"/L" + path});
  EXPECT_EQ(load.ExitCode, 0) << load.Out << load.Err;
  EXPECT_NE(load.Out.find("  Device 0 HDMI-A-3 is DP-2, paired by serial\r\n  Device 1 DP-7 is DP-1, paired by serial"),
            std::string::npos)
      << load.Out;
  EXPECT_EQ(compositor.RequestsOf("zwlr_output_configuration_v1.apply").size(), before + 1);
  const std::map<std::string, std::string> heads =
      WlrRandrHeads(RunOn(wlroots, "/usr/bin/wlr-randr", {}).Out);
  EXPECT_EQ(heads.at("DP-7"), "640x480@60.000 +0+0") << testing::PrintToString(heads);
  EXPECT_EQ(heads.at("HDMI-A-3"), "1024x768@60.000 +640+0") << testing::PrintToString(heads);
}

}  // namespace
