// The published schema of the JSON document (docs/tavelon.schema.json) and its checker, on
// small documents that each keep or break one rule; and the check that every run of the
// program goes through, on a stand-in that writes whatever the case gives it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "JsonDocument.h"

namespace {

using json = nlohmann::ordered_json;

// As the program writes a document: ASCII, indented by two, every line ended by CR LF.
std::string Written(const json& document) {
  std::string text;
  for (const char c : document.dump(2, ' ', true)) {
    // A CR goes in before each LF that dump writes, so a document such as {"a": 1} becomes "{\r\n
    // \"a\": 1\r\n}" before the final line end is added.
    if (c == '\n') text += '\r';
    text += c;
  }
  // dump writes no line end after the closing brace, so the last CR LF is added here; the "no line
  // end after the last line" case expects the checker to reject text without it.
  return text + "\r\n";
}

// A listed mode at 59.94 Hz, not the current one, of a service that says nothing preferred.
json Mode(std::uint32_t width, std::uint32_t height) {
  // Keys come out in the order listed because the alias is ordered_json; refresh holds the
  // whole-number rate, refresh_exact the fractional one, and preferred is null rather than false.
  return {{"width", width},       {"height", height},  {"bits", 32},          {"refresh", 60},
          {"refresh_exact", 59.94}, {"current", false}, {"preferred", nullptr}, {"interlaced", false}};
}

// Position is passed in: an {x, y} object for a device in a listing, null for the modes a change
// reports. The logical size repeats the mode's width and height, to go with a scale of null.
json CurrentMode(std::uint32_t width, std::uint32_t height, const json& position) {
  return {{"width", width},          {"height", height},   {"bits", 32},      {"refresh", 60},
          {"refresh_exact", 59.94}, {"position", position}, {"rotation", 0}, {"scale", nullptr},
          {"logical_size", {{"width", width}, {"height", height}}}};
}

// A device's state read back after a change: on with its mode.
json SetMode(std::uint32_t width, std::uint32_t height) {
  // update appends the mode's keys after enabled, so the set object reads enabled first, then the
  // mode with a null position.
  json set = {{"enabled", true}};
  set.update(CurrentMode(width, height, nullptr));
  return set;
}

json Flags(std::uint32_t value) {
  // The booleans are derived from value: bit 1 gives attached and bit 4 gives primary, so Flags(5)
  // is attached and primary and Flags(0) is neither.
  return {{"value", value}, {"attached", (value & 1) != 0}, {"primary", (value & 4) != 0}};
}

// The name is a json so a case can pass null for a result without a name, as the code 9 and code
// -2 cases do.
json Result(const json& name, std::int32_t code) { return {{"name", name}, {"code", code}}; }

// Two devices: DP-1, primary, and HDMI-1, off, whose current mode cannot be read.
json Devices() {
  // Device numbers run 0 and 1 with no gap; the "device numbers with a gap", "a mirror group past
  // the devices" and "twelve devices" cases each break one point of this pair.
  return json::array({{{"number", 0}, {"name", "DP-1"}, {"description", "Example Monitor"}, {"flags", Flags(5)},
                       {"enabled", true}, {"mirror_group", 0},
                       {"current", CurrentMode(1920, 1080, {{"x", 0}, {"y", 0}})},
                       {"modes", {Mode(1920, 1080), Mode(1280, 720)}}},
                      {{"number", 1}, {"name", "HDMI-1"}, {"description", ""}, {"flags", Flags(0)},
                       {"enabled", false}, {"mirror_group", nullptr},
                       {"current", nullptr}, {"modes", json::array()}}});
}

// A listing holds only the devices key; the other documents start from it and add keys.
json Listing() { return {{"devices", Devices()}}; }

// What /J /Q /D1 /X1024 /Y768 writes.
json Change() {
  // The asked width and height sit beside the mode read before (800 by 600) and the one read back
  // after (1024 by 768); switches not given are null, and the result is success with code 0.
  return {{"change",
           {{"device", 1}, {"width", 1024}, {"height", 768}, {"refresh", nullptr}, {"enabled", nullptr},
            {"rotation", nullptr}, {"scale", nullptr}, {"test", false},
            {"current", CurrentMode(800, 600, nullptr)}, {"result", Result("DISP_CHANGE_SUCCESSFUL", 0)},
            {"set", SetMode(1024, 768)}}}};
}

// What /J /P1 writes.
json PrimaryChange() {
  // Keys are appended in call order, so the document reads devices, primary, devices_after: the
  // listing before the change, the change, and the listing after it.
  json document = Listing();
  document["primary"] = {{"device", 1}, {"test", false}, {"result", Result("DISP_CHANGE_SUCCESSFUL", 0)}};
  document["devices_after"] = Devices();
  return document;
}

// A refusal is one key, error, holding the line the program prints.
json Refusal(const std::string& line) { return {{"error", line}}; }

// What /J /H writes.
json ShortUsage() {
  // The usage is an array of lines; the "line missing" case replaces it with a single line and
  // expects a problem at $.usage.
  return {{"usage",
           {"Usage: Tavelon.exe /H -    This help",
            "       Tavelon.exe with no parameters - list current display devices and supported modes",
            "       Tavelon.exe /Dn /Xxxx /Yyyy - set resolution of device n to xxx by yyy pixels",
            "       Tavelon.exe /Q - Quiet mode - suppress console output"}}};
}

// What /J /P1 writes when the listing after the change cannot be read.
json PrimaryThenNoDevice() {
  // Starts with primary and has no devices key: the error takes the place of the listing after the
  // change.
  return {{"primary", {{"device", 1}, {"test", false}, {"result", Result("DISP_CHANGE_SUCCESSFUL", 0)}}},
          {"error", "Error EnumDisplayDevices for device 0"}};
}

// The document with the value at the place given (a JSON pointer), or without it (null).
json With(json document, const std::string& at, const json& value) {
  // operator[] with a JSON pointer creates members that are absent, so With both replaces a value
  // and adds a new key such as /devices/0/serial or /primary; the document is taken by value, so
  // the caller's copy is untouched.
  document[json::json_pointer(at)] = value;
  return document;
}
json Without(json document, const std::string& at) {
  // Splits the pointer into its parent and last token, then erases that key from the parent
  // object: /devices/0/enabled erases enabled from the first device.
  const json::json_pointer pointer(at);
  document[pointer.parent_pointer()].erase(pointer.back());
  return document;
}

// The change with another result: nothing was set.
json ChangeAnswered(const json& result) { return With(With(Change(), "/change/result", result), "/change/set", nullptr); }

// Copies HDMI-1 for numbers 2 to 11, ten copies beside the two devices, so the numbering keeps no
// gaps and only the count of twelve is expected to draw a problem at $.devices.
json TwelveDevices() {
  json document = Listing();
  for (int number = 2; number < 12; ++number) {
    // Taken as a copy before push_back grows the same array.
    json device = document["devices"][1];
    device["number"] = number;
    document["devices"].push_back(device);
  }
  return document;
}

std::string WithoutCarriageReturns(std::string text) {
  // Removes every CR, leaving LF line ends for the case that expects the checker to complain about
  // them.
  std::erase(text, '\r');
  return text;
}

TEST(JsonSchema, DocumentsKeepOrBreakOneRule) {
  struct Case {
    std::string Label;
    std::string Text;
    std::string Problem;  // empty: the schema allows it; else a piece of the checker's line
  };
  // tested is a tested primary change with no listing after it, which is expected to pass; the
  // case with an answer a test never gives builds on it.
  json tested = PrimaryChange();
  tested["primary"]["test"] = true;
  tested.erase("devices_after");
  // Adds to the listing a change at 75 Hz whose result has a null name and code 9, with nothing
  // set; this is expected to pass, while the case with code -2 and no name fails, so a missing
  // name is accepted with 9 but not with -2.
  const json changeAfterListing =
      With(With(With(With(Listing(), "/change", Change()["change"]), "/change/refresh", 75), "/change/result",
                Result(nullptr, 9)),
           "/change/set", nullptr);
  // Three groups: documents as the program writes them, which must pass; values drifted by a key,
  // a type or a range; and raw text drifting in line ends, bytes, duplicate keys or number of
  // documents, written by hand rather than through Written.
  const Case cases[] = {
      // What the program writes.
      {"listing", Written(Listing()), ""},
      {"change alone (/Q)", Written(Change()), ""},
      {"a device turned off (/E0), read back off",
       Written(With(With(With(With(Change(), "/change/enabled", false), "/change/width", 0), "/change/height", 0),
                    "/change/set", {{"enabled", false}})),
       ""},
      {"a device read back off with a mode", Written(With(Change(), "/change/set/enabled", false)), "$.change.set"},
      {"rotated and scaled (/R90 /Z1.5)",
       Written(With(With(With(With(Change(), "/change/rotation", 90), "/change/scale", 1.5), "/change/set/rotation", 90),
                    "/change/set/scale", 1.5)),
       ""},
      {"a rotation no desktop has", Written(With(Change(), "/change/rotation", 45)), "$.change.rotation"},
      {"a scale of 0", Written(With(Change(), "/change/set/scale", 0)), "$.change.set"},
      {"a listing without enabled", Written(Without(Listing(), "/devices/0/enabled")), "$.devices[0]"},
      {"a mirror group past the devices", Written(With(Listing(), "/devices/0/mirror_group", 11)),
       "$.devices[0].mirror_group"},
      {"a current mode without its logical size", Written(Without(Listing(), "/devices/0/current/logical_size")),
       "$.devices[0].current"},
      {"listing, change at a rate, a result with no name", Written(changeAfterListing), ""},
      {"primary change and the listing after it", Written(PrimaryChange()), ""},
      {"the short usage (/J /H)", Written(ShortUsage()), ""},
      {"the short usage with a line missing", Written(With(ShortUsage(), "/usage", json::array({"Usage:"}))), "$.usage"},
      {"the short usage beside a listing", Written(With(ShortUsage(), "/devices", Devices())), "$"},
      {"a primary change, then no device read", Written(PrimaryThenNoDevice()), ""},
      {"a tested primary change on a device not attached",
       Written(With(With(Without(PrimaryChange(), "/devices_after"), "/primary/test", true), "/primary/result",
                    Result("DISP_CHANGE_FAILED", -1))),
       ""},
      {"a primary change beside another refusal",
       Written(With(PrimaryThenNoDevice(), "/error", "Primary is already set to 0 - nothing to do.")), "$.error"},
      {"a rate asked with decimals", Written(With(Change(), "/change/refresh", 59.94)), ""},
      {"the current, preferred and interlaced marks",
       Written(With(With(With(Listing(), "/devices/0/modes/0/current", true), "/devices/0/modes/0/preferred", true),
                    "/devices/0/modes/1/interlaced", true)),
       ""},
      {"a mode set by a tested change", Written(With(Change(), "/change/test", true)), "$.change"},
      {"a mode set by a refused change", Written(With(Change(), "/change/result", Result("DISP_CHANGE_BADMODE", -2))),
       "$.change"},
      {"an exact rate as text", Written(With(Listing(), "/devices/0/modes/0/refresh_exact", "59.94")),
       "$.devices[0].modes[0].refresh_exact"},
      {"a mode without its exact rate", Written(Without(Listing(), "/devices/0/modes/1/refresh_exact")),
       "$.devices[0].modes[1]"},
      {"tested primary change: no listing after it", Written(tested), ""},
      {"primary change alone (/Q)", Written(Without(Without(PrimaryChange(), "/devices"), "/devices_after")), ""},
      {"refusal", Written(Refusal("Cannot set primary to -1 - not a physical display.")), ""},
      {"refusal of a switch value", Written(Refusal("Cannot use switch X - \"1?\" is not a number.")), ""},
      {"refusal of a value too large", Written(Refusal("Cannot use switch D - \"99999999999\" is out of range.")), ""},
      {"refusal of a word", Written(Refusal("Cannot use argument \"1\" - it is not a switch.")), ""},
      {"refusal of a switch", Written(Refusal("Unknown switch \"--dry-run\".")), ""},
      {"refusal of a switch given twice", Written(Refusal("Cannot use switch X twice - \"800\" and \"1024\".")), ""},
      {"numbers at the ends of their fields",
       Written(With(With(With(Listing(), "/devices/0/modes/0/width", 4294967295u), "/devices/0/current/position/x",
                         -2147483648LL),
                    "/devices/0/flags/value", 4294967295u)),
       ""},
      {"the sizes the user wrote, negative", Written(With(With(Change(), "/change/width", -5), "/change/refresh", -1)),
       ""},
      {"a name of 32 characters", Written(With(Listing(), "/devices/0/name", std::string(31, 'N') + "\xef\xbf\xbd")),
       ""},

      // Drift: a key more or less, a value of another kind or beyond its field.
      {"a key more in a device", Written(With(Listing(), "/devices/0/serial", "X")),
       "$.devices[0]: Additional properties are not allowed ('serial' was unexpected)"},
      {"a refresh as text", Written(With(Listing(), "/devices/0/modes/0/refresh", "60")),
       "$.devices[0].modes[0].refresh: '60' is not of type 'integer'"},
      {"a current refresh as a fraction", Written(With(Listing(), "/devices/0/current/refresh", 59.94)),
       "$.devices[0].current"},
      {"a refusal with a second key", Written(With(Refusal("Error EnumDisplayDevices for device 0"), "/code", 1)),
       "'code' was unexpected"},
      {"a refusal of another kind", Written(Refusal("Something went wrong")), "$.error"},
      {"a change without its result", Written(Without(Change(), "/change/result")),
       "'result' is a required property"},
      {"a result whose name and code disagree",
       Written(ChangeAnswered(Result("DISP_CHANGE_BADMODE", -1))),
       "$.change.result.code: -2 was expected"},
      {"a known code without its name", Written(ChangeAnswered(Result(nullptr, -2))),
       "$.change.result.code"},
      {"a result name the program does not know",
       Written(ChangeAnswered(Result("DISP_CHANGE_BADDUALVIEW", -6))), "$.change.result.name"},
      {"a rate of 0 (the program writes null)", Written(With(Change(), "/change/refresh", 0)), "$.change.refresh"},
      {"a change of device 11", Written(With(Change(), "/change/device", 11)), "$.change.device"},
      // Named by the rule's own text: the schema says "not" here, as jsonschema 4.19 (Debian 13)
      // reports a member's false subschema at the document's root, without the member.
      {"a change and a primary change", Written(With(Change(), "/primary", PrimaryChange()["primary"])),
       "should not be valid under {'anyOf': [{'required': ['primary']}"},
      {"a primary change made without the listing after it", Written(Without(PrimaryChange(), "/devices_after")),
       "'devices_after' is a required property"},
      {"a listing after a tested primary change", Written(With(PrimaryChange(), "/primary/test", true)),
       "$.primary.test"},
      {"a listing after, with no primary change", Written(Without(PrimaryChange(), "/primary")),
       "'primary' is a required property"},
      {"a tested primary change with an answer a test never gives",
       Written(With(tested, "/primary/result", Result("DISP_CHANGE_BADMODE", -2))), "$.primary.result.code"},
      {"device numbers with a gap", Written(With(Listing(), "/devices/1/number", 2)), "$.devices[1].number"},
      {"an empty listing", Written(With(Listing(), "/devices", json::array())), "$.devices"},
      {"twelve devices", Written(TwelveDevices()), "$.devices"},
      {"a negative width", Written(With(Listing(), "/devices/0/modes/1/width", -1)), "$.devices[0].modes[1].width"},
      {"a width beyond 32 bits", Written(With(Listing(), "/devices/0/modes/1/width", 4294967296u)),
       "$.devices[0].modes[1].width"},
      {"a position beyond 32 bits", Written(With(Listing(), "/devices/0/current/position/y", 2147483648u)),
       "$.devices[0].current"},
      {"a current mode without its position", Written(Without(Listing(), "/devices/0/current/position")),
       "$.devices[0].current"},
      {"flags without their value", Written(Without(Listing(), "/devices/0/flags/value")),
       "'value' is a required property"},
      {"a name of 33 characters", Written(With(Listing(), "/devices/0/name", std::string(33, 'N'))),
       "$.devices[0].name"},
      {"an empty object", Written(json::object()), "does not have enough properties"},
      {"an array", Written(Devices()), "is not of type 'object'"},

      // Drift in the text itself.
      {"LF line ends", WithoutCarriageReturns(Written(Listing())), "a line end other than CR LF"},
      {"no line end after the last line", "{\"error\": \"Error EnumDisplayDevices for device 0\"}",
       "the last line has no CR LF"},
      {"a byte beyond ASCII", "{\"error\": \"Cannot use switch X - \\\"\xc3\xa9\\\" is not a number.\"}\r\n",
       "byte 0xc3"},
      {"a key twice", "{\"error\": \"Error EnumDisplayDevices for device 0\", \"error\": \"\"}\r\n",
       "key 'error' appears twice"},
      {"two documents", Written(Listing()) + Written(Listing()), "not JSON"},
      {"nothing", "", "no document"},
  };
  // SCOPED_TRACE puts each case's label on any failure, so a mismatch names its case while the
  // loop goes on to the rest.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    const std::string problem = JsonDocumentProblem(c.Text);
    if (c.Problem.empty()) {
      // A case that should pass prints its whole text when it does not.
      EXPECT_EQ(problem, "") << c.Text;
    } else {
      // Problem is matched as a substring, so it may be just a path such as $.change or a part of
      // the message; "$" alone matches any message holding a dollar sign.
      EXPECT_NE(problem.find(c.Problem), std::string::npos) << problem;
      // Every reported problem must fit on one line, whatever its kind.
      EXPECT_EQ(problem.find('\n'), std::string::npos) << "one line: " << problem;
    }
  }
}

