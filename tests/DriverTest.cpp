// The main sequence: which switches make what run, and the exit codes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include "Sim.h"

namespace {

using nlohmann::json;

const std::string Program = SimProgramName();
// A value text past the 255 characters a value may have.
const std::string Zeros(300, '0');

const std::string Usage = Lines({
    "Usage: Tavelon.exe /H -    This help",
    "       Tavelon.exe with no parameters - list current display devices and supported modes",
    "       Tavelon.exe /Dn /Xxxx /Yyyy - set resolution of device n to xxx by yyy pixels",
    "       Tavelon.exe /Q - Quiet mode - suppress console output",
});

TEST(Driver, UsageTextEndsTheRunBeforeAnyDisplayCall) {
  const std::vector<std::string> commandLines[] = {
      {"/H"}, {"-h"}, {"/help"}, {"/H", "/P1", "/Q"}, {"/Q", "/H"}, {"/D0", "/X800", "/Y600", "-H"},
  };
  for (const auto& arguments : commandLines) {
    const SimRun run = RunSim({{"devices", json::array()}}, arguments);
    EXPECT_EQ(run.Run.Out, Usage) << arguments[0];
    EXPECT_EQ(run.Run.ExitCode, 0);
    EXPECT_TRUE(run.Log.empty());
  }
}

// What runs for a command line on the two-device machine: the first-pass report, then
// at most one action; the action is known by its calls.
struct DriverCase {
  std::vector<std::string> Arguments;
  std::size_t ModeChanges;     // ChangeDisplaySettingsExA with a mode record
  std::size_t PrimaryChanges;  // ChangeDisplaySettingsExA with none
  std::size_t DevicePasses;    // inventory passes
  int ExitCode;
};

TEST(Driver, SwitchesDecideTheAction) {
  const DriverCase cases[] = {
      {{"/C"}, 0, 0, 1, 0},
      {{"/D0", "/X800"}, 0, 0, 1, 0},
      {{"/X800", "/Y600"}, 0, 0, 1, 0},
      {{"/Y600", "/X800", "/D0"}, 1, 0, 1, 0},
      {{"/P1", "/D0", "/X800", "/Y600"}, 0, 1, 2, 0},
      {{"/P0"}, 0, 0, 1, 1},
      {{"/P2"}, 0, 0, 1, 1},
      {{"/D1", "/d1", "/X800", "/Y600", "-y600"}, 1, 0, 1, 0},
  };
  for (const DriverCase& driverCase : cases) {
    const SimRun run = RunSim(MachineFile("two-devices.json"), driverCase.Arguments);
    std::size_t modeChanges = 0;
    std::size_t primaryChanges = 0;
    for (const json& call : run.Calls("ChangeDisplaySettingsExA")) ++(call.at("mode").is_null() ? primaryChanges : modeChanges);
    std::size_t passes = 0;
    for (const json& call : run.Calls("EnumDisplayDevicesA")) passes += call.at("device") == 0;
    const std::string trace = driverCase.Arguments[0] + " " + std::to_string(driverCase.Arguments.size());
    EXPECT_EQ(modeChanges, driverCase.ModeChanges) << trace;
    EXPECT_EQ(primaryChanges, driverCase.PrimaryChanges) << trace;
    EXPECT_EQ(passes, driverCase.DevicePasses) << trace;
    EXPECT_EQ(run.Run.ExitCode, driverCase.ExitCode) << trace;
    EXPECT_EQ(run.Run.Out.rfind(GoldenFile("two-devices-report.txt"), 0), 0u) << trace;
  }
}

// A switch given twice with two values makes no change, where it once took the first value;
// given again with the value it already has, it changes nothing about the change.
TEST(Driver, RepeatedSwitch) {
  const SimRun refused = RunSim(MachineFile("two-devices.json"), {"/Q", "/D1", "/D0", "/X640", "/X1", "/Y480"});
  EXPECT_EQ(refused.Run.Out, Lines({"Cannot use switch D twice - \"1\" and \"0\"."}));
  EXPECT_TRUE(refused.Calls("ChangeDisplaySettingsExA").empty());

  const SimRun run = RunSim(MachineFile("two-devices.json"), {"/Q", "/D1", "-d1", "/X640", "/X640", "/Y480"});
  const std::vector<json> changes = run.Calls("ChangeDisplaySettingsExA");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].at("name"), "\\\\.\\DISPLAY2");
  EXPECT_EQ(changes[0].at("mode").at("width"), 640);
}

