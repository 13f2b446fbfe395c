// The whole desk on real Mutter: a monitor turned off and on (/E), turned (/R) and scaled
// (/Z), each one ApplyMonitorsConfig, read back with GetCurrentState through gdbus (and with
// xrandr where an X server shows it). Headless Mutter in its logical layout mode lists
// fractional scales and turns virtual monitors; Mutter on the Xorg dummy shows monitors
// switched off and a CRTC that cannot turn.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "MutterRun.h"
#include "Sim.h"
#include "X11Run.h"

namespace {

// One run and what it must leave: the outcome line, a line it must write on standard error
// (empty: none), and Mutter's monitors after it. Whether Mutter was asked to change shows in
// its serial where Mutter moves it (on X11); a refusal or a test never moves it.
struct Step {
  std::vector<std::string> Arguments;
  std::string Outcome;
  std::string Reason;
  std::vector<std::string> Mutter;
  std::vector<std::string> Xrandr = {};  // Mutter on X11 only
};

std::string Described(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += argument + " ";
  return text;
}

// Runs the steps in order, each from the layout the one before left.
void RunSteps(const MutterSession& session, const SessionVariables& variables, const XServer* server,
              const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(Described(step.Arguments));
    const MutterState before = QueryState(session);
    const RunResult run = RunTavelon(variables, step.Arguments);
    EXPECT_NE(run.Out.find(Lines({step.Outcome, ""})), std::string::npos) << run.Out;
    EXPECT_EQ(run.ExitCode, 0);
    if (step.Reason.empty()) {
      EXPECT_EQ(run.Err, "");
    } else {
      EXPECT_NE(run.Err.find(step.Reason), std::string::npos) << run.Err;
    }
    const MutterState after = QueryState(session);
    EXPECT_EQ(after.Monitors, step.Mutter);
    const bool asksChange = step.Outcome.rfind("Successful Change", 0) == 0;
    if (!asksChange) {
      EXPECT_EQ(after.Serial, before.Serial);
    } else if (server != nullptr) {
      // Mutter on X11 reads its state again after each change the X server reports.
      EXPECT_GT(after.Serial, before.Serial);
    }
    if (server != nullptr) {
      EXPECT_EQ(QueryState(*server).Outputs, step.Xrandr);
    }
  }
}

class LogicalRow : public testing::Test {
 protected:
  static void SetUpTestSuite() { Session = std::make_unique<MutterSession>(MutterSession::Kind::HeadlessLogicalRow); }
  static void TearDownTestSuite() { Session.reset(); }
  static RunResult Run(const std::vector<std::string>& arguments) { return RunTavelon({Session->BusAddress}, arguments); }
  static std::unique_ptr<MutterSession> Session;
};
std::unique_ptr<MutterSession> LogicalRow::Session;

const char* const RowLayout =
    "[(0, 0, 1.0, uint32 0, true, [('Meta-0', '1920x1080@60.000', @a{sv} {})]), "
    "(1920, 0, 1.0, 0, false, [('Meta-1', '1920x1080@60.000', {})]), "
    "(3840, 0, 1.0, 0, false, [('Meta-2', '1920x1080@60.000', {})])]";

// Meta-1 in the middle, Meta-2 at the given x; the primary stays at the origin.
std::vector<std::string> Row(const std::string& middle, int rightX) {
  return {"Meta-0 1920x1080@60.000 +0+0 primary", "Meta-1 " + middle,
          "Meta-2 1920x1080@60.000 +" + std::to_string(rightX) + "+0"};
}

TEST_F(LogicalRow, MutterListsFractionalScalesInTheLogicalLayoutMode) {
  // What the steps below rely on: the logical layout mode and the scales listed for 1920x1080.
  const std::string state = Session->GetCurrentStateText();
  EXPECT_NE(state.find("'layout-mode': <uint32 1>"), std::string::npos) << state;
  EXPECT_NE(state.find("1.0, [1.0, 1.25, 1.5, 1.7391303777694702, 2.0"), std::string::npos) << state;
}

