// Profiles on real Mutter: a desk saved (/S), changed, loaded back (/L) and read with
// GetCurrentState through gdbus, which must then print what it printed at save time; a test
// (/T /L) and refused profiles leave its output byte for byte as it was. Headless Mutter in
// its logical layout mode carries the scales and rotations (its virtual monitors have one
// mode each); Mutter on the Xorg dummy carries sizes and rates, with xrandr beside it. Profiles
// of other desktops (X11's pixels, KWin's logical units) load joined in either layout mode.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <regex>

#include "MutterRun.h"
#include "X11Run.h"

namespace {

using nlohmann::json;

// The readers' output without what says when, not what: GetCurrentState's serial (when
// Mutter last read its monitors) and xrandr's timestamps (when the server's configuration
// last changed).
std::string WithoutSerial(const std::string& state) {
  const std::string unserialed = std::regex_replace(state, std::regex(R"(^\(uint32 \d+)"), "(");
  return std::regex_replace(unserialed, std::regex(R"(\tTimestamp: +\d+\n)"), "");
}

// The readers the runs are checked with: GetCurrentState, and xrandr --verbose where an X
// server shows the monitors.
struct Readers {
  const MutterSession& Session;
  const DummyXServer* Server = nullptr;
  std::string Read() const {
    return Session.GetCurrentStateText() + (Server != nullptr ? Server->Xrandr({"--verbose"}) : std::string());
  }
};

RunResult RunOn(const Readers& readers, const std::vector<std::string>& arguments) {
  return RunTavelon({readers.Session.BusAddress, readers.Server != nullptr ? readers.Server->Display : ""}, arguments);
}

// A profile refused whole: the outcome line, the reason on standard error, and the readers'
// output the same before and after, byte for byte.
struct Refusal {
  const char* What;
  void (*Edit)(json& devices);
  const char* Outcome;
  const char* Reason;
};

void ExpectRefusalsChangeNothing(const Readers& readers, const std::string& saved, const std::vector<Refusal>& refusals,
                                 const TempFolder& folder) {
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.What);
    json profile = json::parse(ReadFile(saved));
    refusal.Edit(profile.at("devices"));
    WriteFile(folder.File("refused.json"), profile.dump());
    for (const bool test : {true, false}) {
      const std::string before = readers.Read();
      std::vector<std::string> arguments = {"/L" + folder.File("refused.json")};
      if (test) arguments.insert(arguments.begin(), "/T");
      const RunResult run = RunOn(readers, arguments);
      EXPECT_NE(run.Out.find(refusal.Outcome), std::string::npos) << run.Out;
      EXPECT_NE(run.Err.find(refusal.Reason), std::string::npos) << run.Err;
      EXPECT_EQ(run.ExitCode, 1);
      EXPECT_EQ(readers.Read(), before);
    }
  }
}

// Loads the saved profile onto the changed desk: the test first, which changes nothing, then
// the load. GetCurrentState then prints what it printed at save time but for the serial,
// which is returned as moved by the load.
std::int64_t LoadBack(const Readers& readers, const std::string& saved, const std::string& atSave) {
  const std::string changed = readers.Read();
  EXPECT_NE(WithoutSerial(changed), WithoutSerial(atSave));
  const RunResult test = RunOn(readers, {"/T", "/L" + saved});
  EXPECT_NE(test.Out.find("Successful Test: "), std::string::npos) << test.Out << test.Err;
  EXPECT_EQ(test.ExitCode, 0) << test.Err;
  EXPECT_EQ(readers.Read(), changed);
  const std::uint32_t before = QueryState(readers.Session).Serial;
  const RunResult load = RunOn(readers, {"/L" + saved});
  EXPECT_NE(load.Out.find("Successful Load: "), std::string::npos) << load.Out << load.Err;
  EXPECT_EQ(load.ExitCode, 0) << load.Err;
  EXPECT_EQ(WithoutSerial(readers.Read()), WithoutSerial(atSave));
  return std::int64_t(QueryState(readers.Session).Serial) - before;
}

// Three 1920x1080 virtual monitors: Meta-0 at 1.25 (1536x864), Meta-1 at 1.5 turned by 90
// degrees (720x1280) and primary, Meta-2 at 1; the row as Mutter starts it afterwards.
const char* const SavedRow =
    "[(0, 0, 1.25, uint32 0, false, [('Meta-0', '1920x1080@60.000', @a{sv} {})]), "
    "(1536, 0, 1.5, 3, true, [('Meta-1', '1920x1080@60.000', {})]), "
    "(2256, 0, 1.0, 0, false, [('Meta-2', '1920x1080@60.000', {})])]";
const char* const PlainRow =
    "[(0, 0, 1.0, uint32 0, true, [('Meta-0', '1920x1080@60.000', @a{sv} {})]), "
    "(1920, 0, 1.0, 0, false, [('Meta-1', '1920x1080@60.000', {})]), "
    "(3840, 0, 1.0, 0, false, [('Meta-2', '1920x1080@60.000', {})])]";

