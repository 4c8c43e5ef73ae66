/*
 * Reads and writes the 15-byte segment frames of this meter. Bytes 3..10 hold the four display
 * positions: segOf joins each position's two bytes into one pattern, and charOf looks that pattern
 * up in the digit and letter tables. Bit 0 of byte 3 is the minus sign, and bit 0 of bytes 5, 7
 * and 9 is the decimal point. Byte 1 and bytes 11..14 carry mode, scale and unit bits. decode()
 * turns a valid frame into a MeterReading, encode() sets the same bits with putSeg and segFor, and
 * randomFrame builds frames from the same pieces.
 */
#include "protocol/Bm25xProtocol.h"

#include "protocol/ReadingText.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace readingtext;

namespace {

constexpr std::size_t kSize = 15;

// A digit's seven segments, from the high three bits of one byte's nibble
// and the whole nibble of the next.
constexpr std::array<std::uint8_t, 10> kDigits = {0xbe, 0xa0, 0xda, 0xf8, 0xe4, 0x7c, 0x7e, 0xa8, 0xfe, 0xfc};
// charOf searches this table after the digits, and segFor searches it for any character that is
// not a digit.
struct Letter {
    std::uint8_t seg;
    char c;
};
constexpr Letter kLetters[] = {{0x00, ' '}, {0x40, '-'}, {0x16, 'L'}, {0x1e, 'C'}, {0x4e, 'F'},
                               {0x5e, 'E'}, {0x62, 'n'}, {0x42, 'r'}};

// Position pos (0..3) uses byte 3+2·pos and the byte after it: bits 1..3 of the first and the low
// nibble of the second, shifted up. Position 2, for example, reads bytes 7 and 8. Bit 0 of the
// first byte is left out because it carries the sign or the point.
std::uint8_t segOf(std::span<const std::uint8_t> f, int pos)
{
    const std::size_t i = 3 + 2 * static_cast<std::size_t>(pos);
    return static_cast<std::uint8_t>((f[i] & 0x0e) | ((f[i + 1] << 4) & 0xf0));
}

// Replaces only the segment bits. Both high nibbles (the byte indices) and bit 0 of the first byte
// are kept, so writing a pattern never touches the sign or point bit.
void putSeg(std::vector<std::uint8_t> &f, int pos, std::uint8_t seg)
{
    const std::size_t i = 3 + 2 * static_cast<std::size_t>(pos);
    f[i] = static_cast<std::uint8_t>((f[i] & 0xf1) | (seg & 0x0e));
    f[i + 1] = static_cast<std::uint8_t>((f[i + 1] & 0xf0) | (seg >> 4));
}

// '0'..'9', a letter, or 0 for a pattern the meter never shows.
char charOf(std::uint8_t seg)
{
    for (int d = 0; d < 10; ++d)
        if (kDigits[static_cast<std::size_t>(d)] == seg)
            return static_cast<char>('0' + d);
    for (const Letter &l : kLetters)
        if (l.seg == seg)
            return l.c;
    return 0;
}

// An unknown character gives 0, the same as the blank's pattern, so it is written as a blank.
std::uint8_t segFor(char c)
{
    if (c >= '0' && c <= '9')
        return kDigits[static_cast<std::size_t>(c - '0')];
    for (const Letter &l : kLetters)
        if (l.c == c)
            return l.seg;
    return 0;
}

// The point left of position 1, 2 or 3: bit 0 of bytes 5, 7, 9.
int pointOf(std::span<const std::uint8_t> f)
{
    int point = 0;
    for (int pos = 1; pos < 4; ++pos)
        if (f[static_cast<std::size_t>(3 + 2 * pos)] & 1) {
            if (point)
                return -1;
            point = pos;
        }
    return point;
}

// Byte 0 is 0x02, and each byte i after it carries i in its high nibble with its low bits clear.
// The result passes valid() and shows a blank display with no flags.
std::vector<std::uint8_t> blankFrame()
{
    std::vector<std::uint8_t> f(kSize);
    f[0] = 0x02;
    for (std::size_t i = 1; i < kSize; ++i)
        f[i] = static_cast<std::uint8_t>(i << 4);
    return f;
}

// Counts the set bits, using the GCC/Clang builtin.
int bits(unsigned v) { return __builtin_popcount(v); }

} // namespace

std::vector<LineSettings> Bm25xProtocol::lines() const
{
    return {LineSettings{9600, 8, 'N', 1, true, true}};
}