// The middle of three 1920x1080 monitors in Mutter's logical units: scaled, turned, both,
// off and on again; the one beyond follows its right edge.
TEST_F(LogicalRow, MiddleMonitorScalesTurnsAndGoesOffAndOn) {
  ApplyLayout(*Session, RowLayout);
  const std::string middle = "1920x1080@60.000 +1920+0";
  RunSteps(*Session, {Session->BusAddress}, nullptr,
           {{{"/D1", "/Z1.5"}, "Successful Change: Meta-1 MetaVendor", "", Row(middle + " scale 1.5", 3200)},
            {{"/D1", "/Z1.25"}, "Successful Change: Meta-1 MetaVendor", "", Row(middle + " scale 1.25", 3456)},
            {{"/D1", "/Z2"}, "Successful Change: Meta-1 MetaVendor", "", Row(middle + " scale 2.0", 2880)},
            // 1.739 as Mutter lists it, asked as the quarter step it stands for.
            {{"/D1", "/Z1.75"}, "Successful Change: Meta-1 MetaVendor", "",
             Row(middle + " scale 1.7391303777694702", 3024)},
            {{"/D1", "/Z1.3"}, "Error DISP_CHANGE_BADMODE",
             "Mutter offers no scale 1.3 for Meta-1 at 1920x1080 (it lists 1, 1.25, 1.5, 1.739, 2",
             Row(middle + " scale 1.7391303777694702", 3024)},
            // Mutter's 2.3076922 lies far from any quarter step: asked as listed.
            {{"/D1", "/Z2.308"}, "Successful Change: Meta-1 MetaVendor", "",
             Row(middle + " scale 2.307692289352417", 2752)},
            {{"/D1", "/Z1"}, "Successful Change: Meta-1 MetaVendor", "", Row(middle, 3840)},
            {{"/D1", "/R90"}, "Successful Change: Meta-1 MetaVendor", "", Row(middle + " transform 3", 3000)},
            {{"/D1", "/R180"}, "Successful Change: Meta-1 MetaVendor", "", Row(middle + " transform 2", 3840)},
            {{"/D1", "/R270"}, "Successful Change: Meta-1 MetaVendor", "", Row(middle + " transform 1", 3000)},
            // Turned and scaled: 1080x1920 at 1.5 takes 720x1280.
            {{"/D1", "/R90", "/Z1.5"}, "Successful Change: Meta-1 MetaVendor", "",
             Row(middle + " scale 1.5 transform 3", 2640)},
            {{"/D1", "/R0", "/Z1"}, "Successful Change: Meta-1 MetaVendor", "", Row(middle, 3840)},
            {{"/D1", "/E0"}, "Successful Change: Meta-1 MetaVendor", "",
             {"Meta-0 1920x1080@60.000 +0+0 primary", "Meta-1 none off", "Meta-2 1920x1080@60.000 +1920+0"}},
            // On again at the desktop's right edge, in its preferred mode.
            {{"/D1", "/E1"}, "Successful Change: Meta-1 MetaVendor", "",
             {"Meta-0 1920x1080@60.000 +0+0 primary", "Meta-1 1920x1080@60.000 +3840+0",
              "Meta-2 1920x1080@60.000 +1920+0"}},
            {{"/D0", "/E0"}, "Error DISP_CHANGE_FAILED", "primary",
             {"Meta-0 1920x1080@60.000 +0+0 primary", "Meta-1 1920x1080@60.000 +3840+0",
              "Meta-2 1920x1080@60.000 +1920+0"}}});
}

