// tavelon on headless sway, checked against sway's own view (swaymsg -t get_outputs) and
// wlr-randr's view of the same protocol. Sway 1.7's headless heads are on (swaymsg shows
// them active with their sizes) but the output manager reports them off with one mode of no
// size: the listing must say what the protocol says, and no change may turn a head off or be
// reported successful unless sway then shows it. Sway 1.10 reports them as they are: on, with
// one mode of their current size, and they take any size asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "Sim.h"
#include "SwaySession.h"
#include "WlrootsRun.h"

namespace {

// Sway's outputs: name -> "active 1024x768+0+0" (the rectangle on the desktop) or "inactive".
std::map<std::string, std::string> SwayOutputs(const SwaySession& sway) {
  std::map<std::string, std::string> outputs;
  const auto withSign = [](int number) { return (number < 0 ? "" : "+") + std::to_string(number); };
  for (const nlohmann::json& output : nlohmann::json::parse(sway.GetOutputs())) {
    const nlohmann::json& rect = output["rect"];
    outputs[output["name"]] = output["active"].get<bool>()
                                  ? "active " + std::to_string(rect["width"].get<int>()) + "x" +
                                        std::to_string(rect["height"].get<int>()) + withSign(rect["x"].get<int>()) +
                                        withSign(rect["y"].get<int>())
                                  : "inactive";
  }
  return outputs;
}

// The listing's text for one device, from its "Device Num" line to the next.
std::string DeviceBlock(const std::string& listing, const std::string& name) {
  const std::size_t start = listing.find("Device Name: \"" + name + "\"");
  if (start == std::string::npos) return "";
  return listing.substr(start, listing.find("Device Num:", start) - start);
}

TEST(Sway, ListingShowsWhatTheProtocolSays) {
  const SwaySession sway;
  const RunResult run = sway.Run(TAVELON_PATH, {});
  EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
  std::vector<std::string> listed = ListedNames(run.Out);
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> swayNames;
  for (const auto& [name, state] : SwayOutputs(sway)) swayNames.push_back(name);
  EXPECT_EQ(listed, swayNames) << run.Out;

  const std::map<std::string, std::string> heads = WlrRandrHeads(sway.Run("/usr/bin/wlr-randr", {}).Out);
  ASSERT_EQ(heads.size(), 2u);
  for (const auto& [name, state] : heads) {
    const std::string block = DeviceBlock(run.Out, name);
    const bool attached = block.find("DISPLAY_DEVICE_ATTACHED_TO_DESKTOP") != std::string::npos;
    EXPECT_EQ(attached, state != "off") << name << ": wlr-randr " << state << "\n" << block;
    // A head reported off has no current mode to show.
    if (state == "off") {
      EXPECT_NE(block.find(Lines({"EnumDisplaySettings returned 0"})), std::string::npos) << block;
    }
  }
}

// The output names in the order the JSON array lists them (swaymsg's and wlr-randr's alike).
std::vector<std::string> NamesInOrder(const std::string& json) {
  std::vector<std::string> names;
  for (const nlohmann::json& output : nlohmann::json::parse(json)) names.push_back(output["name"]);
  return names;
}

// Device n is the n-th output wlr-randr and swaymsg show: the order the output manager
// announces the heads in (on sway 1.10 HEADLESS-3, HEADLESS-2, HEADLESS-1, not their names').
// Three outputs, so that a listing in reverse cannot agree by chance; a change of device 0
// reaches the output both show first, and the order holds after it.
TEST(Sway, DevicesNumberedAsWlrRandrAndSwaymsgShowThem) {
  const SwaySession sway(3);
  const RunResult wlrRandr = sway.Run("/usr/bin/wlr-randr", {"--json"});
  // Debian 12's wlr-randr 0.2 prints the heads in the reverse of their announcement, and its
  // sway 1.7 orders its outputs in a way of its own: there is no order the two share.
  if (wlrRandr.ExitCode != 0) GTEST_SKIP() << "this wlr-randr (0.2, beside sway 1.7) has no --json";
  const std::vector<std::string> shown = NamesInOrder(wlrRandr.Out);
  ASSERT_EQ(shown.size(), 3u) << wlrRandr.Out;
  EXPECT_EQ(NamesInOrder(sway.GetOutputs()), shown);
  const RunResult listing = sway.Run(TAVELON_PATH, {});
  EXPECT_EQ(ListedNames(listing.Out), shown) << listing.Out;

  const RunResult change = sway.Run(TAVELON_PATH, {"/Q", "/D0", "/X800", "/Y600"});
  EXPECT_NE(change.Out.find("Successful Change: " + shown[0] + " "), std::string::npos) << change.Out << change.Err;
  EXPECT_EQ(SwayOutputs(sway).at(shown[0]).rfind("active 800x600+", 0), 0u) << sway.GetOutputs();
  EXPECT_EQ(NamesInOrder(sway.Run("/usr/bin/wlr-randr", {"--json"}).Out), shown);
  EXPECT_EQ(NamesInOrder(sway.GetOutputs()), shown);
  EXPECT_EQ(ListedNames(sway.Run(TAVELON_PATH, {}).Out), shown);
}

TEST(Sway, NoChangeTurnsAHeadOffOrClaimsWhatSwayDoesNotShow) {
  struct Attempt {
    std::vector<std::string> Arguments;
    std::string Size;  // what sway shows after a successful change
  };
  const Attempt attempts[] = {{{"/D0", "/X800", "/Y600"}, "800x600"},
                              {{"/D1", "/X1024", "/Y768"}, "1024x768"},
                              {{"/P1"}, ""},
                              // Sway 1.7's heads, off by the protocol, are neither turned nor
                              // scaled nor turned on behind the output sway shows active.
                              {{"/D1", "/R90"}, ""},
                              {{"/D1", "/Z1.5"}, ""},
                              {{"/D0", "/E1", "/X800", "/Y600"}, ""},
                              // The primary is not turned off (on 1.7: it is off already).
                              {{"/DHEADLESS-1", "/E0"}, ""}};
  for (const Attempt& attempt : attempts) {
    const SwaySession sway;
    const std::vector<std::string> names = ListedNames(sway.Run(TAVELON_PATH, {}).Out);
    ASSERT_EQ(names.size(), 2u);
    const std::map<std::string, std::string> before = SwayOutputs(sway);
    std::vector<std::string> arguments = {"/Q"};
    arguments.insert(arguments.end(), attempt.Arguments.begin(), attempt.Arguments.end());
    const RunResult run = sway.Run(TAVELON_PATH, arguments);
    const std::map<std::string, std::string> after = SwayOutputs(sway);
    const std::string what = attempt.Arguments[0];
    for (const auto& [name, state] : before) {
      if (state != "inactive") {
        EXPECT_NE(after.at(name), "inactive") << what << ": " << name << " turned off";
      }
    }
    const bool claimed = run.Out.find("Successful") != std::string::npos;
    if (!claimed) {
      EXPECT_EQ(after, before) << what << "\n" << run.Out;
    } else if (!attempt.Size.empty()) {
      const std::string target = names[attempt.Arguments[0] == "/D0" ? 0 : 1];
      EXPECT_EQ(after.at(target).rfind("active " + attempt.Size + "+", 0), 0u) << what << ": " << after.at(target);
    }
    EXPECT_FALSE(run.TimedOut) << what;
  }
}

// Steps in order, each from the layout the one before left; sway's view after each.
TEST(Sway, HeadsTakeAnySizeAndTheDesktopStaysInOnePiece) {
  const SwaySession sway;
  const std::map<std::string, std::string> heads = WlrRandrHeads(sway.Run("/usr/bin/wlr-randr", {}).Out);
  if (heads.at("HEADLESS-1") == "off") GTEST_SKIP() << "this sway (1.7) reports its headless heads off";
  const struct {
    std::vector<std::string> Arguments;  // tavelon's, or swaymsg's when it starts with "output"
    std::string Outcome;
    std::map<std::string, std::string> After;
  } steps[] = {
      {{"/DHEADLESS-1", "/X1280", "/Y720"},
       "Successful Change: HEADLESS-1 ",
       {{"HEADLESS-1", "active 1280x720+0+0"}, {"HEADLESS-2", "active 800x600+1280+0"}}},
      {{"/DHEADLESS-2", "/X1024", "/Y768", "/F50"},
       "Successful Change: HEADLESS-2 ",
       {{"HEADLESS-1", "active 1280x720+0+0"}, {"HEADLESS-2", "active 1024x768+1280+0"}}},
      // HEADLESS-2 at scale 2: 512x384 on the desktop; it follows HEADLESS-1's new edge.
      {{"output", "HEADLESS-2", "scale", "2"}, "", {{"HEADLESS-1", "active 1280x720+0+0"},
                                                   {"HEADLESS-2", "active 512x384+1280+0"}}},
      {{"/DHEADLESS-1", "/X800", "/Y600"},
       "Successful Change: HEADLESS-1 ",
       {{"HEADLESS-1", "active 800x600+0+0"}, {"HEADLESS-2", "active 512x384+800+0"}}},
      {{"/T", "/DHEADLESS-1", "/X640", "/Y480"},
       "Successful Test: HEADLESS-1 ",
       {{"HEADLESS-1", "active 800x600+0+0"}, {"HEADLESS-2", "active 512x384+800+0"}}},
      {{"/PHEADLESS-2"},
       "Successful: Primary set to 0  HEADLESS-2 ",
       {{"HEADLESS-1", "active 800x600-800+0"}, {"HEADLESS-2", "active 512x384+0+0"}}},
  };
  for (const auto& step : steps) {
    const std::string what = testing::PrintToString(step.Arguments);
    if (step.Arguments[0] == "output") {
      const RunResult run = sway.Run("/usr/bin/swaymsg", step.Arguments);
      ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    } else {
      std::vector<std::string> arguments = {"/Q"};
      arguments.insert(arguments.end(), step.Arguments.begin(), step.Arguments.end());
      const RunResult run = sway.Run(TAVELON_PATH, arguments);
      EXPECT_NE(run.Out.find(step.Outcome), std::string::npos) << what << "\n" << run.Out << run.Err;
      EXPECT_EQ(run.ExitCode, 0) << what;
    }
    EXPECT_EQ(SwayOutputs(sway), step.After) << what;
  }
  // The rate asked is the rate sway shows.
  bool rateSeen = false;
  for (const nlohmann::json& output : nlohmann::json::parse(sway.GetOutputs())) {
    if (output["name"] == "HEADLESS-2") rateSeen = output["current_mode"]["refresh"] == 50000;
  }
  EXPECT_TRUE(rateSeen) << sway.GetOutputs();
}

// Sway at a fractional scale: HEADLESS-1 at 1.15 (sent as the wl_fixed 1.1484375), HEADLESS-2
// set at its right edge as sway computes it. A change of HEADLESS-1 keeps sway's own scale
// (none is sent back) and HEADLESS-2 at its new right edge, as sway's view shows.
TEST(Sway, FractionalScaleKeptAndTheNeighbourFollows) {
  const SwaySession sway;
  const std::map<std::string, std::string> heads = WlrRandrHeads(sway.Run("/usr/bin/wlr-randr", {}).Out);
  if (heads.at("HEADLESS-1") == "off") GTEST_SKIP() << "this sway (1.7) reports its headless heads off";
  const auto output = [&sway](const std::string& name) {
    for (const nlohmann::json& found : nlohmann::json::parse(sway.GetOutputs())) {
      if (found["name"] == name) return found;
    }
    return nlohmann::json();
  };
  ASSERT_EQ(sway.Run("/usr/bin/swaymsg", {"output", "HEADLESS-1", "scale", "1.15"}).ExitCode, 0);
  const int edge = output("HEADLESS-1")["rect"]["width"].get<int>();
  ASSERT_EQ(sway.Run("/usr/bin/swaymsg", {"output", "HEADLESS-2", "pos", std::to_string(edge), "0"}).ExitCode, 0);
  const double scale = output("HEADLESS-1")["scale"].get<double>();
  for (const std::string size : {"1280x720", "800x600"}) {
    const RunResult run = sway.Run(TAVELON_PATH, {"/Q", "/DHEADLESS-1", "/X" + size.substr(0, size.find('x')),
                                                  "/Y" + size.substr(size.find('x') + 1)});
    EXPECT_NE(run.Out.find("Successful Change: HEADLESS-1 "), std::string::npos) << size << "\n" << run.Out << run.Err;
    const nlohmann::json first = output("HEADLESS-1");
    const nlohmann::json second = output("HEADLESS-2");
    EXPECT_EQ(first["current_mode"]["width"].get<int>(), std::stoi(size)) << size;
    EXPECT_EQ(first["scale"].get<double>(), scale) << size;
    const int right = first["rect"]["x"].get<int>() + first["rect"]["width"].get<int>();
    EXPECT_LE(std::abs(second["rect"]["x"].get<int>() - right), 1) << size << "\n" << sway.GetOutputs();
    EXPECT_EQ(second["rect"]["y"].get<int>(), 0) << size;
  }
}

}  // namespace