bool Bm25xProtocol::valid(std::span<const std::uint8_t> f) const
{
    if (f.size() != kSize || f[0] != 0x02)
        return false;
    // Bytes 1..14 must each carry their own index in the high nibble.
    for (std::size_t i = 1; i < kSize; ++i)
        if ((f[i] >> 4) != i)
            return false;
    // Each position must show a digit or letter from the tables.
    for (int pos = 0; pos < 4; ++pos)
        if (!charOf(segOf(f, pos)))
            return false;
    if (pointOf(f) < 0)
        return false;
    // One scale and one unit at most.
    if (bits(f[11] & 3) + bits(f[13] & 3) + bits(f[12] & 1) > 1)
        return false;
    // Likewise at most one unit bit: volts or amps in byte 14, ohms or hertz in byte 12, farads in
    // byte 13.
    if (bits(f[14] & 6) + bits(f[12] & 6) + bits(f[13] & 4) > 1)
        return false;
    // AC and DC lit together is rejected.
    return (f[1] & 6) != 6;
}

bool Bm25xProtocol::decode(std::span<const std::uint8_t> f, MeterReading &r) const
{
    if (!valid(f))
        return false;
    using Q = MeterReading::Quantity;
    r = MeterReading{};
    r.countRange = 6000;
    // Byte 1 holds Auto, DC, AC and Rel in bits 3 down to 0. Bit 3 of bytes 11, 13 and 14 holds
    // Hold, Max and Min.
    r.set(MeterReading::Auto, f[1] & 8);
    r.set(MeterReading::Dc, f[1] & 4);
    r.set(MeterReading::Ac, f[1] & 2);
    r.set(MeterReading::Rel, f[1] & 1);
    r.set(MeterReading::Hold, f[11] & 8);
    r.set(MeterReading::Max, f[13] & 8);
    r.set(MeterReading::Min, f[14] & 8);
    // The scale bits map to M, k, m, µ and n; valid() has allowed at most one of them.
    if (f[11] & 2) r.prefix = 6;
    else if (f[11] & 1) r.prefix = 3;
    else if (f[13] & 1) r.prefix = -3;
    else if (f[13] & 2) r.prefix = -6;
    else if (f[12] & 1) r.prefix = -9;
    if (f[14] & 4) {
        r.quantity = Q::Voltage;
        r.unit = "V";
        // Volts with neither AC nor DC lit is the diode test.
        if (!(f[1] & 6)) {
            r.quantity = Q::Diode;
            r.set(MeterReading::Diode);
        }
    }
    // Since valid() lets at most one unit bit through, at most one of these assignments takes
    // effect. With no unit bit, the quantity and unit stay as MeterReading{} set them.
    if (f[14] & 2) { r.quantity = Q::Current; r.unit = "A"; }
    if (f[12] & 4) { r.quantity = Q::Resistance; r.unit = "Ω"; }
    if (f[13] & 4) { r.quantity = Q::Capacitance; r.unit = "F"; }
    if (f[12] & 2) { r.quantity = Q::Frequency; r.unit = "Hz"; }

    std::string shown;
    for (int pos = 0; pos < 4; ++pos)
        shown += charOf(segOf(f, pos));
    // Temperature: the last position holds the scale letter.
    int n = 4;
    // A C or F in the last position overrides any unit bit, and only positions 0..2 then count as
    // digits; " 25C" reads 25 °C.
    if (shown[3] == 'C' || shown[3] == 'F') {
        r.quantity = Q::Temperature;
        r.unit = shown[3] == 'C' ? "°C" : "°F";
        n = 3;
    }
    const bool neg = f[3] & 1;
    const int point = pointOf(f);
    // Leading blanks are blank positions (sigrok-cli 0.7.2 reads the whole
    // display as no number then).
    bool number = true;
    // The display counts as a number only if its first n positions are all blanks or digits.
    for (int i = 0; i < n; ++i)
        if (shown[static_cast<std::size_t>(i)] != ' ' && (shown[static_cast<std::size_t>(i)] < '0' || shown[static_cast<std::size_t>(i)] > '9'))
            number = false;
    if (number) {
        std::string text;
        // The point goes before position `point`, so "1234" with point 1 gives "1.234", and " 123"
        // with point 3 gives " 12.3".
        for (int i = 0; i < n; ++i) {
            if (point && i == point)
                text += '.';
            text += shown[static_cast<std::size_t>(i)];
        }
        setDigits(r, neg, text);
        // digitCount stays 4 even when the last position holds a temperature letter.
        r.digitCount = 4;
        return true;
    }
    r.digitCount = 4;
    // "0L" in the middle positions is the overload; other letters ("----",
    // "Err") carry no number.
    if (shown[1] == '0' && shown[2] == 'L') {
        // A point bit at position 2 is kept in the text, giving "0.L" instead of "0L".
        setOverload(r, neg, point == 2 ? "0.L" : "0L");
        return true;
    }
    // Letters keep their places: only the leading blanks go.
    r.display = shown.substr(std::min(shown.find_first_not_of(' '), shown.size()));
    // A letter display carries no value: the value is NaN and the letters go in display.
    r.value = std::nan("");
    return true;
}

