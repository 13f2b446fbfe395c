// Hostile answers from the stand-in compositor, run through the product built with
// AddressSanitizer and UndefinedBehaviorSanitizer: 50 heads with empty, duplicate, long and
// control-character names, sizes and refresh rates of every sign and size, positions at the
// 32-bit limits, bad scales and transforms. Nothing may report, hang or fail the run, and
// the listing must be the plain product's.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>

#include "FakeCompositorRun.h"
#include "Sim.h"
#include "WlrootsRun.h"

namespace {

constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();

nlohmann::json SizedMode(std::int32_t width, std::int32_t height, std::int32_t refreshMhz) {
  return {{"width", width}, {"height", height}, {"refresh_mhz", refreshMhz}};
}

nlohmann::json FiftyHeads() {
  const nlohmann::json names[] = {"", "", "dup", "dup", "\u0001ctl\u001b[2J", std::string(40, 'L'),
                                  std::string(40, 'L'), "HDMI-A-1", nullptr};
  const nlohmann::json modes[] = {
      SizedMode(Max, Max, Max), SizedMode(-1024, 768, 60000), SizedMode(0, 0, 60000), {{"refresh_mhz", 60000}},
      SizedMode(1024, 768, -1), SizedMode(1024, 768, 0),     SizedMode(800, 600, Min), SizedMode(1, 1, 1)};
  const nlohmann::json positions[] = {{0, 0}, {Max, Max}, {Min, Min}, {Max, 0}, {-1, Min}};
  const double scales[] = {1.0, 0.0, -1.0, 8000000.0, 0.004};
  const int transforms[] = {0, 1, 7, 99, -5};
  nlohmann::json outputs = nlohmann::json::array();
  for (int i = 0; i < 50; ++i) {
    nlohmann::json head = {{"description", std::string(std::size_t(i) * 7, 'D')},
                           {"enabled", i % 6 != 5},
                           {"position", positions[i % 5]},
                           {"scale", scales[(i / 2) % 5]},
                           {"transform", transforms[(i / 3) % 5]},
                           {"modes", nlohmann::json::array()}};
    if (!names[i % 9].is_null()) head["name"] = names[i % 9];
    for (int m = 0; m < i % 9; ++m) head["modes"].push_back(modes[(i + m) % 8]);
    if (i % 9 > 0) head["current_mode"] = i % (i % 9);
    outputs.push_back(head);
  }
  return {{"protocols", {"wlroots"}}, {"outputs", outputs}};
}

const std::vector<std::pair<std::string, std::string>> Reports = {
    {"ASAN_OPTIONS", "exitcode=86:detect_leaks=0"}, {"UBSAN_OPTIONS", "exitcode=86:print_stacktrace=1"}};

TEST(WlrootsHostile, FiftyHeadsListedAndChanged) {
  const std::vector<std::vector<std::string>> commands = {
      {}, {"/Q", "/D0", "/X2147483647", "/Y2147483647"}, {"/Q", "/D1", "/X1024", "/Y768"}, {"/Q", "/D3", "/X1", "/Y1"},
      {"/P1"}, {"/P2"}, {"/P4"}, {"/Q", "/D10", "/X800", "/Y600"},
      // The whole desk: the JSON listing (rotation, scale, logical size of every head), a head
      // turned off, one that is off (5) turned on, a rotation and a scale.
      {"/J"}, {"/Q", "/D1", "/E0"}, {"/Q", "/D5", "/E1", "/X800", "/Y600"}, {"/Q", "/D2", "/R90"},
      {"/Q", "/D2", "/Z1.5"}, {"/Q", "/D7", "/R270", "/Z2"}};
  for (const auto& arguments : commands) {
    const std::string what = arguments.empty() ? "listing" : testing::PrintToString(arguments);
    const FakeCompositorRun plainCompositor(FiftyHeads());
    const FakeCompositorRun sanitizedCompositor(FiftyHeads());
    const RunResult plain = RunOn({plainCompositor.RuntimeDir, plainCompositor.Socket}, TAVELON_PATH, arguments);
    const RunResult sanitized = RunOn({sanitizedCompositor.RuntimeDir, sanitizedCompositor.Socket},
                                      TAVELON_SANITIZED_PATH, arguments, Reports);
    EXPECT_NE(sanitized.ExitCode, 86) << what << "\n" << sanitized.Err;
    EXPECT_EQ(sanitized.Err.find("runtime error"), std::string::npos) << what << "\n" << sanitized.Err;
    EXPECT_FALSE(sanitized.TimedOut) << what;
    EXPECT_EQ(sanitized.Out, plain.Out) << what;
    EXPECT_EQ(sanitized.ExitCode, plain.ExitCode) << what;
    // The same requests reached both compositors.
    EXPECT_EQ(sanitizedCompositor.RequestsOf("zwlr_output_"), plainCompositor.RequestsOf("zwlr_output_")) << what;
  }
}

TEST(WlrootsHostile, NamesLeadBackToOneHeadEach) {
  const FakeCompositorRun compositor(FiftyHeads());
  const RunResult run = RunOn({compositor.RuntimeDir, compositor.Socket}, TAVELON_PATH, {});
  const std::vector<std::string> names = ListedNames(run.Out);
  ASSERT_EQ(names.size(), 11u) << run.Out;  // the listing stops at eleven devices
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << run.Out;
  // The control characters reach the terminal as '?'.
  EXPECT_NE(run.Out.find("Device Name: \"?ctl?[2J\""), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find('\x1b'), std::string::npos);
}

// Only modes whose numbers a record holds are listed: no negative or zero size, no negative
// refresh; the largest 32-bit size and refresh are shown as they are.
TEST(WlrootsHostile, ModesARecordCannotHoldAreLeftOut) {
  nlohmann::json fixture = {
      {"protocols", {"wlroots"}},
      {"outputs",
       {{{"name", "H"},
         {"current_mode", 5},
         {"modes",
          {SizedMode(-1024, 768, 60000), SizedMode(0, 0, 60000), {{"refresh_mhz", 60000}}, SizedMode(1024, 768, -1),
           SizedMode(640, 480, 0), SizedMode(Max, Max, Max)}}}}}};
  const FakeCompositorRun compositor(fixture);
  const RunResult run = RunOn({compositor.RuntimeDir, compositor.Socket}, TAVELON_SANITIZED_PATH, {}, Reports);
  EXPECT_NE(run.Out.find("resolution: 2147483647-2147483647 Bits: 32"), std::string::npos) << run.Out;
  // Mode 0 is 640x480 (refresh 0), below what the catalogue shows; the largest is mode 1.
  EXPECT_NE(run.Out.find("Mode 1 Resolution: 2147483647x2147483647"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("1024x768"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("-1024"), std::string::npos) << run.Out;
  EXPECT_NE(run.ExitCode, 86) << run.Err;
}

}  // namespace