namespace {

// Sway's view of each output: "1024x768+0+0 90 1.5" (its rectangle on the desktop, its
// transform as its IPC names it, its scale), or "inactive".
std::map<std::string, std::string> SwayDesk(const SwaySession& sway) {
  std::map<std::string, std::string> outputs;
  const auto withSign = [](int number) { return (number < 0 ? "" : "+") + std::to_string(number); };
  for (const nlohmann::json& output : nlohmann::json::parse(sway.GetOutputs())) {
    const nlohmann::json& rect = output["rect"];
    outputs[output["name"]] = output["active"].get<bool>()
                                  ? std::to_string(rect["width"].get<int>()) + "x" +
                                        std::to_string(rect["height"].get<int>()) + withSign(rect["x"].get<int>()) +
                                        withSign(rect["y"].get<int>()) + " " + output["transform"].get<std::string>() +
                                        " " + output["scale"].dump()
                                  : "inactive";
  }
  return outputs;
}

// Three outputs in a row, HEADLESS-1 (1024x768) at the origin, HEADLESS-2 (800x600) at its
// right edge, HEADLESS-3 (1280x720) at HEADLESS-2's; the middle one is turned, scaled, turned
// off and on, each step from the layout the one before left, and every test first. The primary
// stays at the origin; HEADLESS-3 follows HEADLESS-2's right edge. Sway 1.10 names its
// transforms in its IPC the other way round from the protocol (the direction the picture
// turns: its "90" is wl_output's 270), so the two views are both checked: the picture turned a
// quarter clockwise is sway's "90" and wlr-randr's "270".
TEST(Sway, MiddleOutputTurnedScaledOffAndOn) {
  const SwaySession sway(3);
  const std::map<std::string, std::string> heads = WlrRandrHeads(sway.Run("/usr/bin/wlr-randr", {}).Out);
  if (heads.at("HEADLESS-1") == "off") GTEST_SKIP() << "this sway (1.7) reports its headless heads off";
  using Desk = std::map<std::string, std::string>;
  const Desk row = {{"HEADLESS-1", "1024x768+0+0 normal 1.0"},
                    {"HEADLESS-2", "800x600+1024+0 normal 1.0"},
                    {"HEADLESS-3", "1280x720+1824+0 normal 1.0"}};
  const Desk rowProtocol = {{"HEADLESS-1", "normal 1.0 +0+0"},
                            {"HEADLESS-2", "normal 1.0 +1024+0"},
                            {"HEADLESS-3", "normal 1.0 +1824+0"}};
  const Desk turned = {{"HEADLESS-1", "1024x768+0+0 normal 1.0"},
                       {"HEADLESS-2", "600x800+1024+0 90 1.0"},
                       {"HEADLESS-3", "1280x720+1624+0 normal 1.0"}};
  const Desk turnedProtocol = {{"HEADLESS-1", "normal 1.0 +0+0"},
                               {"HEADLESS-2", "270 1.0 +1024+0"},
                               {"HEADLESS-3", "normal 1.0 +1624+0"}};
  // 800x600 at 1.5: 533x400 (sway cuts the quotient).
  const Desk scaled = {{"HEADLESS-1", "1024x768+0+0 normal 1.0"},
                       {"HEADLESS-2", "533x400+1024+0 normal 1.5"},
                       {"HEADLESS-3", "1280x720+1557+0 normal 1.0"}};
  const Desk scaledProtocol = {{"HEADLESS-1", "normal 1.0 +0+0"},
                               {"HEADLESS-2", "normal 1.5 +1024+0"},
                               {"HEADLESS-3", "normal 1.0 +1557+0"}};
  const Desk off = {{"HEADLESS-1", "1024x768+0+0 normal 1.0"},
                    {"HEADLESS-2", "inactive"},
                    {"HEADLESS-3", "1280x720+1024+0 normal 1.0"}};
  const Desk offProtocol = {{"HEADLESS-1", "normal 1.0 +0+0"},
                            {"HEADLESS-2", "off"},
                            {"HEADLESS-3", "normal 1.0 +1024+0"}};
  // On again at the desktop's right edge (1024 + 1280), top-aligned with the primary. Off, a
  // headless output shows no mode, so the size is given.
  const Desk on = {{"HEADLESS-1", "1024x768+0+0 normal 1.0"},
                   {"HEADLESS-2", "800x600+2304+0 normal 1.0"},
                   {"HEADLESS-3", "1280x720+1024+0 normal 1.0"}};
  const Desk onProtocol = {{"HEADLESS-1", "normal 1.0 +0+0"},
                           {"HEADLESS-2", "normal 1.0 +2304+0"},
                           {"HEADLESS-3", "normal 1.0 +1024+0"}};
  const struct {
    std::vector<std::string> Arguments;  // tavelon's; "output" first: swaymsg's
    std::string Outcome;
    Desk After;
    Desk AfterProtocol;
  } steps[] = {
      {{"output", "HEADLESS-3", "pos", "1824", "0"}, "", row, rowProtocol},
      {{"/T", "/R90"}, "Successful Test: HEADLESS-2 ", row, rowProtocol},
      {{"/R90"}, "Successful Change: HEADLESS-2 ", turned, turnedProtocol},
      {{"/R0"}, "Successful Change: HEADLESS-2 ", row, rowProtocol},
      {{"/T", "/Z1.5"}, "Successful Test: HEADLESS-2 ", row, rowProtocol},
      {{"/Z1.5"}, "Successful Change: HEADLESS-2 ", scaled, scaledProtocol},
      {{"/Z1"}, "Successful Change: HEADLESS-2 ", row, rowProtocol},
      {{"/T", "/E0"}, "Successful Test: HEADLESS-2 ", row, rowProtocol},
      {{"/E0"}, "Successful Change: HEADLESS-2 ", off, offProtocol},
      {{"/T", "/E1", "/X800", "/Y600"}, "Successful Test: HEADLESS-2 ", off, offProtocol},
      {{"/E1", "/X800", "/Y600"}, "Successful Change: HEADLESS-2 ", on, onProtocol},
  };
  for (const auto& step : steps) {
    const std::string what = testing::PrintToString(step.Arguments);
    if (step.Arguments[0] == "output") {
      ASSERT_EQ(sway.Run("/usr/bin/swaymsg", step.Arguments).ExitCode, 0) << what;
    } else {
      std::vector<std::string> arguments = {"/Q", "/DHEADLESS-2"};
      arguments.insert(arguments.end(), step.Arguments.begin(), step.Arguments.end());
      const RunResult run = sway.Run(TAVELON_PATH, arguments);
      EXPECT_NE(run.Out.find(step.Outcome), std::string::npos) << what << "\n" << run.Out << run.Err;
      EXPECT_EQ(run.ExitCode, 0) << what;
    }
    EXPECT_EQ(SwayDesk(sway), step.After) << what;
    EXPECT_EQ(WlrRandrJsonTurns(sway.Run("/usr/bin/wlr-randr", {"--json"}).Out), step.AfterProtocol) << what;
  }
}

// The current record as tavelon's JSON shows it, against sway's own view: the rotation
// (clockwise, as sway's IPC names it), the size shown, the scale and the logical size (the
// mode divided by the scale in float, cut as sway cuts it: 600x800 at 1.5 is 400x533). 1.2 goes
// as the wl_fixed 1.19921875, which sway holds as the float nearest 1.2: 500 by 666 is then
// 499x666, and the record shows 1.2.
TEST(Sway, CurrentModeShowsRotationScaleAndLogicalSize) {
  const SwaySession sway;
  const std::map<std::string, std::string> heads = WlrRandrHeads(sway.Run("/usr/bin/wlr-randr", {}).Out);
  if (heads.at("HEADLESS-1") == "off") GTEST_SKIP() << "this sway (1.7) reports its headless heads off";
  const struct {
    std::string Scale;
    int LogicalWidth;
    int LogicalHeight;
  } cases[] = {{"1.5", 400, 533}, {"1.2", 499, 666}};
  for (const auto& test : cases) {
    const RunResult change = sway.Run(TAVELON_PATH, {"/Q", "/DHEADLESS-2", "/R90", "/Z" + test.Scale});
    ASSERT_NE(change.Out.find("Successful Change: HEADLESS-2 "), std::string::npos) << change.Out << change.Err;
    nlohmann::json swayView;
    for (const nlohmann::json& output : nlohmann::json::parse(sway.GetOutputs())) {
      if (output["name"] == "HEADLESS-2") swayView = output;
    }
    ASSERT_EQ(swayView["transform"], "90") << swayView;
    EXPECT_EQ(swayView["rect"]["width"], test.LogicalWidth) << swayView;
    EXPECT_EQ(swayView["rect"]["height"], test.LogicalHeight) << swayView;
    const RunResult listing = sway.Run(TAVELON_PATH, {"/J"});
    ASSERT_EQ(listing.ExitCode, 0) << listing.Err;
    const nlohmann::json document = nlohmann::json::parse(listing.Out);
    nlohmann::json current;
    for (const nlohmann::json& device : document.at("devices")) {
      if (device.at("name") == "HEADLESS-2") current = device.at("current");
    }
    ASSERT_TRUE(current.is_object()) << listing.Out;
    EXPECT_EQ(current.at("rotation"), 90) << current;
    // Sway's float, to the thousandth the record holds.
    EXPECT_EQ(current.at("scale"), std::stod(test.Scale)) << current << swayView["scale"];
    EXPECT_NEAR(current.at("scale").get<double>(), swayView["scale"].get<double>(), 0.0005);
    EXPECT_EQ(current.at("width"), 600) << current;
    EXPECT_EQ(current.at("height"), 800) << current;
    EXPECT_EQ(current.at("logical_size").at("width"), swayView["rect"]["width"]) << current << swayView;
    EXPECT_EQ(current.at("logical_size").at("height"), swayView["rect"]["height"]) << current << swayView;
  }
}

// What sway's own view says of each output that a profile holds: on or off, its place and
// extent, its mode, transform and scale (to the 256th the protocol carries), and the monitor.
std::map<std::string, std::string> SwayProfileView(const SwaySession& sway) {
  std::map<std::string, std::string> outputs;
  for (const nlohmann::json& output : nlohmann::json::parse(sway.GetOutputs())) {
    std::string shown = output["active"].get<bool>() ? "active" : "inactive";
    if (output["active"].get<bool>()) {
      const nlohmann::json& rect = output["rect"];
      const nlohmann::json& mode = output["current_mode"];
      shown += " " + rect.dump() + " " + std::to_string(mode["width"].get<int>()) + "x" +
               std::to_string(mode["height"].get<int>()) + "@" + std::to_string(mode["refresh"].get<int>()) + " " +
               output["transform"].get<std::string>() + " " +
               std::to_string(std::lround(output["scale"].get<double>() * 256)) + "/256";
    }
    shown += " " + output["make"].dump() + " " + output["model"].dump() + " " + output["serial"].dump();
    outputs[output["name"]] = shown;
  }
  return outputs;
}

// A profile saved with two outputs scaled (1.25 and 1.5), one of them turned; then the desk
// changed (turned back, the scales changed, the primary moved): /T /L changes nothing, /L
// brings back what sway showed at save time. A headless output lists only its current size,
// so the sizes stay.
TEST(Sway, ProfileSavedAndLoaded) {
  const SwaySession sway(3);
  const std::map<std::string, std::string> heads = WlrRandrHeads(sway.Run("/usr/bin/wlr-randr", {}).Out);
  if (heads.at("HEADLESS-1") == "off") GTEST_SKIP() << "this sway (1.7) reports its headless heads off";
  // 800x600 turned at 1.25 is 480 wide; 1280x720 at 1.5 is 853.
  ASSERT_EQ(sway.Run("/usr/bin/swaymsg", {"output", "HEADLESS-2", "scale", "1.25", "transform", "90", "pos", "1024",
                                          "0"}).ExitCode,
            0);
  ASSERT_EQ(sway.Run("/usr/bin/swaymsg", {"output", "HEADLESS-3", "scale", "1.5", "pos", "1504", "0"}).ExitCode, 0);
  const std::string path = sway.RuntimeDir + "/desk.json";
  const std::map<std::string, std::string> saved = SwayProfileView(sway);
  const RunResult save = sway.Run(TAVELON_PATH, {"/S" + path});
  ASSERT_EQ(save.ExitCode, 0) << save.Out << save.Err;
  // Headless outputs name no monitor: the connector alone.
  const nlohmann::json profile = nlohmann::json::parse(ReadFile(path));
  ASSERT_EQ(profile.at("devices").size(), 3u) << profile.dump(2);
  for (const nlohmann::json& device : profile.at("devices")) {
    EXPECT_EQ(device.at("monitor"), (nlohmann::json{{"connector", device.at("name")}})) << device;
  }
  const std::vector<std::string> listed = ListedNames(sway.Run(TAVELON_PATH, {}).Out);
  const auto third = std::find(listed.begin(), listed.end(), "HEADLESS-3");
  ASSERT_NE(third, listed.end());
  for (const std::vector<std::string>& change :
       {std::vector<std::string>{"/Q", "/DHEADLESS-2", "/R0", "/Z2"}, {"/Q", "/DHEADLESS-3", "/Z1"},
        {"/Q", "/P" + std::to_string(third - listed.begin())}}) {
    const RunResult run = sway.Run(TAVELON_PATH, change);
    ASSERT_NE(run.Out.find("Successful"), std::string::npos) << change[1] << "\n" << run.Out << run.Err;
  }
  const std::map<std::string, std::string> changed = SwayProfileView(sway);
  ASSERT_NE(changed, saved);

  const RunResult test = sway.Run(TAVELON_PATH, {"/T", "/L" + path});
  EXPECT_EQ(test.ExitCode, 0) << test.Out << test.Err;
  EXPECT_NE(test.Out.find("Successful Test: "), std::string::npos) << test.Out << test.Err;
  EXPECT_EQ(SwayProfileView(sway), changed);

  const RunResult load = sway.Run(TAVELON_PATH, {"/L" + path});
  EXPECT_EQ(load.ExitCode, 0) << load.Out << load.Err;
  EXPECT_NE(load.Out.find("Successful Load: "), std::string::npos) << load.Out << load.Err;
  EXPECT_EQ(SwayProfileView(sway), saved);
}

}  // namespace
