#pragma once

#include "protocol/MeterReading.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

// Shared by the decoders that read a display digit by digit, and by their
// encoders: a display is `digitCount` positions, each a digit or a blank, and
// an optional point after one of them.
namespace readingtext {

// Fills display, value, counts and point from the positions as the meter
// shows them: "0.123", " 12.3" (a leading blank), "    " (all blank).
// `text` holds digits, blanks and at most one '.'; anything else leaves the
// reading without a number. digitCount is set to the number of positions.
bool setDigits(MeterReading &r, bool negative, std::string_view text);

// A display that shows a count with a fixed number of decimals ("12.34"
// from 1234 and 2): at least `positions` digit positions, blank-led.
void setCounts(MeterReading &r, bool negative, long magnitude, int decimals, int positions);

// The display shows an overload text ("OL", ".OL", "O.L"): value +-infinity.
void setOverload(MeterReading &r, bool negative, std::string_view text);

// The inverse of setDigits: the positions (digits and blanks, no point, no
// sign) of a reading decoded from such a display. Empty when the reading's
// display cannot be laid out on `digitCount` positions.
std::string positions(const MeterReading &r, int digitCount);
// Digits shown after the point (0 without a point).
int decimals(const MeterReading &r);
bool negative(const MeterReading &r);

// Random positions for a `digitCount` display: digits, the leading ones
// sometimes blank as meters blank them (never the digit left of the point
// after position `point`, and never all of them), the first at most
// `maxLeading`.
std::string randomPositions(std::mt19937 &rng, int digitCount, int maxLeading = 9, int point = 0);

inline int pick(std::mt19937 &rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
inline bool chance(std::mt19937 &rng, int percent) { return pick(rng, 100) < percent; }

} // namespace readingtext
