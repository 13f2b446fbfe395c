// Fuzzes the whole program in process: the command line, the machine the display service
// describes, the answers to changes and the fate of every write all come from the input.
// The service checks on every call that the program only names devices it was told of.
#include <fuzzer/FuzzedDataProvider.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "changes/Changes.h"
#include "changes/ModeRequest.h"
#include "commandline/CmdLin.h"
#include "platform/Console.h"
#include "reports/Report.h"
#include "reports/TextReport.h"
#include "state/Devices.h"
#include "state/RunState.h"

int TavelonMain(int argc, char** argv);

namespace {

struct FuzzMode {
  DWORD Width, Height, Bits, Frequency, Fields;
  LONG X, Y;
};

struct FuzzDevice {
  std::string Name;  // up to 32 bytes, NULs included
  std::string String;
  DWORD Flags;
  bool HasCurrent;
  FuzzMode Current;
  std::vector<FuzzMode> Modes;
  LONG ChangeResult;
  LONG PrimaryResult;
};

struct ProgramEnded {
  int ExitCode;
};

std::vector<FuzzDevice> Machine;
const FuzzDevice* StagedDevice = nullptr;  // staged with CDS_NORESET, waiting for the apply call
std::string CommandLine;
std::string Out;
std::string Err;
std::size_t OutLimit;  // bytes standard output takes before it fails; 0: never fails
int OutError;
bool Console;
DWORD DevicesReported;  // devices the service has reported so far in this run

// Aborts, naming the broken rule, which the fuzzer then reports as a crash with its input.
void Check(bool holds, const char* rule) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", rule);
  std::abort();
}

// The program may only name a device that the service reported to it.
void CheckKnownDevice(LPCSTR name) {
  Check(name != nullptr, "device named");
  const std::size_t length = strnlen(name, 33);
  Check(length <= 32, "device name within 32 bytes");
  for (DWORD i = 0; i < DevicesReported && i < Machine.size(); ++i) {
    const std::string& known = Machine[i].Name;
    if (std::string_view(name, length) == std::string_view(known.data(), strnlen(known.data(), known.size()))) return;
  }
  Check(false, "only devices the service reported are named");
}

FuzzMode ConsumeMode(FuzzedDataProvider& data) {
  return {data.ConsumeIntegral<DWORD>(), data.ConsumeIntegral<DWORD>(), data.ConsumeIntegral<DWORD>(),
          data.ConsumeIntegral<DWORD>(),  data.ConsumeIntegral<DWORD>(), data.ConsumeIntegral<LONG>(),
          data.ConsumeIntegral<LONG>()};
}

void BuildRun(FuzzedDataProvider& data) {
  Machine.clear();
  StagedDevice = nullptr;
  CommandLine = "fuzz " + data.ConsumeRandomLengthString(80);
  OutLimit = data.ConsumeBool() ? data.ConsumeIntegralInRange<std::size_t>(1, 4096) : 0;
  OutError = data.PickValueInArray({101, 32, 5, 2});
  Console = data.ConsumeBool();
  const int devices = data.ConsumeIntegralInRange(0, 13);
  for (int i = 0; i < devices; ++i) {
    FuzzDevice device;
    device.Name = data.ConsumeBytesAsString(data.ConsumeIntegralInRange<std::size_t>(0, 32));
    device.String = data.ConsumeBytesAsString(data.ConsumeIntegralInRange<std::size_t>(0, 128));
    device.Flags = data.ConsumeIntegral<DWORD>();
    device.HasCurrent = data.ConsumeBool();
    device.Current = ConsumeMode(data);
    const int modes = data.ConsumeIntegralInRange(0, 40);
    for (int m = 0; m < modes; ++m) device.Modes.push_back(ConsumeMode(data));
    device.ChangeResult = data.ConsumeIntegralInRange<LONG>(-7, 2);
    device.PrimaryResult = data.ConsumeIntegralInRange<LONG>(-7, 2);
    Machine.push_back(std::move(device));
  }
}

// Program-wide state starts zero in a fresh process; here every run shares one.
void ResetProgramState() {
  std::memset(DisplayTable, 0, sizeof DisplayTable);
  std::memset(&CurrentMode, 0, sizeof CurrentMode);
  std::memset(&NewMode, 0, sizeof NewMode);
  DeviceQueryNumber = 0;
  LastCallOk = false;
  QuietMode = false;
  RunReport = ReportKind::Text;
  TestMode = false;
  ModeIndex = 0;
  ModeText.clear();
  PrevModeText.clear();
  TargetDevice = TargetWidth = TargetHeight = TargetFrequency = 0;
  PrimaryTarget = nullptr;
  Out.clear();
  Err.clear();
  DevicesReported = 0;
}

const FuzzDevice* DeviceNamed(LPCSTR name) {
  for (const FuzzDevice& device : Machine) {
    if (std::string_view(device.Name.data(), strnlen(device.Name.data(), device.Name.size())) == name) return &device;
  }
  return nullptr;
}

