// The JSON document of a run (switch J), built with nlohmann-json and written in ASCII:
// names and descriptions are the service's bytes, so a byte that is not UTF-8 is written as
// \ufffd, a control character or any other character outside ASCII as its \u escape; the
// document stays valid JSON, and harmless on any terminal or code page, whatever the service
// said.
#include "JsonReport.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "ChangeOutcomes.h"
#include "Output.h"
#include "state/Devices.h"

namespace {

// Keys in the order written here: a reader sees a device's number and name first.
using json = nlohmann::ordered_json;

json Document;  // null until the run records something
json* Listing = nullptr;  // the listing devices are added to

// A rate in mHz as Hz with its decimals.
json HzJson(std::int64_t milliHz) { return double(milliHz) / 1000; }

// A mode with its exact rate: the details' where the service gives them, else the record's
// whole rate, which is then the exact one (Windows lists whole rates).
json ModeJson(const DEVMODEA& mode, const DisplayModeDetails* details) {
  return {{"width", mode.dmPelsWidth},
          {"height", mode.dmPelsHeight},
          {"bits", mode.dmBitsPerPel},
          {"refresh", mode.dmDisplayFrequency},
          {"refresh_exact", details != nullptr ? HzJson(details->RefreshMilliHz) : json(mode.dmDisplayFrequency)}};
}

// A listed mode, marked: current (the service says, or, where it gives no details, the mode
// equal to the current one), preferred (null where the service does not say), interlaced.
json ListedModeJson(const DEVMODEA& mode, const DisplayModeDetails* details, const DEVMODEA* current) {
  json listed = ModeJson(mode, details);
  const bool sameAsCurrent = current != nullptr && mode.dmPelsWidth == current->dmPelsWidth &&
                             mode.dmPelsHeight == current->dmPelsHeight &&
                             mode.dmBitsPerPel == current->dmBitsPerPel &&
                             mode.dmDisplayFrequency == current->dmDisplayFrequency &&
                             mode.dmDisplayFlags == current->dmDisplayFlags;
  listed["current"] = details != nullptr ? (details->Flags & MODE_DETAIL_CURRENT) != 0 : sameAsCurrent;
  listed["preferred"] = details != nullptr ? json((details->Flags & MODE_DETAIL_PREFERRED) != 0) : json(nullptr);
  listed["interlaced"] = (mode.dmDisplayFlags & DM_INTERLACED) != 0;
  return listed;
}

// A scale in 1/1000 as a number with its decimals.
json ScaleJson(std::int64_t milli) { return double(milli) / 1000; }

// The current mode with its place on the desk: the position, the rotation, the scale (null
// where the service has none) and the size the monitor takes there, in the compositor's
// logical units where it divides the desktop by a scale.
json CurrentModeJson(const DEVMODEA& mode, const DisplayModeDetails* details) {
  json current = ModeJson(mode, details);
  current["position"] = (mode.dmFields & DM_POSITION) != 0
                            ? json{{"x", mode.dmPosition.x}, {"y", mode.dmPosition.y}}
                            : json(nullptr);
  current["rotation"] = (mode.dmFields & DM_DISPLAYORIENTATION) != 0 && mode.dmDisplayOrientation <= DMDO_270
                            ? json(mode.dmDisplayOrientation * 90)
                            : json(nullptr);
  const bool scaled = details != nullptr && details->ScaleMilli != 0;
  current["scale"] = scaled ? ScaleJson(details->ScaleMilli) : json(nullptr);
  const bool logical = details != nullptr && details->LogicalWidth != 0 && details->LogicalHeight != 0;
  current["logical_size"] = {{"width", logical ? details->LogicalWidth : mode.dmPelsWidth},
                             {"height", logical ? details->LogicalHeight : mode.dmPelsHeight}};
  return current;
}

// Each listed device's mirror group: the lowest number among the devices on at the same
// position and logical size (its own when it shows a part of the desktop alone); null for a
// device off or whose place cannot be read.
void MarkMirrorGroups(json& listing) {
  for (json& device : listing) {
    const json& current = device["current"];
    device["mirror_group"] = nullptr;
    if (!device["enabled"].get<bool>() || current.is_null() || current["position"].is_null()) continue;
    for (const json& other : listing) {
      const json& place = other["current"];
      if (!other["enabled"].get<bool>() || place.is_null() || place["position"] != current["position"] ||
          place["logical_size"] != current["logical_size"]) {
        continue;
      }
      device["mirror_group"] = other["number"];
      break;
    }
  }
}

json ResultJson(LONG result) {
  const std::string_view name = ChangeOutcomeName(result);
  return {{"name", name.empty() ? json(nullptr) : json(std::string(name))}, {"code", result}};
}

}  // namespace

void SetJsonProfileRun(std::string_view objectText) {
  if (!Document.is_object()) Document = json::object();
  Document["profile_run"] = json::parse(objectText);
}