// With a rotation, /X and /Y are the size the desktop shows after the turn: 1080x1920 is the
// 1920x1080 mode on its side; 1920x1080 on its side is a mode the monitor lacks.
TEST_F(LogicalRow, SizeWithARotationIsTheSizeShownAfterIt) {
  ApplyLayout(*Session, RowLayout);
  const std::string middle = "1920x1080@60.000 +1920+0";
  RunSteps(*Session, {Session->BusAddress}, nullptr,
           {{{"/D1", "/R90", "/X1920", "/Y1080"}, "Error DISP_CHANGE_BADMODE", "", Row(middle, 3840)},
            {{"/D1", "/R90", "/X1080", "/Y1920"}, "Successful Change: Meta-1 MetaVendor", "",
             Row(middle + " transform 3", 3000)},
            {{"/D1", "/R0", "/X1920", "/Y1080", "/F60"}, "Successful Change: Meta-1 MetaVendor", "", Row(middle, 3840)}});
}

// Mutter's flipped transforms (4 to 7) have no orientation of Windows' to show them: a
// rotation keeps the flip.
TEST_F(LogicalRow, RotationKeepsTheFlip) {
  ApplyLayout(*Session, "[(0, 0, 1.0, uint32 0, true, [('Meta-0', '1920x1080@60.000', @a{sv} {})]), "
                        "(1920, 0, 1.0, 4, false, [('Meta-1', '1920x1080@60.000', {})]), "
                        "(3840, 0, 1.0, 0, false, [('Meta-2', '1920x1080@60.000', {})])]");
  const std::string middle = "1920x1080@60.000 +1920+0";
  RunSteps(*Session, {Session->BusAddress}, nullptr,
           {{{"/D1", "/R90"}, "Successful Change: Meta-1 MetaVendor", "", Row(middle + " transform 7", 3000)},
            {{"/D1", "/R0"}, "Successful Change: Meta-1 MetaVendor", "", Row(middle + " transform 4", 3840)}});
}

// A monitor that is off is listed without the attached flag, with its modes, and no current
// mode; on again with a scale and a rotation, its place is in Mutter's logical units.
TEST_F(LogicalRow, MonitorThatIsOffIsListedAndTurnsOnTurnedAndScaled) {
  ApplyLayout(*Session, "[(0, 0, 1.0, uint32 0, true, [('Meta-0', '1920x1080@60.000', @a{sv} {})]), "
                        "(1920, 0, 2.0, 0, false, [('Meta-2', '1920x1080@60.000', {})])]");
  const RunResult listing = Run({});
  EXPECT_NE(listing.Out.find(Lines({"Device Num: 1 Device Name: \"Meta-1\"  ", "Device String: \"MetaVendor\"", "",
                                    "EnumDisplaySettings returned 0", "", "Iterating display modess on device Meta-1...",
                                    "Mode  Resolution: 1920x1080"})),
            std::string::npos)
      << listing.Out;
  const nlohmann::json off = nlohmann::json::parse(Run({"/J"}).Out).at("devices").at(1);
  EXPECT_EQ(off.at("enabled"), false);
  EXPECT_TRUE(off.at("current").is_null());
  EXPECT_EQ(off.at("modes").size(), 1u);

  // Meta-2 at scale 2 ends at 1920 + 960: Meta-1 goes there.
  RunSteps(*Session, {Session->BusAddress}, nullptr,
           {{{"/D1", "/E1", "/R90", "/Z1.5"}, "Successful Change: Meta-1 MetaVendor", "",
             {"Meta-0 1920x1080@60.000 +0+0 primary", "Meta-1 1920x1080@60.000 +2880+0 scale 1.5 transform 3",
              "Meta-2 1920x1080@60.000 +1920+0 scale 2.0"}}});
}

