/*
 * Reads and writes the 16-byte ASCII frames of this meter's print mode. valid() checks the frame
 * shape and the number field, and uses parseTail to split the run-together scale, unit and flag
 * text. decode() runs parseTail again on a valid frame to fill a MeterReading, and hands the
 * number to the readingtext helpers setDigits and setOverload. encode() builds the same layout
 * back from a reading and returns an empty vector for anything the frame cannot hold. randomFrame
 * assembles random frames from the same pieces.
 */
#include "protocol/AsyciiProtocol.h"

#include "protocol/ReadingText.h"

#include <algorithm>
#include <cstring>

using namespace readingtext;

namespace {

// Frame layout: the sign and value in bytes 0..6, the tail in bytes 7..14, and CR in byte 15.
constexpr std::size_t kSize = 16;
// The value field has five digit positions; both decode and encode report this as digitCount.
constexpr int kDigitCount = 5;

struct Parsed {
    int prefix = 0;
    const char *unit = nullptr;   // as sent: "A", "VA", "V", "ohm", ...
    char sign = 0;                // '+'/'-' after %, Cnt, s
    const char *flag = "";        // "ac+dc", "ac", "dc", "d", "Pk"
    char peak = 0;
};

// The scale, unit and flags run together after the number ("mVac",
// "kohm", "%+"); read them in the meter's order, case mattering.
bool parseTail(std::string_view u, Parsed &p)
{
    // At most one scale letter is taken, and only from the front. With no scale letter the prefix
    // stays 0, and the unit match must then succeed on the whole text, e.g. "mVAdc" gives m, VA
    // and dc.
    static const struct { char c; int prefix; } scales[] = {
        {'p', -12}, {'n', -9}, {'u', -6}, {'m', -3}, {'k', 3}, {'M', 6}};
    for (const auto &s : scales)
        if (!u.empty() && u[0] == s.c) {
            p.prefix = s.prefix;
            u.remove_prefix(1);
            break;
        }
    static const char *units[] = {"A", "VA", "V", "ohm", "F", "dB", "Hz", "%", "Cnt", "s"};
    // "VA" before "V": the longer name first.
    static const char *order[] = {"A", "VA", "V", "ohm", "F", "dB", "Hz", "%", "Cnt", "s"};
    (void)units;
    p.unit = nullptr;
    for (const char *name : order)
        if (u.substr(0, std::strlen(name)) == name) {
            p.unit = name;
            u.remove_prefix(std::strlen(name));
            break;
        }
    if (!p.unit)
        return false;
    // Percent, count and seconds must be followed directly by a sign, as in "%+" or "Cnt-";
    // without one the tail is rejected.
    if (!std::strcmp(p.unit, "%") || !std::strcmp(p.unit, "Cnt") || !std::strcmp(p.unit, "s")) {
        if (u.empty() || (u[0] != '+' && u[0] != '-'))
            return false;
        p.sign = u[0];
        u.remove_prefix(1);
    }
    // "ac+dc" is listed before "ac" so the longer flag is taken whole. When no flag matches, the
    // flag stays the empty string.
    static const char *flags[] = {"ac+dc", "ac", "dc", "d", "Pk"};
    for (const char *fl : flags)
        if (u.substr(0, std::strlen(fl)) == fl) {
            p.flag = fl;
            u.remove_prefix(std::strlen(fl));
            break;
        }
    // The peak flag needs a '+' or '-' after it; decode maps '+' to Max and '-' to Min.
    if (!std::strcmp(p.flag, "Pk")) {
        if (u.empty() || (u[0] != '+' && u[0] != '-'))
            return false;
        p.peak = u[0];
        u.remove_prefix(1);
    }
    // Anything left over after scale, unit, sign, flag and peak sign, such as a second flag,
    // rejects the tail.
    if (!u.empty())
        return false;
    // A diode reads volts; no other unit takes the diode flag.
    if (!std::strcmp(p.flag, "d") && std::strcmp(p.unit, "V") != 0)
        return false;
    return true;
}

// Reads bytes 7..14 and drops every blank, so the padding disappears. Callers check the frame
// length before calling.
std::string tailOf(std::span<const std::uint8_t> f)
{
    std::string s;
    for (std::size_t i = 7; i < 15; ++i)
        if (f[i] != ' ')
            s += static_cast<char>(f[i]);
    return s;
}

// Reads bytes 0..6 and drops blanks, so " 12.345" gives "12.345" and "-  .OL" gives "-.OL".
std::string valueOf(std::span<const std::uint8_t> f)
{
    std::string s;
    for (std::size_t i = 0; i < 7; ++i)
        if (f[i] != ' ')
            s += static_cast<char>(f[i]);
    return s;
}

// The value is taken by copy so its sign can be stripped here. ".OL", "O.L" and anything starting
// with X or x count as an overload, e.g. "XXXXXX" or "X.XX".
bool isOverload(std::string v)
{
    if (!v.empty() && v[0] == '-')
        v.erase(0, 1);
    return v == ".OL" || v == "O.L" || (!v.empty() && (v[0] == 'X' || v[0] == 'x'));
}

} // namespace