void StartJsonListing() {
  Listing = &Document[Document.contains("devices") ? "devices_after" : "devices"];
  *Listing = json::array();
}

void AddJsonDevice(std::int32_t number, bool currentOk) {
  const DisplayDeviceShortA& device = DisplayTable[number];
  json entry = {{"number", number},
                {"name", std::string(DeviceNameText(device))},
                {"description", std::string(DeviceStringText(device))},
                {"flags",
                 {{"value", device.StateFlags},
                  {"attached", (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0},
                  {"primary", (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0}}},
                {"enabled", (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0},
                {"mirror_group", nullptr},
                {"current", currentOk ? CurrentModeJson(CurrentMode, QueriedDetails()) : json(nullptr)},
                {"modes", json::array()}};
  const DEVMODEA current = CurrentMode;
  json& modes = entry["modes"];
  for (DWORD modeNumber = 0;; ++modeNumber) {
    QueryMode(device, modeNumber);
    if (!LastCallOk) break;
    modes.push_back(ListedModeJson(CurrentMode, QueriedDetails(), currentOk ? &current : nullptr));
  }
  Listing->push_back(std::move(entry));
}

void AddJsonResolutionChange(const ResolutionRequest& request, const DEVMODEA* current, LONG result) {
  const json asked = request.ExactMilliHz != 0 ? HzJson(request.ExactMilliHz)
                     : request.Frequency != 0  ? json(request.Frequency)
                                               : json(nullptr);
  // The current mode before the change is still the latest query's, with its details.
  const json before =
      current != nullptr ? CurrentModeJson(*current, current == &CurrentMode ? QueriedDetails() : nullptr) : json(nullptr);
  Document["change"] = {{"device", request.Device},
                        {"width", request.Width},
                        {"height", request.Height},
                        {"refresh", asked},
                        {"enabled", request.Enable != -1 ? json(request.Enable == 1) : json(nullptr)},
                        {"rotation", request.Rotation != -1 ? json(request.Rotation) : json(nullptr)},
                        {"scale", request.ScaleMilli != 0 ? ScaleJson(request.ScaleMilli) : json(nullptr)},
                        {"test", request.Test},
                        {"current", before},
                        {"result", ResultJson(result)},
                        {"set", nullptr}};
  // What the service shows after a change it made: the mode that was set, read back.
  // A device turned off shows no mode: its record, read again, says whether it is on.
  if (result == DISP_CHANGE_SUCCESSFUL && !request.Test) {
    DisplayDeviceShortA after{};
    after.cb = sizeof after;
    const bool read = EnumDisplayDevicesA(nullptr, static_cast<DWORD>(request.Device), &after, 0) != 0 &&
                      DeviceNameText(after) == DeviceNameText(DisplayTable[request.Device]);
    const bool enabled = !read || (after.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0;
    QueryMode(DisplayTable[request.Device], ENUM_CURRENT_SETTINGS);
    if (read && !enabled) {
      Document["change"]["set"] = {{"enabled", false}};
    } else if (LastCallOk) {
      json set = {{"enabled", enabled}};
      set.update(CurrentModeJson(CurrentMode, QueriedDetails()));
      Document["change"]["set"] = std::move(set);
    }
  }
}

void AddJsonPrimaryChange(std::int32_t number, bool test, LONG result) {
  Document["primary"] = {{"device", number}, {"test", test}, {"result", ResultJson(result)}};
}

void SetJsonRefusal(std::initializer_list<std::string_view> pieces) {
  std::string line;
  for (std::string_view piece : pieces) line += piece;
  // A primary change made before the refusal (its listing after could not be read) stays
  // told: the display service did change.
  // So does a profile that was loaded before the desk read back otherwise.
  json made = Document.is_object() && Document.contains("primary") ? Document["primary"] : json(nullptr);
  json loaded = Document.is_object() && Document.contains("profile_run") ? Document["profile_run"] : json(nullptr);
  Document = json::object();
  if (!made.is_null()) Document["primary"] = std::move(made);
  if (!loaded.is_null()) Document["profile_run"] = std::move(loaded);
  Document["error"] = line;
  Listing = nullptr;
}

void SetJsonUsage(std::span<const std::string_view> lines) {
  json usage = json::array();
  for (std::string_view line : lines) usage.push_back(std::string(line));
  Document = {{"usage", std::move(usage)}};
}

void WriteJsonReport() {
  // The document is the run's: it is gone once written, or once writing it failed.
  for (const char* listing : {"devices", "devices_after"}) {
    if (Document.is_object() && Document.contains(listing)) MarkMirrorGroups(Document[listing]);
  }
  const json report = std::move(Document);
  Document = nullptr;
  Listing = nullptr;
  if (report.is_null()) return;
  const std::string text = report.dump(2, ' ', true, json::error_handler_t::replace);
  // Every line ends in CR LF; a line break inside a text is always escaped.
  std::string lines;
  for (const char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  WriteLine({lines});
}