// The current record as the JSON listing shows it, against the logical monitor Mutter holds.
TEST_F(LogicalRow, CurrentModeShowsRotationScaleAndLogicalSize) {
  ApplyLayout(*Session, "[(0, 0, 1.0, uint32 0, true, [('Meta-0', '1920x1080@60.000', @a{sv} {})]), "
                        "(1920, 0, 1.5, 3, false, [('Meta-1', '1920x1080@60.000', {})]), "
                        "(2640, 0, 1.25, 2, false, [('Meta-2', '1920x1080@60.000', {})])]");
  const struct {
    int Rotation;
    double Scale;
    int Width, Height, LogicalWidth, LogicalHeight, X;
  } expected[] = {{0, 1, 1920, 1080, 1920, 1080, 0}, {90, 1.5, 1080, 1920, 720, 1280, 1920},
                  {180, 1.25, 1920, 1080, 1536, 864, 2640}};
  const RunResult run = Run({"/J"});
  const nlohmann::json devices = nlohmann::json::parse(run.Out).at("devices");
  ASSERT_EQ(devices.size(), 3u) << run.Out;
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const nlohmann::json& current = devices[i].at("current");
    EXPECT_EQ(current.at("rotation"), expected[i].Rotation);
    EXPECT_EQ(current.at("scale"), expected[i].Scale);
    EXPECT_EQ(current.at("width"), expected[i].Width);
    EXPECT_EQ(current.at("height"), expected[i].Height);
    EXPECT_EQ(current.at("logical_size").at("width"), expected[i].LogicalWidth);
    EXPECT_EQ(current.at("logical_size").at("height"), expected[i].LogicalHeight);
    EXPECT_EQ(current.at("position").at("x"), expected[i].X);
  }
}

// A test is Mutter's verify method with the same layout: nothing changes, the serial included.
TEST_F(LogicalRow, TestOfEachSwitchChangesNothing) {
  const struct {
    const char* Layout;
    std::vector<std::string> Arguments;
    std::string Report;
  } cases[] = {
      {RowLayout, {"/T", "/D1", "/Z1.5"}, "Successful Test: Meta-1 MetaVendor"},
      {RowLayout, {"/T", "/D1", "/R90"}, "Successful Test: Meta-1 MetaVendor"},
      {RowLayout, {"/T", "/D1", "/E0"}, "Successful Test: Meta-1 MetaVendor"},
      {RowLayout, {"/T", "/D1", "/Z1.3"}, "Error DISP_CHANGE_BADMODE"},
      {"[(0, 0, 1.0, uint32 0, true, [('Meta-0', '1920x1080@60.000', @a{sv} {})]), "
       "(1920, 0, 1.0, 0, false, [('Meta-2', '1920x1080@60.000', {})])]",
       {"/T", "/D1", "/E1"},
       "Successful Test: Meta-1 MetaVendor"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(Described(test.Arguments));
    ApplyLayout(*Session, test.Layout);
    const MutterState before = QueryState(*Session);
    const RunResult run = Run(test.Arguments);
    EXPECT_NE(run.Out.find(Lines({test.Report, ""})), std::string::npos) << run.Out;
    const MutterState after = QueryState(*Session);
    EXPECT_EQ(after.Serial, before.Serial);
    EXPECT_EQ(after.Monitors, before.Monitors);
  }
}

// Windows' orientations turn the picture clockwise, Mutter's transforms (wl_output's)
// counter-clockwise. Xwayland shows each wl_output transform to X clients as a RandR
// rotation, which xrandr names by the way it turns the picture ("right": clockwise).
TEST(MutterRotation, OrientationsShowTheSamePictureAsWindows) {
  const MutterSession session(MutterSession::Kind::HeadlessXwayland);
  const struct {
    const char* Switch;
    const char* Transform;  // as GetCurrentState tells it
    const char* Xrandr;     // the rotation xrandr shows on Xwayland; "" for normal
    const char* Size;       // Meta-1's size there
  } table[] = {{"/R90", " transform 3", "right", "768x1024"},
               {"/R180", " transform 2", "inverted", "1024x768"},
               {"/R270", " transform 1", "left", "768x1024"},
               {"/R0", "", "", "1024x768"}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.Switch);
    const RunResult run =
        RunTavelon({session.BusAddress, session.XwaylandDisplay, session.XwaylandAuthority}, {"/D1", row.Switch});
    EXPECT_NE(run.Out.find(Lines({"Successful Change: Meta-1 MetaVendor"})), std::string::npos) << run.Out;
    EXPECT_EQ(QueryState(session).Monitors,
              (std::vector<std::string>{"Meta-0 1280x720@60.000 +0+0 primary",
                                        std::string("Meta-1 1024x768@75.000 +1280+0") + row.Transform}));
    // Xwayland hears of the new transform from the compositor a moment later.
    const std::regex shown(std::string("connected ") + row.Size + R"(\+1280\+0 (?:\(0x[0-9a-f]+\) )?)" + row.Xrandr +
                           (row.Xrandr[0] != '\0' ? " " : "") + R"(\(normal)");
    RunOptions options;
    options.Arguments = {"--query"};
    options.Environment = {{"DISPLAY", session.XwaylandDisplay}, {"XAUTHORITY", session.XwaylandAuthority}};
    options.TimeoutSeconds = 20;
    std::string xrandr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      xrandr = RunProgram("/usr/bin/xrandr", options).Out;
      if (std::regex_search(xrandr, shown)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(std::regex_search(xrandr, shown)) << xrandr;
  }
}

// Mutter on the Xorg dummy: monitors really switched off and on, as xrandr shows too; the
// dummy's CRTCs show no rotation and Mutter lists scale 1 alone at 1024x768.
class DeskOnX11 : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Server = std::make_unique<DummyXServer>(3);
    Session = std::make_unique<MutterSession>(MutterSession::Kind::X11Compositor, Server->Display);
  }
  static void TearDownTestSuite() {
    Session.reset();
    Server.reset();
  }
  static void Steps(const std::vector<Step>& steps) {
    RunSteps(*Session, {Session->BusAddress, Server->Display}, Server.get(), steps);
  }
  static std::unique_ptr<DummyXServer> Server;
  static std::unique_ptr<MutterSession> Session;
};
std::unique_ptr<DummyXServer> DeskOnX11::Server;
std::unique_ptr<MutterSession> DeskOnX11::Session;

