// How the program shows text it did not write itself, on every platform and on both output
// streams: the core's listing and refusals, and the messages a desktop's library or
// compositor hands a display service for standard error. Here, below both, so that the
// display services follow the same rule without reaching up into the core's output layer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether the C1 control characters (U+0080 to U+009F) are shown as "?" too. Outside Windows
// text is UTF-8 and a terminal obeys C1 controls (CSI, OSC) as it does ESC sequences; a
// Windows name is in the ANSI code page, where the bytes 0x80 to 0x9F are printable letters.
#ifdef _WIN32
constexpr bool ShowsC1AsQuestionMark = false;
#else
constexpr bool ShowsC1AsQuestionMark = true;
#endif

// The length of the well-formed UTF-8 sequence at text[at] that encodes a character from
// U+0080 on (2 to 4 bytes), or 0 when none starts there.
inline std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the byte after the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = at + 2; i < at + length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// The text with each control character (codes 0 to 31 and 127: a line break, the start of an
// escape sequence for the terminal) shown as "?", so a line stays one line and sends the
// terminal nothing but text. Outside Windows each C1 control is one "?" too: written in UTF-8
// (C2 80 to C2 9F) or as a lone byte 0x80 to 0x9F that is no part of a UTF-8 sequence; every
// other byte stays as it is.
inline std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto code = static_cast<unsigned char>(text[at]);
    if (code < 32 || code == 127) {
      shown += '?';
      ++at;
      continue;
    }
    if (!ShowsC1AsQuestionMark || code < 0x80) {
      shown += text[at++];
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text, at);
    const bool c1 = length == 2 ? code == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F
                                : length == 0 && code <= 0x9F;
    if (c1) {
      shown += '?';
    } else {
      shown.append(text.substr(at, length == 0 ? 1 : length));
    }
    at += length == 0 ? 1 : length;
  }
  return shown;
}
