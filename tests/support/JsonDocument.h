// The JSON document (switch J) of every run of this project's programs, held to the published
// schema, docs/tavelon.schema.json, by tests/support/check-json-document.py under Debian's
// python3 with python3-jsonschema: a document that drifts from its schema fails the test
// that got it, whatever that test then checks of it.
#pragma once

#include <string>
#include <vector>

#include "Process.h"

// Whether a run writes a JSON document on standard output: the program is tavelon,
// tavelon-sim, a sanitized build of either, or Tavelon.exe under wine (wine's first argument);
// and the program's own arguments hold a J switch, no H switch and none of the words that ask
// for help (the usage texts win), as src/commandline/CmdLin.cpp reads switches: "/" or "-",
// the letter in either case, anything after it.
bool WritesJsonDocument(const std::string& program, const std::vector<std::string>& arguments);

// Empty when the text is a document the schema allows; else the checker's one line on what is
// wrong with it.
std::string JsonDocumentProblem(const std::string& text);

// The same for a layout profile that /S saved, against docs/tavelon-profile.schema.json.
std::string ProfileDocumentProblem(const std::string& text);

// Adds a test failure when a finished run that writes a document wrote one the schema does not
// allow. An empty output is no document (/J /Q alone writes nothing); an output that does not
// hold the program's bytes whole (any kind but a pipe read to the end or a file) is not checked.
void CheckJsonDocument(const std::string& program, const RunOptions& options, const RunResult& run);
