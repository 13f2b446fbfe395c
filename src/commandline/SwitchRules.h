// The values the switches take and why one is refused, and which switches stand together:
// the rules that the refusals before a change and the hints for a mistyped switch both read.
// Prints nothing, stops nothing.
#pragma once

#include <cstdint>
#include <string_view>

// A profile's switches (S, L, M) set the whole desk: each stands beside none of the others and
// none of the switches that change one device.
constexpr std::string_view ProfileLetters = "SLM";
constexpr std::string_view DeviceChangeLetters = "DXYFPERZ";
// What a device turned off (/E0) cannot show.
constexpr std::string_view ModeLetters = "XYFRZ";

// Why a value text is refused, or None when the switch takes it.
enum class ValueFault {
  None,
  NotANumber,       // not the form of a number, or past 255 characters
  OutOfRange,       // a number past what the switch takes
  Signed,           // a number with a sign before it: a switch's number is written without one
  NotOnOff,         // E: anything but 0 and 1
  NotARotation,     // R: anything but 0, 90, 180 and 270
  NotAScale,        // Z: no number with up to three decimals
  ScaleOutOfRange,  // Z: a scale not above 0 or past 10
};

// What a refusal says of the value, after it: "is not a number.", "has a sign." ...
std::string_view ValueFaultWords(ValueFault fault);

// A size or a device's number (X, Y, D, P): a whole number from 0 to 2147483647 (7FFFFFFF)
// without a sign, in decimal or hexadecimal; an empty text is 0, as the switch written alone.
ValueFault ReadCount(std::string_view text, std::int32_t& value);

// A refresh rate (F): a count in Hz, or a rate with a decimal point and up to three decimals,
// then exactMilliHz holds it (0 for a count) and hz the whole rate it rounds to.
ValueFault ReadRate(std::string_view text, std::int32_t& hz, std::int64_t& exactMilliHz);

// On or off (E): 0 or 1. Rotation (R): 0, 90, 180 or 270 degrees. Both written without a sign,
// and never empty: a switch that turns a monitor off does not stand for 0 alone.
ValueFault ReadOnOff(std::string_view text, std::int32_t& on);
ValueFault ReadRotation(std::string_view text, std::int32_t& degrees);

// A scale (Z) in 1/1000: a whole number or one with up to three decimals, above 0 and at most 10.
ValueFault ReadScale(std::string_view text, std::int64_t& milli);

// Whether the switch of this letter (either case) takes the value text as it is written: the
// rules above, a path for S and L (not empty); M and the switches without a value take any.
bool SwitchTakes(char letter, std::string_view text);

// Whether the switch of this letter, written with this value, may join the run's switches: it
// takes the value (SwitchTakes), and none of the refusals that keep switches apart would meet
// it (a profile switch beside another switch of a profile or of a device change, S beside T,
// /E0 beside a switch of ModeLetters).
bool SwitchJoins(char letter, std::string_view value);
