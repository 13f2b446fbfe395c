/*
 * Helpers for tests that run programs on a Wayland session and compare what they report. RunOn
 * starts a program with an environment built from the session alone. The WlrRandr parsers turn
 * wlr-randr's text or JSON into one string per head, so that tests can compare whole maps.
 * ListedNames reads device names from tavelon's listing. Configuration, On, Off and Joined build
 * the request lines a FakeCompositorRun logs, in its exact order, and ConfigurationRequests reads
 * those lines back for comparison.
 */
#include "WlrootsRun.h"

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

RunResult RunOn(const WaylandSession& session, const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& extra) {
  RunOptions options;
  options.Arguments = arguments;
  // Each of these variables is unset and only the session's are set again, so the child gets no
  // session bus and no display that the session does not give it.
  options.Unset = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
  options.Environment = {{"XDG_RUNTIME_DIR", session.RuntimeDir}};
  if (!session.Socket.empty()) options.Environment.emplace_back("WAYLAND_DISPLAY", session.Socket);
  if (!session.Display.empty()) options.Environment.emplace_back("DISPLAY", session.Display);
  options.Environment.insert(options.Environment.end(), extra.begin(), extra.end());
  options.TimeoutSeconds = 20;
  return RunProgram(program, options);
}

std::map<std::string, std::string> WlrRandrHeads(const std::string& text) {
  std::map<std::string, std::string> heads;
  std::istringstream lines(text);
  std::string name;
  std::string current;
  // A head line starts at column 0 with its name and then a space and a quote. Each head starts as
  // "off" and changes only when a Position line follows it.
  const std::regex headLine(R"(^(\S+) ")");
  // A mode with no fixed rate (an output with no modes of its own) shows its size alone.
  const std::regex currentMode(R"(^\s+(\d+x\d+) px(?:, (\d+\.\d{3})\d* Hz)?.*current)");
  const std::regex position(R"(^\s+Position: (-?\d+),(-?\d+))");
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, headLine)) {
      name = match[1];
      heads[name] = "off";
    } else if (line.find("Enabled: no") != std::string::npos) {
      heads[name] = "off";
    } else if (std::regex_search(line, match, currentMode)) {
      current = match[1].str() + (match[2].matched ? "@" + match[2].str() : "");
    } else if (std::regex_search(line, match, position)) {
      const auto withSign = [](const std::string& number) { return number[0] == '-' ? number : "+" + number; };
      // The entry takes the most recent current-mode line seen. With current "1024x768",
      // "Position: -800,0" gives "1024x768 -800+0".
      heads[name] = current + " " + withSign(match[1]) + withSign(match[2]);
    }
  }
  return heads;
}

std::map<std::string, std::string> WlrRandrTurns(const std::string& text) {
  std::map<std::string, std::string> turns;
  std::istringstream lines(text);
  std::string name;
  const std::regex headLine(R"(^(\S+) ")");
  // This relies on Transform being printed before Scale. The Transform line sets the entry and the
  // Scale line appends to it, giving e.g. "270 1.500000".
  const std::regex transform(R"(^\s+Transform: (\S+))");
  const std::regex scale(R"(^\s+Scale: (\S+))");
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, headLine)) {
      name = match[1];
    } else if (std::regex_search(line, match, transform)) {
      turns[name] = match[1];
    } else if (std::regex_search(line, match, scale)) {
      turns[name] += " " + match[1].str();
    }
  }
  return turns;
}

std::map<std::string, std::string> WlrRandrJsonTurns(const std::string& json) {
  std::map<std::string, std::string> turns;
  const auto withSign = [](int number) { return (number < 0 ? "" : "+") + std::to_string(number); };
  for (const nlohmann::json& head : nlohmann::json::parse(json)) {
    // at() throws on a missing key. The scale is dumped as a JSON number, so 1 shows as "1.0".
    // {transform "270", scale 1.5, position {1024,0}} gives "270 1.5 +1024+0".
    turns[head.at("name")] = !head.at("enabled").get<bool>()
                                 ? "off"
                                 : head.at("transform").get<std::string>() + " " + head.at("scale").dump() + " " +
                                       withSign(head.at("position").at("x")) + withSign(head.at("position").at("y"));
  }
  return turns;
}

std::vector<std::string> ListedNames(const std::string& listing) {
  std::vector<std::string> names;
  // Only "Device Num: N Device Name: "..."" headers match. Names keep the listing's order, and
  // duplicates stay.
  const std::regex device(R"re(Device Num: \d+ Device Name: "([^"]*)")re");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), device); it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

std::vector<std::string> Configuration(int serial, const std::vector<std::vector<std::string>>& heads,
                                       const std::string& end) {
  // Configuration(5, {Off("HEADLESS-2")}) gives three lines: create_configuration [5], the
  // disable_head line, then "zwlr_output_configuration_v1.apply []".
  std::vector<std::string> requests{"zwlr_output_manager_v1.create_configuration [" + std::to_string(serial) + "]"};
  for (const auto& head : heads) requests.insert(requests.end(), head.begin(), head.end());
  requests.push_back("zwlr_output_configuration_v1." + end + " []");
  return requests;
}

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

std::vector<std::string> ConfigurationRequests(const FakeCompositorRun& compositor) {
  std::vector<std::string> requests = compositor.RequestsOf("zwlr_output_");
  std::erase_if(requests, [](const std::string& request) { return request.find(".destroy ") != std::string::npos; });
  return requests;
}

std::vector<std::string> On(const std::string& head, const std::string& mode, int x, int y, int transform,
                            const std::string& scale) {
  // The order enable_head, set_mode, set_position, set_transform, then scale must match the log
  // line for line. On("HEADLESS-1", "800x600", 0, 0) sets the mode "HEADLESS-1 mode 800x600".
  std::vector<std::string> requests = {
      "zwlr_output_configuration_v1.enable_head [\"" + head + "\"]",
      "zwlr_output_configuration_head_v1.set_mode [\"" + head + " mode " + mode + "\"]",
      "zwlr_output_configuration_head_v1.set_position [" + std::to_string(x) + "," + std::to_string(y) + "]",
      "zwlr_output_configuration_head_v1.set_transform [" + std::to_string(transform) + "]"};
  if (!scale.empty()) requests.push_back("zwlr_output_configuration_head_v1.set_scale [" + scale + "]");
  return requests;
}

std::vector<std::string> Off(const std::string& head) {
  return {"zwlr_output_configuration_v1.disable_head [\"" + head + "\"]"};
}
