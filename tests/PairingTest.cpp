// Pairing a profile's monitors with the connected ones, and the keys it compares vendors and
// serials by: each case is a desk before (saved) and after (connected) a change of cables,
// docks or desktops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "profiles/Pairing.h"
#include "profiles/Vendors.h"

namespace {

// Every twin built here shares vendor code, model and product code; only the connector and the
// optional serial differ, so with the default empty serial two of them can be told apart by
// connector alone.
MonitorId Dell(const std::string& connector, const std::string& serial = "") {
  return {connector, "DEL", "DELL U2415", 0xA0E7, serial};
}
// A monitor with no vendor, model, product code or serial: the cases below pair it by connector
// only.
MonitorId Plain(const std::string& connector) { return {connector, "", "", std::nullopt, ""}; }

// One pair a case asks for, as an index into the case's Saved and an index into its Connected,
// with the evidence the pairing must report.
struct Expected {
  std::size_t Saved;
  std::size_t Connected;
  Evidence By;
};

// SavedOn runs parallel to Saved. Missing holds saved indices left without a partner, and Extra
// holds connected indices. A saved-off monitor with no partner is in neither, as the DUMMY1 case
// shows.
struct PairingCase {
  const char* What;
  std::vector<MonitorId> Saved;
  std::vector<bool> SavedOn;
  std::vector<MonitorId> Connected;
  std::vector<Expected> Pairs;
  std::vector<std::size_t> Missing;
  std::vector<std::size_t> Extra;
};

class Pairs : public testing::TestWithParam<PairingCase> {};

TEST_P(Pairs, AsTheHardwareSays) {
  const PairingCase& c = GetParam();
  const Pairing pairing = PairMonitors(c.Saved, c.SavedOn, c.Connected);
  // Pairs are compared as sorted tuples, so the order PairMonitors lists them in does not matter.
  // Missing and Extra are compared in the order given.
  std::vector<std::tuple<std::size_t, std::size_t, Evidence>> got, expected;
  for (const MonitorPair& pair : pairing.Pairs) got.emplace_back(pair.Saved, pair.Connected, pair.By);
  for (const Expected& pair : c.Pairs) expected.emplace_back(pair.Saved, pair.Connected, pair.By);
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(pairing.Missing, c.Missing);
  EXPECT_EQ(pairing.Extra, c.Extra);
  // Matches() must be true exactly when nothing is missing and nothing is extra, whatever evidence
  // the pairs rest on.
  EXPECT_EQ(pairing.Matches(), c.Missing.empty() && c.Extra.empty());
}

// The vendor is a code and the serial hex. The Keys test below shows VendorKey("GSM") giving "lg
// electronics" and SerialKey of this serial giving "123456", which lets the case with the
// spelled-out name and decimal serial pair by serial.
const MonitorId Lg = {"HDMI-1", "GSM", "LG ULTRAFINE", std::nullopt, "0x0001E240"};

// Worked case for order pairing: saved DP-2, DP-1 and connected HDMI-2, HDMI-1 give saved 1 (DP-1)
// with connected 1 (HDMI-1) and saved 0 (DP-2) with connected 0 (HDMI-2). Each side is taken in
// connector-name order, not list order.
INSTANTIATE_TEST_SUITE_P(
    Desks, Pairs,
    testing::Values(
        PairingCase{"serials survive swapped cables",
                    {Dell("DP-1", "AAA"), Dell("DP-2", "BBB")}, {true, true},
                    {Dell("DP-1", "BBB"), Dell("DP-2", "AAA")},
                    {{0, 1, Evidence::Serial}, {1, 0, Evidence::Serial}}, {}, {}},
        PairingCase{"a model found once on each side follows its cable",
                    {Dell("DP-1"), Plain("eDP-1")}, {true, true},
                    {Plain("eDP-1"), Dell("HDMI-A-1")},
                    {{0, 1, Evidence::Model}, {1, 0, Evidence::Connector}}, {}, {}},
        PairingCase{"twins without serial stay on their connectors",
                    {Dell("DP-1"), Dell("DP-2")}, {true, true},
                    {Dell("DP-2"), Dell("DP-1")},
                    {{0, 1, Evidence::Connector}, {1, 0, Evidence::Connector}}, {}, {}},
        PairingCase{"twins on two new connectors pair in connector order",
                    {Dell("DP-2"), Dell("DP-1")}, {true, true},
                    {Dell("HDMI-2"), Dell("HDMI-1")},
                    {{1, 1, Evidence::Order}, {0, 0, Evidence::Order}}, {}, {}},
        PairingCase{"another serial of the same model is another monitor",
                    {Dell("DP-1", "AAA")}, {true},
                    {Dell("DP-1", "CCC")},
                    {}, {0}, {0}},
        PairingCase{"one connector, another vendor's monitor",
                    {Dell("DP-1")}, {true},
                    {{"DP-1", "GSM", "LG ULTRAFINE", std::nullopt, ""}},
                    {}, {0}, {0}},
        PairingCase{"a code on one desktop is a name on another, a hex serial a decimal",
                    {Lg}, {true},
                    {{"DP-3", "LG Electronics", "LG ULTRAFINE", std::nullopt, "123456"}},
                    {{0, 0, Evidence::Serial}}, {}, {}},
        PairingCase{"Windows' product code meets an EDID's",
                    {{"\\\\.\\DISPLAY1", "DEL", "", 0xA0E7, ""}}, {true},
                    {Dell("DP-1", "AAA")},
                    {{0, 0, Evidence::Model}}, {}, {}},
        PairingCase{"a monitor saved off need not be connected",
                    {Plain("DUMMY0"), Plain("DUMMY1")}, {true, false},
                    {Plain("DUMMY0")},
                    {{0, 0, Evidence::Connector}}, {}, {}},
        PairingCase{"a monitor saved on must be",
                    {Plain("DUMMY0"), Plain("DUMMY1")}, {true, true},
                    {Plain("DUMMY0")},
                    {{0, 0, Evidence::Connector}}, {1}, {}},
        PairingCase{"a monitor that moved pairs by serial, not with the stranger on its old connector",
                    {Dell("DP-1", "AAA")}, {true},
                    {Plain("DP-1"), Dell("DP-2", "AAA")},
                    {{0, 1, Evidence::Serial}}, {}, {0}},
        PairingCase{"a model that moved pairs by model, not with the stranger on its old connector",
                    {Dell("DP-1"), Plain("HDMI-1")}, {true, true},
                    {Plain("DP-1"), Dell("DP-2"), Plain("HDMI-1")},
                    {{0, 1, Evidence::Model}, {1, 2, Evidence::Connector}}, {}, {0}},
        PairingCase{"twins, one saved off, both on their connectors",
                    {Dell("DP-1"), Dell("DP-2")}, {true, false},
                    {Dell("DP-2"), Dell("DP-1")},
                    {{0, 1, Evidence::Connector}, {1, 0, Evidence::Connector}}, {}, {}},
        PairingCase{"twins, the one saved on alone on a new connector",
                    {Dell("DP-1"), Dell("DP-2")}, {true, false},
                    {Dell("HDMI-1")},
                    {{0, 0, Evidence::Order}}, {}, {}},
        PairingCase{"twins, the one on its saved-off twin's connector is that twin",
                    {Dell("DP-1"), Dell("DP-2")}, {false, true},
                    {Dell("DP-1")},
                    {{0, 0, Evidence::Connector}}, {1}, {}},
        PairingCase{"a connected monitor the profile lacks",
                    {Plain("DUMMY0")}, {true},
                    {Plain("DUMMY0"), Plain("DUMMY1")},
                    {{0, 0, Evidence::Connector}}, {}, {1}}),
    [](const testing::TestParamInfo<PairingCase>& info) {
      std::string name;
      // Any byte that is not a letter or digit becomes '_', since test names allow only those
      // characters. The cast to unsigned char keeps std::isalnum defined for bytes above 0x7F.
      for (const char* c = info.param.What; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// Twins matched only by connector order count as ambiguous and add no hardware pairs. Both pairs
// are still renames, because each monitor lands on another connector.
TEST(Pairs, TwinsInConnectorOrderAreAmbiguousAndRenamed) {
  const Pairing pairing = PairMonitors({Dell("DP-1"), Dell("DP-2")}, {true, true}, {Dell("HDMI-1"), Dell("HDMI-2")});
  EXPECT_TRUE(pairing.Ambiguous());
  EXPECT_EQ(pairing.Renames(), 2u);
  EXPECT_EQ(pairing.HardwarePairs(), 0u);
  // Swapped serials pair by hardware and are not ambiguous, yet both are renames: Renames counts
  // connector changes whatever the evidence.
  const Pairing bySerial =
      PairMonitors({Dell("DP-1", "AAA"), Dell("DP-2", "BBB")}, {true, true}, {Dell("DP-2", "AAA"), Dell("DP-1", "BBB")});
  EXPECT_FALSE(bySerial.Ambiguous());
  EXPECT_EQ(bySerial.HardwarePairs(), 2u);
  EXPECT_EQ(bySerial.Renames(), 2u);
}

// Every spelling of one vendor must give one key: an EDID code, an alternate code, or the name a
// desktop reports.
TEST(Keys, VendorsAndSerialsAsEveryDesktopSpellsThem) {
  EXPECT_EQ(VendorKey("DEL"), VendorKey("Dell Inc."));
  EXPECT_EQ(VendorKey("DLL"), VendorKey("Dell Inc."));
  EXPECT_EQ(VendorKey("GSM"), "lg electronics");
  // A name with no known code is trimmed, its inner runs of spaces collapsed, punctuation dropped
  // and letters lowercased.
  EXPECT_EQ(VendorKey("  Acme  Displays, Ltd. "), "acme displays ltd");
  EXPECT_NE(VendorKey("SAM"), VendorKey("DEL"));
  EXPECT_EQ(VendorName("XQX"), "");  // no vendor has this code
  // A code with no vendor name falls back to the lowercased code itself.
  EXPECT_EQ(VendorKey("XQX"), "xqx");
  // Each pair is a spelling and the key expected from it. Hex is read to decimal, and outer spaces
  // are trimmed. Zero, "Unknown" and empty all give the empty key, meaning no serial. Hex that
  // does not parse is kept as written.
  const std::pair<const char*, const char*> serials[] = {
      {"0x0001E240", "123456"}, {" 7MT0167B2YNL ", "7MT0167B2YNL"}, {"0x00000000", ""}, {"Unknown", ""},
      {"0", ""},                {"0xZZ", "0xZZ"},                  {"", ""}};
  for (const auto& [spelled, key] : serials) EXPECT_EQ(SerialKey(spelled), key) << spelled;
}

}  // namespace
