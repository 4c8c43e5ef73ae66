/*
 * Translates between display positions and a reading's number fields. setDigits is the parser;
 * setCounts formats a count as position text and passes it on, while setOverload sets the fields
 * itself. The readers turn a decoded reading back into positions for encoders, and randomPositions
 * draws position text.
 */
#include "protocol/ReadingText.h"

#include <cmath>
#include <limits>

namespace readingtext {

// Example " 12.3": the leading blank counts only as a position and the point falls after three
// positions. The result is display "12.3", counts 123, value 12.3, point 3, digitCount 4.
bool setDigits(MeterReading &r, bool negative, std::string_view text)
{
    int positionsSeen = 0, point = 0, after = 0;
    long counts = 0;
    bool anyDigit = false, pointSeen = false;
    std::string shown;
    for (char c : text) {
        if (c == '.') {
            if (pointSeen)
                return false;
            pointSeen = true;
            point = positionsSeen;
            shown += '.';
            continue;
        }
        if (c == ' ') {
            // A blank inside the number reads as a zero, as the meter's
            // own point would still place the digits around it.
            if (anyDigit || pointSeen) {
                shown += '0';
                counts *= 10;
                if (pointSeen)
                    ++after;
            }
            ++positionsSeen;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        anyDigit = true;
        counts = counts * 10 + (c - '0');
        shown += c;
        if (pointSeen)
            ++after;
        ++positionsSeen;
    }
    // The reading is written only from here on, so a rejected character or second point returns
    // false with it untouched.
    r.digitCount = positionsSeen;
    r.point = pointSeen ? point : 0;
    if (!anyDigit) {
        r.display.clear();
        r.value = std::nan("");
        r.counts = 0;
        return true;
    }
    if (!shown.empty() && shown.front() == '.')
        shown.insert(shown.begin(), '0');
    r.display = (negative ? "-" : "") + shown;
    r.counts = static_cast<int>(negative ? -counts : counts);
    double v = static_cast<double>(counts) / std::pow(10.0, after);
    r.value = negative ? -v : v;
    return true;
}

// Example: 5 with 3 decimals pads to "0005", then "0.005", then " 0.005" on 5 positions. The sign
// travels in `negative`, since setDigits rejects a '-'.
void setCounts(MeterReading &r, bool negative, long magnitude, int decimals, int positions)
{
    std::string s = std::to_string(magnitude);
    if (static_cast<int>(s.size()) <= decimals)
        s.insert(0, static_cast<std::size_t>(decimals + 1) - s.size(), '0');
    const int digits = static_cast<int>(s.size());
    if (decimals > 0)
        s.insert(s.size() - static_cast<std::size_t>(decimals), ".");
    if (digits < positions)
        s.insert(0, static_cast<std::size_t>(positions - digits), ' ');
    setDigits(r, negative, s);
}

void setOverload(MeterReading &r, bool negative, std::string_view text)
{
    r.display = (negative ? "-" : "") + std::string(text);
    r.value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    r.counts = 0;
    r.point = 0;
    r.set(MeterReading::Overload);
}

bool negative(const MeterReading &r)
{
    return !r.display.empty() && r.display.front() == '-';
}

int decimals(const MeterReading &r)
{
    auto dot = r.display.find('.');
    if (dot == std::string::npos)
        return 0;
    return static_cast<int>(r.display.size() - dot - 1);
}

std::string positions(const MeterReading &r, int digitCount)
{
    std::string digits;
    for (char c : r.display)
        if (c >= '0' && c <= '9')
            digits += c;
    // Any non-digit display, an overload's "OL" included, yields blanks only.
    if (r.display.empty())
        return std::string(static_cast<std::size_t>(digitCount), ' ');
    // A display that starts with the point ("0.123" shown as ".123") never
    // comes out of setDigits: it writes the zero.
    if (static_cast<int>(digits.size()) > digitCount) {
        // "0.123" from ".123" on a display whose first position is blank.
        if (!digits.empty() && digits.front() == '0' && static_cast<int>(digits.size()) == digitCount + 1)
            digits.erase(digits.begin());
        else
            return {};
    }
    return std::string(static_cast<std::size_t>(digitCount) - digits.size(), ' ') + digits;
}

std::string randomPositions(std::mt19937 &rng, int digitCount, int maxLeading, int point)
{
    std::string s;
    for (int i = 0; i < digitCount; ++i)
        s += static_cast<char>('0' + pick(rng, 10));
    if (maxLeading < 9)
        s[0] = static_cast<char>('0' + pick(rng, maxLeading + 1));
    // With the point after position 2, only the first position may be blanked, keeping the digit
    // left of the point.
    const int maxBlanks = point > 0 ? point - 1 : digitCount - 1;
    int blanks = maxBlanks > 0 && chance(rng, 30) ? 1 + pick(rng, maxBlanks) : 0;
    for (int i = 0; i < blanks; ++i)
        s[static_cast<std::size_t>(i)] = ' ';
    return s;
}

} // namespace readingtext