std::vector<LineSettings> AsyciiProtocol::lines() const
{
    return {LineSettings{2400, 8, 'N', 1, true, false}};
}

bool AsyciiProtocol::valid(std::span<const std::uint8_t> f) const
{
    // The frame must have a fixed length, end in CR, and hold printable ASCII in every other byte
    // before the tail is parsed.
    if (f.size() != kSize || f[15] != '\r')
        return false;
    for (std::size_t i = 0; i < 15; ++i)
        if (f[i] < 0x20 || f[i] > 0x7e)
            return false;
    Parsed p;
    if (!parseTail(tailOf(f), p))
        return false;
    if (f[0] != ' ' && f[0] != '-')
        return false;
    const std::string v = valueOf(f);
    // An overload value skips the digit checks, but bytes 1..6 may then hold only blanks, the
    // point and the overload letters.
    if (isOverload(v)) {
        // Overload shows O, L, X, the point and blanks only.
        for (std::size_t i = 1; i < 7; ++i)
            if (!std::strchr(" .OLXx", f[i]))
                return false;
        return true;
    }
    // In bytes 1..6 there may be at most one point and must be at least one digit. Without a
    // point, byte 1 must be blank, so the digits fit in bytes 2..6.
    int points = 0, digits = 0;
    for (std::size_t i = 1; i < 7; ++i) {
        if (f[i] == '.')
            ++points;
        else if (f[i] >= '0' && f[i] <= '9')
            ++digits;
        else if (f[i] != ' ')
            return false;
    }
    return points <= 1 && digits > 0 && (points == 1 || f[1] == ' ');
}

bool AsyciiProtocol::decode(std::span<const std::uint8_t> f, MeterReading &r) const
{
    if (!valid(f))
        return false;
    using Q = MeterReading::Quantity;
    r = MeterReading{};
    Parsed p;
    // The result can be ignored here because valid() has just parsed this same tail successfully.
    parseTail(tailOf(f), p);
    r.prefix = p.prefix;
    // Every reading from this meter gets 50000 counts, whatever its range.
    r.countRange = 50000;
    const std::string_view unit = p.unit;
    // Counts decode with no unit text and seconds keep "s"; both become Unknown, and encode tells
    // them apart only by that unit text.
    if (unit == "A") { r.quantity = Q::Current; r.unit = "A"; }
    else if (unit == "VA") { r.quantity = Q::Power; r.unit = "VA"; }
    else if (unit == "V") { r.quantity = Q::Voltage; r.unit = "V"; }
    else if (unit == "ohm") { r.quantity = Q::Resistance; r.unit = "Ω"; }
    else if (unit == "F") { r.quantity = Q::Capacitance; r.unit = "F"; }
    else if (unit == "dB") { r.quantity = Q::Gain; r.unit = "dB"; }
    else if (unit == "Hz") { r.quantity = Q::Frequency; r.unit = "Hz"; }
    else if (unit == "%") { r.quantity = Q::DutyCycle; r.unit = "%"; }
    else if (unit == "Cnt") { r.quantity = Q::Unknown; r.unit = ""; }
    else if (unit == "s") { r.quantity = Q::Unknown; r.unit = "s"; }
    // The diode flag replaces the quantity taken from the unit (only V reaches this point with it)
    // and also sets Dc.
    const std::string_view flag = p.flag;
    if (flag == "ac+dc") { r.set(MeterReading::Ac); r.set(MeterReading::Dc); }
    else if (flag == "ac") r.set(MeterReading::Ac);
    else if (flag == "dc") r.set(MeterReading::Dc);
    else if (flag == "d") { r.quantity = Q::Diode; r.set(MeterReading::Diode); r.set(MeterReading::Dc); }
    else if (flag == "Pk") { r.set(MeterReading::Peak); r.set(p.peak == '+' ? MeterReading::Max : MeterReading::Min); }

    const bool neg = f[0] == '-';
    const std::string v = valueOf(f);
    // The text passed on has its sign stripped, so "-.OL" gives a negative reading with the text
    // ".OL".
    if (isOverload(v)) {
        setOverload(r, neg, v.substr(v[0] == '-' ? 1 : 0));
        r.digitCount = kDigitCount;
        return true;
    }
    // Takes the six bytes after the sign. With no point, byte 1 is the required blank and is
    // dropped to leave five positions, so " 12345" becomes "12345". With a point, as in "12.345",
    // all six bytes are kept.
    std::string text(reinterpret_cast<const char *>(f.data()) + 1, 6);
    if (text.find('.') == std::string::npos)
        text.erase(0, 1);
    setDigits(r, neg, text);
    return true;
}