// A profile written as another desktop saves Mutter's 1920x1080 virtual monitors, by their
// connectors alone (headless desktops name no monitor): Meta-0 primary at the origin, Meta-1
// at x (each with its scale, null for none), and a third monitor where given.
struct Placed {
  int X;
  json Scale;
};
json ProfileOfTwo(const std::string& service, const std::string& units, const Placed& first, const Placed& second,
                  const json& third = nullptr) {
  const auto device = [](const std::string& name, bool primary, int x, const json& scale) {
    return json{{"name", name},
                {"monitor", {{"connector", name}}},
                {"enabled", true},
                {"primary", primary},
                {"mode", {{"width", 1920}, {"height", 1080}, {"refresh_mhz", 60000}, {"interlaced", false}}},
                {"position", {{"x", x}, {"y", 0}}},
                {"rotation", 0},
                {"scale", scale}};
  };
  json devices = {device("Meta-0", true, first.X, first.Scale), device("Meta-1", false, second.X, second.Scale)};
  if (!third.is_null()) devices.push_back(device("Meta-2", false, third["x"], nullptr));
  return {{"profile", {{"format", 1}, {"service", service}, {"units", units}}}, {"devices", devices}};
}

TEST(MutterProfiles, ScalesRotationAndPrimaryComeBackOnHeadlessMutter) {
  const MutterSession session(MutterSession::Kind::HeadlessLogicalRow);
  const Readers readers{session};
  const TempFolder folder;
  const std::string saved = folder.File("row.json");
  ApplyLayout(session, SavedRow);
  const std::string atSave = readers.Read();
  const RunResult save = RunOn(readers, {"/S" + saved});
  ASSERT_EQ(save.ExitCode, 0) << save.Out << save.Err;
  const json profile = json::parse(ReadFile(saved));
  EXPECT_EQ(profile.at("devices")[1].at("monitor"),
            json({{"connector", "Meta-1"}, {"vendor", "MetaVendor"}, {"model", "MetaVirtualMonitor"}, {"serial", "0x01"}}));

  ApplyLayout(session, PlainRow);
  // The identity pairs them: Meta-1 and Meta-2 by their serials; Meta-0's 0x00 is no serial,
  // and it is the one monitor of its model left.
  const RunResult pairs = RunOn(readers, {"/T", "/L" + saved});
  EXPECT_NE(pairs.Out.find("  Device 0 Meta-0 is Meta-0, paired by model\r\n"
                           "  Device 1 Meta-1 is Meta-1, paired by serial\r\n"
                           "  Device 2 Meta-2 is Meta-2, paired by serial\r\n"),
            std::string::npos)
      << pairs.Out << pairs.Err;
  // Headless Mutter 43 keeps its serial across changes to its virtual monitors.
  EXPECT_EQ(LoadBack(readers, saved, atSave), 0);

  ApplyLayout(session, PlainRow);
  ExpectRefusalsChangeNothing(
      readers, saved,
      {{"a scale Mutter does not list", [](json& devices) { devices[1]["scale"] = 1.3; }, "Error DISP_CHANGE_BADMODE",
        "Mutter offers no scale 1.3 for Meta-1 at 1920x1080"},
       {"a rate the monitor lacks",
        [](json& devices) { devices[0]["mode"]["refresh_mhz"] = 75000; }, "Error DISP_CHANGE_BADMODE",
        "lists no mode 1920x1080 at 75.00 Hz"},
       // Sent, and refused by Mutter: Meta-2 on top of Meta-0.
       {"an overlap", [](json& devices) { devices[2]["position"] = {{"x", 100}, {"y", 0}}; },
        "Error DISP_CHANGE_FAILED", ""}},
      folder);
}

// A profile loaded onto a desk where a monitor is turned: the service lists that monitor's
// modes as the desktop shows them (1080x1920), and the load finds the profile's mode (1920x1080
// before the turn) among them.
TEST(MutterProfiles, LoadsOntoATurnedMonitor) {
  const MutterSession session(MutterSession::Kind::HeadlessLogicalRow);
  const Readers readers{session};
  const TempFolder folder;
  const std::string saved = folder.File("row.json");
  ApplyLayout(session, PlainRow);
  ASSERT_EQ(RunOn(readers, {"/S" + saved}).ExitCode, 0);
  const std::string atSave = readers.Read();
  ApplyLayout(session, SavedRow);
  EXPECT_EQ(LoadBack(readers, saved, atSave), 0);
}

