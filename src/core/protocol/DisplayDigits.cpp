/*
 * Turns display positions into a reading's text, value and count, and parses such text back. set()
 * fills display, value, counts, digitCount and point from the position characters and a point
 * index. numberOf reads a display text as a double, countsOf reads it as an integer count with its
 * decimals and digits, and prefixOf maps a scale letter to a power of ten.
 */
#include "protocol/DisplayDigits.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace display_digits {

// `point` is the index of the position the point stands before, and 0 means no point.
bool set(MeterReading &reading, std::string_view positions, int point, bool negative)
{
    reading.digitCount = static_cast<int>(positions.size());
    reading.point = point;
    reading.counts = 0;

    // Any character other than a digit or a blank marks the display as spelled. It then gets
    // ±infinity and the Overload flag instead of a number.
    bool spelled = false;
    for (char c : positions) {
        if (c != ' ' && (c < '0' || c > '9'))
            spelled = true;
    }

    std::string &text = reading.display;
    text.clear();
    if (negative)
        text.push_back('-');
    if (spelled) {
        for (std::size_t i = 0; i < positions.size(); ++i) {
            if (point > 0 && static_cast<int>(i) == point)
                text.push_back('.');
            if (positions[i] != ' ')
                text.push_back(positions[i]);
        }
        // A point after the last position is still shown: "OL" with point 2 gives "OL.".
        if (point > 0 && static_cast<std::size_t>(point) == positions.size())
            text.push_back('.');
        reading.value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        reading.set(MeterReading::Overload);
        return true;
    }

    // The first position shown: the first non-zero digit, or the digit
    // before the point, whichever comes first.
    const int last = static_cast<int>(positions.size()) - 1;
    // Leading zeros up to the digit before the point are dropped. Positions "0012" with point 2
    // stop at index 1, giving "0.12" with counts 12.
    const int keep = point > 0 ? point - 1 : last;
    int first = 0;
    while (first < keep && (positions[first] == '0' || positions[first] == ' '))
        ++first;
    if (first == keep && positions[first] == ' ') {
        // A dark display.
        for (int i = first + 1; i <= last; ++i) {
            if (positions[i] != ' ')
                return false;
        }
        text.clear();
        reading.value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    int counts = 0;
    for (int i = first; i <= last; ++i) {
        const char c = positions[i];
        // A blank after the first shown position, as in "1 23", rejects the positions.
        if (c == ' ')
            return false;
        if (point > 0 && i == point)
            text.push_back('.');
        text.push_back(c);
        counts = counts * 10 + (c - '0');
    }
    reading.counts = negative ? -counts : counts;
    reading.value = numberOf(text);
    return true;
}

double numberOf(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    double v = 0.0;
    // Parsing uses fixed format, so exponents are refused. The whole text must be consumed, so
    // "1.2x", "" and "-" all give NaN.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::numeric_limits<double>::quiet_NaN();
    return negative ? -v : v;
}

// "-12.50" gives counts -1250, decimals 2 and digits 4. A second point, any other character, or no
// digit at all returns false.
bool countsOf(std::string_view text, int &counts, int &decimals, int &digits)
{
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    counts = 0;
    decimals = 0;
    digits = 0;
    bool point = false;
    for (char c : text) {
        if (c == '.') {
            if (point)
                return false;
            point = true;
        } else if (c >= '0' && c <= '9') {
            counts = counts * 10 + (c - '0');
            ++digits;
            if (point)
                ++decimals;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    if (negative)
        counts = -counts;
    return true;
}

int prefixOf(char letter)
{
    switch (letter) {
    case 'p': return -12;
    case 'n': return -9;
    case 'u': return -6;
    case 'm': return -3;
    case 'k': case 'K': return 3;
    case 'M': return 6;
    case 'G': return 9;
    // Any other letter, including a blank, gives 0, the same as no prefix.
    default: return 0;
    }
}

} // namespace display_digits
