/*
 * Reads and writes the 18-byte MS8250D frame, a copy of the LCD. The four main digits are segment
 * bits spread over bytes 2-8, the second display's digits are bytes 12-15, and each indicator
 * (unit, prefix, AC/DC, hold and so on) is one bit named by a Bit constant. valid() requires known
 * segment patterns and at most one unit, prefix and point. decode maps the indicator bits onto a
 * MeterReading and rebuilds the main display text from the segment patterns. encode sets the same
 * bits from a reading, and randomFrame adds noise in the bits the reading does not use.
 */
#include "protocol/Ms8250dProtocol.h"

#include "protocol/ReadingText.h"

#include <array>
#include <cmath>

using namespace readingtext;

namespace {

constexpr std::size_t kSize = 18;

// Main display: twelve-bit patterns D-G-A / E-F / C-B gathered from three
// places per digit.
constexpr std::array<std::uint16_t, 10> kDigits = {0x533, 0x003, 0x721, 0x703, 0x213, 0x712, 0x732, 0x103, 0x733, 0x713};
constexpr std::uint16_t kSegL = 0x430;
// Second display: seven bits per digit, the point in bit 7.
constexpr std::array<std::uint8_t, 10> kDigits2 = {0x7d, 0x05, 0x1b, 0x1f, 0x27, 0x3e, 0x7e, 0x15, 0x7f, 0x3f};

// Bits 8-10, 4-5 and 0-1 of the pattern come from different bytes. Positions 0 and 2 share one
// layout three bytes apart, and positions 1 and 3 another; byte 5 serves both position 1 (bits
// 0-1) and position 2 (bits 4-5).
std::uint16_t segOf(std::span<const std::uint8_t> f, int pos)
{
    switch (pos) {
    case 0: return static_cast<std::uint16_t>(((f[3] & 0x07) << 8) | (f[2] & 0x30) | ((f[3] & 0x30) >> 4));
    case 1: return static_cast<std::uint16_t>(((f[4] & 0x73) << 4) | (f[5] & 0x03));
    case 2: return static_cast<std::uint16_t>(((f[6] & 0x07) << 8) | (f[5] & 0x30) | ((f[6] & 0x30) >> 4));
    default: return static_cast<std::uint16_t>(((f[7] & 0x73) << 4) | (f[8] & 0x03));
    }
}

// The inverse of segOf. The masks rewrite only segment bits and keep the rest of each byte, so the
// points in bytes 3, 5 and 7 survive, whether they are set before or after.
void putSeg(std::vector<std::uint8_t> &f, int pos, std::uint16_t s)
{
    const auto hi = static_cast<std::uint8_t>((s >> 8) & 0x07), mid = static_cast<std::uint8_t>(s & 0x30),
               lo = static_cast<std::uint8_t>(s & 0x03);
    switch (pos) {
    case 0: f[3] = static_cast<std::uint8_t>((f[3] & 0xc8) | hi | (lo << 4)); f[2] = static_cast<std::uint8_t>((f[2] & 0xcf) | mid); break;
    case 1: f[4] = static_cast<std::uint8_t>((f[4] & 0x8c) | (hi << 4) | (mid >> 4)); f[5] = static_cast<std::uint8_t>((f[5] & 0xfc) | lo); break;
    case 2: f[6] = static_cast<std::uint8_t>((f[6] & 0xc8) | hi | (lo << 4)); f[5] = static_cast<std::uint8_t>((f[5] & 0xcf) | mid); break;
    default: f[7] = static_cast<std::uint8_t>((f[7] & 0x8c) | (hi << 4) | (mid >> 4)); f[8] = static_cast<std::uint8_t>((f[8] & 0xfc) | lo); break;
    }
}

// '0'..'9', ' ' blank, 'L', or 0 for no pattern the meter shows.
char charOf(std::uint16_t s)
{
    // An empty pattern is a blank digit. A return of 0 marks an unknown pattern, and valid()
    // rejects the frame on it.
    if (s == 0) return ' ';
    if (s == kSegL) return 'L';
    for (int d = 0; d < 10; ++d)
        if (kDigits[static_cast<std::size_t>(d)] == s)
            return static_cast<char>('0' + d);
    return 0;
}

bool digit2Valid(std::uint8_t b)
{
    // Bit 7 is the point and is not part of the digit; zero is a blank digit.
    b &= 0x7f;
    if (b == 0)
        return true;
    for (std::uint8_t d : kDigits2)
        if (d == b)
            return true;
    return false;
}

struct Bit {
    std::size_t byte;
    std::uint8_t mask;
};
constexpr Bit kVolt{9, 0x10}, kOhm{9, 0x40}, kAmp{10, 0x01}, kHz{10, 0x04}, kFarad{10, 0x02};
constexpr Bit kMicro{8, 0x10}, kMicroF{9, 0x02}, kNano{8, 0x20}, kMilli{9, 0x01}, kKilo{9, 0x04}, kMega{8, 0x40};
constexpr Bit kRs232{1, 0x02}, kAc{1, 0x10}, kDc{2, 0x02}, kAuto{16, 0x10}, kBat{1, 0x20}, kMin{16, 0x04},
              kMax{16, 0x02}, kRel{15, 0x80}, kHold{16, 0x08}, kDiode{11, 0x01}, kBeep{11, 0x02}, kSign{0, 0x04};

bool on(std::span<const std::uint8_t> f, Bit b) { return (f[b.byte] & b.mask) != 0; }
// Only sets bits, so a false value leaves the bit as it was. Callers rely on frames starting
// zeroed.
void put(std::vector<std::uint8_t> &f, Bit b, bool v = true)
{
    if (v)
        f[b.byte] |= b.mask;
}
int count(std::span<const std::uint8_t> f, std::initializer_list<Bit> bits)
{
    int n = 0;
    for (Bit b : bits)
        n += on(f, b);
    return n;
}

// The micro sign sits apart for farads.
bool micro(std::span<const std::uint8_t> f) { return on(f, kFarad) ? on(f, kMicroF) : on(f, kMicro); }

// Point left of position 1, 2 or 3.
constexpr Bit kPoints[] = {{3, 0x40}, {5, 0x40}, {7, 0x04}};

} // namespace