// A run that would change something refuses a word it would not read as meant, before its
// first display call: the line names the word, exit code 1, in a JSON run the document's
// error. Arguments in order; the first such word is named. A switch the program does not know
// is also named on standard error, with the switch most likely meant.
TEST(Driver, ChangeRefusesWordsItDoesNotRead) {
  const std::string lists = "; " + Program + " --help lists the switches";
  const std::tuple<std::vector<std::string>, std::string, std::string> cases[] = {
      {{"/Q", "/D", "1", "/X1280", "/Y720"}, "Cannot use argument \"1\" - it is not a switch.", ""},
      {{"--dry-run", "/Q", "/D1", "/X1280", "/Y720"}, "Unknown switch \"--dry-run\".",
       "unknown switch \"--dry-run\"; did you mean /T?"},
      {{"/D1", "/X800", "/Y600", "/X1024"}, "Cannot use switch X twice - \"800\" and \"1024\".", ""},
      {{"/D0", "/D1", "/X800", "/Y600", "/Y1"}, "Cannot use switch D twice - \"0\" and \"1\".", ""},
      {{"/D1", "/X800", "/Y600", "/F60", "-f75"}, "Cannot use switch F twice - \"60\" and \"75\".", ""},
      {{"/D1", "/X800", "/Y600", "/y"}, "Cannot use switch Y twice - \"600\" and \"\".", ""},
      {{"/D1", "/X800", "/Y600", "/x0x320"}, "Cannot use switch X twice - \"800\" and \"0x320\".", ""},
      {{"/P1", "/P0"}, "Cannot use switch P twice - \"1\" and \"0\".", ""},
      {{"/P1", "/X1", "/X2"}, "Cannot use switch X twice - \"1\" and \"2\".", ""},
      {{"/P1", "word"}, "Cannot use argument \"word\" - it is not a switch.", ""},
      {{"/T", "/P1", "/Coom"}, "Unknown switch \"/Coom\".", "unknown switch \"/Coom\"" + lists},
      {{"/T", "/P1", "1"}, "Cannot use argument \"1\" - it is not a switch.", ""},
      {{"/D1", "/X800", "/Y600", "/C"}, "Unknown switch \"/C\".", "unknown switch \"/C\"" + lists},
      {{"/D1", "/X800", "/Y600", "//X"}, "Unknown switch \"//X\".", "unknown switch \"//X\"" + lists},
      {{"/D1", "/X800", "/Y600", "-"}, "Cannot use argument \"-\" - it is not a switch.", ""},
      {{"/D1", "/X800", "/Y600", "\\D1"}, "Cannot use argument \"\\D1\" - it is not a switch.", ""},
      {{"/D1", "/X800", "/Y600", "\x1b[2J"}, "Cannot use argument \"?[2J\" - it is not a switch.", ""},
      {{"/D1", "/X800", "/Y600", "-\x07"}, "Unknown switch \"-?\".", "unknown switch \"-?\"" + lists},
      {{"/D1\x7f", "/X800", "/Y600", "/d1"}, "Cannot use switch D twice - \"1?\" and \"1\".", ""},
      {{"/D1", "/X800", "/Y600", "/G60"}, "Unknown switch \"/G60\".", "unknown switch \"/G60\"; did you mean /F60?"},
      // The values of E, R and Z, and /E0 beside what a device that is off cannot show.
      {{"/D1", "/X800", "/Y600", "/R60"}, "Cannot use switch R - \"60\" is not a rotation: 0, 90, 180 or 270.", ""},
      {{"/D1", "/R-90"}, "Cannot use switch R - \"-90\" is not a rotation: 0, 90, 180 or 270.", ""},
      {{"/D1", "/Rx"}, "Cannot use switch R - \"x\" is not a number.", ""},
      {{"/D1", "/E2"}, "Cannot use switch E - \"2\" is neither 0 (off) nor 1 (on).", ""},
      {{"/D1", "/E"}, "Cannot use switch E - \"\" is not a number.", ""},
      {{"/D1", "/Z"}, "Cannot use switch Z - \"\" is not a scale such as 1, 1.25 or 2.", ""},
      {{"/D1", "/Z1.2345"}, "Cannot use switch Z - \"1.2345\" is not a scale such as 1, 1.25 or 2.", ""},
      {{"/D1", "/Z0x2"}, "Cannot use switch Z - \"0x2\" is not a scale such as 1, 1.25 or 2.", ""},
      {{"/D1", "/Z0.000"}, "Cannot use switch Z - \"0.000\" is out of range: a scale is above 0 and at most 10.", ""},
      {{"/D1", "/Z10.001"}, "Cannot use switch Z - \"10.001\" is out of range: a scale is above 0 and at most 10.", ""},
      {{"/D1", "/E0", "/R90"}, "Cannot use switch R with /E0 - a device that is turned off shows no mode.", ""},
      {{"/D1", "/X800", "/Y600", "/E0"}, "Cannot use switch X with /E0 - a device that is turned off shows no mode.", ""},
      {{"/D1", "/R90", "/r180"}, "Cannot use switch R twice - \"90\" and \"180\".", ""},
      // A sign is no part of a value E or R takes; E, Z are no number past 255 characters; a
      // scale of 0, past 10 or past 32 bits is out of range, in the words the manual gives.
      {{"/D1", "/E+1"}, "Cannot use switch E - \"+1\" is neither 0 (off) nor 1 (on).", ""},
      {{"/D1", "/E-0"}, "Cannot use switch E - \"-0\" is neither 0 (off) nor 1 (on).", ""},
      {{"/D1", "/R+90"}, "Cannot use switch R - \"+90\" is not a rotation: 0, 90, 180 or 270.", ""},
      {{"/D1", "/E" + Zeros + "1"}, "Cannot use switch E - \"" + Zeros + "1\" is not a number.", ""},
      {{"/D1", "/Z" + Zeros + "2"}, "Cannot use switch Z - \"" + Zeros + "2\" is not a scale such as 1, 1.25 or 2.", ""},
      {{"/D1", "/Z0"}, "Cannot use switch Z - \"0\" is out of range: a scale is above 0 and at most 10.", ""},
      {{"/D1", "/Z11"}, "Cannot use switch Z - \"11\" is out of range: a scale is above 0 and at most 10.", ""},
      {{"/D1", "/Z99999999999"},
       "Cannot use switch Z - \"99999999999\" is out of range: a scale is above 0 and at most 10.", ""},
      {{"/D1", "/R"}, "Cannot use switch R - \"\" is not a number.", ""},
  };
  for (const auto& [arguments, line, reason] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    for (const bool json : {false, true}) {
      std::vector<std::string> commandLine = arguments;
      if (json) commandLine.insert(commandLine.begin(), "/J");
      const SimRun run = RunSim(MachineFile("two-devices.json"), commandLine);
      if (json) {
        EXPECT_EQ(run.Run.Out, Lines({"{", "  \"error\": " + nlohmann::json(line).dump(), "}"}));
      } else {
        EXPECT_EQ(run.Run.Out, Lines({line}));
      }
      EXPECT_EQ(run.Run.ExitCode, 1);
      EXPECT_EQ(run.Run.Err, reason.empty() ? "" : Lines({Program + ": " + reason}));
      EXPECT_TRUE(run.Log.empty()) << run.Log.size() << " display calls";
    }
  }
}

