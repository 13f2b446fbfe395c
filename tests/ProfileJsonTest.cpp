// A profile document keeps every text byte for byte: UTF-8 as the listing writes it, each
// byte that is no part of UTF-8 as its lone surrogate \udc80 to \udcff, and reading gives the
// bytes back.
#include <gtest/gtest.h>

#include <string>

#include "profiles/ProfileJson.h"

namespace {

using nlohmann::ordered_json;

struct Text {
  const char* What;
  std::string Bytes;
  std::string Written;  // the JSON string as the document holds it, quotes included
};

TEST(ProfileJson, TextsComeBackByteForByte) {
  const Text texts[] = {
      {"ASCII", "DELL U2415", "\"DELL U2415\""},
      {"UTF-8, written as the listing writes it", "\xC3\xA9" "cran", "\"\\u00e9cran\""},
      {"a Latin-1 byte", "\xE9" "cran", "\"\\udce9cran\""},
      {"the lowest and the highest byte", "\x80\xFF", "\"\\udc80\\udcff\""},
      {"a UTF-8 lead without its follower", "7MT\xC3", "\"7MT\\udcc3\""},
      {"a character beyond the first plane, its low surrogate in the bytes' range", "\xF0\x9F\x82\x80",
       "\"\\ud83c\\udc80\""},
      {"a backslash, a u and digits", "\\udce9", "\"\\\\udce9\""},
      {"UTF-8 and a byte that is none", "\xC3\xA9\xE9", "\"\\u00e9\\udce9\""},
  };
  for (const Text& text : texts) {
    const ordered_json document = {{"serial", text.Bytes}};
    const std::string written = ProfileJsonText(document);
    EXPECT_EQ(written, "{\n  \"serial\": " + text.Written + "\n}\n") << text.What;
    EXPECT_EQ(ParseProfileJson(written).at("serial").get<std::string>(), text.Bytes) << text.What;
  }
}

// A profile written by hand: either case of hex digits; a lone surrogate outside the bytes'
// range is no JSON the library reads, and a NUL that marks nothing stays a NUL.
TEST(ProfileJson, HandWrittenEscapesAreRead) {
  EXPECT_EQ(ParseProfileJson(R"({"a": "\uDCE9"})").at("a").get<std::string>(), "\xE9");
  EXPECT_THROW(ParseProfileJson(R"({"a": "\udc41"})"), nlohmann::json::parse_error);
  EXPECT_EQ(ParseProfileJson(R"({"a": "x\u0000y"})").at("a").get<std::string>(), std::string("x\0y", 3));
}

}  // namespace
