// A layout profile on disk: the whole desk as a JSON document of what each device shows and
// which monitor it is, written whole or not at all, and read back with every value checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Monitors.h"

// One device's place on the desk. Off, only its name and monitor count.
struct DeskPlace {
  std::string Name;  // the device's name where it was saved
  MonitorId Monitor;
  bool Enabled = false;
  bool Primary = false;
  std::optional<std::int32_t> MirrorGroup;  // the first device of its group's index, where it mirrors
  std::uint32_t Width = 0;  // the mode's own size, before any rotation
  std::uint32_t Height = 0;
  std::uint32_t RefreshMilliHz = 0;
  bool Interlaced = false;
  std::int32_t X = 0;  // the desktop's units
  std::int32_t Y = 0;
  std::int32_t Rotation = 0;   // degrees clockwise
  std::uint32_t ScaleMilli = 0;  // 0: the service has no scale
  bool LogicalUnits = false;  // read from a desk, not saved: X and Y count logical units
};

struct Profile {
  std::string Service;  // x11, gnome, kde, wlroots, windows
  std::string Units;    // "pixels", or "logical" where a scale divides the desktop
  std::vector<DeskPlace> Devices;
};

// The document of a profile, as /S writes it: CR LF line ends, ASCII, every text the service
// gave kept byte for byte (ProfileJson.h).
std::string ProfileText(const Profile& profile);

// Puts the text at path whole (PutFileInPlace): a failed save leaves no half file, and what is
// at path but a regular file is refused and left as it was. Empty, or why it failed, in words
// for the user.
std::string WriteFileWhole(const std::string& path, const std::string& text);

// Reads a profile: false, with why in words for the user, for a file that cannot be read, is
// no JSON, or holds a value a profile does not take.
bool ReadProfile(const std::string& path, Profile& profile, std::string& why);

// The profile a document's text holds, every value checked as ReadProfile checks it; never
// throws, whatever the text.
bool ProfileFromText(std::string_view text, Profile& profile, std::string& why);
