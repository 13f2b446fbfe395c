/*
 * Starts the program under test with a controlled environment, and turns gdbus's GVariant text of
 * GetCurrentState into the records the tests compare against. ParseCurrentState and ParseMonitors
 * work the same way: they cut the text at each monitor's opening tuple, read that section's modes,
 * then scan the whole text for logical monitors that list the connector. QueryState and
 * ApplyLayout both read the live state through the session. ExpectJsonListingMatches checks a JSON
 * listing against the records that ParseMonitors builds.
 */
#include "MutterRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>

RunResult RunTavelon(const SessionVariables& session, const std::vector<std::string>& arguments,
                     const char* program) {
  RunOptions options;
  options.Arguments = arguments;
  // Every variable is unset first, so the child sees only the non-empty values given here and
  // nothing from the test's own environment.
  options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"};
  const std::pair<const char*, const std::string&> variables[] = {
      {"DBUS_SESSION_BUS_ADDRESS", session.BusAddress}, {"DISPLAY", session.Display}, {"XAUTHORITY", session.Authority}};
  for (const auto& [name, value] : variables) {
    if (!value.empty()) options.Environment.emplace_back(name, value);
  }
  // A sanitizer report ends the run with 86, which keeps it apart from the program's own exit
  // codes.
  options.Environment.emplace_back("ASAN_OPTIONS", "exitcode=86");
  options.Environment.emplace_back("UBSAN_OPTIONS", "exitcode=86:print_stacktrace=1");
  options.TimeoutSeconds = 20;
  return RunProgram(program, options);
}

MutterState ParseCurrentState(const std::string& text) {
  MutterState state;
  std::smatch match;
  // The serial is the first element, as in "(uint32 7, ...". It stays 0 when the text does not
  // start that way.
  if (std::regex_search(text, match, std::regex(R"(^\(uint32 (\d+),)"))) state.Serial = std::stoul(match[1]);
  // Monitors open with "(('connector', "; each mode is "('id', w, h, refresh, scale, [..], {props})".
  const std::regex monitorStart(R"(\(\('([^']*)', )");
  // Only the mode id and the properties text are captured. The refresh class allows a minus sign
  // and an exponent, so negative or exponent-written refreshes still match.
  const std::regex mode(R"(\('([^']*)', \d+, \d+, [-\d.e]+, [\d.]+, \[[^\]]*\], \{([^}]*)\}\))");
  // The transform may come with gdbus's "uint32 " prefix or without it. The groups are x, y,
  // scale, transform, primary and the list of monitors.
  const std::regex logical(R"(\((-?\d+), (-?\d+), ([\d.]+), (?:uint32 )?(\d+), (true|false), \[([^\]]*)\])");
  std::vector<std::pair<std::size_t, std::string>> starts;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), monitorStart); it != std::sregex_iterator(); ++it) {
    starts.emplace_back(std::size_t(it->position()), (*it)[1]);
  }
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // Each section runs up to the next monitor's start, and the last one runs to the end of the
    // text. Only the modes are read from a section.
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1].first : text.size();
    const std::string section = text.substr(starts[i].first, end - starts[i].first);
    std::string current = "none";
    for (auto it = std::sregex_iterator(section.begin(), section.end(), mode); it != std::sregex_iterator(); ++it) {
      // If several modes are flagged, the last one wins. When none is flagged, "none" stays.
      if ((*it)[2].str().find("'is-current': <true>") != std::string::npos) current = (*it)[1];
    }
    std::string placement = " off";
    // Logical monitors are searched in the whole text. The monitor belongs to one when
    // "('connector'" appears in its list, with the closing quote so that a longer connector does
    // not match. If several logical monitors list it, the last one found wins.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), logical); it != std::sregex_iterator(); ++it) {
      if ((*it)[6].str().find("('" + starts[i].second + "'") == std::string::npos) continue;
      // Example: scale "2.0", transform "1" and true give " +0+0 scale 2.0 transform 1 primary".
      // With "1.0" and "0", only " +0+0" is left.
      const std::string scale = (*it)[3] == "1.0" ? "" : " scale " + (*it)[3].str();
      const std::string transform = (*it)[4] == "0" ? "" : " transform " + (*it)[4].str();
      placement = " +" + (*it)[1].str() + "+" + (*it)[2].str() + scale + transform + ((*it)[5] == "true" ? " primary" : "");
    }
    state.Monitors.push_back(starts[i].second + " " + current + placement);
  }
  return state;
}