// A stand-in program, under each name a test runs, writes what the case gives it: the check
// fails the test for a document that drifts, and only where the program writes a document.
TEST(JsonDocumentCheck, EveryRunOfTheProgramIsChecked) {
  // One drift for every failing row: the refresh of DP-1's first mode as the string "60" where an
  // integer belongs; the failure message must name its path.
  const std::string drifted = Written(With(Listing(), "/devices/0/modes/0/refresh", "60"));
  const std::string problem = "$.devices[0].modes[0].refresh";
  // Each row: the file name the script takes, the arguments it is run with, what it prints, how
  // its stdout is connected, and whether the check must report exactly one failure.
  struct Case {
    std::string Program;  // the stand-in's file name
    std::vector<std::string> Arguments;
    std::string Out;
    StdOutKind Output;
    bool Fails;
  };
  // The rows expect /J, -j, /j and /Jx all to turn the check on, also under wine with the program
  // path first, while J, \J, a path starting with /j, another program's /J, objdump and a reader
  // that quits early leave the output unchecked; -? and --help win over J, --HELP does not.
  const Case cases[] = {
      {"tavelon", {"/J"}, drifted, StdOutKind::Pipe, true},
      {"tavelon-sim", {"/Q", "-j"}, drifted, StdOutKind::Pipe, true},
      {"tavelon-sim-sanitized", {"/D1", "/Jx"}, drifted, StdOutKind::File, true},
      {"tavelon-sanitized", {"/j"}, drifted, StdOutKind::Pipe, true},
      {"wine", {"/build-windows/Tavelon.exe", "/J"}, drifted, StdOutKind::Pipe, true},
      {"tavelon", {"/J"}, Written(Listing()), StdOutKind::Pipe, false},
      // Under J the short usage is a document too.
      {"tavelon", {"/J", "/h"}, drifted, StdOutKind::Pipe, true},
      {"tavelon", {"/J", "/h"}, Written(ShortUsage()), StdOutKind::Pipe, false},
      // No document: the whole usage wins over J, /J /Q alone writes nothing, no J.
      {"tavelon", {"/J", "-?"}, "Usage: tavelon [/Q] [/J]\r\n", StdOutKind::Pipe, false},
      {"tavelon-sim", {"--help", "-j"}, "Usage: tavelon-sim [/Q] [/J]\r\n", StdOutKind::Pipe, false},
      {"tavelon", {"/J", "--HELP"}, drifted, StdOutKind::Pipe, true},
      {"tavelon", {"/J", "/Q"}, "", StdOutKind::Pipe, false},
      {"tavelon", {"foo"}, "Device Num: 0\r\n", StdOutKind::Pipe, false},
      {"tavelon", {"J", "\\J"}, "Device Num: 0\r\n", StdOutKind::Pipe, false},
      // Not the program's switches: wine's program path, another program's arguments.
      {"wine", {"/jobs/Tavelon.exe"}, "Device Num: 0\r\n", StdOutKind::Pipe, false},
      {"objdump", {"-p", "/jobs/Tavelon.exe"}, "pe header\n", StdOutKind::Pipe, false},
      {"wine", {"/jobs/probe.exe", "/J"}, "device 0\n", StdOutKind::Pipe, false},
      // Not the program's whole output: the reader stopped after the first line.
      {"tavelon", {"/J"}, Written(Listing()), StdOutKind::ReaderQuits, false},
  };
  // One folder holds every script and the output file that the File row writes to.
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Program + " " + testing::PrintToString(c.Arguments));
    // The script is named after the row's program, since the rows show the check depends on that
    // name.
    const std::string standIn = folder.File(c.Program);
    // printf '%s' prints STAND_IN_OUT exactly, with no line end added and no escapes read, so the
    // row's CR LF line ends reach the check unchanged.
    WriteFile(standIn, "#!/bin/sh\nprintf '%s' \"$STAND_IN_OUT\"\n");
    // perms::owner_all with the default replace option leaves the file readable, writable and
    // runnable by its owner only, which is enough to run it.
    std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    // Failures that RunProgram's check reports are collected here instead of failing this test.
    testing::TestPartResultArray failures;
    RunResult run;
    {
      // The reporter lives only for this block, so the EXPECTs below report to the test as usual;
      // INTERCEPT_ONLY_CURRENT_THREAD catches only what this thread reports.
      testing::ScopedFakeTestPartResultReporter reporter(
          testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      // Environment carries the row's text to the script; OutputFile is where a File row's stdout
      // goes.
      run = RunProgram(standIn, {.Arguments = c.Arguments,
                                 .Environment = {{"STAND_IN_OUT", c.Out}},
                                 .Output = c.Output,
                                 .OutputFile = folder.File("out")});
    }
    // Every row expects exit 0: a drift shows only as an intercepted failure, not in the exit
    // code.
    EXPECT_EQ(run.ExitCode, 0);
    // ASSERT stops the test at the first row with the wrong count, so the message checks below
    // only read a failure that exists.
    ASSERT_EQ(failures.size(), c.Fails ? 1 : 0);
    if (c.Fails) {
      // The message must say the output does not match and name the drifted path set above.
      const std::string message = failures.GetTestPartResult(0).message();
      EXPECT_NE(message.find("does not match"), std::string::npos) << message;
      EXPECT_NE(message.find(problem), std::string::npos) << message;
    }
  }
}

}  // namespace
