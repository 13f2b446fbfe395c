#include "ProfileFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "ProfileJson.h"
#include "Vendors.h"
#include "platform/Files.h"

namespace {

using json = nlohmann::ordered_json;

constexpr int ProfileFormat = 1;
// Far beyond any desk: a larger file is not a profile, and is not read whole into memory.
constexpr std::uintmax_t MaxProfileBytes = 1 << 20;
constexpr std::size_t MaxProfileDevices = 64;
constexpr std::size_t MaxTextBytes = 255;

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

std::string TextMember(const json& object, const char* key, bool required, const std::string& where) {
  if (!object.contains(key) || object.at(key).is_null()) {
    if (required) throw Invalid{where + " has no \"" + key + "\""};
    return {};
  }
  const json& value = object.at(key);
  if (!value.is_string() || value.get_ref<const std::string&>().size() > MaxTextBytes) {
    throw Invalid{where + "'s \"" + key + "\" is not a text of at most 255 bytes"};
  }
  return value.get<std::string>();
}

std::int64_t NumberMember(const json& object, const char* key, std::int64_t low, std::int64_t high,
                          const std::string& where) {
  if (!object.contains(key) || !object.at(key).is_number_integer()) {
    throw Invalid{where + " has no whole number \"" + key + "\""};
  }
  const std::int64_t value = object.at(key).get<std::int64_t>();
  if (value < low || value > high) {
    throw Invalid{where + "'s \"" + key + "\" is not from " + std::to_string(low) + " to " + std::to_string(high)};
  }
  return value;
}

bool FlagMember(const json& object, const char* key, const std::string& where) {
  if (!object.contains(key) || !object.at(key).is_boolean()) throw Invalid{where + " has no true or false \"" + key + "\""};
  return object.at(key).get<bool>();
}

const json& ObjectMember(const json& object, const char* key, const std::string& where) {
  if (!object.contains(key) || !object.at(key).is_object()) throw Invalid{where + " has no object \"" + key + "\""};
  return object.at(key);
}

MonitorId MonitorOf(const json& object, const std::string& where) {
  MonitorId monitor;
  monitor.Connector = TextMember(object, "connector", true, where);
  monitor.Vendor = TextMember(object, "vendor", false, where);
  monitor.Model = TextMember(object, "model", false, where);
  if (object.contains("product_code") && !object.at("product_code").is_null()) {
    monitor.ProductCode = static_cast<std::uint32_t>(NumberMember(object, "product_code", 0, 0xFFFF, where));
  }
  monitor.Serial = TextMember(object, "serial", false, where);
  return monitor;
}

DeskPlace PlaceOf(const json& object, const std::string& where) {
  if (!object.is_object()) throw Invalid{where + " is not an object"};
  DeskPlace place;
  place.Name = TextMember(object, "name", true, where);
  place.Monitor = MonitorOf(ObjectMember(object, "monitor", where), where + "'s monitor");
  place.Enabled = FlagMember(object, "enabled", where);
  if (!place.Enabled) return place;
  place.Primary = FlagMember(object, "primary", where);
  const json& mode = ObjectMember(object, "mode", where);
  place.Width = static_cast<std::uint32_t>(NumberMember(mode, "width", 1, 65535, where + "'s mode"));
  place.Height = static_cast<std::uint32_t>(NumberMember(mode, "height", 1, 65535, where + "'s mode"));
  place.RefreshMilliHz = static_cast<std::uint32_t>(NumberMember(mode, "refresh_mhz", 0, 1000000, where + "'s mode"));
  place.Interlaced = FlagMember(mode, "interlaced", where + "'s mode");
  const json& position = ObjectMember(object, "position", where);
  place.X = static_cast<std::int32_t>(NumberMember(position, "x", -1000000, 1000000, where + "'s position"));
  place.Y = static_cast<std::int32_t>(NumberMember(position, "y", -1000000, 1000000, where + "'s position"));
  place.Rotation = static_cast<std::int32_t>(NumberMember(object, "rotation", 0, 270, where));
  if (place.Rotation % 90 != 0) throw Invalid{where + "'s \"rotation\" is not 0, 90, 180 or 270"};
  if (object.contains("scale") && !object.at("scale").is_null()) {
    const json& scale = object.at("scale");
    const double value = scale.is_number() ? scale.get<double>() : 0;
    if (!(value > 0 && value <= 10)) throw Invalid{where + "'s \"scale\" is not a number above 0 and at most 10"};
    place.ScaleMilli = static_cast<std::uint32_t>(value * 1000 + 0.5);  // no libm for one rounding
  }
  return place;
}

Profile ProfileOf(const json& document) {
  if (!document.is_object()) throw Invalid{"it is not a JSON object"};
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
  if (!document.contains("devices") || !document.at("devices").is_array()) throw Invalid{"it has no \"devices\" list"};
  const json& devices = document.at("devices");
  if (devices.empty() || devices.size() > MaxProfileDevices) throw Invalid{"its \"devices\" list is empty or too long"};
  for (std::size_t i = 0; i < devices.size(); ++i) {
    profile.Devices.push_back(PlaceOf(devices[i], "device " + std::to_string(i + 1)));
  }
  return profile;
}

std::string LineEndsCrLf(const std::string& text) {
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

}  // namespace

std::string ProfileText(const Profile& profile) {
  json devices = json::array();
  for (const DeskPlace& place : profile.Devices) devices.push_back(PlaceJson(place));
  const json document = {
      {"profile", {{"format", ProfileFormat}, {"service", profile.Service}, {"units", profile.Units}}},
      {"devices", devices}};
  return LineEndsCrLf(ProfileJsonText(document));
}

std::string WriteFileWhole(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tavelon-new";
  // C's streams, not the library's file streams or std::filesystem: those bring the locale
  // machinery into the program, and its cost into the start of every run.
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return "it cannot be created (" + std::string(std::strerror(errno)) + ")";
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    const std::string why = std::strerror(written ? errno : writeError);
    std::remove(temporary.c_str());
    return "it cannot be written (" + why + ")";
  }
  const std::string why = PutFileInPlace(temporary, path);
  if (!why.empty()) {
    std::remove(temporary.c_str());
    return "it cannot be put in place (" + why + ")";
  }
  return {};
}

bool ReadProfile(const std::string& path, Profile& profile, std::string& why) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    why = "it cannot be read (" + std::string(std::strerror(errno)) + ")";
    return false;
  }
  std::string text(MaxProfileBytes + 1, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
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
  try {
    profile = ProfileOf(ParseProfileJson(text));
  } catch (const json::parse_error&) {
    why = "it is not JSON";
    return false;
  } catch (const Invalid& invalid) {
    why = invalid.Why;
    return false;
  }
  return true;
}
