/*
 * Decides from a run's program and arguments whether that run writes a JSON document, and checks
 * such output by piping it to a Python checker script, passing the schema path as its argument.
 * CheckJsonDocument is the entry point: it skips runs that did not finish or whose output may be
 * partial, asks WritesJsonDocument, and on a problem adds a gtest failure showing the start of the
 * output. JsonDocumentProblem and ProfileDocumentProblem differ only in the schema they pass.
 */
#include "JsonDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

const std::string Python = TAVELON_PYTHON;
const std::string Checker = std::string(TAVELON_TEST_DATA) + "/support/check-json-document.py";
const std::string Schema = TAVELON_JSON_SCHEMA;

// Of a document that fails, this much is shown with the failure.
constexpr std::size_t ShownDocumentLength = 4000;  // bytes

// The last part of a path, Windows' or ours.
std::string FileName(const std::string& path) {
  // Both separators are searched, so a Windows path given to wine also yields its file name; a
  // path with neither is returned whole.
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool IsOurProgram(const std::string& path) {
  static const std::string names[] = {"tavelon", "tavelon-sim", "tavelon-sanitized", "tavelon-sim-sanitized",
                                      "Tavelon.exe"};
  // The comparison is exact and case-sensitive: "/build/tavelon-sim" gives "tavelon-sim" and
  // matches, while "TAVELON" does not.
  return std::find(std::begin(names), std::end(names), FileName(path)) != std::end(names);
}

bool HasSwitch(const std::vector<std::string>& arguments, std::size_t first, char letter) {
  for (std::size_t index = first; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    // Only the character after "/" or "-" is compared, lowered, so "/J", "-j" and "/Jx" all match
    // 'j'; a lone "/" is too short to count.
    if (argument.size() >= 2 && (argument[0] == '/' || argument[0] == '-') &&
        std::tolower(static_cast<unsigned char>(argument[1])) == letter) {
      return true;
    }
  }
  return false;
}

// The words that ask for the whole usage, as src/commandline/Usage.cpp matches them: whole,
// case for case.
bool HasHelpWord(const std::vector<std::string>& arguments, std::size_t first) {
  static const std::string words[] = {"--help", "-help", "-?", "/?"};
  for (std::size_t index = first; index < arguments.size(); ++index) {
    // Whole, exact matches only, so "--HELP" or "/?x" do not count.
    if (std::find(std::begin(words), std::end(words), arguments[index]) != std::end(words)) return true;
  }
  return false;
}

}  // namespace

bool WritesJsonDocument(const std::string& program, const std::vector<std::string>& arguments) {
  std::size_t first = 0;  // the first of the program's own arguments
  if (!IsOurProgram(program)) {
    const std::string runner = FileName(program);
    // Under wine, arguments[0] is our program and its own arguments start at index 1. For example,
    // wine64 with {"C:\\x\\Tavelon.exe", "/J"} gives "Tavelon.exe" as the file name, first set to
    // 1, and a J switch.
    if ((runner != "wine" && runner != "wine64") || arguments.empty() || !IsOurProgram(arguments[0])) return false;
    first = 1;
  }
  return HasSwitch(arguments, first, 'j') && !HasHelpWord(arguments, first);
}

namespace {

std::string DocumentProblem(const std::string& text, const std::string& schema) {
  RunOptions options;
  options.Arguments = {Checker, schema};
  options.Input = text;
  const RunResult check = RunProgram(Python, options);
  // A timed-out check counts as a problem even when its exit code is 0.
  if (check.ExitCode == 0 && !check.TimedOut) return "";
  // Exit 1 with text on stdout is the checker's own verdict. Any other exit, or exit 1 with
  // nothing written, is reported as the checker failing, with its stderr.
  std::string problem = check.ExitCode == 1 && !check.Out.empty()
                            ? check.Out
                            : "the checker failed (exit " + std::to_string(check.ExitCode) + "): " + check.Err;
  while (!problem.empty() && (problem.back() == '\n' || problem.back() == '\r')) problem.pop_back();
  // Trailing line ends are already stripped, so the problem fits into the failure message as one
  // line.
  return problem;
}

}  // namespace

std::string JsonDocumentProblem(const std::string& text) { return DocumentProblem(text, Schema); }

std::string ProfileDocumentProblem(const std::string& text) { return DocumentProblem(text, TAVELON_PROFILE_SCHEMA); }

void CheckJsonDocument(const std::string& program, const RunOptions& options, const RunResult& run) {
  // Only a pipe or a file holds the program's bytes whole; a timed-out run, or one with ExitCode
  // -1, is skipped as unfinished.
  const bool wholeOutput = options.Output == StdOutKind::Pipe || options.Output == StdOutKind::File;
  const bool finished = !run.TimedOut && run.ExitCode != -1;
  if (!wholeOutput || !finished || run.Out.empty() || !WritesJsonDocument(program, options.Arguments)) return;
  const std::string problem = JsonDocumentProblem(run.Out);
  if (!problem.empty()) {
    // Shows at most the first 4000 bytes of the output.
    ADD_FAILURE() << "the JSON document does not match " << Schema << ": " << problem << "\n"
                  << run.Out.substr(0, ShownDocumentLength);
  }
}