std::vector<std::uint8_t> AsyciiProtocol::encode(const MeterReading &r) const
{
    using Q = MeterReading::Quantity;
    std::string tail;
    // Only the six scale letters this meter uses are accepted; any other prefix gives an empty
    // frame.
    switch (r.prefix) {
    case 0: break;
    case -12: tail = "p"; break;
    case -9: tail = "n"; break;
    case -6: tail = "u"; break;
    case -3: tail = "m"; break;
    case 3: tail = "k"; break;
    case 6: tail = "M"; break;
    default: return {};
    }
    const bool ac = r.has(MeterReading::Ac), dc = r.has(MeterReading::Dc);
    switch (r.quantity) {
    case Q::Current: tail += "A"; break;
    case Q::Power: tail += "VA"; break;
    case Q::Voltage: case Q::Diode: tail += "V"; break;
    case Q::Resistance: tail += "ohm"; break;
    case Q::Capacitance: tail += "F"; break;
    case Q::Gain: tail += "dB"; break;
    case Q::Frequency: tail += "Hz"; break;
    case Q::DutyCycle: tail += "%+"; break;
    // Duty cycle, counts and seconds are always written with '+'. An Unknown reading becomes
    // seconds only when its unit text is "s".
    case Q::Unknown: tail += r.unit == "s" ? "s+" : "Cnt+"; break;
    default: return {};
    }
    // Only one flag is written, tried in this order: diode, ac+dc, ac, dc, then peak. Peak without
    // Max is written as "Pk-".
    if (r.quantity == Q::Diode) tail += "d";
    else if (ac && dc) tail += "ac+dc";
    else if (ac) tail += "ac";
    else if (dc) tail += "dc";
    else if (r.has(MeterReading::Peak)) tail += r.has(MeterReading::Max) ? "Pk+" : "Pk-";
    // The tail field holds eight bytes. "mVac+dc" has 7 and is padded with one blank, while
    // "kohmac+dc" has 9 and gives no frame.
    if (tail.size() > 8)
        return {};
    tail.resize(8, ' ');

    const bool neg = negative(r);
    std::string value;
    // The overload text is written without its sign and right-aligned in six bytes, so ".OL"
    // becomes "   .OL".
    if (r.has(MeterReading::Overload)) {
        value = r.display.substr(neg ? 1 : 0);
        // Only the overload texts this meter shows; "OL" alone is no frame of its.
        if (value.size() > 6 || !isOverload(value))
            return {};
        value.insert(0, 6 - value.size(), ' ');
    } else {
        // Takes five digit characters from the reading. With point 2, "12345" becomes "12.345".
        // With point 0 a leading blank takes the point's byte, so the value is always six bytes.
        std::string p = positions(r, kDigitCount);
        if (p.size() != kDigitCount)
            return {};
        value = r.point > 0 ? p.substr(0, static_cast<std::size_t>(r.point)) + "." + p.substr(static_cast<std::size_t>(r.point))
                            : " " + p;
    }
    // A sign byte, six value bytes, eight tail bytes and CR make 16; any other length is refused.
    std::string s = (neg ? "-" : " ") + value + tail + "\r";
    if (s.size() != kSize)
        return {};
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

std::vector<std::uint8_t> AsyciiProtocol::randomFrame(std::mt19937 &rng) const
{
    // The last entry is a blank scale. tailOf drops blanks, so that entry reads as no scale at
    // all.
    static const char *scales[] = {"", "p", "n", "u", "m", "k", "M", " "};
    static const char *units[] = {"A", "VA", "V", "ohm", "F", "dB", "Hz", "%+", "%-", "Cnt+", "Cnt-", "s+", "s-"};
    static const char *flags[] = {"", "ac", "dc", "ac+dc", "Pk+", "Pk-"};
    std::string tail;
    // Retries until the tail fits in eight bytes. "d" is added only after "V", the one unit
    // parseTail accepts with it.
    for (;;) {
        tail = std::string(scales[pick(rng, 8)]);
        std::string unit = units[pick(rng, 13)];
        tail += unit;
        if (unit == "V" && chance(rng, 20))
            tail += "d";
        else
            tail += flags[pick(rng, 6)];
        if (tail.size() <= 8)
            break;
    }
    tail.resize(8, ' ');
    std::string value;
    if (chance(rng, 8)) {
        // Each of these six-byte texts is accepted by isOverload and passes valid()'s overload
        // character check.
        static const char *ol[] = {"   .OL", "   O.L", "XXXXXX", "  X.XX"};
        value = ol[pick(rng, 4)];
    } else {
        // The point index is 0..4, and 0 gives a leading blank with no point.
        int point = pick(rng, kDigitCount);
        std::string p = randomPositions(rng, kDigitCount, 9, point);
        value = point ? p.substr(0, static_cast<std::size_t>(point)) + "." + p.substr(static_cast<std::size_t>(point)) : " " + p;
        // An all-blank digit field would fail valid(), which needs at least one digit, so the last
        // value byte is set to '0'.
        if (p.find_first_not_of(' ') == std::string::npos)
            value[5] = '0';
    }
    std::string s = (chance(rng, 30) ? "-" : " ") + value + tail + "\r";
    return std::vector<std::uint8_t>(s.begin(), s.end());
}