void Fill(const FuzzMode& from, DEVMODEA& mode) {
  mode.dmPelsWidth = from.Width;
  mode.dmPelsHeight = from.Height;
  mode.dmBitsPerPel = from.Bits;
  mode.dmDisplayFrequency = from.Frequency;
  mode.dmPosition = {from.X, from.Y};
  // Any fields a service may state, the size fields always among them.
  mode.dmFields = from.Fields | DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
}

}  // namespace

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD flags) {
  Check(device == nullptr && flags == 0 && record->cb == 168, "device query arguments");
  Check(deviceNumber <= 10, "no device query past number 10");
  if (deviceNumber >= Machine.size()) return 0;
  const FuzzDevice& answer = Machine[deviceNumber];
  std::memset(record->DeviceName, 0, sizeof record->DeviceName);
  std::memset(record->DeviceString, 0, sizeof record->DeviceString);
  std::memcpy(record->DeviceName, answer.Name.data(), answer.Name.size());
  std::memcpy(record->DeviceString, answer.String.data(), answer.String.size());
  record->StateFlags = answer.Flags;
  if (deviceNumber + 1 > DevicesReported) DevicesReported = deviceNumber + 1;
  return 1;
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
  CheckKnownDevice(deviceName);
  Check(mode->dmSize == 156 && mode->dmDriverExtra == ModeDetailsOffered, "mode query record sizes");
  const FuzzDevice* device = DeviceNamed(deviceName);
  if (device == nullptr) return 0;
  if (modeNumber == ENUM_CURRENT_SETTINGS) {
    if (!device->HasCurrent) return 0;
    Fill(device->Current, *mode);
    return 1;
  }
  if (modeNumber >= device->Modes.size()) return 0;
  Fill(device->Modes[modeNumber], *mode);
  return 1;
}

// The fuzzed machine tells no reason, as user32 does not.
std::string NoDeviceReason() { return {}; }

LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND window, DWORD flags, LPVOID parameter) {
  Check(window == nullptr && parameter == nullptr, "change call window and parameter");
  // The call that applies a staged change names no device and sends no mode.
  if (deviceName == nullptr && mode == nullptr) {
    Check(flags == 0 && StagedDevice != nullptr && !TestMode, "an apply call follows a staged change, never in a test");
    const FuzzDevice* staged = StagedDevice;
    StagedDevice = nullptr;
    return staged != nullptr ? staged->ChangeResult : DISP_CHANGE_BADPARAM;
  }
  CheckKnownDevice(deviceName);
  const DWORD test = TestMode ? CDS_TEST : 0;
  const DWORD staging = CDS_UPDATEREGISTRY | CDS_NORESET;
  Check(mode == nullptr ? flags == (CDS_SET_PRIMARY | test)
                        : (flags == test || (flags == staging && !TestMode)) && mode->dmSize == 156,
        "change call mode and flags; a test run changes nothing");
  const FuzzDevice* device = DeviceNamed(deviceName);
  if (device == nullptr) return DISP_CHANGE_BADPARAM;
  if (flags == staging) {
    Check(StagedDevice == nullptr, "one device staged at a time");
    StagedDevice = device;
    return DISP_CHANGE_SUCCESSFUL;
  }
  return mode != nullptr ? device->ChangeResult : device->PrimaryResult;
}

void StartProcess() {}
const char* ProcessCommandLine() { return CommandLine.c_str(); }
const char* NextCommandLineChar(const char* at) { return *at == '\0' ? at : at + 1; }
int OpenStdOut() { return 0; }
bool StdOutIsConsole() { return Console; }

int WriteStdOut(const char* bytes, std::size_t count) {
  if (OutLimit != 0 && Out.size() + count > OutLimit) return OutError;
  Out.append(bytes, count);
  return 0;
}

void WriteStdErr(const std::string& text) { Err += text; }
std::string ModuleName() { return "fuzz"; }
std::uint32_t ModuleOffset(const void*) { return 0; }
void EndProcess(int exitCode) { throw ProgramEnded{exitCode}; }

namespace {

// Whether the command line names a profile switch (S, L or M), read as the program reads it: a
// profile run reads and writes the files its switches name, which an input must never reach.
bool NamesAFile(const std::string& commandLine) {
  const std::vector<std::string> arguments = SplitCommandLine(commandLine.c_str());
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const char letter = IsSwitch(arguments[i]) ? LoCase(arguments[i][1]) : '\0';
    if (letter == 's' || letter == 'l' || letter == 'm') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  BuildRun(provider);
  if (NamesAFile(CommandLine)) return -1;  // not kept in the corpus
  ResetProgramState();
  int exitCode = -1;
  try {
    char program[] = "fuzz";
    char* argv[] = {program, nullptr};
    TavelonMain(1, argv);
  } catch (const ProgramEnded& end) {
    exitCode = end.ExitCode;
  }
  Check(exitCode == 0 || exitCode == 1, "exit code 0 or 1");
  Check(StagedDevice == nullptr, "a staged change is applied before the run ends");
  // Standard error: the reasons a change was not made, each one line of text naming the
  // program, then at most the failure report.
  std::string_view err = Err;
  while (err.rfind("fuzz: ", 0) == 0) {
    const std::size_t end = err.find("\r\n");
    Check(end != std::string_view::npos, "a reason ends in CR LF");
    for (const char c : err.substr(0, end)) Check(static_cast<unsigned char>(c) >= 32, "a reason is one line of text");
    err.remove_prefix(end + 2);
  }
  Check(err.empty() || (exitCode == 1 && err.rfind("Exception EInOutError in module fuzz at 00000000.\r\n", 0) == 0),
        "standard error holds only the reasons and the failure report");
  for (std::size_t at = Out.find('\n'); at != std::string::npos; at = Out.find('\n', at + 1)) {
    Check(at > 0 && Out[at - 1] == '\r', "every line ends in CR LF");
  }
  // Whatever the service names its devices, the terminal gets no control character of theirs.
  for (const char c : Out) Check(static_cast<unsigned char>(c) >= 32 || c == '\r' || c == '\n', "no control characters");
  if (RunReport == ReportKind::Json && err.empty() && !Out.empty()) Check(nlohmann::json::accept(Out), "one valid JSON document");
  return 0;
}