// A run that changes nothing names each switch it does not know on standard error, and the
// switch most likely meant: a long option as other tools spell it, a known letter after two
// dashes, a letter beside a missing one on the keyboard. The listing and the exit code stay.
TEST(Driver, ListingRunNamesUnknownSwitches) {
  const std::string listing = RunSim(MachineFile("two-devices.json"), {"/Q"}).Run.Out;
  const std::string lists = "; " + Program + " --help lists the switches";
  const std::tuple<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"/Q", "--device=1"}, {"unknown switch \"--device=1\" ignored; did you mean /D1?"}},
      {{"/Q", "--D1"}, {"unknown switch \"--D1\" ignored; did you mean /D1?"}},
      {{"/Q", "--dry-run"}, {"unknown switch \"--dry-run\" ignored; did you mean /T?"}},
      {{"/Q", "--refresh=59.94"}, {"unknown switch \"--refresh=59.94\" ignored; did you mean /F59.94?"}},
      {{"/Q", "-V"}, {"unknown switch \"-V\" ignored; did you mean --version?"}},
      {{"/Q", "/Coom"}, {"unknown switch \"/Coom\" ignored" + lists}},
      // Y is missing beside D and X, and U is next to it; H takes no number.
      {{"/Q", "/D1", "/X1024", "/U768"},
       {"unknown switch \"/U768\" ignored; did you mean /Y768?",
        "no change made: /Y is missing (a change needs /D, /X and /Y)"}},
      // Letters the run gives are never suggested: /T is there.
      {{"/Q", "/T", "--dry-run"}, {"unknown switch \"--dry-run\" ignored" + lists}},
      // Two dashes before a word that only starts with a known letter is no such letter.
      {{"/Q", "--display=:0"}, {"unknown switch \"--display=:0\" ignored" + lists}},
      // Each unknown switch is named; G is beside H and T, which take no number.
      {{"/Q", "/G", "/W"}, {"unknown switch \"/G\" ignored; did you mean /H or /T?", "unknown switch \"/W\" ignored" + lists}},
  };
  for (const auto& [arguments, reasons] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const SimRun run = RunSim(MachineFile("two-devices.json"), arguments);
    std::string err;
    for (const std::string& reason : reasons) err += Lines({Program + ": " + reason});
    EXPECT_EQ(run.Run.Err, err);
    EXPECT_EQ(run.Run.Out, listing);
    EXPECT_EQ(run.Run.ExitCode, 0);
    EXPECT_TRUE(run.Calls("ChangeDisplaySettingsExA").empty());
  }
}

