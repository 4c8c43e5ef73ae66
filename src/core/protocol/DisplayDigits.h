#pragma once

#include "protocol/MeterReading.h"

#include <string_view>

// What the decoders share: the display text, number, counts and point of a
// reading from the characters of its digit positions.
namespace display_digits {

// Units as MeterReading spells them.
inline constexpr std::string_view kVolt = "V";
inline constexpr std::string_view kAmpere = "A";
inline constexpr std::string_view kOhm = "\u03A9";
inline constexpr std::string_view kFarad = "F";
inline constexpr std::string_view kHertz = "Hz";
inline constexpr std::string_view kPercent = "%";
inline constexpr std::string_view kCelsius = "\u00B0C";
inline constexpr std::string_view kFahrenheit = "\u00B0F";
inline constexpr std::string_view kDecibel = "dB";
inline constexpr std::string_view kDecibelMilliwatt = "dBm";
inline constexpr std::string_view kWatt = "W";
inline constexpr std::string_view kHfe = "hFE";

// `positions` holds one character per digit position, left to right: '0' to
// '9', ' ' for a dark position, or a letter ('O', 'L') the display spells.
// `point` is the position the decimal point follows (0: none). Fills
// display, value, counts, point and digitCount, and sets Overload for a
// display that spells rather than shows a number. Leading zeros left of the
// digit before the point stay dark, as meters show them. False when a dark
// position sits between digits (no display shows that).
bool set(MeterReading &reading, std::string_view positions, int point, bool negative);

// Parses a display text ("-1.234") as the number it shows, -0 included;
// NaN for anything else.
double numberOf(std::string_view text);

// The digits of a display as counts and the number of digits after its
// point: "-0.123" -> -123, 3. False when the text is no plain number.
bool countsOf(std::string_view text, int &counts, int &decimals, int &digits);

// The reading's prefix from a letter (p n u m k M), 0 for none.
int prefixOf(char letter);

} // namespace display_digits
