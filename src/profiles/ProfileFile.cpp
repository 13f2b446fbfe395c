/*
 * Turns a Profile into JSON text with CRLF line ends and saves it, and reads one back, checking
 * every member. Reading goes ReadProfile, then ProfileFromText, then ProfileOf: each device passes
 * through PlaceOf and the member readers, which throw Invalid with words for the user, and
 * CheckDesk then applies the rules that span devices. ProfileFromText turns every JSON or Invalid
 * failure into a single reason string. Writing goes ProfileText, built from PlaceJson and
 * MonitorJson, and WriteFileWhole maps the step that failed to words.
 */
#include "ProfileFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <string_view>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "ProfileJson.h"
#include "Vendors.h"
#include "platform/Files.h"

namespace {

using json = nlohmann::ordered_json;

// ProfileText writes this number and ProfileOf rejects any other.
constexpr int ProfileFormat = 1;
// Far beyond any desk: a larger file is not a profile, and is not read whole into memory.
constexpr std::uintmax_t MaxProfileBytes = 1 << 20;
// Also bounds mirror_group to 0 through 63.
constexpr std::size_t MaxProfileDevices = 64;
constexpr std::size_t MaxTextCharacters = 255;
// 1/256 is 0.00390625, which the error message rounds to 0.004.
constexpr double MinScale = 1.0 / 256;
constexpr double MaxScale = 10;

// Only connector is always written. vendor_name comes from a lookup and is written for the
// reader's sake; MonitorOf never reads it back.
json MonitorJson(const MonitorId& monitor) {
  json object = {{"connector", monitor.Connector}};
  if (!monitor.Vendor.empty()) object["vendor"] = monitor.Vendor;
  const std::string_view vendorName = VendorName(monitor.Vendor);
  if (!vendorName.empty()) object["vendor_name"] = vendorName;
  if (!monitor.Model.empty()) object["model"] = monitor.Model;
  if (monitor.ProductCode) object["product_code"] = *monitor.ProductCode;
  if (!monitor.Serial.empty()) object["serial"] = monitor.Serial;
  return object;
}

// A disabled place writes only name, monitor and enabled, which is all PlaceOf reads for one.
// Scale is written in units, so 1500 milli becomes 1.5, and absent values are written as null.
json PlaceJson(const DeskPlace& place) {
  json object = {{"name", place.Name}, {"monitor", MonitorJson(place.Monitor)}, {"enabled", place.Enabled}};
  if (!place.Enabled) return object;
  object["primary"] = place.Primary;
  object["mirror_group"] = place.MirrorGroup ? json(*place.MirrorGroup) : json(nullptr);
  object["mode"] = {{"width", place.Width},
                    {"height", place.Height},
                    {"refresh_mhz", place.RefreshMilliHz},
                    {"interlaced", place.Interlaced}};
  object["position"] = {{"x", place.X}, {"y", place.Y}};
  object["rotation"] = place.Rotation;
  object["scale"] = place.ScaleMilli != 0 ? json(double(place.ScaleMilli) / 1000) : json(nullptr);
  return object;
}

// A member's value, checked; a failed check throws the words that say what is wrong.
struct Invalid {
  std::string Why;
};

// Characters, not bytes, as JSON counts a text's length: a byte that continues a UTF-8
// sequence adds none.
std::size_t CharacterCount(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so a two-byte character counts once.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Absent and null are treated alike: an error when required, otherwise an empty string.
std::string TextMember(const json& object, const char* key, bool required, const std::string& where) {
  if (!object.contains(key) || object.at(key).is_null()) {
    if (required) throw Invalid{where + " has no \"" + key + "\""};
    return {};
  }
  const json& value = object.at(key);
  if (!value.is_string() || CharacterCount(value.get_ref<const std::string&>()) > MaxTextCharacters) {
    throw Invalid{where + "'s \"" + key + "\" is not a text of at most 255 characters"};
  }
  return value.get<std::string>();
}

// A whole number within low and high. JSON's integers are read as the document wrote them: one
// past the signed 64-bit range is out of range, never wrapped into it.
std::int64_t NumberMember(const json& object, const char* key, std::int64_t low, std::int64_t high,
                          const std::string& where) {
  // is_number_integer accepts nlohmann's signed and unsigned integers but rejects 1.0.
  if (!object.contains(key) || !object.at(key).is_number_integer()) {
    throw Invalid{where + " has no whole number \"" + key + "\""};
  }
  const json& number = object.at(key);
  // nlohmann stores a positive integer above INT64_MAX as unsigned; 9223372036854775808 then fails
  // here, before get<std::int64_t> could wrap it negative.
  const bool fits = !number.is_number_unsigned() ||
                    number.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
  const bool inRange = fits && number.get<std::int64_t>() >= low && number.get<std::int64_t>() <= high;
  if (!inRange) {
    throw Invalid{where + "'s \"" + key + "\" is not from " + std::to_string(low) + " to " + std::to_string(high)};
  }
  return number.get<std::int64_t>();
}

bool FlagMember(const json& object, const char* key, const std::string& where) {
  // Only JSON true or false; 0 and 1 are rejected.
  if (!object.contains(key) || !object.at(key).is_boolean()) throw Invalid{where + " has no true or false \"" + key + "\""};
  return object.at(key).get<bool>();
}

const json& ObjectMember(const json& object, const char* key, const std::string& where) {
  // The returned reference points into object, so object must outlive its use.
  if (!object.contains(key) || !object.at(key).is_object()) throw Invalid{where + " has no object \"" + key + "\""};
  return object.at(key);
}

MonitorId MonitorOf(const json& object, const std::string& where) {
  MonitorId monitor;
  monitor.Connector = TextMember(object, "connector", true, where);
  monitor.Vendor = TextMember(object, "vendor", false, where);
  monitor.Model = TextMember(object, "model", false, where);
  // product_code is optional; present, it must be 0 to 0xFFFF.
  if (object.contains("product_code") && !object.at("product_code").is_null()) {
    monitor.ProductCode = static_cast<std::uint32_t>(NumberMember(object, "product_code", 0, 0xFFFF, where));
  }
  monitor.Serial = TextMember(object, "serial", false, where);
  return monitor;
}

std::int32_t RotationMember(const json& object, const std::string& where) {
  const json* rotation = object.contains("rotation") ? &object.at("rotation") : nullptr;
  for (const std::int32_t degrees : {0, 90, 180, 270}) {
    // Rotation is required; a float such as 90.0 fails is_number_integer and throws.
    if (rotation != nullptr && rotation->is_number_integer() && *rotation == degrees) return degrees;
  }
  throw Invalid{where + "'s \"rotation\" is not 0, 90, 180 or 270"};
}

// The finest scale step any compositor keeps is 1/256 (wlroots' fixed-point numbers); a scale
// below it would round to no scale at all, and the monitor keep the one it has.
std::uint32_t ScaleMember(const json& object, const std::string& where) {
  // 0 means no scale, the same value PlaceJson writes as null.
  if (!object.contains("scale") || object.at("scale").is_null()) return 0;
  const json& scale = object.at("scale");
  // A non-number becomes 0, below MinScale, so it throws like any value out of range.
  const double value = scale.is_number() ? scale.get<double>() : 0;
  if (!(value >= MinScale && value <= MaxScale)) {
    throw Invalid{where + "'s \"scale\" is not a number from 0.004 (1/256) to 10"};
  }
  // Rounds to thousandths: 1.25 gives 1250, and MinScale gives 3.906 + 0.5, truncated to 4.
  return static_cast<std::uint32_t>(value * 1000 + 0.5);  // no libm for one rounding
}

DeskPlace PlaceOf(const json& object, const std::string& where) {
  if (!object.is_object()) throw Invalid{where + " is not an object"};
  DeskPlace place;
  place.Name = TextMember(object, "name", true, where);
  place.Monitor = MonitorOf(ObjectMember(object, "monitor", where), where + "'s monitor");
  place.Enabled = FlagMember(object, "enabled", where);
  // A disabled place keeps its defaults for every other member.
  if (!place.Enabled) return place;
  place.Primary = FlagMember(object, "primary", where);
  if (object.contains("mirror_group") && !object.at("mirror_group").is_null()) {
    // CheckDesk also requires the group to name an enabled device at or before this one.
    place.MirrorGroup = static_cast<std::int32_t>(NumberMember(object, "mirror_group", 0, MaxProfileDevices - 1, where));
  }
  const json& mode = ObjectMember(object, "mode", where);
  place.Width = static_cast<std::uint32_t>(NumberMember(mode, "width", 1, 65535, where + "'s mode"));
  place.Height = static_cast<std::uint32_t>(NumberMember(mode, "height", 1, 65535, where + "'s mode"));
  // 0 to 1,000,000 millihertz, that is, up to 1000 Hz.
  place.RefreshMilliHz = static_cast<std::uint32_t>(NumberMember(mode, "refresh_mhz", 0, 1000000, where + "'s mode"));
  place.Interlaced = FlagMember(mode, "interlaced", where + "'s mode");
  const json& position = ObjectMember(object, "position", where);
  // Read as 64-bit and bounded to the 32-bit range, so the narrowing cast keeps the value.
  constexpr std::int64_t Low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t High = std::numeric_limits<std::int32_t>::max();
  place.X = static_cast<std::int32_t>(NumberMember(position, "x", Low, High, where + "'s position"));
  place.Y = static_cast<std::int32_t>(NumberMember(position, "y", Low, High, where + "'s position"));
  place.Rotation = RotationMember(object, where);
  place.ScaleMilli = ScaleMember(object, where);
  return place;
}

// The size a place takes on the desk in the profile's units: turned by its rotation, and
// divided by its scale where positions count logical units.
std::int64_t ShownExtent(const DeskPlace& place, bool across, bool logical) {
  // At 90 or 270 degrees width and height swap. For example, 1920x1080 at 90 is 1080 across; in
  // logical units at scale 1500 that is 1080*1000/1500 = 720, truncated.
  const bool sideways = place.Rotation % 180 != 0;
  const std::int64_t pixels = (across != sideways) ? place.Width : place.Height;
  if (!logical || place.ScaleMilli == 0) return pixels;
  return pixels * 1000 / place.ScaleMilli;
}

// What no single device shows: one primary at most among the monitors on, a desk with a monitor on,
// every monitor inside the signed 32-bit desk, mirror groups that name a device on before them.
void CheckDesk(const Profile& profile) {
  std::size_t on = 0;
  std::size_t primaries = 0;
  const bool logical = profile.Units == "logical";
  for (std::size_t i = 0; i < profile.Devices.size(); ++i) {
    const DeskPlace& place = profile.Devices[i];
    if (!place.Enabled) continue;
    ++on;
    if (place.Primary) ++primaries;
    const std::string where = "device " + std::to_string(i);
    // 2^31, an exclusive right or bottom edge, so the last pixel may sit at 2147483647: X
    // 2147481728 with width 1920 reaches exactly 2147483648 and passes.
    constexpr std::int64_t End = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    if (place.X + ShownExtent(place, true, logical) > End || place.Y + ShownExtent(place, false, logical) > End) {
      throw Invalid{where + " reaches past 2147483647, the edge of the desk"};
    }
    if (place.MirrorGroup) {
      const auto group = static_cast<std::size_t>(*place.MirrorGroup);
      // group > i is tested first, so Devices[group] is only read for an index at or before i. A
      // device may lead its own group.
      if (group > i || !profile.Devices[group].Enabled) {
        throw Invalid{where + "'s \"mirror_group\" is not the index of a device on, before it or itself"};
      }
    }
  }
  if (on == 0) throw Invalid{"it has no monitor on"};
  // None marked asks for no primary: a desktop without one (a wlroots desk with no monitor at
  // the origin) saves none.
  if (primaries > 1) {
    throw Invalid{"it marks " + std::to_string(primaries) + " of its " + std::to_string(on) +
                  " monitors on as \"primary\"; one at most is"};
  }
}

Profile ProfileOf(const json& document) {
  if (!document.is_object()) throw Invalid{"it is not a JSON object"};
  // The header must be an object with a whole number format; any value other than ProfileFormat is
  // refused by name.
  const std::string it = "it";  // named: a reference into the document never rests on a temporary
  const json& header = ObjectMember(document, "profile", it);
  const std::int64_t format = NumberMember(header, "format", 1, 1000000, "its profile");
  if (format != ProfileFormat) {
    throw Invalid{"its format is " + std::to_string(format) + "; this tavelon reads format " +
                  std::to_string(ProfileFormat)};
  }
  Profile profile;
  profile.Service = TextMember(header, "service", false, "its profile");
  profile.Units = TextMember(header, "units", false, "its profile");
  // Empty units pass: a profile that names none counts the desk's units.
  if (!profile.Units.empty() && profile.Units != "pixels" && profile.Units != "logical") {
    throw Invalid{"its profile's \"units\" is neither \"pixels\" nor \"logical\""};
  }
  if (!document.contains("devices") || !document.at("devices").is_array()) throw Invalid{"it has no \"devices\" list"};
  const json& devices = document.at("devices");
  if (devices.empty() || devices.size() > MaxProfileDevices) throw Invalid{"its \"devices\" list is empty or too long"};
  for (std::size_t i = 0; i < devices.size(); ++i) {
    // Each device's errors name it by its index, as "device 3".
    profile.Devices.push_back(PlaceOf(devices[i], "device " + std::to_string(i)));
  }
  // Runs after every place has been read, so an error within one device is reported before any
  // error that spans devices.
  CheckDesk(profile);
  return profile;
}

// Where a syntax error is, as an editor counts: lines from 1, and the byte in its line from 1.
std::string PlaceInText(std::string_view text, std::size_t bytesRead) {
  const std::string_view read = text.substr(0, bytesRead == 0 ? 0 : bytesRead - 1);
  const std::size_t lineStart = read.rfind('\n') == std::string_view::npos ? 0 : read.rfind('\n') + 1;
  const auto line = std::count(read.begin(), read.end(), '\n') + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(read.size() - lineStart + 1);
}

// Why a save refuses what stands where the profile would go, in words for the user.
constexpr std::pair<PathKind, std::string_view> NotAFileWords[] = {
    {PathKind::Folder, "it is a folder, not a regular file"},
    {PathKind::Link, "it is a link, not a regular file"},
    {PathKind::Device, "it is a device, not a regular file"},
    {PathKind::Pipe, "it is a named pipe, not a regular file"},
    {PathKind::Socket, "it is a socket, not a regular file"},
};

// Kinds not in the table, Missing among them, get the general words.
std::string NotAFileWhy(PathKind kind) {
  for (const auto& [named, words] : NotAFileWords) {
    if (named == kind) return std::string(words);
  }
  return "it is not a regular file";
}

// Every "\n" becomes "\r\n"; for example "a\nb" becomes "a\r\nb".
std::string LineEndsCrLf(const std::string& text) {
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

}  // namespace

// service and units are written even when empty; empty units read back as no units.
std::string ProfileText(const Profile& profile) {
  json devices = json::array();
  for (const DeskPlace& place : profile.Devices) devices.push_back(PlaceJson(place));
  const json document = {
      {"profile", {{"format", ProfileFormat}, {"service", profile.Service}, {"units", profile.Units}}},
      {"devices", devices}};
  return LineEndsCrLf(ProfileJsonText(document));
}

// An empty string means saved; otherwise the words tell which step failed.
std::string WriteFileWhole(const std::string& path, const std::string& text) {
  const PlaceOutcome outcome = PutFileInPlace(path, text);
  switch (outcome.Failed) {
    case PlaceStep::Done: return {};
    case PlaceStep::NotAFile: return NotAFileWhy(outcome.Found);
    case PlaceStep::Create: return "it cannot be created (" + outcome.Why + ")";
    case PlaceStep::Write: return "it cannot be written (" + outcome.Why + ")";
    case PlaceStep::PutInPlace: return "it cannot be put in place (" + outcome.Why + ")";
  }
  // Reached only for a step value outside the enum's names.
  return "it cannot be saved";
}

bool ProfileFromText(std::string_view text, Profile& profile, std::string& why) {
  // profile is assigned only once ProfileOf returns, so a failure leaves the caller's profile as
  // it was.
  try {
    profile = ProfileOf(ParseProfileJson(std::string(text)));
  } catch (const json::parse_error& error) {
    why = "it is not JSON (" + PlaceInText(text, error.byte) + ")";
    return false;
  } catch (const json::out_of_range&) {
    why = "it holds a number too large to read";
    return false;
  } catch (const json::exception&) {
    why = "it cannot be read as a profile";
    return false;
  } catch (const Invalid& invalid) {
    why = invalid.Why;
    return false;
  }
  return true;
}

bool ReadProfile(const std::string& path, Profile& profile, std::string& why) {
  PathKind found = PathKind::Missing;
  std::string systemWhy;
  std::FILE* file = OpenFileToRead(path, found, systemWhy);
  if (file == nullptr) {
    // found still Missing means the open failed for a system reason; any other kind means
    // something other than a regular file stands there.
    why = found == PathKind::Missing ? "it cannot be read (" + systemWhy + ")" : NotAFileWhy(found);
    return false;
  }
  // One byte beyond the limit: a single fread of up to that many bytes tells a file over 1 MiB
  // without reading the rest. A file of exactly 1048576 bytes passes; 1048577 or more fails.
  std::string text(MaxProfileBytes + 1, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
  // ferror is asked before fclose, after which the stream may not be used.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    why = "it cannot be read";
    return false;
  }
  if (text.size() > MaxProfileBytes) {
    why = "it is larger than a profile can be (1 MiB)";
    return false;
  }
  return ProfileFromText(text, profile, why);
}
