/*
 * Reads and writes the M2110's 9-byte frames: seven characters, then CR LF. The seven characters
 * are either the literal OVERRNG or a blank-padded number, and numberOf does the parsing for
 * valid() and decode alike. decode turns the number into five digit positions through the
 * readingtext helpers. encode only takes readings that have no quantity, unit or prefix, and
 * randomFrame produces frames of the same shape.
 */
#include "protocol/M2110Protocol.h"

#include "protocol/ReadingText.h"

#include <cstring>

using namespace readingtext;

namespace {

constexpr std::size_t kSize = 9;
constexpr int kDigitCount = 5;

// The seven characters: blanks, then an optional sign, digits with at most
// one point, then blanks. Returns the number without blanks, or empty.
std::string numberOf(std::span<const std::uint8_t> f)
{
    // For "  -1.5 " this returns "-1.5". Any stray character, a second point, or no digits at all
    // gives an empty result.
    std::size_t i = 0;
    while (i < 7 && f[i] == ' ')
        ++i;
    std::string s;
    if (i < 7 && (f[i] == '-' || f[i] == '+'))
        s += static_cast<char>(f[i++]);
    int digits = 0, points = 0;
    for (; i < 7 && f[i] != ' '; ++i) {
        if (f[i] == '.')
            ++points;
        else if (f[i] >= '0' && f[i] <= '9')
            ++digits;
        else
            return {};
        s += static_cast<char>(f[i]);
    }
    // Only blanks may follow the number; for example "1 2" is rejected.
    for (; i < 7; ++i)
        if (f[i] != ' ')
            return {};
    // A lone sign or point, such as "   +   " or "   .   ", has no digits and is refused.
    if (digits == 0 || points > 1)
        return {};
    return s;
}

} // namespace

std::vector<LineSettings> M2110Protocol::lines() const
{
    return {LineSettings{1200, 7, 'N', 2, true, false}};
}

bool M2110Protocol::valid(std::span<const std::uint8_t> f) const
{
    if (f.size() != kSize || f[7] != '\r' || f[8] != '\n')
        return false;
    if (std::memcmp(f.data(), "OVERRNG", 7) == 0)
        return true;
    return !numberOf(f).empty();
}

bool M2110Protocol::decode(std::span<const std::uint8_t> f, MeterReading &r) const
{
    if (!valid(f))
        return false;
    r = MeterReading{};
    // The meter does not say what it measures.
    r.quantity = MeterReading::Quantity::Unknown;
    r.countRange = 20000;
    if (std::memcmp(f.data(), "OVERRNG", 7) == 0) {
        setOverload(r, false, "OVERRNG");
        r.digitCount = kDigitCount;
        return true;
    }
    std::string s = numberOf(f);
    // s is never empty here: valid() accepted it, and it holds at least one digit.
    const bool neg = s[0] == '-';
    if (s[0] == '-' || s[0] == '+')
        s.erase(0, 1);
    // A leading point ("-.5") reads as "-0.5", a digit position of its own.
    if (s[0] == '.')
        s.insert(s.begin(), '0');
    int digits = 0;
    for (char c : s)
        digits += c != '.';
    // The text is left-padded to five digit positions; "-.5" becomes "0.5", which has two digits,
    // so three blanks go in front of it.
    std::string text = std::string(static_cast<std::size_t>(digits < kDigitCount ? kDigitCount - digits : 0), ' ') + s;
    setDigits(r, neg, text);
    return true;
}

std::vector<std::uint8_t> M2110Protocol::encode(const MeterReading &r) const
{
    // The meter sends no unit, so only a bare number can be encoded.
    if (r.quantity != MeterReading::Quantity::Unknown || !r.unit.empty() || r.prefix != 0)
        return {};
    std::string s;
    if (r.has(MeterReading::Overload)) {
        s = "OVERRNG";
    } else {
        s = r.display;
        // "-0.71447" is sent as "-.71447".
        const std::size_t zero = s.find("0.");
        // The leading zero is only dropped when the text would not fit otherwise; "-0.71447" has 8
        // characters, the zero is at index 1, and the result is the 7-character "-.71447".
        if (s.size() > 7 && (zero == 0 || (zero == 1 && s[0] == '-')))
            s.erase(zero, 1);
        if (s.empty() || s.size() > 7)
            return {};
        // The number is right-aligned in the seven characters.
        s.insert(0, 7 - s.size(), ' ');
    }
    s += "\r\n";
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

std::vector<std::uint8_t> M2110Protocol::randomFrame(std::mt19937 &rng) const
{
    std::string s;
    if (chance(rng, 5)) {
        s = "OVERRNG";
    } else {
        // Between one and five digits; a point index equal to `digits` means no point, so at most
        // 5+1+1 = 7 characters and the padding below never goes negative.
        const int digits = 1 + pick(rng, 5);
        for (int i = 0; i < digits; ++i)
            s += static_cast<char>('0' + pick(rng, 10));
        const int point = pick(rng, digits + 1);
        if (point < digits)
            s.insert(static_cast<std::size_t>(point), ".");
        if (chance(rng, 40))
            s.insert(0, chance(rng, 80) ? "-" : "+");
        s.insert(0, 7 - s.size(), ' ');
    }
    s += "\r\n";
    return std::vector<std::uint8_t>(s.begin(), s.end());
}
