// A profile document's text: the library writes and reads the JSON, and this file alone keeps
// the bytes of texts that are no UTF-8, on their way out and on their way back.
#include "ProfileJson.h"

#include <string>

#include "platform/ShownText.h"

namespace {

using json = nlohmann::ordered_json;

// Inside the program, a byte that is no part of UTF-8 travels to the writer and from the
// reader as NUL and the character of its code (U+0080 to U+00FF), which the library writes
// as \u0000\u0080 to \u0000\u00ff: a service's texts hold no NUL (its records end them), so
// the pair stands for nothing else.
constexpr char Mark = '\0';

std::string Marked(const std::string& text) {
  std::string marked;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = byte < 0x80 ? 1 : Utf8SequenceLength(text, at);
    if (length != 0) {
      marked.append(text, at, length);
      at += length;
      continue;
    }
    marked += Mark;
    marked += static_cast<char>(0xC0 | (byte >> 6));
    marked += static_cast<char>(0x80 | (byte & 0x3F));
    ++at;
  }
  return marked;
}

std::string Unmarked(const std::string& text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = at + 2 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
    if (text[at] == Mark && (lead == 0xC2 || lead == 0xC3)) {
      bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[at + 2]) & 0x3F));
      at += 3;
    } else {
      bytes += text[at++];
    }
  }
  return bytes;
}

void MarkTexts(json& value) {
  if (value.is_string()) {
    value = Marked(value.get_ref<const std::string&>());
  } else if (value.is_structured()) {
    for (json& item : value) MarkTexts(item);
  }
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The code of the \uXXXX escape at text[at], or -1 when none is there.
long EscapeCode(const std::string& text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    if (!IsHex(text[i])) return -1;
  }
  return std::stol(text.substr(at + 2, 4), nullptr, 16);
}

// The library's text with each marked byte's pair of escapes as its lone surrogate. Outside
// its strings the text holds no backslash, and inside them each one starts an escape.
std::string SurrogatesForMarks(const std::string& text) {
  std::string escaped;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '\\') {
      escaped += text[at++];
      continue;
    }
    const bool marked = EscapeCode(text, at) == 0 && EscapeCode(text, at + 6) >= 0x80 && EscapeCode(text, at + 6) <= 0xFF;
    if (marked) {
      escaped += "\\udc" + text.substr(at + 10, 2);
      at += 12;
      continue;
    }
    const std::size_t length = at + 1 < text.size() && text[at + 1] == 'u' ? 6 : 2;
    escaped.append(text, at, length);
    at += length;
  }
  return escaped;
}

// A document's text with each lone \udc80 to \udcff (one that follows no high surrogate) as
// the pair of escapes that marks its byte, which the library reads.
std::string MarksForSurrogates(const std::string& text) {
  std::string marked;
  bool afterHigh = false;
  for (std::size_t at = 0; at < text.size();) {
    const long code = text[at] == '\\' ? EscapeCode(text, at) : -1;
    if (code < 0) {
      // Any other escape is two characters; a character outside one is itself.
      const std::size_t length = text[at] == '\\' && at + 1 < text.size() ? 2 : 1;
      marked.append(text, at, length);
      at += length;
      afterHigh = false;
      continue;
    }
    if (code >= 0xDC80 && code <= 0xDCFF && !afterHigh) {
      marked += "\\u0000\\u00" + text.substr(at + 4, 2);
    } else {
      marked.append(text, at, 6);
    }
    afterHigh = code >= 0xD800 && code <= 0xDBFF;
    at += 6;
  }
  return marked;
}

}  // namespace

std::string ProfileJsonText(const nlohmann::ordered_json& document) {
  json marked = document;
  MarkTexts(marked);
  return SurrogatesForMarks(marked.dump(2, ' ', true, json::error_handler_t::replace)) + "\n";
}

nlohmann::ordered_json ParseProfileJson(const std::string& text) {
  return json::parse(MarksForSurrogates(text), [](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::value && parsed.is_string() &&
        parsed.get_ref<const std::string&>().find(Mark) != std::string::npos) {
      parsed = Unmarked(parsed.get_ref<const std::string&>());
    }
    return true;
  });
}
