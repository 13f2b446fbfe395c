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
#include "Devices.h"
#include "Output.h"

namespace {

// Keys in the order written here: a reader sees a device's number and name first.
using json = nlohmann::ordered_json;

json Document;  // null until the run records something
json* Listing = nullptr;  // the listing devices are added to

json ModeJson(const DEVMODEA& mode) {
  return {{"width", mode.dmPelsWidth},
          {"height", mode.dmPelsHeight},
          {"bits", mode.dmBitsPerPel},
          {"refresh", mode.dmDisplayFrequency}};
}

json CurrentModeJson(const DEVMODEA& mode) {
  json current = ModeJson(mode);
  current["position"] = (mode.dmFields & DM_POSITION) != 0
                            ? json{{"x", mode.dmPosition.x}, {"y", mode.dmPosition.y}}
                            : json(nullptr);
  return current;
}

json ResultJson(LONG result) {
  const std::string_view name = ChangeOutcomeName(result);
  return {{"name", name.empty() ? json(nullptr) : json(std::string(name))}, {"code", result}};
}

}  // namespace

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
                {"current", currentOk ? CurrentModeJson(CurrentMode) : json(nullptr)},
                {"modes", json::array()}};
  json& modes = entry["modes"];
  for (DWORD modeNumber = 0;; ++modeNumber) {
    QueryMode(device, modeNumber);
    if (!LastCallOk) break;
    modes.push_back(ModeJson(CurrentMode));
  }
  Listing->push_back(std::move(entry));
}

void AddJsonResolutionChange(const ResolutionRequest& request, const DEVMODEA* current, LONG result) {
  Document["change"] = {{"device", request.Device},
                      {"width", request.Width},
                      {"height", request.Height},
                      {"refresh", request.Frequency != 0 ? json(request.Frequency) : json(nullptr)},
                      {"test", request.Test},
                      {"current", current != nullptr ? CurrentModeJson(*current) : json(nullptr)},
                      {"result", ResultJson(result)}};
}

void AddJsonPrimaryChange(std::int32_t number, bool test, LONG result) {
  Document["primary"] = {{"device", number}, {"test", test}, {"result", ResultJson(result)}};
}

void SetJsonRefusal(std::initializer_list<std::string_view> pieces) {
  std::string line;
  for (std::string_view piece : pieces) line += piece;
  Document = {{"error", line}};
  Listing = nullptr;
}

void WriteJsonReport() {
  // The document is the run's: it is gone once written, or once writing it failed.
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
