// Tavelon.exe and the probe under Wine on a private dummy X server: one fresh Wine prefix
// per machine, its wineserver kept running for the machine's life and ended with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Process.h"
#include "XServer.h"

// One mode as the probe read it from EnumDisplaySettingsA.
struct ProbedMode {
  std::uint32_t Width = 0;        // pixels
  std::uint32_t Height = 0;       // pixels
  std::uint32_t Bits = 0;         // per pixel
  std::uint32_t Frequency = 0;    // Hz
  std::int32_t X = 0, Y = 0;      // desktop position, current mode only
};

// One device as the probe read it, with its long DISPLAY_DEVICEA record.
struct ProbedDevice {
  std::string Name;
  std::string String;
  std::uint32_t Flags = 0;
  bool HasCurrent = false;
  ProbedMode Current;
  std::vector<ProbedMode> Modes;  // in the service's order
};

class WineMachine {
 public:
  // Starts the X server, makes a fresh prefix and boots it. Throws when it cannot.
  WineMachine();
  // Ends the prefix's wineserver and every Wine process in it, then the X server.
  ~WineMachine();
  WineMachine(const WineMachine&) = delete;
  WineMachine& operator=(const WineMachine&) = delete;

  // Runs a Windows program (a path on this machine) under wine with the options' arguments
  // and output; the machine's Wine environment is added to the options'.
  RunResult Run(const std::string& program, RunOptions options) const;

  // Runs a command line through Wine's cmd from a batch file, so that the line reaches the
  // program exactly as written.
  RunResult RunCommandLine(const std::string& line, StdOutKind output = StdOutKind::Pipe) const;

  // What the display service answers now, read by the probe.
  std::vector<ProbedDevice> Probe() const;

  // The Windows form of a path on this machine (Wine's drive Z: is the root).
  static std::string WindowsPath(const std::string& path);

  DummyXServer Server{2};
  TempFolder Work;

 private:
  // Starts the prefix's wineserver and makes the prefix; throws when either fails.
  void Boot();
  // Ends the prefix's wineserver and every Wine process in it.
  void EndServer();
  // The machine's Wine environment, added to a run's options.
  void AddEnvironment(RunOptions& options) const;
  std::string PrefixPath() const { return Work.File("prefix"); }
};

// A suite of tests that share one machine, started before the first of them. A machine that
// cannot start fails each test with the reason: thrown from SetUpTestSuite, GoogleTest would
// mark the tests skipped instead, and ctest would count them as skipped, not failed.
class WineSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // Tavelon.exe on the suite's machine with these arguments; its standard output goes
  // through a file of the machine's when output is a file.
  static RunResult Tavelon(std::vector<std::string> arguments, StdOutKind output = StdOutKind::Pipe);

  static std::unique_ptr<WineMachine> Machine;

 private:
  static std::string StartFailure;
};

// Paths of the programs under test, from the build.
extern const std::string TavelonExe;
extern const std::string ProbeExe;
