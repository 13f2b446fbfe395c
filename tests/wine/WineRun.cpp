#include "WineRun.h"

#include <utility>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

const std::string TavelonExe = TAVELON_EXE_PATH;
const std::string ProbeExe = WINE_PROBE_PATH;

namespace {

const std::string Wine = WINE_PATH;
const std::string WineServer = WINESERVER_PATH;

// Wine boots slowly and leaves services running that inherit the standard descriptors of
// whoever started them; files, not pipes, let those runs end when the program ends.
RunOptions QuietOptions(const WineMachine& machine, std::vector<std::string> arguments, int timeoutSeconds) {
  RunOptions options;
  options.Arguments = std::move(arguments);
  options.Output = StdOutKind::File;
  options.OutputFile = machine.Work.File("daemon.out");
  options.ErrorFile = machine.Work.File("daemon.err");
  options.TimeoutSeconds = timeoutSeconds;
  return options;
}

void Require(const RunResult& run, const std::string& what) {
  if (run.ExitCode != 0 || run.TimedOut) {
    std::string err = run.Err;
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    throw std::runtime_error(what + " failed (exit " + std::to_string(run.ExitCode) + "): " + err);
  }
}

}  // namespace

WineMachine::WineMachine() {
  // In full runs, with other machines booting beside this one, wineboot -i has ended at once
  // with exit code 1, and a second wineboot in the same prefix then found it half made
  // ("could not load kernel32.dll"). A boot that fails is therefore retried from nothing:
  // server ended, prefix removed.
  std::string failures;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    try {
      Boot();
      return;
    } catch (const std::runtime_error& failure) {
      failures += (failures.empty() ? "" : "; then ") + std::string(failure.what());
    }
    EndServer();
    std::error_code ignored;
    std::filesystem::remove_all(PrefixPath(), ignored);
  }
  throw std::runtime_error(failures);
}

void WineMachine::Boot() {
  // The server runs until the destructor ends it, so the services wineboot starts stay up
  // with it and no later run starts them again with its own descriptors.
  std::filesystem::create_directory(PrefixPath());
  RunOptions server = QuietOptions(*this, {"-p"}, 60);
  AddEnvironment(server);
  Require(RunProgram(WineServer, server), "wineserver -p");
  Require(Run("wineboot", QuietOptions(*this, {"-i"}, 240)), "wineboot -i");
}

WineMachine::~WineMachine() { EndServer(); }

void WineMachine::EndServer() {
  RunOptions kill = QuietOptions(*this, {"-k"}, 60);
  AddEnvironment(kill);
  RunProgram(WineServer, kill);
  // Debian's Wine makes the server's socket folder with mkdtemp, as /tmp/wine-XXXXXX when
  // TMPDIR is unset, and writes its name into the prefix's file "wineserver"; the folder
  // outlives the server, so it goes here with the rest. (With /run/user/<uid> present Wine
  // uses <that>/wine instead, shared with the user's own Wine, and writes no such file.)
  std::ifstream named(PrefixPath() + "/wineserver");
  std::string folder;
  if (std::getline(named, folder) && std::regex_match(folder, std::regex(R"(wine-[A-Za-z0-9]{6})"))) {
    std::error_code ignored;
    std::filesystem::remove_all("/tmp/" + folder, ignored);
  }
}

void WineMachine::AddEnvironment(RunOptions& options) const {
  options.Environment.insert(options.Environment.end(), {
      {"WINEPREFIX", PrefixPath()},
      {"WINEDEBUG", "-all"},
      {"DISPLAY", Server.Display},
      // No Mono, Gecko or menu entries: they would ask questions or write outside the prefix.
      {"WINEDLLOVERRIDES", "mscoree,mshtml,winemenubuilder.exe=d"},
  });
  // Debian 13's Wine 10 (10.0~repack-6) aborts in every wineserver and every program with
  // "free(): invalid pointer" whenever TMPDIR is set: its choice of the server's folder frees
  // the variable's own text. Unset, the folder goes under /tmp on Debian 12 and 13 alike.
  options.Unset.push_back("TMPDIR");
}

RunResult WineMachine::Run(const std::string& program, RunOptions options) const {
  options.Arguments.insert(options.Arguments.begin(), program);
  AddEnvironment(options);
  return RunProgram(Wine, options);
}

RunResult WineMachine::RunCommandLine(const std::string& line, StdOutKind output) const {
  const std::string batch = Work.File("run.cmd");
  WriteFile(batch, "@" + line + "\r\n");
  RunOptions options;
  options.Arguments = {"/c", WindowsPath(batch)};
  options.Output = output;
  options.OutputFile = Work.File("cmd.out");
  return Run("cmd", options);
}

std::vector<ProbedDevice> WineMachine::Probe() const {
  RunOptions options;
  options.Arguments = {"displays"};
  const RunResult run = Run(ProbeExe, options);
  Require(run, "wine-probe displays");
  std::vector<ProbedDevice> devices;
  std::istringstream lines(run.Out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "device") {
      std::string flagsWord;
      devices.emplace_back();
      int number = 0;
      fields >> number >> flagsWord >> devices.back().Flags;
    } else if (devices.empty()) {
      throw std::runtime_error("probe line before any device: " + line);
    } else if (kind == "name") {
      devices.back().Name = line.substr(5);
    } else if (kind == "string") {
      devices.back().String = line.substr(7);
    } else if (kind == "current") {
      ProbedMode& mode = devices.back().Current;
      devices.back().HasCurrent =
          static_cast<bool>(fields >> mode.Width >> mode.Height >> mode.Bits >> mode.Frequency >> mode.X >> mode.Y);
    } else if (kind == "mode") {
      ProbedMode mode;
      int number = 0;
      fields >> number >> mode.Width >> mode.Height >> mode.Bits >> mode.Frequency;
      devices.back().Modes.push_back(mode);
    } else {
      throw std::runtime_error("unknown probe line: " + line);
    }
  }
  return devices;
}

std::unique_ptr<WineMachine> WineSuite::Machine;
std::string WineSuite::StartFailure;

void WineSuite::SetUpTestSuite() {
  StartFailure.clear();
  try {
    Machine = std::make_unique<WineMachine>();
  } catch (const std::exception& failure) {
    StartFailure = failure.what();
  }
}

void WineSuite::TearDownTestSuite() { Machine.reset(); }

void WineSuite::SetUp() {
  if (!Machine) FAIL() << "the Wine machine did not start: " << StartFailure;
}

RunResult WineSuite::Tavelon(std::vector<std::string> arguments, StdOutKind output) {
  RunOptions options;
  options.Arguments = std::move(arguments);
  options.Output = output;
  options.OutputFile = Machine->Work.File("tavelon.out");
  return Machine->Run(TavelonExe, options);
}

std::string WineMachine::WindowsPath(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}