// 2400 bit/s, 8 data bits, no parity, 1 stop bit.
std::vector<LineSettings> Ms8250dProtocol::lines() const
{
    return {LineSettings{2400, 8, 'N', 1, true, false}};
}

bool Ms8250dProtocol::valid(std::span<const std::uint8_t> f) const
{
    if (f.size() != kSize || f[17] != 0)
        return false;
    // The RS232 indicator must be lit, and AC and DC cannot both be lit.
    if (!on(f, kRs232) || (on(f, kAc) && on(f, kDc)))
        return false;
    // At most one prefix; micro is counted through micro(), so only the micro bit that fits the
    // unit counts.
    if (count(f, {kNano, kMilli, kKilo, kMega}) + micro(f) > 1)
        return false;
    if (count(f, {kHz, kOhm, kFarad, kAmp, kVolt}) > 1)
        return false;
    for (int pos = 0; pos < 4; ++pos)
        if (!charOf(segOf(f, pos)))
            return false;
    for (std::size_t i = 12; i < 16; ++i)
        if (!digit2Valid(f[i]))
            return false;
    // More than one lit point would make the point position ambiguous.
    return count(f, {kPoints[0], kPoints[1], kPoints[2]}) <= 1;
}

bool Ms8250dProtocol::decode(std::span<const std::uint8_t> f, MeterReading &r) const
{
    if (!valid(f))
        return false;
    using Q = MeterReading::Quantity;
    r = MeterReading{};
    r.countRange = 6000;
    // valid() allows at most one prefix and one unit bit, so these assignments never compete.
    if (on(f, kNano)) r.prefix = -9;
    if (micro(f)) r.prefix = -6;
    if (on(f, kMilli)) r.prefix = -3;
    if (on(f, kKilo)) r.prefix = 3;
    if (on(f, kMega)) r.prefix = 6;
    if (on(f, kVolt)) { r.quantity = Q::Voltage; r.unit = "V"; }
    if (on(f, kAmp)) { r.quantity = Q::Current; r.unit = "A"; }
    if (on(f, kOhm)) { r.quantity = Q::Resistance; r.unit = "Ω"; }
    if (on(f, kHz)) { r.quantity = Q::Frequency; r.unit = "Hz"; }
    if (on(f, kFarad)) { r.quantity = Q::Capacitance; r.unit = "F"; }
    // Continuity shows the resistance it measures (sigrok-cli reports 1/0).
    if (on(f, kBeep)) { r.quantity = Q::Continuity; r.unit = "Ω"; r.set(MeterReading::Beep); }
    // Diode comes after beep and overrides it if both are lit, and it always adds Dc.
    if (on(f, kDiode)) { r.quantity = Q::Diode; r.unit = "V"; r.set(MeterReading::Diode); r.set(MeterReading::Dc); }
    if (on(f, kAc)) r.set(MeterReading::Ac);
    if (on(f, kDc)) r.set(MeterReading::Dc);
    r.set(MeterReading::Auto, on(f, kAuto));
    r.set(MeterReading::Hold, on(f, kHold));
    r.set(MeterReading::Rel, on(f, kRel));
    r.set(MeterReading::Min, on(f, kMin));
    r.set(MeterReading::Max, on(f, kMax));
    r.set(MeterReading::LowBattery, on(f, kBat));

    const bool neg = on(f, kSign);
    std::string shown;
    for (int pos = 0; pos < 4; ++pos)
        shown += charOf(segOf(f, pos));
    // A value of i+1 means the point stands before position i+1: with kPoints[1] lit, digits
    // "1234" become "12.34".
    int point = 0;
    for (int i = 0; i < 3; ++i)
        if (on(f, kPoints[i]))
            point = i + 1;
    r.digitCount = 4;
    // The overload shows an L in the third position.
    if (shown[2] == 'L') {
        // The point position selects which of three overload texts is shown.
        setOverload(r, neg, point == 1 ? "O.L" : point == 2 ? "0L." : "OL");
        r.digitCount = 4;
        return true;
    }
    // An L anywhere other than the third position leaves the reading with no display and a NaN
    // value, though decoding still succeeds.
    if (shown.find('L') != std::string::npos) {
        r.display.clear();
        r.value = std::nan("");
        return true;
    }
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (point && i == point)
            text += '.';
        text += shown[static_cast<std::size_t>(i)];
    }
    setDigits(r, neg, text);
    return true;
}

