// Every command line README.md, docs/*.md and the manual page show, run on the private dummy
// X server that scripts/tavelon starts, set up by the script's own xrandr lines: the
// transcripts ("$ tavelon <words>" and the lines after it) must be what the program prints,
// every other command line must have the outcome its text states, read back with xrandr.
// The pages are read at run time: a transcript added to a page is run without editing this
// file; another command line the table below does not know fails with what to do; a table
// entry no page shows any more fails too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "X11Run.h"

namespace {

struct Transcript {
  std::string Page;
  std::string Words;  // after "$ tavelon "
  std::string Shown;  // the lines after it, each ending in "\n"
  std::string Display;  // DISPLAY=... written before the program, else empty: the test's server
};

// Every "    $ tavelon <words>" in an indented block of the page, with the indented lines that
// follow up to the next "$ " line or the first line of text; the empty lines that end it
// are not part of it.
std::vector<Transcript> TranscriptsOf(const std::string& page, const std::string& program = "tavelon") {
  std::vector<Transcript> found;
  std::istringstream text(ReadFile(std::string(TAVELON_SOURCE_DIR) + "/" + page));
  std::string line;
  bool inside = false;
  while (std::getline(text, line)) {
    const bool indented = line.starts_with("    ");
    if (line.starts_with("    $ ")) {
      std::string command = line.substr(6), display;
      if (command.starts_with("DISPLAY=") && command.find(' ') != std::string::npos) {
        display = command.substr(8, command.find(' ') - 8);
        command.erase(0, command.find(' ') + 1);
      }
      inside = command == program || command.starts_with(program + " ");
      if (inside) found.push_back({page, command.substr(std::min(command.size(), program.size() + 1)), "", display});
    } else if (inside && (line.empty() || indented)) {
      found.back().Shown += (line.empty() ? "" : line.substr(4)) + "\n";
    } else {
      inside = false;
    }
  }
  for (Transcript& each : found) {
    while (each.Shown.ends_with("\n\n")) each.Shown.pop_back();
  }
  return found;
}

// A line of the manual page as it reads: its escapes for a minus, a quote and a backslash.
std::string Unescaped(std::string line) {
  const std::pair<std::string, std::string> escapes[] = {{"\\-", "-"}, {"\\(aq", "'"}, {"\\e", "\\"}};
  for (const auto& [escape, shown] : escapes) {
    for (std::size_t at = line.find(escape); at != std::string::npos; at = line.find(escape, at + shown.size())) {
      line.replace(at, escape.size(), shown);
    }
  }
  return line;
}

// Every "$ tavelon <words>" in an .EX block of the manual page, with the lines after it up to
// the next "$ " line or the end of the block.
std::vector<Transcript> ManualTranscripts() {
  const std::string page = "docs/tavelon.1";
  std::vector<Transcript> found;
  std::istringstream text(ReadFile(std::string(TAVELON_SOURCE_DIR) + "/" + page));
  bool inside = false;
  for (std::string line; std::getline(text, line);) {
    if (line == ".EE" || line == ".EX" || line.starts_with("$ ")) inside = false;
    if (line.starts_with("$ tavelon ")) {
      inside = true;
      found.push_back({page, Unescaped(line.substr(10)), ""});
    } else if (inside) {
      found.back().Shown += Unescaped(line) + "\n";
    }
  }
  return found;
}

std::vector<std::string> Split(const std::string& words) {
  std::vector<std::string> split;
  std::istringstream stream(words);
  for (std::string word; stream >> word;) split.push_back(word);
  return split;
}

// Runs on the server the xrandr lines scripts/tavelon runs on its fresh server: the desk
// the pages were written on (DUMMY0 1024x768 primary, DUMMY1 800x600 beside it).
void SetUpScriptDesk(const XServer& server) {
  std::istringstream script(ReadFile(std::string(TAVELON_SOURCE_DIR) + "/scripts/tavelon"));
  bool any = false;
  for (std::string line; std::getline(script, line);) {
    if (!line.starts_with("xrandr --addmode") && !line.starts_with("xrandr --output")) continue;
    std::vector<std::string> words = Split(line);
    words.erase(words.begin());
    server.Xrandr(words);
    any = true;
  }
  if (!any) throw std::runtime_error("scripts/tavelon sets up no desk with the xrandr lines this test reads");
  server.Xrandr({"--query"});
}

// docs/*.md, by their paths in the source tree.
std::vector<std::string> DocPages() {
  std::vector<std::string> pages;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(TAVELON_SOURCE_DIR) + "/docs")) {
    if (entry.path().extension() == ".md") pages.push_back("docs/" + entry.path().filename().string());
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

// This process's working folder, the runs' too, while the object lives.
struct WorkingFolder {
  explicit WorkingFolder(const std::string& path) { std::filesystem::current_path(path); }
  ~WorkingFolder() { std::filesystem::current_path(TAVELON_SOURCE_DIR); }
};

// What a transcript needs beyond the script's desk: xrandr steps, then tavelon runs in the
// transcript's folder (its working folder) before it.
struct Setup {
  std::vector<std::vector<std::string>> XrandrSteps;
  std::vector<std::vector<std::string>> TavelonRuns;
};
// Transcripts that need more than the script's desk, keyed by their words; kept short.
const std::map<std::string, Setup> TranscriptSetup = {
    // A rate with decimals needs a mode at that exact rate: the dummy's modes are all whole.
    {"/Q /D0 /X1920 /Y1080 /F59.94",
     {{{"--newmode", "1920x1080_59.94", "148.352", "1920", "2008", "2052", "2200", "1080", "1084", "1089", "1125"},
       {"--addmode", "DUMMY0", "1920x1080_59.94"}},
      {}}},
    // A load needs the profile it names, saved on this desk with DUMMY1 moved off its place.
    {"/L docked.json", {{}, {{"/S", "docked.json"}, {"/D1", "/X1024", "/Y768"}}}},
};


// A command line a page shows outside a transcript, with the text beside it.
struct CommandLine {
  std::string Page;
  std::string Line;     // as a shell reads it
  std::string Comment;  // after "#" on the line, if any
};

// The command lines of the pages: in README.md and docs/*.md every indented line that starts
// with "tavelon" (its "# comment" apart) and every `tavelon ...` in the text; in the manual
// page every line of an .EX block that starts with "tavelon", with the indented lines that
// continue it.
std::vector<CommandLine> CommandLines() {
  std::vector<CommandLine> found;
  std::vector<std::string> pages = DocPages();
  pages.insert(pages.begin(), "README.md");
  for (const std::string& page : pages) {
    std::istringstream text(ReadFile(std::string(TAVELON_SOURCE_DIR) + "/" + page));
    for (std::string line; std::getline(text, line);) {
      if (line == "    tavelon" || line.starts_with("    tavelon ")) {
        std::string command = line.substr(4), comment;
        if (const std::size_t hash = command.find("  #"); hash != std::string::npos) {
          comment = command.substr(command.find('#', hash) + 2);
          command.erase(hash);
        }
        while (command.ends_with(" ")) command.pop_back();
        found.push_back({page, command, comment});
        continue;
      }
      for (std::size_t at = line.find("`tavelon"); at != std::string::npos; at = line.find("`tavelon", at + 1)) {
        const std::size_t end = line.find('`', at + 1);
        if (end == std::string::npos) break;
        const std::string command = line.substr(at + 1, end - at - 1);
        if (command == "tavelon" || command.starts_with("tavelon ")) found.push_back({page, command, ""});
        at = end;
      }
    }
  }
  std::istringstream manual(ReadFile(std::string(TAVELON_SOURCE_DIR) + "/docs/tavelon.1"));
  bool inside = false, continues = false;
  for (std::string line; std::getline(manual, line);) {
    if (line == ".EX" || line == ".EE") {
      inside = line == ".EX";
      continues = false;
    } else if (inside && (line == "tavelon" || line.starts_with("tavelon "))) {
      found.push_back({"docs/tavelon.1", Unescaped(line), ""});
      continues = true;
    } else if (continues && line.starts_with(" ")) {
      found.back().Line += "\n" + Unescaped(line);
    } else {
      continues = false;
    }
  }
  return found;
}

// What a command line needs beyond the script's desk: xrandr steps, then shell lines run as
// the command line is (its folder, its HOME, tavelon on PATH).
struct DeskSetup {
  std::vector<std::vector<std::string>> XrandrSteps;
  std::vector<std::string> ShellLines;
};
// Kept short; each says why it is there.
const std::map<std::string, DeskSetup> DeskSetups = {
    // The examples at 1920x1080 (60, 59.94 and 144 Hz) and the rate alone at 800x600 (75 and
    // 59.94 Hz) need those modes: the dummy's modes are all about 60 Hz, none 1920x1080.
    {"more modes",
     {{{"--newmode", "1920x1080_60", "148.5", "1920", "2008", "2052", "2200", "1080", "1084", "1089", "1125"},
       {"--newmode", "1920x1080_59.94", "148.352", "1920", "2008", "2052", "2200", "1080", "1084", "1089", "1125"},
       {"--newmode", "1920x1080_144", "356.4", "1920", "2008", "2052", "2200", "1080", "1084", "1089", "1125"},
       {"--newmode", "800x600_75", "49.5", "800", "816", "896", "1056", "600", "601", "604", "625"},
       {"--newmode", "800x600_59.94", "39.75", "800", "840", "968", "1056", "600", "601", "605", "628"},
       {"--addmode", "DUMMY0", "1920x1080_60"}, {"--addmode", "DUMMY0", "1920x1080_59.94"},
       {"--addmode", "DUMMY0", "1920x1080_144"}, {"--addmode", "DUMMY1", "1920x1080_60"},
       {"--addmode", "DUMMY1", "800x600_75"}, {"--addmode", "DUMMY1", "800x600_59.94"}},
      {}}},
    // "display 2 off; the ones beyond it close the gap" needs a display 2 with one beyond it.
    {"three monitors",
     {{{"--addmode", "DUMMY2", "1024x768"},
       {"--output", "DUMMY2", "--mode", "1024x768", "--pos", "1024x0", "--output", "DUMMY1", "--pos", "2048x0"}},
      {}}},
    // A load needs the profile it names: this desk saved, in the folder, in ~/.config/tavelon
    // (where /M looks) and in the folder desks, then DUMMY1 changed so that loading it changes the desk back.
    {"saved desk",
     {{},
      {"tavelon /S docked.json >/dev/null && mkdir -p ~/.config/tavelon desks && cp docked.json ~/.config/tavelon/ "
       "&& cp docked.json desks/ && tavelon /Q /D1 /X1024 /Y768 >/dev/null"}}},
};


// The outcome of each command line the pages show: what its text says, on the dummy.
struct Outcome {
  std::string Line;
  std::string Setup;              // a key of DeskSetups, or empty
  int ExitCode = 0;
  std::vector<std::string> Desk;  // Shown() after the run; empty: the desk unchanged, byte for byte
  std::string Shows;              // a line the run writes on either stream; empty: none checked
  std::string Writes;             // a file under HOME the run makes; empty: none checked
  bool MayBeMade = false;         // the change may or may not be made: Desk or unchanged
};

// What a run shows in a terminal: standard output, then standard error, with LF line ends and
// without the empty lines that end it (a page's block cannot end in one).
std::string ShownBy(const RunResult& run) {
  std::string shown = run.Out + run.Err;
  for (std::size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at)) shown.erase(at, 1);
  while (shown.ends_with("\n\n")) shown.pop_back();
  return shown;
}