// --version, a whole word like --help: one line with the package's version (the top of
// debian/changelog), before any display call.
TEST(Driver, VersionWordNamesThePackagesVersion) {
  std::ifstream changelog(CHANGELOG_PATH);
  std::string top;
  std::getline(changelog, top);
  const std::size_t open = top.find('(');
  const std::size_t close = top.find(')');
  ASSERT_TRUE(top.starts_with("tavelon (") && close != std::string::npos) << top;
  const std::string version = top.substr(open + 1, close - open - 1);
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--version"}, {"/Q", "--version", "/P1"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const SimRun run = RunSim(MachineFile("two-devices.json"), arguments);
    EXPECT_EQ(run.Run.Out, Lines({Program + " " + version}));
    EXPECT_EQ(run.Run.ExitCode, 0);
    EXPECT_TRUE(run.Log.empty());
  }
  // /H wins over --version, as over every switch; --help over both.
  const std::string json = Lines({"{", "  \"usage\": [", "    \"Usage: Tavelon.exe /H -    This help\",",
                                  "    \"       Tavelon.exe with no parameters - list current display devices and supported modes\",",
                                  "    \"       Tavelon.exe /Dn /Xxxx /Yyyy - set resolution of device n to xxx by yyy pixels\",",
                                  "    \"       Tavelon.exe /Q - Quiet mode - suppress console output\"", "  ]", "}"});
  const std::tuple<std::vector<std::string>, std::string> cases[] = {
      {{"/H", "--version"}, Usage},
      {{"--version", "-h"}, Usage},
      {{"/J", "--version", "/H"}, json},
  };
  for (const auto& [arguments, out] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const SimRun run = RunSim(MachineFile("two-devices.json"), arguments);
    EXPECT_EQ(run.Run.Out, out);
    EXPECT_EQ(run.Run.ExitCode, 0);
    EXPECT_TRUE(run.Log.empty());
  }
}