const std::vector<std::string> X11Row = {"DUMMY0 1024x768@60.004 +0+0 primary", "DUMMY1 1024x768@60.004 +1024+0",
                                         "DUMMY2 1024x768@60.004 +2048+0"};
const std::vector<std::string> X11RowOnXrandr = {"DUMMY0 primary 1024x768+0+0 1024x768 60.00",
                                                 "DUMMY1 1024x768+1024+0 1024x768 60.00",
                                                 "DUMMY2 1024x768+2048+0 1024x768 60.00"};

TEST_F(DeskOnX11, MiddleMonitorOffAndOnAgain) {
  ApplyLayout(*Session,
              "[(0, 0, 1.0, uint32 0, true, [('DUMMY0', '1024x768@60.004', @a{sv} {})]), "
              "(1024, 0, 1.0, 0, false, [('DUMMY1', '1024x768@60.004', {})]), "
              "(2048, 0, 1.0, 0, false, [('DUMMY2', '1024x768@60.004', {})])]");
  Steps({{{"/T", "/D1", "/E0"}, "Successful Test: DUMMY1 Unknown Display", "", X11Row, X11RowOnXrandr},
         {{"/D1", "/E0"}, "Successful Change: DUMMY1 Unknown Display", "",
          {"DUMMY0 1024x768@60.004 +0+0 primary", "DUMMY1 none off", "DUMMY2 1024x768@60.004 +1024+0"},
          {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 off", "DUMMY2 1024x768+1024+0 1024x768 60.00"}},
         {{"/T", "/D1", "/E1"}, "Successful Test: DUMMY1 Unknown Display", "",
          {"DUMMY0 1024x768@60.004 +0+0 primary", "DUMMY1 none off", "DUMMY2 1024x768@60.004 +1024+0"},
          {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 off", "DUMMY2 1024x768+1024+0 1024x768 60.00"}},
         {{"/D1", "/E1", "/X800", "/Y600"}, "Successful Change: DUMMY1 Unknown Display", "",
          {"DUMMY0 1024x768@60.004 +0+0 primary", "DUMMY1 800x600@60.317 +2048+0", "DUMMY2 1024x768@60.004 +1024+0"},
          {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 800x600+2048+0 800x600 60.32",
           "DUMMY2 1024x768+1024+0 1024x768 60.00"}},
         {{"/D2", "/E0"}, "Successful Change: DUMMY2 Unknown Display", "",
          {"DUMMY0 1024x768@60.004 +0+0 primary", "DUMMY1 800x600@60.317 +1024+0", "DUMMY2 none off"},
          {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 800x600+1024+0 800x600 60.32", "DUMMY2 off"}},
         // The primary stays on; so does the last monitor on.
         {{"/D0", "/E0"}, "Error DISP_CHANGE_FAILED", "primary",
          {"DUMMY0 1024x768@60.004 +0+0 primary", "DUMMY1 800x600@60.317 +1024+0", "DUMMY2 none off"},
          {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 800x600+1024+0 800x600 60.32", "DUMMY2 off"}},
         {{"/D2", "/E1"}, "Successful Change: DUMMY2 Unknown Display", "",
          {"DUMMY0 1024x768@60.004 +0+0 primary", "DUMMY1 800x600@60.317 +1024+0", "DUMMY2 1024x768@60.004 +1824+0"},
          {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 800x600+1024+0 800x600 60.32",
           "DUMMY2 1024x768+1824+0 1024x768 60.00"}}});
}

// Mutter on X11 takes a transform the X server cannot show (and leaves the picture unturned):
// tavelon asks GetResources first and refuses it; a scale Mutter does not list is refused too.
TEST_F(DeskOnX11, WhatTheMonitorCannotShowIsRefusedWithNothingChanged) {
  ApplyLayout(*Session,
              "[(0, 0, 1.0, uint32 0, true, [('DUMMY0', '1024x768@60.004', @a{sv} {})]), "
              "(1024, 0, 1.0, 0, false, [('DUMMY1', '1024x768@60.004', {})]), "
              "(2048, 0, 1.0, 0, false, [('DUMMY2', '1024x768@60.004', {})])]");
  Steps({{{"/D1", "/R90"}, "Error DISP_CHANGE_BADMODE", "Mutter cannot turn DUMMY1 to rotation 90", X11Row,
          X11RowOnXrandr},
         {{"/T", "/D1", "/R180"}, "Error DISP_CHANGE_BADMODE", "Mutter cannot turn DUMMY1 to rotation 180", X11Row,
          X11RowOnXrandr},
         {{"/D1", "/Z2"}, "Error DISP_CHANGE_BADMODE", "Mutter offers no scale 2 for DUMMY1 at 1024x768 (it lists 1)",
          X11Row, X11RowOnXrandr}});
}

// A member of a mirror group leaves it to the others: nothing moves.
TEST_F(DeskOnX11, MirrorMemberOffLeavesItsGroupInPlace) {
  ApplyLayout(*Session,
              "[(0, 0, 1.0, uint32 0, true, [('DUMMY0', '1024x768@60.004', @a{sv} {}), "
              "('DUMMY1', '1024x768@60.004', {})]), (1024, 0, 1.0, 0, false, [('DUMMY2', '1024x768@60.004', {})])]");
  Steps({{{"/D1", "/E0"}, "Successful Change: DUMMY1 Unknown Display", "",
          {"DUMMY0 1024x768@60.004 +0+0 primary", "DUMMY1 none off", "DUMMY2 1024x768@60.004 +1024+0"},
          {"DUMMY0 primary 1024x768+0+0 1024x768 60.00", "DUMMY1 off", "DUMMY2 1024x768+1024+0 1024x768 60.00"}}});
}

}  // namespace