TEST(MutterProfiles, SizesRatesAndPrimaryComeBackOnMutterOnX11) {
  const DummyXServer server(2);
  const MutterSession session(MutterSession::Kind::X11Compositor, server.Display);
  const Readers readers{session, &server};
  const TempFolder folder;
  const std::string saved = folder.File("dummy.json");
  for (const std::vector<std::string>& change :
       {std::vector<std::string>{"/D0", "/X800", "/Y600", "/F56"}, {"/D1", "/X1280", "/Y720", "/F45"}, {"/P1"}}) {
    ASSERT_EQ(RunOn(readers, change).ExitCode, 0);
  }
  EXPECT_EQ(QueryState(session).Monitors,
            (std::vector<std::string>{"DUMMY0 800x600@56.250 +0+0", "DUMMY1 1280x720@45.000 +800+0 primary"}));
  const std::string atSave = readers.Read();
  ASSERT_EQ(RunOn(readers, {"/S" + saved}).ExitCode, 0);

  for (const std::vector<std::string>& change : {std::vector<std::string>{"/D0", "/X1024", "/Y768"},
                                                  {"/D1", "/X1280", "/Y720", "/F70"}, {"/P0"}}) {
    ASSERT_EQ(RunOn(readers, change).ExitCode, 0);
  }
  // Mutter on X11 reads the X server's state again at each change the server reports, so the
  // serial counts those reads, not configurations: Mutter 43 moves it by 6 for this one (the
  // three changes before it moved it by 3, 1 and 1).
  EXPECT_GT(LoadBack(readers, saved, atSave), 0);

  ExpectRefusalsChangeNothing(
      readers, saved,
      {{"a rotation the CRTC cannot show", [](json& devices) { devices[0]["rotation"] = 90; },
        "Error DISP_CHANGE_BADMODE", "Mutter cannot turn DUMMY0 to rotation 90"},
       {"a size the monitor lacks",
        [](json& devices) { devices[1]["mode"] = {{"width", 1234}, {"height", 720}, {"refresh_mhz", 60000},
                                                  {"interlaced", false}}; },
        "Error DISP_CHANGE_BADMODE", "lists no mode 1234x720"}},
      folder);
}


// A profile of X11's pixels without scales (written as X11 saves the same three monitors) on
// Mutter in its logical layout mode with scales 1.25 and 1.5: every monitor at scale 1, the
// row joined as saved.
TEST(MutterProfiles, AnX11ProfileLoadsAtScaleOne) {
  const MutterSession session(MutterSession::Kind::HeadlessLogicalRow);
  const Readers readers{session};
  const TempFolder folder;
  const std::string path = folder.File("x11.json");
  WriteFile(path, ProfileOfTwo("x11", "pixels", {0, nullptr}, {1920, nullptr}, json({{"x", 3840}, {"y", 0}})).dump(2));
  ApplyLayout(session, SavedRow);
  const RunResult load = RunOn(readers, {"/L" + path});
  EXPECT_NE(load.Out.find("Successful Load: "), std::string::npos) << load.Out << load.Err;
  EXPECT_EQ(load.ExitCode, 0) << load.Err;
  EXPECT_EQ(QueryState(session).Monitors,
            (std::vector<std::string>{"Meta-0 1920x1080@60.000 +0+0 primary", "Meta-1 1920x1080@60.000 +1920+0",
                                      "Meta-2 1920x1080@60.000 +3840+0"}));
}

// Mutter in its default physical layout mode places monitors in pixels, whatever their
// scales: a desk saved there says so, and a profile of a compositor's logical units (as KWin
// saves Meta-0 at scale 2, 960 units wide, and Meta-1 beside it) loads joined, Meta-1 where
// Meta-0's 1920 pixels end.
TEST(MutterProfiles, LogicalUnitsLoadJoinedInThePhysicalLayoutMode) {
  const MutterSession session(MutterSession::Kind::HeadlessPhysicalRow);
  const Readers readers{session};
  const TempFolder folder;
  const char* const scaledRow =
      "[(0, 0, 2.0, uint32 0, true, [('Meta-0', '1920x1080@60.000', @a{sv} {})]), "
      "(1920, 0, 1.0, 0, false, [('Meta-1', '1920x1080@60.000', {})])]";
  const char* const plainRow =
      "[(0, 0, 1.0, uint32 0, true, [('Meta-0', '1920x1080@60.000', @a{sv} {})]), "
      "(1920, 0, 1.0, 0, false, [('Meta-1', '1920x1080@60.000', {})])]";
  ApplyLayout(session, scaledRow);
  const std::vector<std::string> scaled = QueryState(session).Monitors;
  ASSERT_EQ(scaled, (std::vector<std::string>{"Meta-0 1920x1080@60.000 +0+0 scale 2.0 primary",
                                              "Meta-1 1920x1080@60.000 +1920+0"}));
  const std::string saved = folder.File("gnome.json");
  ASSERT_EQ(RunOn(readers, {"/S" + saved}).ExitCode, 0);
  const json profile = json::parse(ReadFile(saved));
  EXPECT_EQ(profile["profile"]["units"], "pixels");
  EXPECT_EQ(profile["devices"][1]["position"], json({{"x", 1920}, {"y", 0}}));

  const std::string kde = folder.File("kde.json");
  WriteFile(kde, ProfileOfTwo("kde", "logical", {0, 2}, {960, 1}).dump(2));
  ApplyLayout(session, plainRow);
  const RunResult load = RunOn(readers, {"/L" + kde});
  EXPECT_NE(load.Out.find("Successful Load: "), std::string::npos) << load.Out << load.Err;
  EXPECT_EQ(load.ExitCode, 0) << load.Err;
  EXPECT_EQ(QueryState(session).Monitors, scaled);
}

}  // namespace