std::vector<std::uint8_t> Ms8250dProtocol::encode(const MeterReading &r) const
{
    using Q = MeterReading::Quantity;
    std::vector<std::uint8_t> f(kSize, 0);
    // The RS232 bit is needed for valid() to accept the frame.
    put(f, kRs232);
    switch (r.quantity) {
    case Q::Voltage: put(f, kVolt); break;
    case Q::Current: put(f, kAmp); break;
    case Q::Resistance: put(f, kOhm); break;
    case Q::Frequency: put(f, kHz); break;
    case Q::Capacitance: put(f, kFarad); break;
    case Q::Continuity: put(f, kOhm); put(f, kBeep); break;
    case Q::Diode: put(f, kVolt); put(f, kDiode); break;
    // An unknown quantity lights no unit bit; any other quantity not listed cannot be shown.
    case Q::Unknown: break;
    default: return {};
    }
    switch (r.prefix) {
    case 0: break;
    case -9: put(f, kNano); break;
    // The micro bit follows micro(), so decode reads prefix -6 back for both farads and other
    // units.
    case -6: put(f, r.quantity == Q::Capacitance ? kMicroF : kMicro); break;
    case -3: put(f, kMilli); break;
    case 3: put(f, kKilo); break;
    case 6: put(f, kMega); break;
    default: return {};
    }
    put(f, kAc, r.has(MeterReading::Ac));
    // decode adds Dc to every diode frame, so a diode frame does not light the DC bit.
    put(f, kDc, r.has(MeterReading::Dc) && r.quantity != Q::Diode);
    put(f, kAuto, r.has(MeterReading::Auto));
    put(f, kHold, r.has(MeterReading::Hold));
    put(f, kRel, r.has(MeterReading::Rel));
    put(f, kMin, r.has(MeterReading::Min));
    put(f, kMax, r.has(MeterReading::Max));
    put(f, kBat, r.has(MeterReading::LowBattery));
    put(f, kBeep, r.has(MeterReading::Beep));
    put(f, kDiode, r.has(MeterReading::Diode));
    put(f, kSign, negative(r));
    // Digit 0 goes in position 1 and L in position 2, the pattern decode treats as overload. The
    // sign is dropped from the display text before it is compared to pick the point.
    if (r.has(MeterReading::Overload)) {
        putSeg(f, 1, kDigits[0]);
        putSeg(f, 2, kSegL);
        const std::string d = r.display.substr(negative(r) ? 1 : 0);
        if (d == "O.L") put(f, kPoints[0]);
        if (d == "0L.") put(f, kPoints[1]);
        return f;
    }
    // Each of the four characters is used as a blank or as an index into kDigits, so positions()
    // is expected to give digits and spaces.
    std::string p = positions(r, 4);
    if (p.size() != 4)
        return {};
    for (int pos = 0; pos < 4; ++pos) {
        char c = p[static_cast<std::size_t>(pos)];
        putSeg(f, pos, c == ' ' ? 0 : kDigits[static_cast<std::size_t>(c - '0')]);
    }
    // A point of 1-3 lights the matching kPoints bit; 0 lights none.
    if (r.point > 0 && r.point < 4)
        put(f, kPoints[r.point - 1]);
    return f;
}

