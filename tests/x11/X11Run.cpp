/*
 * Helpers that run tavelon or xrandr against a test X server and turn xrandr's text into values
 * for assertions. QueryState, XrandrOutputs and XrandrVerbose each call server.Xrandr with their
 * own arguments and read the result line by line. A line that starts without a space names an
 * output, and the indented lines under it belong to the last output kept. Shown builds one summary
 * line per output on XrandrVerbose, and StdErrOf redirects this process's descriptor 2 around a
 * call.
 */
#include "X11Run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>

RunResult RunTavelon(const XServer& server, const std::vector<std::string>& arguments) {
  // The value HoldConnection returns stays alive in held until RunProgram has returned.
  const std::shared_ptr<void> held = server.HoldConnection();
  RunOptions options;
  options.Arguments = arguments;
  options.Environment = {{"DISPLAY", server.Display}};
  // With a session bus where GNOME's compositor answers, tavelon would use it, not this server.
  options.Unset = {"DBUS_SESSION_BUS_ADDRESS"};
  options.TimeoutSeconds = 20;
  return RunProgram(TAVELON_PATH, options);
}

void RestoreTwoOutputLayout(const DummyXServer& server) {
  // --fb sets the screen to exactly the two outputs side by side, and "--panning 0x0" turns
  // panning off on each.
  server.Xrandr({"--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x0", "--panning", "0x0", "--primary",
                 "--output", "DUMMY1", "--mode", "1024x768", "--pos", "1024x0", "--panning", "0x0", "--fb", "2048x768"});
}

XrandrState QueryState(const XServer& server) {
  XrandrState state;
  std::istringstream lines(server.Xrandr({"--query"}));
  std::string line;
  bool inConnectedOutput = false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> tokens;
    for (std::string word; words >> word;) tokens.push_back(word);
    if (tokens.empty()) continue;
    // "Screen 0: minimum 8 x 8, current 2048 x 768, maximum ..." reads as width "2048", by "x" and
    // height "768,", which is cut at the comma to give "2048x768".
    if (line.rfind("Screen ", 0) == 0) {
      const std::size_t current = line.find("current ");
      std::istringstream size(line.substr(current + 8));
      std::string width, by, height;
      size >> width >> by >> height;
      state.Screen = width + "x" + (height.empty() ? "" : height.substr(0, height.find(',')));
    } else if (line[0] != ' ') {
      // "DUMMY0 connected primary 1024x768+0+0 (normal ...)" becomes "DUMMY0 primary
      // 1024x768+0+0". If the token after the name and "primary" has no '+', the output is
      // summarised as "off".
      inConnectedOutput = tokens.size() > 1 && tokens[1] == "connected";
      if (!inConnectedOutput) continue;
      std::string summary = tokens[0];
      std::size_t next = 2;
      if (tokens.size() > next && tokens[next] == "primary") summary += " " + tokens[next++];
      const bool active = tokens.size() > next && tokens[next].find('+') != std::string::npos;
      summary += " " + (active ? tokens[next] : std::string("off"));
      state.Outputs.push_back(summary);
    } else if (inConnectedOutput) {
      // Outputs.back() exists here because inConnectedOutput is only true after a push. '*' marks
      // the current rate and '+' the preferred one, so "1024x768 60.00*+" appends " 1024x768
      // 60.00". Only the first current rate is used.
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        std::string rate = tokens[i];
        if (rate.find('*') == std::string::npos) continue;
        rate.erase(rate.find('*'), 1);
        if (rate.find('+') != std::string::npos) rate.erase(rate.find('+'), 1);
        state.Outputs.back() += " " + tokens[0] + " " + rate;
        break;
      }
    }
  }
  return state;
}

std::vector<XrandrOutput> XrandrOutputs(const XServer& server, const std::vector<std::string>& arguments) {
  std::vector<std::string> query = arguments;
  query.push_back("--query");
  std::istringstream lines(server.Xrandr(query));
  std::vector<XrandrOutput> outputs;
  bool inOutput = false;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> tokens;
    for (std::string word; words >> word;) tokens.push_back(word);
    if (tokens.empty() || line.rfind("Screen ", 0) == 0) continue;
    if (line[0] != ' ') {
      std::size_t next = 2;
      XrandrOutput output{tokens[0]};
      if (tokens.size() > next && tokens[next] == "primary") output.Primary = true, ++next;
      if (tokens.size() > next && tokens[next].find('+') != std::string::npos) output.Geometry = tokens[next];
      // An output is kept when it is connected, or when it is disconnected but still has a
      // geometry, which means it is driving a CRTC.
      inOutput = tokens.size() > 1 && (tokens[1] == "connected" || !output.Geometry.empty());
      if (inOutput) outputs.push_back(output);
    } else if (inOutput && line.rfind("   ", 0) == 0 && tokens[0].find('x') != std::string::npos) {
      // A mode line: "   1024x768      60.00*+", or a named mode such as "1280x720_70".
      outputs.back().Sizes.push_back(tokens[0].substr(0, tokens[0].find('_')));
    }
  }
  return outputs;
}