// A hint names a form that the run, given it in place of the unknown switch, takes: a long
// option alone gets the value its word means (--enable: /E1) or none at all, never a value the
// switch refuses (an empty /E, a signed /X), nor a switch that cannot stand beside the others.
TEST(Driver, HintsNameFormsThatAreTaken) {
  const std::string lists = "; " + Program + " --help lists the switches";
  // the run's words with one unknown switch, and the hint; none: the help is named instead
  const std::tuple<std::vector<std::string>, std::string> cases[] = {
      {{"/Q", "/D1", "--enable"}, "/E1"},
      {{"/Q", "/D1", "--enable=0"}, "/E0"},
      {{"/Q", "/D1", "--rotate=90"}, "/R90"},
      {{"/Q", "/D1", "--scale=1.5"}, "/Z1.5"},
      {{"/Q", "/D1", "--refresh"}, "/F"},
      {{"/Q", "/D1", "--rotate"}, ""},
      {{"/Q", "/D1", "--scale"}, ""},
      {{"/Q", "/D1", "--E"}, ""},
      {{"/Q", "/D1", "--enable=2"}, ""},
      {{"/Q", "/D1", "--width=-5"}, ""},
      {{"/Q", "/D1", "--refresh=-60"}, ""},
      {{"/Q", "/D1", "/X1024", "/U-768"}, ""},
      // /E0 cannot stand beside /X; W is beside E and S, and S beside nothing of a change.
      {{"/Q", "/D1", "/X1024", "--enable=0"}, ""},
      {{"/Q", "/D1", "/W0"}, "/E0"},
  };
  for (const auto& [arguments, hint] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const SimRun run = RunSim(MachineFile("two-devices.json"), arguments);
    const std::string& unknown = arguments.back();
    const std::string named = Program + ": unknown switch \"" + unknown + "\" ignored" +
                              (hint.empty() ? lists : "; did you mean " + hint + "?");
    EXPECT_EQ(run.Run.Err.substr(0, run.Run.Err.find("\r\n")), named);
    EXPECT_TRUE(run.Calls("ChangeDisplaySettingsExA").empty());
    if (hint.empty()) continue;
    // The hint in the unknown switch's place: the change runs.
    std::vector<std::string> taken = arguments;
    taken.back() = hint;
    const SimRun followed = RunSim(MachineFile("two-devices.json"), taken);
    EXPECT_EQ(followed.Run.ExitCode, 0) << followed.Run.Out;
    EXPECT_FALSE(followed.Calls("ChangeDisplaySettingsExA").empty()) << followed.Run.Out;
    EXPECT_EQ(followed.Run.Err, "");
  }
}

// The words people type for help get the whole usage, from anywhere on the command line and
// before any display call; words near them stay what they were.
TEST(Driver, HelpWordsWriteTheWholeUsage) {
  // The golden text names tavelon-sim; the columns after the name line up whatever it is.
  std::string help = GoldenFile("help.txt");
  const std::string name = "tavelon-sim";
  for (std::size_t at = help.find(name); at != std::string::npos; at = help.find(name, at + Program.size())) {
    help.replace(at, name.size(), Program);
  }
  const std::tuple<std::vector<std::string>, std::string> cases[] = {
      {{"--help"}, help},
      {{"-help"}, help},
      {{"-?"}, help},
      {{"/?"}, help},
      {{"/D0", "/X800", "/Y600", "--help"}, help},
      {{"/J", "/C", "-?"}, help},
      {{"/H", "/?"}, help},
      {{"-HELP"}, Usage},
      {{"/help"}, Usage},
      {{"--HELP"}, GoldenFile("two-devices-report.txt")},
      {{"/??"}, GoldenFile("two-devices-report.txt")},
  };
  for (const auto& [arguments, out] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const SimRun run = RunSim(MachineFile("two-devices.json"), arguments);
    EXPECT_EQ(run.Run.Out, out);
    EXPECT_EQ(run.Run.ExitCode, 0);
    EXPECT_EQ(run.Log.empty(), out != GoldenFile("two-devices-report.txt"));
  }
}

