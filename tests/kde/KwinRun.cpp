/*
 * Starts the program under test inside one KWin session's environment and turns kscreen-doctor's
 * reports into short strings that tests compare. ParseKscreenDoctor first folds the text report
 * into one line per output, then takes name, state, priority, current mode and geometry from each
 * with one regex. Summaries and QueryOutputs reduce those records to "name state mode +x+y
 * priority n". KwinShows reads the JSON report instead and builds each output's line with Place
 * and ScaleText.
 */
#include "KwinRun.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

RunResult RunTavelon(const KwinSession& session, const std::vector<std::string>& arguments,
                     const std::string& display) {
  RunOptions options;
  options.Arguments = arguments;
  // The caller's bus, X and Wayland variables are listed for removal, and Environment names the
  // session's runtime directory and socket, so the program is pointed at this KWin and no session
  // bus.
  options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"};
  options.Environment = {{"XDG_RUNTIME_DIR", session.RuntimeDir}, {"WAYLAND_DISPLAY", session.Socket}};
  if (!display.empty()) options.Environment.emplace_back("DISPLAY", display);
  options.TimeoutSeconds = 20;
  return RunProgram(TAVELON_PATH, options);
}

std::string KscreenOutput::Summary() const {
  return Name + (Enabled ? " enabled " : " disabled ") + (CurrentMode.empty() ? "none" : CurrentMode) + " +" +
         std::to_string(X) + "+" + std::to_string(Y) + " priority " + std::to_string(Priority);
}

// "Output: 1 Virtual-0 enabled connected priority 1 Unknown Modes: 0:1024x768@60*! Geometry: 0,0 1024x768 ..."
std::vector<KscreenOutput> ParseKscreenDoctor(const std::string& text) {
  const std::regex line(
      R"(^Output: \d+ (\S+) (enabled|disabled) \S+(?: priority (\d+))? .*Modes: (.*) Geometry: (-?\d+),(-?\d+) (?:(\d+)x(\d+))?)");
  // The current mode is the one marked '*'. For example, "0:1024x768@60*!" yields "1024x768@60",
  // without the index before the colon.
  const std::regex current(R"(\d+:(\d+x\d+@\d+)\*)");
  // Plasma 5's kscreen-doctor writes an output on one line when its output is no terminal,
  // Plasma 6's on one line per property: both become one line per output, blanks as one.
  std::vector<std::string> blocks;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Collapses each run of whitespace to one space, so the indented per-property form and the
    // one-line form look alike.
    line = std::regex_replace(line, std::regex(R"(\s+)"), " ");
    // A line starting "Output:" opens a new block. Text before the first such line also gets a
    // block, which the regex later skips.
    if (line.rfind("Output:", 0) == 0 || blocks.empty()) {
      blocks.push_back(line);
    } else {
      blocks.back() += line.front() == ' ' ? line : " " + line;
    }
  }
  std::vector<KscreenOutput> outputs;
  for (std::string& text : blocks) {
    // The pattern needs a space after the Y coordinate, which is missing when the geometry ends
    // the block.
    if (text.back() != ' ') text += ' ';
    std::smatch match;
    // Blocks that describe no output are dropped.
    if (!std::regex_search(text, match, line)) continue;
    KscreenOutput output;
    output.Name = match[1];
    output.Enabled = match[2] == "enabled";
    output.Priority = match[3].matched ? std::stoul(match[3]) : 0;
    const std::string modes = match[4];
    std::smatch mode;
    // CurrentMode stays empty when no mode carries '*'.
    if (std::regex_search(modes, mode, current)) output.CurrentMode = mode[1];
    output.X = std::stoi(match[5]);
    output.Y = std::stoi(match[6]);
    // Width and Height stay 0 when no size follows the position.
    if (match[7].matched) output.Width = std::stoi(match[7]), output.Height = std::stoi(match[8]);
    outputs.push_back(output);
  }
  return outputs;
}

std::vector<std::string> Summaries(const std::vector<KscreenOutput>& outputs) {
  std::vector<std::string> summaries;
  for (const KscreenOutput& output : outputs) summaries.push_back(output.Summary());
  return summaries;
}

std::vector<std::string> QueryOutputs(const KwinSession& session) {
  return Summaries(ParseKscreenDoctor(session.KscreenDoctorOutputs()));
}

std::string Place(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  // Place(1024, 0, 768, 1024) gives "+1024+0 768x1024".
  return "+" + std::to_string(x) + "+" + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
}

std::string ScaleText(double scale) {
  char text[16];
  // Two decimals, rounded: 1.25 gives "1.25" and 1 gives "1.00".
  std::snprintf(text, sizeof text, "%.2f", scale);
  return text;
}

std::vector<std::string> KwinShows(const KwinSession& session, bool withPriority) {
  using nlohmann::json;
  std::vector<std::string> shown;
  const json document = json::parse(session.KscreenDoctorJson());
  for (const json& output : document["outputs"]) {
    // " on " leaves a space for Place to follow, while " off" ends the line.
    std::string text = output["name"].get<std::string>() + (output["enabled"].get<bool>() ? " on " : " off");
    if (output["enabled"].get<bool>()) {
      text += Place(output["pos"]["x"], output["pos"]["y"], output["size"]["width"], output["size"]["height"]) +
              " rotation " + output["rotation"].dump() + " scale " + ScaleText(output["scale"].get<double>());
    }
    // dump() writes the JSON value as text, so a priority of 2 appears as "2".
    if (withPriority) text += " priority " + output["priority"].dump();
    shown.push_back(text);
  }
  return shown;
}
