// The round trip of a profile as a property: on random desks of the simulated machine (monitors
// off among them, turned, scaled and mirrored, identities with bytes above 0x7F, places at the
// edges of the 32-bit desk), /S then /L of the same desk sends the desk as it is, device by
// device, and says it was loaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "Sim.h"

namespace {

using nlohmann::json;

constexpr std::uint32_t Fields = 1835168;  // DM_POSITION | DM_DISPLAYORIENTATION | bits, width, height
constexpr std::int64_t DeskEnd = std::int64_t(1) << 31;

struct Size {
  std::uint32_t Width;
  std::uint32_t Height;
};

class DeskMaker {
 public:
  explicit DeskMaker(std::uint32_t seed) : Random(seed) {}

  json Make() {
    const int count = Pick(1, 4);
    const bool scaled = Pick(0, 1) == 1;
    // A desk with scales counts logical units, or pixels as Mutter's physical layout does.
    const bool logical = scaled && Pick(0, 2) != 0;
    json devices = json::array();
    std::vector<std::size_t> on;
    for (int i = 0; i < count; ++i) {
      devices.push_back(Device(i, scaled, logical));
      if (!devices.back()["current"].is_null()) on.push_back(devices.size() - 1);
    }
    if (on.empty()) {
      devices[0] = Device(0, scaled, logical, true);
      on.push_back(0);
    }
    // One primary among the monitors on, as every desktop flags one.
    const std::size_t primary = on[static_cast<std::size_t>(Pick(0, int(on.size()) - 1))];
    devices[primary]["flags"] = 5;
    // Now and then a monitor mirrors the one before it: the same place and size.
    for (std::size_t i = 1; i < on.size(); ++i) {
      if (Pick(0, 3) != 0) continue;
      json& mirror = devices[on[i]];
      const json& shown = devices[on[i - 1]];
      mirror["modes"] = shown["modes"];
      mirror["current"] = shown["current"];
    }
    return {{"devices", devices}};
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(Random); }

  // A serial or model with bytes above 0x7F now and then, written as the machine's bytes.
  std::string Text(const std::string& stem) {
    std::string text = stem;
    if (Pick(0, 2) == 0) {
      // A character from U+0080 to U+00FF in the fixture is one byte of the machine's.
      text += static_cast<char>(0xC2 + Pick(0, 1));
      text += static_cast<char>(0x80 + Pick(0, 63));
    }
    return text;
  }

  json Monitor(int i) {
    const std::string connector = "OUT-" + std::to_string(i);
    switch (Pick(0, 2)) {
      case 0: return {{"connector", connector}};
      case 1:
        return {{"connector", connector}, {"make", "Dell Inc."}, {"model", Text("DELL U2415")},
                {"vendor_code", "DEL"}, {"product_code", 41191}, {"serial", Text("SN" + std::to_string(Pick(0, 3)))}};
      default:
        return {{"connector", connector}, {"make", "Goldstar"}, {"model", Text("LG ULTRAFINE")},
                {"vendor_code", "GSM"}, {"product_code", 23305}, {"serial", ""}, {"serial_number", 0}};
    }
  }