TEST(DocExamples, TranscriptsAreTheDummysOutput) {
  std::vector<Transcript> transcripts = TranscriptsOf("README.md");
  for (const std::string& page : DocPages()) {
    for (Transcript& each : TranscriptsOf(page)) transcripts.push_back(each);
  }
  for (Transcript& each : ManualTranscripts()) transcripts.push_back(each);
  ASSERT_FALSE(transcripts.empty()) << "the pages show no transcript: the reading of them is broken";
  for (const Transcript& transcript : transcripts) {
    SCOPED_TRACE(transcript.Page + ": $ tavelon " + transcript.Words);
    XServer server(XServerKind::XorgDummy);
    SetUpScriptDesk(server);
    // Paths in the words are the folder's own; the runs inherit it as their working folder.
    const TempFolder folder;
    const WorkingFolder inFolder(folder.Path);
    if (const auto extra = TranscriptSetup.find(transcript.Words); extra != TranscriptSetup.end()) {
      for (const std::vector<std::string>& step : extra->second.XrandrSteps) server.Xrandr(step);
      for (const std::vector<std::string>& words : extra->second.TavelonRuns) {
        ASSERT_EQ(RunTavelon(server, words).ExitCode, 0) << testing::PrintToString(words);
      }
    }
    server.Xrandr({"--query"});
    const std::string before = Untimed(server.Xrandr({"--verbose"}));
    RunResult result;
    if (transcript.Display.empty()) {
      result = RunTavelon(server, Split(transcript.Words));
    } else {
      RunOptions options;
      options.Arguments = Split(transcript.Words);
      // A session's runtime folder with no compositor in it, as the page's run had.
      options.Environment = {{"DISPLAY", transcript.Display}, {"XDG_RUNTIME_DIR", folder.Path}};
      options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"};
      result = RunProgram(TAVELON_PATH, options);
    }
    EXPECT_EQ(ShownBy(result), transcript.Shown)
        << "make the page show what the program prints on the dummy desk of scripts/tavelon, "
           "or give the example its setup in TranscriptSetup with the reason";
    // A test or a refusal changes nothing.
    if (transcript.Words.find("/T") != std::string::npos || result.ExitCode != 0) {
      EXPECT_EQ(Untimed(server.Xrandr({"--verbose"})), before);
    }
  }
}

