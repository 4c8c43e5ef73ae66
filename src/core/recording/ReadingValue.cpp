#include "recording/ReadingValue.h"

#include <array>

namespace ReadingValue {

namespace {

// Up to the 18 decimals of the longest number and the 9 of the nano prefix.
constexpr std::array<double, 28> kPowersOfTen = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
    1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27};
// More digits than a 64-bit integer holds exactly are no reading of a meter.
constexpr int kMaxDigits = 18;

} // namespace

Unit splitUnit(std::string_view unitText)
{
    Unit unit;
    unit.base = unitText;
    if (unitText.size() < 2)
        return unit;
    switch (unitText.front()) {
    case 'n': unit.exponent = -9; break;
    case 'u':
    case '+': unit.exponent = -6; break;
    case 'm': unit.exponent = -3; break;
    case 'k': unit.exponent = 3; break;
    case 'M': unit.exponent = 6; break;
    default: return unit;
    }
    unit.prefix = unitText.substr(0, 1);
    unit.base = unitText.substr(1);
    return unit;
}

bool takesPrefix(std::string_view base)
{
    return base == "V" || base == "A" || base == "*" || base == "F" || base == "Hz" || base == "RPM";
}

Value parse(std::string_view text, const Unit &unit)
{
    Value v;
    std::int64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;    // digits since the last point
    bool point = false;  // a point was seen
    bool overload = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            if (++digits > kMaxDigits)
                return Value{};
            mantissa = mantissa * 10 + (c - '0');
            if (point)
                ++decimals;
        } else if (c == '.') {
            // The rightmost point wins: digits before it are whole units.
            point = true;
            decimals = 0;
        } else if (c == 'L') {
            overload = true;
        } else if (c == '-' || c == '+') {
            // A sign stands before every digit, once.
            if (digits > 0 || overload || v.negative)
                return Value{};
            v.negative = c == '-';
        } else if (c != ' ') {
            return Value{};
        }
    }
    if (overload) {
        v.kind = Value::Kind::Overload;
        return v;
    }
    if (digits == 0)
        return Value{};
    v.kind = Value::Kind::Number;
    v.decimals = decimals;
    // One rounding at most: the digits times, or divided by, a power of ten
    // (3.281 k is 3281 exactly).
    const int exponent = unit.exponent - decimals;
    const double power = kPowersOfTen[std::size_t(exponent < 0 ? -exponent : exponent)];
    const double magnitude = exponent < 0 ? double(mantissa) / power : double(mantissa) * power;
    v.real = v.negative ? -magnitude : magnitude;
    v.step = exponent < 0 ? 1.0 / power : power;
    return v;
}

std::int32_t timeOfDayMs(std::string_view text)
{
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return -1;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        const char a = text[std::size_t(3 * i)], b = text[std::size_t(3 * i + 1)];
        if (a < '0' || a > '9' || b < '0' || b > '9')
            return -1;
        parts[i] = (a - '0') * 10 + (b - '0');
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return -1;
    return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000;
}

} // namespace ReadingValue
