// How the program shows text it did not write itself, on every platform and on both output
// streams: the core's listing and refusals, and the messages a desktop's library or
// compositor hands a display service for standard error. Here, below both, so that the
// display services follow the same rule without reaching up into the core's output layer.
#pragma once

#include <string>
#include <string_view>

// The text with each control character (codes 0 to 31 and 127: a line break, the start of an
// escape sequence for the terminal) shown as "?", so a line stays one line and sends the
// terminal nothing but text.
inline std::string ShownText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = '?';
  }
  return shown;
}
