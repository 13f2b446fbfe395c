// The whole desk on plain X11: an output turned off and on again (/E0, /E1) on a private
// dummy X server, its neighbours closing and leaving the gap, and rotation (/R) on Xephyr,
// the one private server here whose CRTC offers it; what the server then holds is read with
// xrandr --verbose. Refusals (a rotation the dummy driver does not offer, a scale, which
// RandR does not have) and tests (/T) leave xrandr --verbose as it was, byte for byte.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

#include "Sim.h"
#include "X11Run.h"

namespace {

class Desk : public testing::Test {
 protected:
  static void SetUpTestSuite() { Server = std::make_unique<DummyXServer>(3); }
  static void TearDownTestSuite() { Server.reset(); }
  static std::unique_ptr<DummyXServer> Server;
};
std::unique_ptr<DummyXServer> Desk::Server;

// Three outputs of 1024x768 in a row, DUMMY0 primary at the origin.
const std::vector<std::string> Row = {"--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--primary",
                                      "--output", "DUMMY1", "--mode", "1024x768", "--pos", "1024x0",
                                      "--output", "DUMMY2", "--mode", "1024x768", "--pos", "2048x0",
                                      "--fb",     "3072x768"};
// The same row with the middle one off and the last beside the first.
const std::vector<std::string> RowMiddleOff = {"--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--primary",
                                               "--output", "DUMMY1", "--off",
                                               "--output", "DUMMY2", "--mode", "1024x768", "--pos", "1024x0",
                                               "--fb",     "2048x768"};

// Each output xrandr --verbose lists: "NAME GEOMETRY ROTATION", "primary" after the name of
// the primary, "off" for an output without a CRTC.
std::vector<std::string> Outputs(const XServer& server) {
  std::vector<std::string> lines;
  for (const XrandrVerboseOutput& output : XrandrVerbose(server)) {
    lines.push_back(output.Name + (output.Primary ? " primary " : " ") +
                    (output.Geometry.empty() ? "off" : output.Geometry + " " + output.Rotation));
  }
  return lines;
}

// The JSON listing's device, by number.
nlohmann::json ListedDevice(const XServer& server, int number) {
  const RunResult run = RunTavelon(server, {"/J"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  return nlohmann::json::parse(run.Out).at("devices").at(number);
}

// The middle of the row turned off: DUMMY2 closes the gap, the screen shrinks by its width,
// DUMMY0 stays the primary at the origin. Listed after it as Windows lists a detached
// device: not attached, its modes still there, no current mode. Turned on again, at its
// preferred mode or the size asked, it takes the place the command line gives it, against
// the desktop's right edge.
TEST_F(Desk, MiddleOutputOffAndBackOn) {
  Server->Xrandr(Row);
  RunResult run = RunTavelon(*Server, {"/Q", "/D1", "/E0"});
  EXPECT_EQ(run.Out, Lines({"Device 1 Current resolution: 1024-768 Bits: 32", "Turning off device 1",
                            "Successful Change: DUMMY1 The X.Org Foundation", ""}));
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(QueryState(*Server).Screen, "2048x768");
  EXPECT_EQ(Outputs(*Server), (std::vector<std::string>{"DUMMY0 primary 1024x768+0+0 normal", "DUMMY1 off",
                                                        "DUMMY2 1024x768+1024+0 normal"}));

  const nlohmann::json off = ListedDevice(*Server, 1);
  EXPECT_EQ(off.at("name"), "DUMMY1");
  EXPECT_EQ(off.at("enabled"), false);
  EXPECT_TRUE(off.at("current").is_null()) << off.dump();
  EXPECT_EQ(off.at("modes").size(), XrandrVerbose(*Server).at(1).Modes.size()) << off.dump();

  run = RunTavelon(*Server, {"/Q", "/D1", "/E1", "/X1024", "/Y768"});
  EXPECT_NE(run.Out.find("Successful Change: DUMMY1 The X.Org Foundation"), std::string::npos) << run.Out << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(QueryState(*Server).Screen, "3072x768");
  EXPECT_EQ(Outputs(*Server), (std::vector<std::string>{"DUMMY0 primary 1024x768+0+0 normal",
                                                        "DUMMY1 1024x768+2048+0 normal",
                                                        "DUMMY2 1024x768+1024+0 normal"}));

  // Without a size: the mode the monitor prefers, else its largest, as xrandr lists them.
  Server->Xrandr(RowMiddleOff);
  const std::vector<XrandrVerboseOutput> listed = XrandrVerbose(*Server);
  std::string size;
  long area = 0;
  for (const XrandrMode& mode : listed.at(1).Modes) {
    const long modeArea = std::stol(mode.Size) * std::stol(mode.Size.substr(mode.Size.find('x') + 1));
    if (mode.Preferred) {
      size = mode.Size;
      break;
    }
    if (modeArea > area) size = mode.Size, area = modeArea;
  }
  run = RunTavelon(*Server, {"/Q", "/D1", "/E1"});
  EXPECT_NE(run.Out.find("Successful Change: DUMMY1 The X.Org Foundation"), std::string::npos) << run.Out << run.Err;
  EXPECT_EQ(Outputs(*Server), (std::vector<std::string>{"DUMMY0 primary 1024x768+0+0 normal",
                                                        "DUMMY1 " + size + "+2048+0 normal",
                                                        "DUMMY2 1024x768+1024+0 normal"}));
}

// Whichever output goes, the ones beyond it close the gap and the desktop starts at the
// origin, where the primary then is; the screen shrinks to fit.
TEST_F(Desk, OutputOffTheOthersCloseTheGap) {
  // DUMMY1 primary in the middle of the row.
  std::vector<std::string> middlePrimary = Row;
  middlePrimary.erase(std::find(middlePrimary.begin(), middlePrimary.end(), "--primary"));
  middlePrimary.insert(std::find(middlePrimary.begin(), middlePrimary.end(), "1024x0") + 1, "--primary");
  const struct {
    std::vector<std::string> Layout;
    std::vector<std::string> Arguments;
    std::string Screen;
    std::vector<std::string> After;
  } cases[] = {
      {Row, {"/D2", "/E0"}, "2048x768",
       {"DUMMY0 primary 1024x768+0+0 normal", "DUMMY1 1024x768+1024+0 normal", "DUMMY2 off"}},
      {middlePrimary, {"/D0", "/E0"}, "2048x768",
       {"DUMMY0 off", "DUMMY1 primary 1024x768+0+0 normal", "DUMMY2 1024x768+1024+0 normal"}},
      {middlePrimary, {"/D2", "/E0"}, "2048x768",
       {"DUMMY0 1024x768+0+0 normal", "DUMMY1 primary 1024x768+1024+0 normal", "DUMMY2 off"}},
  };
  for (const auto& change : cases) {
    SCOPED_TRACE(::testing::PrintToString(change.Arguments));
    Server->Xrandr(change.Layout);
    const RunResult run = RunTavelon(*Server, change.Arguments);
    EXPECT_NE(run.Out.find("Successful Change: "), std::string::npos) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(QueryState(*Server).Screen, change.Screen);
    EXPECT_EQ(Outputs(*Server), change.After);
  }
}

// The row's first output (the primary) cannot go, nor a rotation the dummy driver's CRTCs do
// not offer (RR_Rotate_0 alone), nor a scale; a test of each change, and /T of a change that
// would succeed, send nothing. Each leaves xrandr --verbose as it was; a refusal says why in
// one line on standard error.
TEST_F(Desk, RefusalsAndTestsChangeNothing) {
  const struct {
    std::vector<std::string> Layout;
    std::vector<std::string> Arguments;
    std::string Outcome;
    std::string Reason;  // a part of the one line on standard error; empty: nothing there
  } cases[] = {
      {Row, {"/D1", "/R90"}, "Error DISP_CHANGE_BADMODE", "DUMMY1 cannot be turned by 90 degrees"},
      {Row, {"/T", "/D1", "/R270"}, "Error DISP_CHANGE_BADMODE", "DUMMY1 cannot be turned by 270 degrees"},
      {Row, {"/D2", "/R180", "/X1024", "/Y768"}, "Error DISP_CHANGE_BADMODE", "DUMMY2 cannot be turned by 180"},
      {RowMiddleOff, {"/D1", "/E1", "/R90"}, "Error DISP_CHANGE_BADMODE", "DUMMY1 cannot be turned by 90 degrees"},
      {Row, {"/D1", "/Z1.5"}, "Error DISP_CHANGE_BADMODE", "no per-monitor scale"},
      {Row, {"/T", "/D1", "/Z1.5"}, "Error DISP_CHANGE_BADMODE", "no per-monitor scale"},
      {Row, {"/D0", "/E0"}, "Error DISP_CHANGE_FAILED", "primary"},
      {Row, {"/T", "/D1", "/E0"}, "Successful Test: DUMMY1 The X.Org Foundation", ""},
      {RowMiddleOff, {"/T", "/D1", "/E1"}, "Successful Test: DUMMY1 The X.Org Foundation", ""},
      {Row, {"/T", "/D1", "/R0"}, "Successful Test: DUMMY1 The X.Org Foundation", ""},
  };
  for (const auto& change : cases) {
    SCOPED_TRACE(::testing::PrintToString(change.Arguments));
    Server->Xrandr(change.Layout);
    const std::string before = Server->Xrandr({"--verbose"});
    const RunResult run = RunTavelon(*Server, change.Arguments);
    EXPECT_NE(run.Out.find(Lines({change.Outcome, ""})), std::string::npos) << run.Out << run.Err;
    EXPECT_EQ(run.ExitCode, 0);
    if (change.Reason.empty()) {
      EXPECT_EQ(run.Err, "");
    } else {
      EXPECT_NE(run.Err.find(change.Reason), std::string::npos) << run.Err;
      EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
    }
    EXPECT_TRUE(Server->Xrandr({"--verbose"}) == before) << "xrandr --verbose tells of a change";
  }
}

// Xephyr's CRTC offers every rotation. Each /R turns the picture clockwise, as Windows'
// DMDO_* do: xrandr calls RR_Rotate_270 "right" (a clockwise turn of the picture) and
// RR_Rotate_90 "left". /X and /Y are the size as shown after the turn. The JSON listing's
// current mode shows the rotation and the turned size.
TEST(DeskRotation, XephyrTurnsAsWindowsDoes) {
  // Without -noreset Xephyr would reset, and forget the rotation, when tavelon leaves.
  XServer server(XServerKind::Xephyr, {"1024x768x24"}, {"-noreset"});
  const std::string name = XrandrVerbose(server).at(0).Name;
  const struct {
    std::vector<std::string> Arguments;
    std::string Shown;  // "GEOMETRY ROTATION" in xrandr --verbose
    int Width, Height;  // in the JSON listing's current mode
  } cases[] = {
      {{"/D0", "/R90"}, "768x1024+0+0 right", 768, 1024},
      {{"/D0", "/R180"}, "1024x768+0+0 inverted", 1024, 768},
      {{"/D0", "/R270"}, "768x1024+0+0 left", 768, 1024},
      {{"/D0", "/R90", "/X600", "/Y800"}, "600x800+0+0 right", 600, 800},
      {{"/D0", "/R0", "/X1024", "/Y768"}, "1024x768+0+0 normal", 1024, 768},
  };
  for (const auto& change : cases) {
    SCOPED_TRACE(::testing::PrintToString(change.Arguments));
    const RunResult run = RunTavelon(server, change.Arguments);
    EXPECT_NE(run.Out.find("Successful Change: " + name), std::string::npos) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "");
    const XrandrVerboseOutput output = XrandrVerbose(server).at(0);
    EXPECT_EQ(output.Geometry + " " + output.Rotation, change.Shown);
    const nlohmann::json current = ListedDevice(server, 0).at("current");
    EXPECT_EQ(current.at("rotation"), std::stoi(change.Arguments[1].substr(2))) << current.dump();
    EXPECT_EQ(current.at("width"), change.Width) << current.dump();
    EXPECT_EQ(current.at("height"), change.Height) << current.dump();
    EXPECT_TRUE(current.at("scale").is_null()) << current.dump();
  }
  // A test of a turn sends nothing.
  const std::string before = server.Xrandr({"--verbose"});
  const RunResult run = RunTavelon(server, {"/T", "/D0", "/R90"});
  EXPECT_NE(run.Out.find("Successful Test: " + name), std::string::npos) << run.Out << run.Err;
  EXPECT_TRUE(server.Xrandr({"--verbose"}) == before) << "xrandr --verbose tells of a change";
}

}  // namespace
