// The simulated machine: the three display calls answered from a JSON fixture, for tests.
// TAVELON_SIM_MACHINE names the fixture; TAVELON_SIM_LOG, when set, names a file that gets
// one JSON object per line for every call, written at once so that it interleaves in order
// with whatever else is written to the same file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "../DisplayService.h"
#include "../desktop/DeviceRecord.h"

namespace {

using nlohmann::json;

// A mode as the fixture gives it, copied into the caller's DEVMODEA by FillMode. Fields starts as
// bits, width and height, so a fixture mode without "fields" still marks those three as filled; a
// "fields" value replaces that default outright.
struct SimMode {
  DWORD Width = 0;   // pixels
  DWORD Height = 0;  // pixels
  DWORD Bits = 0;    // per pixel
  DWORD Frequency = 0;  // Hz
  DWORD RefreshMilliHz = 0;  // the exact rate; the fixture's "refresh_mhz", else Frequency's
  DWORD DetailFlags = 0;     // MODE_DETAIL_*: "is_current", "preferred", "logical_units"
  bool Interlaced = false;
  DWORD Fields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  LONG X = 0;
  LONG Y = 0;
  DWORD Orientation = 0;  // DMDO_*; in the record when "fields" has DM_DISPLAYORIENTATION
  DWORD ScaleMilli = 0;   // the current mode's details: "scale_milli", "logical_width", ...
  DWORD LogicalWidth = 0;
  DWORD LogicalHeight = 0;
};

// The monitor a device drives, as its record and the details behind it tell it.
struct SimMonitor {
  std::string DeviceId;  // "MONITOR\\DEL4321\\..."
  std::string Key;       // the service that keeps its settings
  // Copied whole into the monitor record by FillMonitor; MonitorOf sets MONITOR_DETAIL_EDID here
  // only when the fixture gives "vendor_code".
  MonitorIdentityDetails Details{};
};

// One display device of the fixture, found by its Name compared byte for byte. An absent Current
// makes the current-settings query answer 0. ChangeResult and PrimaryResult are what
// ChangeDisplaySettingsExA answers for this device with a mode and without one; a fixture that
// omits them gives 0.
struct SimDevice {
  std::string Name;    // bytes
  std::string String;  // bytes
  DWORD Flags = 0;
  std::optional<SimMonitor> Monitor;
  std::optional<SimMode> Current;
  std::vector<SimMode> Modes;
  LONG ChangeResult = 0;
  LONG PrimaryResult = 0;
};

using SimDevices = std::vector<SimDevice>;

// Set before the fixture is read, so LoadMachine parses at most once; a failed read exits the
// process and is never retried.
bool Loaded = false;
std::string NoDeviceText;  // the fixture's "no_device_reason"
// The listing until a change succeeds; after that, AfterChange if the fixture has "after_change",
// otherwise still this one (see Devices).
SimDevices Before;
std::optional<SimDevices> AfterChange;
// Set only by a successful ChangeDisplaySettingsExA that neither tests nor stages, and never
// cleared again.
bool Changed = false;
// -1 when TAVELON_SIM_LOG is unset; every Log call is guarded by Logging().
int LogFile = -1;
// The devices whose changes were staged (CDS_NORESET) and wait for the call that applies them,
// and those staged with CDS_TEST for the call that tests them.
std::vector<std::string> Staged;
std::vector<std::string> StagedTest;

// Writes straight to the descriptor and leaves with _Exit(2), which runs no atexit handlers or
// static destructors, so a fixture fault ends the run with status 2 and this line alone.
[[noreturn]] void FixtureError(const std::string& why) {
  const std::string text = "tavelon-sim: unusable machine fixture: " + why + "\n";
  // The result is tested only so it is consumed; a failed write changes nothing, as the exit
  // follows.
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) {
    // Nothing more can be said.
  }
  std::_Exit(2);
}