// Lines on the desk of scripts/tavelon, as Shown() writes them.
const std::string Dummy0 = "DUMMY0 primary 1024x768+0+0 1024x768 60.00";
const std::string Dummy1 = "DUMMY1 800x600+1024+0 800x600 60.32";
const std::string Dummy1At1024x768 = "DUMMY1 1024x768+1024+0 1024x768 60.00";
const std::string Listing = "Device String: \"The X.Org Foundation\"";
const std::string BadMode = "Error DISP_CHANGE_BADMODE";

const std::vector<Outcome> Outcomes = {
    {"tavelon", "", 0, {}, Listing, ""},
    {"tavelon --help", "", 0, {}, "       tavelon --version                          the version", ""},
    {"tavelon --version", "", 0, {}, "tavelon 0.1", ""},
    {"tavelon /H", "", 0, {}, "Usage: Tavelon.exe /H -    This help", ""},
    {"tavelon /H --version", "", 0, {}, "Usage: Tavelon.exe /H -    This help", ""},
    {"tavelon /J", "", 0, {}, "  \"devices\": [", ""},
    {"tavelon /J | jq -r '.devices[] | select(.flags.attached)\n  | \"\\(.name) \\(.current.width)x\\(.current.height)\"'", "", 0, {},
     "DUMMY1 800x600", ""},
    // Words a listing reads past.
    {"tavelon /C", "", 0, {}, Listing, ""},
    {"tavelon foo", "", 0, {}, Listing, ""},
    // Sizes.
    {"tavelon /D1 /X1024 /Y768", "", 0, {Dummy0, Dummy1At1024x768}, "Successful Change: DUMMY1 The X.Org Foundation", ""},
    {"tavelon /Q /D1 /X1024 /Y768", "", 0, {Dummy0, Dummy1At1024x768}, "Successful Change: DUMMY1 The X.Org Foundation", ""},
    {"tavelon /DDUMMY1 /X1024 /Y768", "", 0, {Dummy0, Dummy1At1024x768}, "Successful Change: DUMMY1 The X.Org Foundation", ""},
    {"tavelon -q '-d$1' -x0x400 -y0x300", "", 0, {Dummy0, Dummy1At1024x768}, "Changing resolution to 1024x768 on device 1", ""},
    // Whether the listing meets the closed pipe before the change depends on when head ends:
    // the change may have been made, as the page says.
    {"tavelon /D1 /X1024 /Y768 | head -1", "", 0, {Dummy0, Dummy1At1024x768}, "Device Num: 0 Device Name: \"DUMMY0\"  ", "", true},
    {"tavelon /D1 /X1920 /Y1080 /F60", "more modes", 0, {Dummy0, "DUMMY1 1920x1080+1024+0 1920x1080 60.00"},
     "Changing resolution to 1920x1080 at 60 Hz on device 1", ""},
    {"tavelon /D0 /X1920 /Y1080 /F144", "more modes", 0,
     {"DUMMY0 primary 1920x1080+0+0 1920x1080 144.00", "DUMMY1 800x600+1920+0 800x600 60.32"},
     "Changing resolution to 1920x1080 at 144 Hz on device 0", ""},
    {"tavelon /D0 /X0x780 '/Y$438' /F144", "more modes", 0,
     {"DUMMY0 primary 1920x1080+0+0 1920x1080 144.00", "DUMMY1 800x600+1920+0 800x600 60.32"},
     "Changing resolution to 1920x1080 at 144 Hz on device 0", ""},
    {"tavelon /D0 /X1920 /Y1080 /F59.94", "more modes", 0,
     {"DUMMY0 primary 1920x1080+0+0 1920x1080 59.94", "DUMMY1 800x600+1920+0 800x600 60.32"},
     "Changing resolution to 1920x1080 at 59.94 Hz on device 0", ""},
    // The rate alone, at the current size.
    {"tavelon /D1 /F59.94", "more modes", 0, {Dummy0, "DUMMY1 800x600+1024+0 800x600 59.94"}, "", ""},
    {"tavelon /D1 /F75", "more modes", 0, {Dummy0, "DUMMY1 800x600+1024+0 800x600 75.00"},
     "Changing resolution to 800x600 at 75 Hz on device 1", ""},
    // The dummy cannot turn; X11 has no scale: refused, nothing changed.
    {"tavelon /D1 /R90", "", 0, {}, BadMode, ""},
    {"tavelon /D1 /Z1.25", "", 0, {}, BadMode, ""},
    {"tavelon /D1 /Z1.5", "", 0, {}, BadMode, ""},
    // Display 2 off between 0 and 1: display 1 closes the gap.
    {"tavelon /D2 /E0", "three monitors", 0, {Dummy0, Dummy1, "DUMMY2 off"}, "Turning off device 2", ""},
    {"tavelon /P1", "", 0, {"DUMMY0 1024x768+0+0 1024x768 60.00", "DUMMY1 primary 800x600+1024+0 800x600 60.32"},
     "Successful: Primary set to 1  DUMMY1 The X.Org Foundation", ""},
    {"tavelon /Q /P1", "", 0, {"DUMMY0 1024x768+0+0 1024x768 60.00", "DUMMY1 primary 800x600+1024+0 800x600 60.32"},
     "Successful: Primary set to 1  DUMMY1 The X.Org Foundation", ""},
    {"tavelon /P1 /D0 /X800 /Y600", "", 0, {"DUMMY0 1024x768+0+0 1024x768 60.00", "DUMMY1 primary 800x600+1024+0 800x600 60.32"},
     "tavelon: /D /X /Y ignored: /P is given", ""},
    // Tests change nothing.
    {"tavelon /T /P1", "", 0, {}, "Successful Test: Primary can be set to 1  DUMMY1 The X.Org Foundation", ""},
    {"tavelon /T /D0 /X1280 /Y720", "", 0, {}, "Testing resolution 1280x720 on device 0", ""},
    {"tavelon /T /Q /D0 /X1280 /Y720", "", 0, {}, "Testing resolution 1280x720 on device 0", ""},
    // Refusals.
    {"tavelon /D 1 /X1280 /Y720", "", 1, {}, "Cannot use argument \"1\" - it is not a switch.", ""},
    {"tavelon /D1 /X800", "", 0, {}, "tavelon: no change made: /Y is missing (a change needs /D, /X and /Y)", ""},
    {"tavelon /F60", "", 0, {}, "tavelon: no change made: /D /X /Y are missing (a change needs /D, /X and /Y)", ""},
    {"tavelon /L --help", "", 1, {}, "Cannot load --help - it cannot be read (No such file or directory).", ""},
    // Profiles: saved, and loaded back over DUMMY1 changed to 1024x768.
    {"tavelon /S docked.json", "", 0, {}, "Saved 2 devices to docked.json", ""},
    {"tavelon /S ~/.config/tavelon/docked.json", "", 0, {}, "", ".config/tavelon/docked.json"},
    {"tavelon /S~/docked.json", "", 0, {}, "", "docked.json"},
    {"tavelon /L docked.json", "saved desk", 0, {Dummy0, Dummy1}, "Successful Load: docked.json", ""},
    {"tavelon /L ~/.config/tavelon/docked.json", "saved desk", 0, {Dummy0, Dummy1}, "", ""},
    {"tavelon /M", "saved desk", 0, {Dummy0, Dummy1}, "  Device 1 DUMMY1 is DUMMY1, paired by connector", ""},
    {"tavelon /M desks", "saved desk", 0, {Dummy0, Dummy1}, "  Device 1 DUMMY1 is DUMMY1, paired by connector", ""},
    {"tavelon /T /M && tavelon /M", "saved desk", 0, {Dummy0, Dummy1}, "", ""},
    {"tavelon /T /L ~/.config/tavelon/docked.json", "saved desk", 0, {}, "", ""},
    {"tavelon /T /M", "saved desk", 0, {}, "  Device 1 DUMMY1 is DUMMY1, paired by connector", ""},
    {"tavelon /M /T", "saved desk", 0, {}, "  Device 1 DUMMY1 is DUMMY1, paired by connector", ""},
};

