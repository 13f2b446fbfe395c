// Stand-in compositor fixtures offering KDE's output protocols, shared by the runs of tavelon
// and the in-process service tests.
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

inline nlohmann::json ModeOf(std::int64_t width, std::int64_t height, std::int64_t refreshMilliHz) {
  return {{"width", width}, {"height", height}, {"refresh_mhz", refreshMilliHz}};
}

// DP-1 (1920x1200) with HDMI-A-1 (1280x1024) on its right and DP-2 (1024x768) below it.
inline nlohmann::json Desk() {
  return {{"protocols", {"kde"}},
          {"outputs",
           {{{"name", "DP-1"}, {"make", "Dell"}, {"model", "U2415"}, {"position", {0, 0}}, {"current_mode", 0},
             {"modes",
              {ModeOf(1920, 1200, 59950), ModeOf(1920, 1080, 50000), ModeOf(1920, 1080, 60000),
               ModeOf(1024, 768, 60004)}}},
            {{"name", "HDMI-A-1"}, {"position", {1920, 0}}, {"current_mode", 0},
             {"modes", {ModeOf(1280, 1024, 60020), ModeOf(1024, 768, 75029)}}},
            {{"name", "DP-2"}, {"make", "BenQ"}, {"position", {0, 1200}}, {"current_mode", 0},
             {"modes", {ModeOf(1024, 768, 60000)}}}}}};
}

// Three 1920x1080 monitors in a row, DP-1 the primary, and DP-3 beside them turned off (its
// preferred mode 1600x900 at 60 Hz, also at 75 Hz, and 1280x1024).
inline nlohmann::json Row() {
  nlohmann::json preferred = ModeOf(1600, 900, 60000);
  preferred["preferred"] = true;
  return {{"protocols", {"kde"}},
          {"kde_order", {"DP-1", "HDMI-A-1", "DP-2"}},
          {"outputs",
           {{{"name", "DP-1"}, {"position", {0, 0}}, {"current_mode", 0},
             {"modes", {ModeOf(1920, 1080, 60000), ModeOf(1280, 1024, 60020)}}},
            {{"name", "HDMI-A-1"}, {"position", {1920, 0}}, {"current_mode", 0},
             {"modes", {ModeOf(1920, 1080, 60000), ModeOf(1280, 720, 60000)}}},
            {{"name", "DP-2"}, {"position", {3840, 0}}, {"current_mode", 0}, {"modes", {ModeOf(1920, 1080, 60000)}}},
            {{"name", "DP-3"}, {"enabled", false}, {"position", {0, 0}},
             {"modes", {preferred, ModeOf(1600, 900, 75000), ModeOf(1280, 1024, 60020)}}}}}};
}

// A base EDID block: vendor DEL, product code 0xA0E7, serial number 0x31303030, a monitor name
// descriptor "DELL U2415" and a serial string "7MT0167B2YNL", as KWin's edid event sends it:
// base64.
inline const std::string DellEdid =
    "AP///////wAQrOegMDAwMQAAAQQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA/"
    "ABERUxMIFUyNDE1CiAgAAAA/wA3TVQwMTY3QjJZTkwKAAAAAAAAAAAAAAAAAAAAAAAAAD8=";

constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();

// Fifty outputs, the first eight of them hostile: no name, an empty name, a name twice,
// control characters, EDID texts that are no EDID or no base64, modes that fit no record,
// sizes and refresh at the 32-bit limits, an output at the far edge of the 32-bit range, a
// transform and a scale KWin never sends; the rest plain 1024x768 outputs in a row below.
inline nlohmann::json Hostile() {
  nlohmann::json outputs = {
      {{"position", {0, 0}}, {"current_mode", 0}, {"modes", {ModeOf(1024, 768, 60000)}}},
      {{"name", ""}, {"position", {1024, 0}}, {"current_mode", 0}, {"modes", {ModeOf(1024, 768, 60000)}}},
      {{"name", "DP-1"}, {"position", {2048, 0}}, {"current_mode", 0}, {"modes", {ModeOf(1024, 768, 59500)}}},
      {{"name", "DP-1"}, {"position", {3072, 0}}, {"current_mode", 0}, {"modes", {ModeOf(1024, 768, 60499)}}},
      {{"name", "\x1b[31mred\x07"}, {"make", "\x1b]0;title\x07"}, {"position", {4096, 0}}, {"current_mode", 1},
       {"modes",
        {ModeOf(-1024, 768, 60000), ModeOf(1024, 768, 60000), ModeOf(0, 0, 60000), ModeOf(1024, 768, -1),
         {{"refresh_mhz", 60000}}, ModeOf(Int32Max, Int32Max, Int32Max), ModeOf(Int32Min, Int32Min, Int32Min)}}},
      {{"name", "edge"}, {"position", {Int32Max - 1024, Int32Max - 768}}, {"current_mode", 0},
       {"modes", {ModeOf(1024, 768, 60000), ModeOf(2048, 1536, 60000)}}},
      {{"name", "odd"}, {"position", {Int32Min, Int32Min}}, {"transform", 99}, {"scale", 0.0}, {"current_mode", 0},
       {"modes", {ModeOf(1280, 1024, 60000), ModeOf(Int32Max, 1, 0)}}},
      {{"name", "no-mode"}, {"position", {5120, 0}}, {"modes", {ModeOf(1024, 768, 60000)}}},
  };
  for (int i = int(outputs.size()); i < 50; ++i) {
    outputs.push_back({{"name", "Virtual-" + std::to_string(i)},
                       {"position", {(i - 8) * 1024, 768}},
                       {"current_mode", 0},
                       {"modes", {ModeOf(1024, 768, 60000)}}});
  }
  outputs[0]["edid"] = "A";                 // six bits: no byte
  outputs[1]["edid"] = "AP///////wA=";      // the header alone
  outputs[2]["edid"] = DellEdid;
  outputs[2]["serial_number"] = "not this one";
  outputs[3]["edid"] = "====";              // padding alone
  outputs[3]["serial_number"] = "0";
  outputs[4]["edid"] = DellEdid.substr(0, 170) + "\x1b";
  outputs[4]["serial_number"] = "\x1b[2J";
  // Two outputs share the first name of the order: the first of them is primary.
  return {{"protocols", {"kde"}}, {"kde_order", {"DP-1", "", "edge"}}, {"outputs", outputs}};
}
