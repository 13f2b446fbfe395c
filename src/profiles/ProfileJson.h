// The text of a profile's JSON document, keeping every text a service gave byte for byte. A
// monitor's name or serial is the service's bytes, not always UTF-8 (an EDID's texts are
// code page 437 or anything else): the document, ASCII as the listing's, writes each UTF-8
// character as the listing does (its \u escape), and each byte that is no part of one (0x80
// to 0xFF) as the lone surrogate \udc80 to \udcff (Python's "surrogateescape"), which the
// listing would write \ufffd. Reading the document gives the same bytes back.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// The document as text: ASCII, indented by two, lines ended by LF; texts escaped as above.
std::string ProfileJsonText(const nlohmann::ordered_json& document);

// The document a text holds, each \udc80 to \udcff that follows no high surrogate read back as
// its byte. Throws nlohmann::json::parse_error for a text that is no JSON.
nlohmann::ordered_json ParseProfileJson(const std::string& text);