// The lines docs/usage.md shows after "$ tavelon <words>": its indented block, up to the first
// line of text that is not indented, without the indent and the empty lines that end it.
std::string UsagePageTranscript(const std::string& words) {
  std::istringstream page(ReadFile(std::string(TAVELON_TEST_DATA) + "/../docs/usage.md"));
  std::string line;
  while (std::getline(page, line) && line != "    $ tavelon " + words) {
  }
  std::string shown;
  while (std::getline(page, line) && (line.empty() || line.starts_with("    "))) {
    shown += (line.empty() ? "" : line.substr(4)) + "\n";
  }
  while (shown.ends_with("\n\n")) shown.pop_back();
  return shown;
}

// docs/usage.md shows the usage texts as the program writes them (named tavelon there): a
// change of either text that the page does not follow fails here.
TEST(Driver, UsagePageShowsTheUsageTexts) {
  for (const std::string words : {"--help", "/H"}) {
    SCOPED_TRACE(words);
    std::string out = RunSim(MachineFile("two-devices.json"), {words}).Run.Out;
    for (std::size_t at = out.find(Program); at != std::string::npos; at = out.find(Program, at)) {
      out.replace(at, Program.size(), "tavelon");
    }
    for (std::size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at)) out.erase(at, 1);
    const std::string shown = UsagePageTranscript(words);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(shown, out);
  }
}

// Switches of a change that make none say why on standard error, one line each run; the
// standard output is the one the run always wrote, also where the command line holds words
// and switches a change would refuse: a run that only lists reads past them.
TEST(Driver, UnusedChangeSwitchesSayWhy) {
  const std::string missing = " (a change needs /D, /X and /Y)\r\n";
  const std::tuple<std::vector<std::string>, std::string> cases[] = {
      {{"/D1", "/X800"}, Program + ": no change made: /Y is missing" + missing},
      // F alone beside D changes the rate at the current size.
      {{"/D1", "/F60"}, ""},
      {{"/X800", "/Y600"}, Program + ": no change made: /D is missing" + missing},
      {{"/F60"}, Program + ": no change made: /D /X /Y are missing" + missing},
      {{"/J", "/Y600", "/T"}, Program + ": no change made: /D /X are missing" + missing},
      {{"/P1", "/D0", "/X800", "/Y600"}, Program + ": /D /X /Y ignored: /P is given\r\n"},
      {{"/P1", "/F60"}, Program + ": /F ignored: /P is given\r\n"},
      {{"/T"}, ""},
      {{"/D", "1"}, Program + ": no change made: /X /Y are missing" + missing},
      {{"/X800", "/X1024", "--dry-run"},
       Program + ": unknown switch \"--dry-run\" ignored; did you mean /T?\r\n" + Program +
           ": no change made: /D /Y are missing" + missing},
      {{"/C"}, Program + ": unknown switch \"/C\" ignored; " + Program + " --help lists the switches\r\n"},
      {{"/R90"}, Program + ": no change made: /D is missing (a change names its device with /D)\r\n"},
      {{"/P1", "/D1", "/E0"}, Program + ": /D /E ignored: /P is given\r\n"},
      {{"foo"}, ""},
      {{"--dry-run"}, Program + ": unknown switch \"--dry-run\" ignored; did you mean /T?\r\n"},
      {{"/D1", "/X800", "/Y600", "/F60"}, ""},
  };
  for (const auto& [arguments, err] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const SimRun run = RunSim(MachineFile("two-devices.json"), arguments);
    EXPECT_EQ(run.Run.Err, err);
    EXPECT_EQ(run.Run.ExitCode, 0);
    if (arguments[0] == "/J") continue;
    const std::string report = GoldenFile("two-devices-report.txt");
    if (run.Calls("ChangeDisplaySettingsExA").empty()) {
      EXPECT_EQ(run.Run.Out, report);
    } else {
      EXPECT_EQ(run.Run.Out.rfind(report, 0), 0u);
    }
  }
}

}  // namespace