// Spans in the text that read like a command line and are none: what the program writes.
const std::set<std::string> NotCommandLines = {"tavelon 0.1"};

// Runs the line as a shell does, in the folder, with HOME and tavelon on PATH.
RunResult RunShellLine(const XServer& server, const std::string& line, const TempFolder& home) {
  const std::shared_ptr<void> held = server.HoldConnection();
  RunOptions options;
  options.Arguments = {"-c", line};
  const std::string tavelonFolder = std::filesystem::path(TAVELON_PATH).parent_path().string();
  options.Environment = {{"DISPLAY", server.Display}, {"HOME", home.Path}, {"PATH", tavelonFolder + ":" + std::getenv("PATH")}};
  options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME", "WAYLAND_DISPLAY"};
  options.TimeoutSeconds = 20;
  return RunProgram("/bin/sh", options);
}

TEST(DocExamples, CommandLinesHaveTheirOutcome) {
  const std::vector<CommandLine> shown = CommandLines();
  ASSERT_FALSE(shown.empty()) << "the pages show no command line: the reading of them is broken";
  std::set<std::string> lines;
  for (const CommandLine& each : shown) {
    if (NotCommandLines.contains(each.Line)) continue;
    lines.insert(each.Line);
    const bool known = std::any_of(Outcomes.begin(), Outcomes.end(), [&](const Outcome& outcome) { return outcome.Line == each.Line; });
    EXPECT_TRUE(known) << each.Page << " shows `" << each.Line << "`" << (each.Comment.empty() ? "" : " # " + each.Comment)
                       << ": add it to Outcomes in tests/x11/DocExamplesTest.cpp with the outcome its text states "
                          "(setup, exit code, the desk after, a line it writes)";
  }
  for (const Outcome& outcome : Outcomes) {
    SCOPED_TRACE("tavelon example: " + outcome.Line);
    EXPECT_TRUE(lines.contains(outcome.Line)) << "no page shows this line any more: remove it from Outcomes";
    if (!lines.contains(outcome.Line)) continue;
    XServer server(XServerKind::XorgDummy);
    SetUpScriptDesk(server);
    const TempFolder folder, home;
    const WorkingFolder inFolder(folder.Path);
    if (!outcome.Setup.empty()) {
      const DeskSetup& setup = DeskSetups.at(outcome.Setup);
      for (const std::vector<std::string>& step : setup.XrandrSteps) server.Xrandr(step);
      for (const std::string& line : setup.ShellLines) {
        const RunResult run = RunShellLine(server, line, home);
        ASSERT_EQ(run.ExitCode, 0) << line << "\n" << run.Out << run.Err;
      }
      server.Xrandr({"--query"});
    }
    const std::string before = Untimed(server.Xrandr({"--verbose"}));
    const RunResult run = RunShellLine(server, outcome.Line, home);
    const std::string written = ShownBy(run);
    EXPECT_EQ(run.ExitCode, outcome.ExitCode) << written;
    if (outcome.MayBeMade && Shown(server) != outcome.Desk) {
      EXPECT_EQ(Untimed(server.Xrandr({"--verbose"})), before) << written;
    } else if (outcome.Desk.empty()) {
      EXPECT_EQ(Untimed(server.Xrandr({"--verbose"})), before) << written;
    } else {
      EXPECT_EQ(Shown(server), outcome.Desk) << written;
    }
    if (!outcome.Shows.empty()) {
      EXPECT_NE(("\n" + written).find("\n" + outcome.Shows + "\n"), std::string::npos) << written;
    }
    if (!outcome.Writes.empty()) {
      EXPECT_TRUE(std::filesystem::is_regular_file(home.File(outcome.Writes)));
    }
  }
}