  json Device(int i, bool scaled, bool logical, bool forceOn = false) {
    static const Size sizes[] = {{1920, 1080}, {1920, 1200}, {2560, 1440}, {1280, 1024}, {3840, 2160}};
    static const std::uint32_t rates[] = {60000, 59940, 59950, 74973, 143856};
    static const std::uint32_t scales[] = {1000, 1250, 1500, 1750, 2000};
    const Size size = sizes[Pick(0, 4)];
    const std::uint32_t rate = rates[Pick(0, 4)];
    const bool off = !forceOn && Pick(0, 3) == 0;
    // Off, a monitor shows no rotation and lists its modes upright.
    const int orientation = off ? 0 : Pick(0, 3);
    const bool sideways = orientation % 2 == 1;
    const std::uint32_t shownWidth = sideways ? size.Height : size.Width;
    const std::uint32_t shownHeight = sideways ? size.Width : size.Height;
    json modes = json::array();
    for (const Size& listed : {size, Size{1024, 768}}) {
      for (const std::uint32_t listedRate : {rate, 60000u}) {
        modes.push_back({{"width", sideways ? listed.Height : listed.Width},
                         {"height", sideways ? listed.Width : listed.Height}, {"bits", 32},
                         {"frequency", (listedRate + 500) / 1000}, {"refresh_mhz", listedRate}});
      }
    }
    json device = {{"name", "OUT-" + std::to_string(i)}, {"string", "Sim"}, {"flags", off ? 0 : 1},
                   {"monitor", Monitor(i)}, {"current", nullptr}, {"modes", modes}};
    if (off) return device;
    const std::uint32_t scale = scaled ? scales[Pick(0, 4)] : 0;
    const std::int64_t logicalWidth = logical ? std::int64_t(shownWidth) * 1000 / scale : shownWidth;
    const std::int64_t logicalHeight = logical ? std::int64_t(shownHeight) * 1000 / scale : shownHeight;
    const auto place = [&](std::int64_t extent) {
      switch (Pick(0, 3)) {
        case 0: return -DeskEnd;
        case 1: return DeskEnd - extent;  // the far edge at the desk's last unit
        default: return std::int64_t(Pick(-100000, 100000));
      }
    };
    json current = {{"width", shownWidth}, {"height", shownHeight}, {"bits", 32}, {"frequency", (rate + 500) / 1000},
                    {"refresh_mhz", rate}, {"x", place(logicalWidth)}, {"y", place(logicalHeight)},
                    {"fields", Fields}, {"orientation", orientation}};
    if (scaled) {
      current.update({{"scale_milli", scale}, {"logical_width", logicalWidth}, {"logical_height", logicalHeight},
                      {"logical_units", logical}});
    }
    device["current"] = current;
    return device;
  }

  std::mt19937 Random;
};

TEST(ProfileRoundTrip, TheSavedDeskLoadsAsItIs) {
  TempFolder folder;
  const std::string path = folder.File("desk.json");
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    const json machine = DeskMaker(seed).Make();
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + machine.dump());
    const SimRun saved = RunSim(machine, {"/S" + path});
    ASSERT_EQ(saved.Run.ExitCode, 0) << saved.Run.Out << saved.Run.Err;
    const SimRun loaded = RunSim(machine, {"/L" + path});
    ASSERT_EQ(loaded.Run.ExitCode, 0) << loaded.Run.Out << loaded.Run.Err;
    EXPECT_NE(loaded.Run.Out.find(Lines({"Successful Load: " + path})), std::string::npos) << loaded.Run.Out;
    // Every device on is staged as it shows now; a device off is left off.
    for (const json& call : loaded.Calls("ChangeDisplaySettingsExA")) {
      if (call.at("name") == "") continue;
      const json* device = nullptr;
      for (const json& candidate : machine["devices"]) {
        if (candidate["name"] == call.at("name")) device = &candidate;
      }
      ASSERT_NE(device, nullptr) << call.dump();
      const json& now = (*device)["current"];
      ASSERT_FALSE(now.is_null()) << "a device off was staged: " << call.dump();
      const json& sent = call.at("mode");
      EXPECT_EQ(sent.at("width"), now["width"]);
      EXPECT_EQ(sent.at("height"), now["height"]);
      EXPECT_EQ(sent.at("x"), now["x"]);
      EXPECT_EQ(sent.at("y"), now["y"]);
      EXPECT_EQ(sent.at("orientation"), now["orientation"]);
      EXPECT_EQ(sent.at("exact_mhz"), now["refresh_mhz"]);
      EXPECT_EQ(sent.value("scale_milli", json(0)), now.value("scale_milli", json(0))) << call.dump();
      EXPECT_EQ((call.at("flags").get<std::uint32_t>() & 0x10) != 0, (*device)["flags"] == 5) << call.dump();
    }
  }
}

}  // namespace