std::vector<XrandrVerboseOutput> XrandrVerbose(const XServer& server) {
  // A line such as "DUMMY0 connected primary 1024x768+0+0 (0x48) normal (normal left ...)" gives
  // Name "DUMMY0", Primary true, Geometry "1024x768+0+0" and Rotation "normal". An output that is
  // off matches without groups 5 and 7, so both fields stay empty.
  static const std::regex outputLine(
      R"(^(\S+) (connected|disconnected)( primary)?( (\d+x\d+\+\d+\+\d+)( \(0x[0-9a-f]+\))? (\w+))?)");
  // A mode header is indented by two spaces, as in "  1024x768 (0x48) 63.500MHz -HSync +VSync
  // *current +preferred". Group 1 holds the flags after MHz. Size and rate come from the "h:" and
  // "v:" lines that follow it.
  static const std::regex modeLine(R"(^  \S.* \(0x[0-9a-f]+\) .*MHz(.*)$)");
  static const std::regex sizeLine(R"(^\s+h: width\s+(\d+) )");
  static const std::regex rateLine(R"(^\s+v: height\s+(\d+) .* clock\s+([\d.]+)Hz)");
  std::istringstream lines(server.Xrandr({"--verbose"}));
  std::vector<XrandrVerboseOutput> outputs;
  bool inOutput = false;
  std::string width;
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, outputLine)) {
      XrandrVerboseOutput output{match[1], match[3].matched, match[5], match[7]};
      inOutput = match[2] == "connected" || !output.Geometry.empty();
      if (inOutput) outputs.push_back(output);
    } else if (!inOutput || line.empty() || line[0] != ' ') {
      if (!line.empty() && line[0] != ' ' && line[0] != '\t') inOutput = false;
    } else if (std::regex_search(line, match, modeLine)) {
      const std::string flags = match[1];
      outputs.back().Modes.push_back({"", 0, flags.find("*current") != std::string::npos,
                                      flags.find("+preferred") != std::string::npos,
                                      flags.find("Interlace") != std::string::npos});
    } else if (std::regex_search(line, match, sizeLine)) {
      // The width is held until the next "v: height" line, which completes the last mode: "width
      // 1024" and then "height 768 ... clock 60.00Hz" give "1024x768" at 60.
      width = match[1];
    } else if (std::regex_search(line, match, rateLine) && !outputs.back().Modes.empty()) {
      outputs.back().Modes.back().Size = width + "x" + match[1].str();
      outputs.back().Modes.back().RefreshHz = std::stod(match[2]);
    }
  }
  return outputs;
}

// Only what reaches descriptor 2 during the call is captured. The temporary file is opened before
// the redirect, and the saved duplicate puts the original stream back afterwards.
std::string StdErrOf(const std::function<void()>& call) {
  const TempFolder folder;
  const std::string path = folder.File("stderr");
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int saved = dup(STDERR_FILENO);
  // The file's own descriptor can be closed here because descriptor 2 now refers to the same open
  // file.
  dup2(file, STDERR_FILENO);
  close(file);
  call();
  dup2(saved, STDERR_FILENO);
  close(saved);
  // The file is read while folder is still in scope.
  return ReadFile(path);
}

std::vector<std::string> Shown(const XServer& server) {
  std::vector<std::string> lines;
  for (const XrandrVerboseOutput& output : XrandrVerbose(server)) {
    // For example "DUMMY0 primary 1024x768+0+0 1024x768 60.00", with "i" after the size when the
    // mode is interlaced. If no mode is marked current, the line ends at the geometry.
    std::string line = output.Name + (output.Primary ? " primary" : "");
    if (output.Geometry.empty()) {
      lines.push_back(line + " off");
      continue;
    }
    line += " " + output.Geometry;
    for (const XrandrMode& mode : output.Modes) {
      if (!mode.Current) continue;
      char rate[16];
      std::snprintf(rate, sizeof rate, "%.2f", mode.RefreshHz);
      line += " " + mode.Size + (mode.Interlaced ? "i " : " ") + rate;
      break;
    }
    lines.push_back(line);
  }
  return lines;
}

std::string Untimed(const std::string& verbose) {
  std::istringstream lines(verbose);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    // Only lines that begin with "\tTimestamp:" are dropped; every other line is kept with its
    // newline.
    if (line.find("\tTimestamp:") != 0) kept += line + "\n";
  }
  return kept;
}
