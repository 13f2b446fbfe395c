/*
 * Runs xrandr --query on a display and returns, in printed order, the first word of each line that
 * says the output is connected.
 */
#include "XrandrNames.h"

#include <regex>
#include <sstream>
#include <stdexcept>

#include "Process.h"

std::vector<std::string> XrandrConnectedNames(const std::string& display, const std::string& authority) {
  RunOptions options;
  options.Arguments = {"-display", display, "--query"};
  // The caller's XAUTHORITY is dropped, so only an authority given here is used.
  options.Unset = {"XAUTHORITY"};
  if (!authority.empty()) options.Environment = {{"XAUTHORITY", authority}};
  options.TimeoutSeconds = 20;
  const RunResult run = RunProgram("/usr/bin/xrandr", options);
  if (run.ExitCode != 0) throw std::runtime_error("xrandr --query failed: " + run.Err);
  std::vector<std::string> names;
  std::istringstream lines(run.Out);
  // A line such as "VGA-1 disconnected" does not match, because the name must be followed by a
  // space and then "connected".
  const std::regex connected(R"(^(\S+) connected)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, connected)) names.push_back(match[1]);
  }
  return names;
}