std::vector<MutterMonitor> ParseMonitors(const std::string& text) {
  std::vector<MutterMonitor> monitors;
  const std::regex monitorStart(R"(\(\('([^']*)', )");
  const std::regex mode(R"(\('[^']*', (\d+), (\d+), ([-\d.e]+), [\d.]+, \[[^\]]*\], \{([^}]*)\}\))");
  const std::regex logical(R"(\((-?\d+), (-?\d+), ([\d.]+), (?:uint32 )?\d+, (true|false), \[([^\]]*)\])");
  std::vector<std::pair<std::size_t, std::string>> starts;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), monitorStart); it != std::sregex_iterator(); ++it) {
    starts.emplace_back(std::size_t(it->position()), (*it)[1]);
  }
  for (std::size_t i = 0; i < starts.size(); ++i) {
    MutterMonitor monitor{starts[i].second};
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1].first : text.size();
    const std::string section = text.substr(starts[i].first, end - starts[i].first);
    for (auto it = std::sregex_iterator(section.begin(), section.end(), mode); it != std::sregex_iterator(); ++it) {
      // Current takes the index the mode is about to get, so after the push_back it points at that
      // mode.
      if ((*it)[4].str().find("'is-current': <true>") != std::string::npos) monitor.Current = int(monitor.Modes.size());
      monitor.Modes.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stod((*it)[3])});
    }
    for (auto it = std::sregex_iterator(text.begin(), text.end(), logical); it != std::sregex_iterator(); ++it) {
      // As in ParseCurrentState, the last logical monitor that lists the connector sets the place
      // and the primary flag.
      if ((*it)[5].str().find("('" + monitor.Connector + "'") == std::string::npos) continue;
      monitor.InLogical = true;
      monitor.X = std::stoi((*it)[1]);
      monitor.Y = std::stoi((*it)[2]);
      monitor.Primary = (*it)[4] == "true";
    }
    monitors.push_back(std::move(monitor));
  }
  return monitors;
}

MutterState QueryState(const MutterSession& session) { return ParseCurrentState(session.GetCurrentStateText()); }

void ApplyLayout(const MutterSession& session, const std::string& layout) {
  RunOptions options;
  options.Arguments = {"call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig", "--object-path",
                       "/org/gnome/Mutter/DisplayConfig", "--method", "org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig",
                       std::to_string(QueryState(session).Serial), "1", layout, "{}"};
  options.Environment = {{"DBUS_SESSION_BUS_ADDRESS", session.BusAddress}};
  options.TimeoutSeconds = 20;
  const RunResult run = RunProgram("/usr/bin/gdbus", options);
  // A refusal or any other failure shows as a nonzero gdbus exit, and its standard error goes into
  // the exception.
  if (run.ExitCode != 0) throw std::runtime_error("ApplyMonitorsConfig " + layout + " failed: " + run.Err);
}

void ExpectJsonListingMatches(const std::string& document, const std::vector<MutterMonitor>& monitors) {
  const nlohmann::json devices = nlohmann::json::parse(document).at("devices");
  ASSERT_FALSE(monitors.empty());
  ASSERT_EQ(devices.size(), monitors.size()) << document;
  // Of a mirror group, only the first monitor carries the primary flag.
  bool primaryFlagged = false;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const MutterMonitor& monitor = monitors[i];
    const nlohmann::json& device = devices[i];
    SCOPED_TRACE(monitor.Connector);
    EXPECT_EQ(device.at("number"), i);
    EXPECT_EQ(device.at("name"), monitor.Connector);
    EXPECT_EQ(device.at("flags").at("attached"), monitor.InLogical);
    EXPECT_EQ(device.at("flags").at("primary"), monitor.Primary && !primaryFlagged);
    primaryFlagged = primaryFlagged || monitor.Primary;
    ASSERT_FALSE(monitor.Modes.empty());
    ASSERT_EQ(device.at("modes").size(), monitor.Modes.size());
    for (std::size_t m = 0; m < monitor.Modes.size(); ++m) {
      const nlohmann::json& mode = device.at("modes")[m];
      EXPECT_EQ(mode.at("width"), monitor.Modes[m].Width) << m;
      EXPECT_EQ(mode.at("height"), monitor.Modes[m].Height) << m;
      // Refresh is compared after rounding to the nearest whole number, so 59.94 must show as 60.
      EXPECT_EQ(mode.at("refresh"), std::lround(monitor.Modes[m].RefreshHz)) << m;
      EXPECT_EQ(mode.at("bits"), 32) << m;
    }
    const nlohmann::json& current = device.at("current");
    // A monitor outside every logical monitor, or without a current mode, must have a null
    // "current", and its place is not checked.
    if (!monitor.InLogical || monitor.Current < 0) {
      EXPECT_TRUE(current.is_null());
      continue;
    }
    const MutterMode& shown = monitor.Modes[std::size_t(monitor.Current)];
    EXPECT_EQ(current.at("width"), shown.Width);
    EXPECT_EQ(current.at("height"), shown.Height);
    EXPECT_EQ(current.at("refresh"), std::lround(shown.RefreshHz));
    EXPECT_EQ(current.at("position").at("x"), monitor.X);
    EXPECT_EQ(current.at("position").at("y"), monitor.Y);
  }
}
