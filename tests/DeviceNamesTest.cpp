// The names the Linux display services list devices under, as a table of cases.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/desktop/DeviceNames.h"

namespace {

using Names = std::vector<std::string>;

// Forty distinct letters, so a cut at 29, 31 or 32 bytes shows exactly where it fell.
const std::string Long40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";

// A cut name plus "~2" stays within 31 bytes: 29 + 2. In "A, A, A~2" the second A takes ~3,
// because ~2 is the third device's own name. A NUL ends a name, so "DP-1\0x" collides with a later
// "DP-1", and the suffix goes to it instead.
TEST(ListedDeviceNames, Table) {
  const std::tuple<const char*, Names, Names> cases[] = {
      {"own names kept", {"DP-1", "HDMI-1"}, {"DP-1", "HDMI-1"}},
      {"a duplicate gets a suffix", {"DP-1", "DP-1"}, {"DP-1", "DP-1~2"}},
      {"a suffix never takes a later device's own name", {"A", "A", "A~2"}, {"A", "A~3", "A~2"}},
      {"empty names", {"", "DP-1", ""}, {"unnamed~1", "DP-1", "unnamed~2"}},
      {"empty beside a name like a made-up one", {"", "unnamed~1"}, {"unnamed~2", "unnamed~1"}},
      {"exactly 31 bytes kept", {Long40.substr(0, 31)}, {Long40.substr(0, 31)}},
      {"32 bytes cut, with room for the suffix", {Long40.substr(0, 32)}, {Long40.substr(0, 29) + "~2"}},
      {"two long names sharing 32 bytes",
       {Long40, Long40.substr(0, 32) + "zz"},
       {Long40.substr(0, 29) + "~2", Long40.substr(0, 29) + "~3"}},
      {"a NUL ends the name as the core reads it",
       {std::string("DP-1\0x", 6), "DP-1"},
       {"DP-1~2", "DP-1"}},
      {"a NUL first is an empty name", {std::string("\0DP", 3)}, {"unnamed~1"}},
  };
  for (const auto& [label, own, expected] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(ListedDeviceNames(own), expected);
  }
}

// Whatever the names, every listed name fits the record, is not empty, is unique and leads
// back to its own device.
TEST(ListedDeviceNames, EveryNameLeadsBackToItsDevice) {
  // Twelve equal long names, twelve empty ones, and two own names equal to made-up forms, so
  // suffixes must skip past them.
  Names own;
  for (int i = 0; i < 12; ++i) own.push_back(Long40);
  for (int i = 0; i < 12; ++i) own.push_back("");
  own.push_back(Long40.substr(0, 29) + "~2");
  own.push_back("unnamed~3");
  const Names listed = ListedDeviceNames(own);
  ASSERT_EQ(listed.size(), own.size());
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(listed[i].empty());
    EXPECT_LE(listed[i].size(), ListedNameBytes);
    // The name is copied into a zeroed 32-byte record, as the core would read it, so the lookup
    // reads up to the first NUL.
    char record[32] = {};
    listed[i].copy(record, sizeof record);
    EXPECT_EQ(FindListedName(listed, record), static_cast<int>(i));
  }
}

TEST(FindListedName, Table) {
  // Only an exact match is found. A prefix, a bare "~", an empty name or a null pointer gives -1.
  const Names listed = {"DP-1", "DP-1~2", Long40.substr(0, 31)};
  const std::tuple<const char*, int> cases[] = {
      {"DP-1", 0}, {"DP-1~2", 1}, {"DP-", -1}, {"DP-1~", -1}, {"", -1}, {nullptr, -1},
  };
  for (const auto& [requested, expected] : cases) {
    SCOPED_TRACE(requested == nullptr ? "(null)" : requested);
    EXPECT_EQ(FindListedName(listed, requested), expected);
  }
  // A full record with no NUL: the name is its 32 bytes, which no listed name is.
  char full[33] = {};
  Long40.copy(full, 32);
  EXPECT_EQ(FindListedName(listed, full), -1);
}

}  // namespace