std::vector<std::uint8_t> Ms8250dProtocol::randomFrame(std::mt19937 &rng) const
{
    std::vector<std::uint8_t> f(kSize, 0);
    // Bar graph and indicator bits that the reading does not use, at random.
    f[0] = static_cast<std::uint8_t>(rng() & 0xfb);
    f[1] = static_cast<std::uint8_t>(rng() & 0xef);
    f[11] = static_cast<std::uint8_t>(rng() & 0x03);
    f[16] = static_cast<std::uint8_t>(rng() & 0x1e);
    if (chance(rng, 30)) put(f, kSign);
    if (chance(rng, 30)) put(f, kRel);
    put(f, kRs232);
    // One of AC, DC or neither, never both, as valid() requires.
    switch (pick(rng, 3)) {
    case 0: put(f, kAc); break;
    case 1: put(f, kDc); break;
    default: break;
    }
    static const Bit units[] = {kVolt, kOhm, kAmp, kHz, kFarad};
    const bool unit = chance(rng, 90);
    Bit u = units[pick(rng, 5)];
    if (unit) put(f, u);
    static const Bit prefixes[] = {kNano, kMilli, kKilo, kMega};
    // Micro uses the farad bit when the farad unit was drawn, so the micro() check reads it; at
    // most one prefix is set.
    if (chance(rng, 15))
        put(f, unit && u.byte == kFarad.byte && u.mask == kFarad.mask ? kMicroF : kMicro);
    else if (chance(rng, 70))
        put(f, prefixes[pick(rng, 4)]);
    const int point = pick(rng, 4);
    // Sometimes the overload pattern that encode writes.
    if (chance(rng, 8)) {
        putSeg(f, 1, kDigits[0]);
        putSeg(f, 2, kSegL);
    } else {
        std::string p = randomPositions(rng, 4, 5, point);
        for (int pos = 0; pos < 4; ++pos) {
            char c = p[static_cast<std::size_t>(pos)];
            putSeg(f, pos, c == ' ' ? 0 : kDigits[static_cast<std::size_t>(c - '0')]);
        }
    }
    if (point) put(f, kPoints[point - 1]);
    for (std::size_t i = 12; i < 16; ++i)
        f[i] = static_cast<std::uint8_t>((f[i] & 0x80) | (chance(rng, 30) ? 0 : kDigits2[static_cast<std::size_t>(pick(rng, 10))]));
    return f;
}