std::vector<std::uint8_t> Bm25xProtocol::encode(const MeterReading &r) const
{
    using Q = MeterReading::Quantity;
    // Starts from a blank frame, and every later step only ORs bits into it.
    std::vector<std::uint8_t> f = blankFrame();
    switch (r.prefix) {
    case 0: break;
    case 6: f[11] |= 2; break;
    case 3: f[11] |= 1; break;
    case -3: f[13] |= 1; break;
    case -6: f[13] |= 2; break;
    case -9: f[12] |= 1; break;
    default: return {};
    }
    if (r.has(MeterReading::Auto)) f[1] |= 8;
    if (r.has(MeterReading::Dc)) f[1] |= 4;
    if (r.has(MeterReading::Ac)) f[1] |= 2;
    if (r.has(MeterReading::Rel)) f[1] |= 1;
    if (r.has(MeterReading::Hold)) f[11] |= 8;
    if (r.has(MeterReading::Max)) f[13] |= 8;
    if (r.has(MeterReading::Min)) f[14] |= 8;
    char last = 0;
    // Voltage needs AC or DC set, and Diode needs neither, because decode tells the two apart only
    // by those bits. Any other combination gives no frame.
    switch (r.quantity) {
    case Q::Voltage: if (!(f[1] & 6)) return {}; f[14] |= 4; break;
    case Q::Diode: if (f[1] & 6) return {}; f[14] |= 4; break;
    case Q::Current: f[14] |= 2; break;
    case Q::Resistance: f[12] |= 4; break;
    case Q::Capacitance: f[13] |= 4; break;
    case Q::Frequency: f[12] |= 2; break;
    case Q::Temperature: last = r.unit == "°F" ? 'F' : 'C'; break;
    case Q::Unknown: break;
    default: return {};
    }
    // The Diode flag also sets the volt bit, which decode needs in order to read a diode.
    if (r.has(MeterReading::Diode)) f[14] |= 4;
    if (negative(r)) f[3] |= 1;
    const int n = last ? 3 : 4;
    std::string shown;
    if (r.has(MeterReading::Overload)) {
        // An overload always shows " 0L ". A point in its text sets the point bit of position 2
        // (byte 7), which decode reads back as "0.L".
        shown = " 0L ";
        if (r.display.find('.') != std::string::npos)
            f[7] |= 1;
    } else if (!r.display.empty() && std::isnan(r.value)) {
        shown = r.display;
        if (shown.size() > 4)
            return {};
        shown.insert(0, 4 - shown.size(), ' ');
    } else {
        // Asks for n digit positions, so a temperature gets three. The point bit goes in byte
        // 3+2·point.
        shown = positions(r, n);
        if (shown.size() != static_cast<std::size_t>(n))
            return {};
        if (r.point > 0)
            f[static_cast<std::size_t>(3 + 2 * r.point)] |= 1;
    }
    // For a temperature the fourth position becomes the scale letter, whatever the earlier branch
    // put there.
    if (last)
        shown.resize(3), shown += last;
    for (int pos = 0; pos < 4; ++pos)
        putSeg(f, pos, segFor(shown[static_cast<std::size_t>(pos)]));
    return f;
}

std::vector<std::uint8_t> Bm25xProtocol::randomFrame(std::mt19937 &rng) const
{
    std::vector<std::uint8_t> f = blankFrame();
    // Random mode bits. AC and DC together would fail valid(), so AC is cleared in that case.
    f[1] |= static_cast<std::uint8_t>(rng() & 0x0f);
    if ((f[1] & 6) == 6) f[1] &= 0xfd;
    f[11] |= static_cast<std::uint8_t>(rng() & 8);
    f[13] |= static_cast<std::uint8_t>(rng() & 8);
    f[14] |= static_cast<std::uint8_t>(rng() & 8);
    static const std::pair<std::size_t, std::uint8_t> prefixes[] = {{11, 2}, {11, 1}, {13, 1}, {13, 2}, {12, 1}};
    static const std::pair<std::size_t, std::uint8_t> units[] = {{14, 4}, {14, 2}, {12, 4}, {13, 4}, {12, 2}};
    // Sets at most one scale bit and one unit bit, staying within valid()'s limits.
    if (chance(rng, 70)) { auto p = prefixes[pick(rng, 5)]; f[p.first] |= p.second; }
    if (chance(rng, 90)) { auto u = units[pick(rng, 5)]; f[u.first] |= u.second; }
    if (chance(rng, 30)) f[3] |= 1;
    std::string shown;
    const int point = pick(rng, 4);
    int kind = pick(rng, 12);
    if (kind == 0)
        shown = " 0L ";
    else if (kind == 1)
        shown = chance(rng, 50) ? "----" : " Err";
    else
        shown = randomPositions(rng, 4, 5, point);
    // The temperature letter replaces the last position only on digit displays.
    if (kind > 1 && chance(rng, 15))
        shown[3] = chance(rng, 50) ? 'C' : 'F';
    for (int pos = 0; pos < 4; ++pos)
        putSeg(f, pos, segFor(shown[static_cast<std::size_t>(pos)]));
    if (point) f[static_cast<std::size_t>(3 + 2 * point)] |= 1;
    return f;
}