// README.md's first run is scripts/tavelon with no desktop: the script's note on standard
// error (the display number is the free one it finds, :40 on the page), then tavelon's
// listing on its desk, of which the page shows the first device (the text says device 1
// follows). The script itself is not run here: it configures build/ for the product alone.
TEST(DocExamples, ScriptRunBeginsAsTheReadmeShows) {
  const std::vector<Transcript> runs = TranscriptsOf("README.md", "scripts/tavelon");
  ASSERT_EQ(runs.size(), 1u) << "README.md shows one run of scripts/tavelon";
  const std::string script = ReadFile(std::string(TAVELON_SOURCE_DIR) + "/scripts/tavelon");
  const std::string echo = "echo \"No DISPLAY: ";
  const std::size_t noteAt = script.find(echo);
  ASSERT_NE(noteAt, std::string::npos) << "scripts/tavelon no longer says it starts a server";
  std::string note = script.substr(noteAt + 6, script.find("\" >&2", noteAt) - noteAt - 6);
  note.replace(note.find("$number"), 7, "40");
  XServer server(XServerKind::XorgDummy);
  SetUpScriptDesk(server);
  std::string shown = note + "\n" + ShownBy(RunTavelon(server, {}));
  EXPECT_EQ(shown.substr(0, runs[0].Shown.size()), runs[0].Shown);
}
}  // namespace
