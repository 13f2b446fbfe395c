// The usage texts, written through the output layer. The whole usage names the program as it
// was started (tavelon, Tavelon.exe); the four lines of switch H keep the name they always had.
#include "Usage.h"

#include <string>
#include <string_view>
#include <vector>

#include "CmdLin.h"
#include "platform/Console.h"
#include "reports/Output.h"
#include "state/RunState.h"

namespace {

// The /H lines, returned unchanged by ShortUsageLines for the caller to write. Unlike HelpLines
// they carry no program name, so the name they show stays the same whatever the program file is
// called.
constexpr std::string_view UsageLines[] = {
    "Usage: Tavelon.exe /H -    This help",
    "       Tavelon.exe with no parameters - list current display devices and supported modes",
    "       Tavelon.exe /Dn /Xxxx /Yyyy - set resolution of device n to xxx by yyy pixels",
    "       Tavelon.exe /Q - Quiet mode - suppress console output",
};

// A line of the whole usage: a text, then, when AfterName is set, the program's name and
// the rest of the line. The name stands at the same place in every line that has it, so the
// columns after it line up whatever the program is called.
struct HelpLine {
  // Padded so that, on every line that has AfterName, the program name starts at the same column.
  std::string_view BeforeName;
  // Empty for blank lines and the closing notes: the line is then written without the program
  // name.
  std::string_view AfterName;
};

// Entries with {} are written alone, and {"", {}} writes an empty line. In the switch table the
// example after the name reads, for instance, "tavelon /D1 /X1024 /Y768".
constexpr HelpLine HelpLines[] = {
    {"Usage: ", " [/Q] [/J]                          list the devices and their modes"},
    {"       ", " [/Q] [/J] [/T] /Dn /Xw /Yh [/Ff]   change device n to w by h pixels"},
    {"       ", " [/Q] [/J] [/T] /Dn /Ff             change device n's rate alone"},
    {"       ", " [/Q] [/J] [/T] /Dn [/Re] [/Zs]     rotate or scale device n"},
    {"       ", " [/Q] [/J] [/T] /Dn /E0 or /E1      turn device n off or on"},
    {"       ", " [/Q] [/J] [/T] /Pn                 make device n the primary display"},
    {"       ", " [/J] /S file                       save the whole desk to a profile"},
    {"       ", " [/J] [/T] /L file                  bring a saved desk back in one step"},
    {"       ", " [/J] [/T] /M [folder]              load the folder's profile that fits"},
    {"       ", " /H                                 the short usage"},
    {"       ", " --help, -help, -? or /?            this text"},
    {"       ", " --version                          the version"},
    {"", {}},
    {"  /Dn  the device to change: n or name  ", " /D1 /X1024 /Y768"},
    {"                                        ", " /DHDMI-1 /X1920 /Y1080"},
    {"  /Xw  the width in pixels              ", " /D0 /X1280 /Y720"},
    {"  /Yh  the height in pixels             ", " /D1 /X800 /Y600"},
    {"  /Ff  the refresh rate in Hz, 0: kept  ", " /D0 /X1920 /Y1080 /F144"},
    {"                                        ", " /D1 /F59.94"},
    {"  /E0  turn the device off, /E1 on      ", " /D1 /E0"},
    {"  /Re  rotation: 0, 90, 180 or 270      ", " /D1 /R90"},
    {"  /Zs  scale, up to three decimals      ", " /D1 /Z1.5"},
    {"  /Pn  the new primary: n or name       ", " /P1"},
    {"  /S   save the desk to this file       ", " /S desk.json"},
    {"  /L   load the profile in this file    ", " /L desk.json"},
    {"  /M   pick a profile that fits; alone: ", " /M"},
    {"       $XDG_CONFIG_HOME/tavelon         ", " /M /etc/tavelon"},
    {"  /T   test the change, make none       ", " /T /D0 /X1280 /Y720"},
    {"  /J   one JSON document, not the text  ", " /J"},
    {"  /Q   no listing, only the change      ", " /Q /P1"},
    {"  /H   the short usage                  ", " /H"},
    {"", {}},
    {"n is a device's number in the listing, or its name exactly as listed (letter case counts).", {}},
    {"A switch starts with / or -, its letter in either case; a number follows the letter", {}},
    {"directly, in decimal or in hexadecimal after $, x or 0x, with no sign. A change refuses", {}},
    {"any other word. A path follows /S, /L or /M directly or as the next word, whatever that", {}},
    {"starts with; after /M, /T /J /Q /H stay switches. ~/ right after the letter is $HOME/.", {}},
};

}  // namespace

// Scans arguments 1 to ArgumentCount, leaving out index 0. ValueWords is indexed by argument
// number, so it must hold ArgumentCount() + 1 entries. With "/S -?", -? is the file to save, not a
// request for help.
bool HelpAsked() {
  const std::vector<bool> valueWords = ValueWords();
  for (std::int32_t index = 1; index <= ArgumentCount(); ++index) {
    if (!valueWords[static_cast<std::size_t>(index)] && IsHelpWord(ArgumentText(index))) return true;
  }
  return false;
}

// The same scan as HelpAsked: a path written after /S, /L or /M never counts as --version.
bool VersionAsked() {
  const std::vector<bool> valueWords = ValueWords();
  for (std::int32_t index = 1; index <= ArgumentCount(); ++index) {
    if (!valueWords[static_cast<std::size_t>(index)] && IsVersionWord(ArgumentText(index))) return true;
  }
  return false;
}

// The running program's name, a space, then the TAVELON_VERSION text, as one line.
void WriteVersion() { WriteLine({ModuleName(), " ", TAVELON_VERSION}); }

void WriteHelp() {
  // Read once and reused for every line that carries the name.
  const std::string program = ModuleName();
  for (const HelpLine& line : HelpLines) {
    // Lines without AfterName are written alone, so blank lines and notes never show the program
    // name.
    if (line.AfterName.empty()) {
      WriteLine({line.BeforeName});
    } else {
      WriteLine({line.BeforeName, program, line.AfterName});
    }
  }
}

// A view of the static array: it stays valid for the whole run and copies no text.
std::span<const std::string_view> ShortUsageLines() { return UsageLines; }