// Fixture texts are bytes: each character of the JSON string is one byte, 0 to 255.
std::string BytesOf(const json& value, std::size_t maxBytes, const char* what) {
  // The JSON parser hands back UTF-8, which is decoded here to code points up to U+00FF, one byte
  // each. For "é" the bytes C3 A9 give ((0xC3 & 0x1F) << 6) | (0xA9 & 0x3F) = 0xC0 | 0x29 = 0xE9.
  // A lead above 0xC3, a three- or four-byte sequence, or a lead byte as the last byte all end in
  // FixtureError.
  const std::string utf8 = value.get<std::string>();
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      bytes += static_cast<char>(lead);
      i += 1;
    } else if ((lead & 0xE0) == 0xC0 && lead <= 0xC3 && i + 1 < utf8.size()) {
      bytes += static_cast<char>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      i += 2;
    } else {
      FixtureError(std::string(what) + " holds a character above \\u00ff");
    }
  }
  // The limit counts decoded bytes, so "ÿ" counts as one, though it is two bytes in the JSON.
  if (bytes.size() > maxBytes) FixtureError(std::string(what) + " is longer than " + std::to_string(maxBytes) + " bytes");
  return bytes;
}

// Bytes back to a JSON string, byte n as character n.
std::string TextOf(const char* bytes) {
  // The inverse of BytesOf, stopping at the first zero byte: 0xE9 becomes 0xC0 | (0xE9 >> 6) =
  // 0xC3, then 0x80 | 0x29 = 0xA9.
  std::string utf8;
  for (const char* at = bytes; *at != '\0'; ++at) {
    const auto byte = static_cast<unsigned char>(*at);
    if (byte < 0x80) {
      utf8 += static_cast<char>(byte);
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

// An absent key gives otherwise. A value that is not a number makes get throw a json exception,
// which LoadMachine turns into FixtureError. The range check then rejects, for example, -1 or
// 4294967296.
DWORD Unsigned(const json& object, const char* key, DWORD otherwise) {
  if (!object.contains(key)) return otherwise;
  const auto value = object.at(key).get<std::int64_t>();
  if (value < 0 || value > 0xFFFFFFFFll) FixtureError(std::string(key) + " is not an unsigned 32-bit number");
  return static_cast<DWORD>(value);
}

// An absent key gives 0, not a default of the caller's choosing.
LONG Signed(const json& object, const char* key) {
  if (!object.contains(key)) return 0;
  const auto value = object.at(key).get<std::int64_t>();
  if (value < INT32_MIN || value > INT32_MAX) FixtureError(std::string(key) + " is not a signed 32-bit number");
  return static_cast<LONG>(value);
}

SimMode ModeOf(const json& object) {
  SimMode mode;
  mode.Width = Unsigned(object, "width", 0);
  mode.Height = Unsigned(object, "height", 0);
  mode.Bits = Unsigned(object, "bits", 0);
  mode.Frequency = Unsigned(object, "frequency", 0);
  // The exact rate defaults to Frequency × 1000, worked in 64 bits and clamped to 0xFFFFFFFF so it
  // cannot wrap: a frequency of 60 gives 60000.
  mode.RefreshMilliHz = Unsigned(object, "refresh_mhz", static_cast<DWORD>(std::min<std::uint64_t>(
                                                            std::uint64_t(mode.Frequency) * 1000, 0xFFFFFFFFu)));
  if (object.value("is_current", false)) mode.DetailFlags |= MODE_DETAIL_CURRENT;
  if (object.value("preferred", false)) mode.DetailFlags |= MODE_DETAIL_PREFERRED;
  if (object.value("logical_units", false)) mode.DetailFlags |= MODE_DETAIL_LOGICAL_UNITS;
  mode.Interlaced = object.value("interlaced", false);
  mode.Fields = Unsigned(object, "fields", mode.Fields);
  mode.X = Signed(object, "x");
  mode.Y = Signed(object, "y");
  mode.Orientation = Unsigned(object, "orientation", 0);
  mode.ScaleMilli = Unsigned(object, "scale_milli", 0);
  mode.LogicalWidth = Unsigned(object, "logical_width", 0);
  mode.LogicalHeight = Unsigned(object, "logical_height", 0);
  return mode;
}

// Copies at most N-1 bytes and no terminator. The last byte, and every byte past the copy, keep
// the zero that the value-initialized MonitorIdentityDetails gave them; an absent key copies
// nothing.
template <std::size_t N>
void CopyField(CHAR (&field)[N], const json& object, const char* key) {
  const std::string bytes = BytesOf(object.value(key, json("")), N - 1, key);
  std::memcpy(field, bytes.data(), bytes.size());
}

SimMonitor MonitorOf(const json& object) {
  SimMonitor monitor;
  monitor.DeviceId = BytesOf(object.value("device_id", json("MONITOR\\Default_Monitor")), 127, "device_id");
  monitor.Key = BytesOf(object.value("key", json("sim")), 127, "key");
  MonitorIdentityDetails& details = monitor.Details;
  CopyField(details.Connector, object, "connector");
  CopyField(details.Make, object, "make");
  CopyField(details.Model, object, "model");
  CopyField(details.Serial, object, "serial");
  // The EDID identity is all or nothing: without "vendor_code", ProductCode and SerialNumber stay
  // 0 and the flag stays clear.
  if (object.contains("vendor_code")) {
    CopyField(details.VendorCode, object, "vendor_code");
    details.ProductCode = Unsigned(object, "product_code", 0);
    details.SerialNumber = Unsigned(object, "serial_number", 0);
    details.Flags |= MONITOR_DETAIL_EDID;
  }
  return monitor;
}

// "devices" is required; at() throws when it is missing, and LoadMachine reports that as a fixture
// error. "after_change" goes through here too, so it needs a "devices" array of its own.
SimDevices DevicesOf(const json& machine) {
  SimDevices devices;
  for (const json& entry : machine.at("devices")) {
    SimDevice device;
    device.Name = BytesOf(entry.value("name", json("")), 32, "name");
    device.String = BytesOf(entry.value("string", json("")), 128, "string");
    device.Flags = Unsigned(entry, "flags", 0);
    if (entry.contains("monitor")) device.Monitor = MonitorOf(entry.at("monitor"));
    // A "current" of null means the same as an absent one: the device shows no mode.
    if (entry.contains("current") && !entry.at("current").is_null()) device.Current = ModeOf(entry.at("current"));
    if (entry.contains("modes")) {
      const json& modes = entry.at("modes");
      device.Modes.reserve(modes.size());
      // The position in this array is the mode number that EnumDisplaySettingsA takes.
      for (const json& mode : modes) device.Modes.push_back(ModeOf(mode));
    }
    device.ChangeResult = Signed(entry, "change_result");
    device.PrimaryResult = Signed(entry, "primary_result");
    devices.push_back(std::move(device));
  }
  return devices;
}

// Called first by each display call, so the fixture is read at the first call and not before. Any
// fault exits with status 2.
void LoadMachine() {
  if (Loaded) return;
  Loaded = true;
  const char* path = std::getenv("TAVELON_SIM_MACHINE");
  if (path == nullptr) FixtureError("TAVELON_SIM_MACHINE is not set");
  std::ifstream file(path, std::ios::binary);
  if (!file) FixtureError(std::string("cannot read ") + path);
  try {
    const json machine = json::parse(file);
    Before = DevicesOf(machine);
    NoDeviceText = BytesOf(machine.value("no_device_reason", json("")), 4096, "no_device_reason");
    if (machine.contains("after_change")) AfterChange = DevicesOf(machine.at("after_change"));
  } catch (const json::exception& error) {
    FixtureError(std::string(path) + ": " + error.what());
  }
  if (const char* logPath = std::getenv("TAVELON_SIM_LOG")) {
    // O_APPEND puts each line at the file's end at the moment of writing, even when other
    // processes write to the same file.
    LogFile = open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (LogFile == -1) FixtureError(std::string("cannot open the call log ") + logPath);
  }
}

// Once a change has succeeded, the "after_change" listing answers every later call, when the
// fixture has one.
const SimDevices& Devices() { return Changed && AfterChange ? *AfterChange : Before; }

// Looks only in the current listing, so after a change a device missing from "after_change" is no
// longer found. A null name finds nothing.
const SimDevice* DeviceNamed(LPCSTR name) {
  if (name == nullptr) return nullptr;
  for (const SimDevice& device : Devices()) {
    if (device.Name == name) return &device;
  }
  return nullptr;
}

bool Logging() { return LogFile != -1; }

// One write per line; a short write is treated as a fixture error and ends the run.
void Log(const json& line) {
  const std::string text = line.dump() + "\n";
  if (write(LogFile, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    FixtureError("cannot write the call log");
  }
}

// Everything from dmSize up to the end of DEVMODEA is zeroed first, so any member the mode does
// not set reads 0. Driver-extra bytes beyond the record are left untouched.
void FillMode(const SimMode& from, DEVMODEA& mode) {
  // The service answers a whole record; only the caller's size fields survive.
  const WORD size = mode.dmSize;
  const WORD driverExtra = mode.dmDriverExtra;
  std::memset(&mode, 0, sizeof mode);
  mode.dmSize = size;
  mode.dmDriverExtra = driverExtra;
  mode.dmFields = from.Fields;
  mode.dmPosition = {from.X, from.Y};
  mode.dmBitsPerPel = from.Bits;
  mode.dmPelsWidth = from.Width;
  mode.dmPelsHeight = from.Height;
  mode.dmDisplayFrequency = from.Frequency;
  mode.dmDisplayOrientation = from.Orientation;
  // dmDisplayFlags stays 0 unless the mode is interlaced.
  if (from.Interlaced) mode.dmDisplayFlags = DM_INTERLACED;
  FillModeDetails(mode, from.RefreshMilliHz, from.DetailFlags, from.ScaleMilli, from.LogicalWidth, from.LogicalHeight);
}

// A change's mode as logged; an exact rate it carries in its details is logged as exact_mhz.
json ModeJson(const DEVMODEA& mode) {
  // Logs the mode the caller asked for. Orientation appears only when dmFields holds
  // DM_DISPLAYORIENTATION, and exact_mhz and scale_milli only when ExactRateAsked or ScaleAsked
  // report them.
  json logged = {{"width", mode.dmPelsWidth},       {"height", mode.dmPelsHeight},
                 {"bits", mode.dmBitsPerPel},       {"frequency", mode.dmDisplayFrequency},
                 {"fields", mode.dmFields},         {"x", mode.dmPosition.x},
                 {"y", mode.dmPosition.y},          {"size", mode.dmSize},
                 {"driver_extra", mode.dmDriverExtra}};
  std::int64_t exactMilliHz = 0;
  if (ExactRateAsked(mode, exactMilliHz)) logged["exact_mhz"] = exactMilliHz;
  if ((mode.dmFields & DM_DISPLAYORIENTATION) != 0) logged["orientation"] = mode.dmDisplayOrientation;
  std::int64_t scaleMilli = 0;
  if (ScaleAsked(mode, scaleMilli)) logged["scale_milli"] = scaleMilli;
  return logged;
}

}  // namespace

namespace {

// The record of the monitor on the named device, and its details where the caller offers room.
bool FillMonitor(LPCSTR deviceName, DWORD deviceNumber, DisplayDeviceShortA* record) {
  const SimDevice* device = DeviceNamed(deviceName);
  // Only monitor number 0 exists, and only for a device with a "monitor". The caller's cb must
  // cover at least the long record.
  if (device == nullptr || !device->Monitor || deviceNumber != 0 || record->cb < sizeof(DisplayDeviceLongA)) return false;
  DetailedMonitorRecord filled{};
  filled.Device.cb = record->cb;
  // At most 22 bytes of the device name plus the 9 of "\Monitor0" gives at most 31 bytes, and the
  // zeroed record supplies the terminator.
  const std::string name = device->Name.substr(0, 22) + "\\Monitor0";
  std::memcpy(filled.Device.DeviceName, name.data(), name.size());
  std::memcpy(filled.Device.DeviceString, device->String.data(), device->String.size());
  // A listed monitor is always attached; it counts as active only when its device has
  // DISPLAY_DEVICE_ATTACHED_TO_DESKTOP.
  filled.Device.StateFlags = MONITOR_RECORD_ATTACHED |
                             ((device->Flags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0 ? MONITOR_RECORD_ACTIVE : 0);
  std::memcpy(filled.Device.DeviceID, device->Monitor->DeviceId.data(), device->Monitor->DeviceId.size());
  std::memcpy(filled.Device.DeviceKey, device->Monitor->Key.data(), device->Monitor->Key.size());
  filled.Details = device->Monitor->Details;
  // Only min(cb, sizeof filled) bytes go back, so a record shorter than DetailedMonitorRecord gets
  // no details, or only part of them. The caller's cb returns unchanged because filled carries it.
  std::memcpy(record, &filled, std::min<std::size_t>(record->cb, sizeof filled));
  return true;
}

}  // namespace

// With a device name this asks for that device's monitor; without one it asks for the adapter at
// deviceNumber in the current listing.
BOOL EnumDisplayDevicesA(LPCSTR deviceName, DWORD deviceNumber, DisplayDeviceShortA* record, DWORD) {
  LoadMachine();
  if (deviceName != nullptr) {
    const bool found = FillMonitor(deviceName, deviceNumber, record);
    if (Logging()) {
      Log({{"call", "EnumDisplayDevicesA"}, {"name", TextOf(deviceName)}, {"device", deviceNumber}, {"result", found ? 1 : 0}});
    }
    return found ? 1 : 0;
  }
  const SimDevices& devices = Devices();
  const bool found = deviceNumber < devices.size() && record->cb >= sizeof(DisplayDeviceShortA);
  if (found) {
    const SimDevice& device = devices[deviceNumber];
    // Zeroed first, so a shorter name does not leave bytes from whatever the record held before.
    std::memset(record->DeviceName, 0, sizeof record->DeviceName);
    std::memset(record->DeviceString, 0, sizeof record->DeviceString);
    std::memcpy(record->DeviceName, device.Name.data(), device.Name.size());
    std::memcpy(record->DeviceString, device.String.data(), device.String.size());
    record->StateFlags = device.Flags;
  }
  if (Logging()) Log({{"call", "EnumDisplayDevicesA"}, {"device", deviceNumber}, {"result", found ? 1 : 0}});
  return found ? 1 : 0;
}

// On failure the caller's mode is left as it was. The mode number is logged as signed, so a number
// of 2^31 or more shows as negative.
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
  LoadMachine();
  const SimDevice* device = DeviceNamed(deviceName);
  const SimMode* answer = nullptr;
  if (device != nullptr) {
    if (modeNumber == ENUM_CURRENT_SETTINGS) {
      if (device->Current) answer = &*device->Current;
    } else if (modeNumber < device->Modes.size()) {
      answer = &device->Modes[modeNumber];
    }
  }
  if (answer != nullptr) FillMode(*answer, *mode);
  if (Logging()) {
    Log({{"call", "EnumDisplaySettingsA"},
         {"name", TextOf(deviceName != nullptr ? deviceName : "")},
         {"mode", static_cast<std::int32_t>(modeNumber)},
         {"result", answer != nullptr ? 1 : 0}});
  }
  return answer != nullptr ? 1 : 0;
}

// The fixture's "no_device_reason", or an empty string when it has none.
std::string NoDeviceReason() {
  LoadMachine();
  return NoDeviceText;
}

// A device and a mode with CDS_NORESET: the device is staged and the answer is success, whatever
// its ChangeResult. No device and no mode: the staged list is applied. A device with no mode: its
// PrimaryResult. An unknown device: DISP_CHANGE_BADPARAM, and nothing is staged.
LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND, DWORD flags, LPVOID) {
  LoadMachine();
  const SimDevice* device = DeviceNamed(deviceName);
  LONG result = DISP_CHANGE_BADPARAM;
  const bool test = (flags & CDS_TEST) != 0;
  const bool applyStaged = deviceName == nullptr && mode == nullptr;
  if (applyStaged) {
    // The staged changes are made (or tested) now, and answered as the first of their devices
    // to refuse its change is; nothing staged is nothing to do.
    std::vector<std::string>& staged = test ? StagedTest : Staged;
    result = DISP_CHANGE_SUCCESSFUL;
    for (const std::string& name : staged) {
      const SimDevice* stagedDevice = DeviceNamed(name.c_str());
      // A staged device that the current listing no longer holds answers DISP_CHANGE_BADPARAM.
      const LONG answer = stagedDevice != nullptr ? stagedDevice->ChangeResult : DISP_CHANGE_BADPARAM;
      if (answer != DISP_CHANGE_SUCCESSFUL) {
        result = answer;
        break;
      }
    }
    // Cleared even when a device refused, so a refused batch is not tried again by the next apply.
    staged.clear();
  } else if (device != nullptr) {
    result = mode != nullptr ? device->ChangeResult : device->PrimaryResult;
  }
  // A staged change waits for the call that applies it: it is kept, and changes nothing yet.
  const bool staging = (flags & CDS_NORESET) != 0 && device != nullptr && mode != nullptr;
  if (staging) {
    (test ? StagedTest : Staged).push_back(device->Name);
    result = DISP_CHANGE_SUCCESSFUL;
  }
  if (Logging()) {
    Log({{"call", "ChangeDisplaySettingsExA"},
         {"name", TextOf(deviceName != nullptr ? deviceName : "")},
         {"mode", mode != nullptr ? ModeJson(*mode) : json(nullptr)},
         {"flags", flags},
         {"result", result}});
  }
  // A tested change changes nothing.
  if (result == DISP_CHANGE_SUCCESSFUL && !test && !staging) Changed = true;
  return result;
}
