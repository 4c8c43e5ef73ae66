/*
 * Decodes, encodes and generates the 15-byte frames of a DTM0660-based meter at 2400 baud. Each
 * byte carries its index plus one in the high nibble and indicator or segment bits in the low
 * nibble. Bytes 1 to 8 hold four digit positions, two bytes each, whose bit 0 doubles as the sign
 * (byte 1) or a decimal point (bytes 3, 5, 7). decode runs valid first, so its lookups rely on the
 * checked structure. encode and randomFrame both start from blankFrame and keep to the limits
 * valid enforces.
 */
#include "protocol/Dtm0660Protocol.h"

#include "protocol/ReadingText.h"

#include <array>

using namespace readingtext;

namespace {

constexpr std::size_t kSize = 15;

// Segment patterns of one digit, built from two nibbles (bit 4, the sign or
// a point, taken out).
constexpr std::array<std::uint8_t, 10> kDigits = {0xeb, 0x0a, 0xad, 0x8f, 0x4e, 0xc7, 0xe7, 0x8a, 0xef, 0xcf};
// The pattern the overload display puts in position 2, between a '0' in position 1 and dark
// positions 0 and 3; like the kDigits entries, it is compared and written as a whole byte.
constexpr std::uint8_t kSegL = 0x61;

// One indicator: the frame byte it lives in and its bit within that byte's low nibble.
struct Bit {
    std::size_t byte;
    std::uint8_t mask;
};
// kSign shares byte 1 with digit 0's segments, which is why digitByte masks out bit 4.
constexpr Bit kAc{0, 1}, kDc{0, 2}, kAuto{0, 4}, kRs232{0, 8}, kSign{1, 1};
constexpr Bit kMicro{9, 1}, kNano{9, 2}, kKilo{9, 4}, kDiode{9, 8};
constexpr Bit kMilli{10, 1}, kPercent{10, 2}, kMega{10, 4}, kBeep{10, 8};
constexpr Bit kFarad{11, 1}, kOhm{11, 2}, kRel{11, 4}, kHold{11, 8};
constexpr Bit kAmp{12, 1}, kVolt{12, 2}, kHz{12, 4}, kBat{12, 8};
constexpr Bit kDegF{13, 1}, kDegC{13, 2};
// decode reads neither kApo nor kMinMax; only encode writes kMinMax.
constexpr Bit kApo{14, 1}, kMin{14, 2}, kMinMax{14, 4}, kMax{14, 8};

bool on(std::span<const std::uint8_t> f, Bit b) { return (f[b.byte] & b.mask) != 0; }
// Only sets a bit and never clears one, so a false flag leaves a bit that is already set as it is.
void put(std::vector<std::uint8_t> &f, Bit b, bool v = true)
{
    if (v)
        f[b.byte] |= b.mask;
}

// Joins the low nibbles of bytes 1+2·pos and 2+2·pos, first byte high; pos 1 reads bytes 3 and 4.
// Bit 4 of the result is bit 0 of the first byte (sign or point), so it is cleared before
// comparing with kDigits.
std::uint8_t digitByte(std::span<const std::uint8_t> f, int pos)
{
    const std::size_t i = 1 + static_cast<std::size_t>(pos) * 2;
    return static_cast<std::uint8_t>((((f[i] & 0x0f) << 4) | (f[i + 1] & 0x0f)) & ~0x10);
}

// Inverse of digitByte: seg bits 7 to 5 go to bits 3 to 1 of the first byte, keeping its index
// nibble and bit 0, and the low nibble goes to the second byte; seg bit 4 is dropped.
void putDigit(std::vector<std::uint8_t> &f, int pos, std::uint8_t seg)
{
    const std::size_t i = 1 + static_cast<std::size_t>(pos) * 2;
    f[i] = static_cast<std::uint8_t>((f[i] & 0xf1) | ((seg >> 4) & 0x0e));
    f[i + 1] = static_cast<std::uint8_t>((f[i + 1] & 0xf0) | (seg & 0x0f));
}

// -1: no digit; ' ': blank. A blank leading digit reads as nothing, not as
// a digit (sigrok-cli 0.7.2 counts it as -1).
int digitOf(std::uint8_t b)
{
    // A dark position returns the space character, whose value 32 cannot collide with the digits 0
    // to 9, so callers test for ' ' directly.
    if (b == 0)
        return ' ';
    for (int d = 0; d < 10; ++d)
        if (kDigits[static_cast<std::size_t>(d)] == b)
            return d;
    return -1;
}

bool overload(std::span<const std::uint8_t> f)
{
    // kSegL is no digit, so this check lets valid accept the overload display before the
    // per-position digit check would reject it.
    return digitByte(f, 0) == 0 && digitByte(f, 1) == kDigits[0] && digitByte(f, 2) == kSegL && digitByte(f, 3) == 0;
}

int count(std::span<const std::uint8_t> f, std::initializer_list<Bit> bits)
{
    int n = 0;
    for (Bit b : bits)
        n += on(f, b);
    return n;
}

std::vector<std::uint8_t> blankFrame()
{
    // Each byte holds only its index + 1 in the high nibble (byte 14 is 0xf0): the nibble check
    // passes, all four positions are dark and no indicator is lit.
    std::vector<std::uint8_t> f(kSize);
    for (std::size_t i = 0; i < kSize; ++i)
        f[i] = static_cast<std::uint8_t>((i + 1) << 4);
    return f;
}

} // namespace

std::vector<LineSettings> Dtm0660Protocol::lines() const
{
    return {LineSettings{2400, 8, 'N', 1, true, false}};
}

bool Dtm0660Protocol::valid(std::span<const std::uint8_t> f) const
{
    if (f.size() != kSize)
        return false;
    // Every byte must carry its own index + 1, which also rejects a frame read from a shifted
    // offset.
    for (std::size_t i = 0; i < kSize; ++i)
        if ((f[i] >> 4) != i + 1)
            return false;
    if (!on(f, kRs232) || (on(f, kAc) && on(f, kDc)))
        return false;
    if (count(f, {kNano, kMicro, kMilli, kKilo, kMega}) > 1)
        return false;
    if (count(f, {kHz, kOhm, kFarad, kAmp, kVolt, kPercent}) > 1)
        return false;
    if (on(f, kDegC) && on(f, kDegF))
        return false;
    if (overload(f))
        return true;
    // Every position must decode as a digit or as dark; digitOf returns -1 for any other pattern.
    for (int pos = 0; pos < 4; ++pos)
        if (digitOf(digitByte(f, pos)) < 0)
            return false;
    // At most one point.
    return count(f, {Bit{3, 1}, Bit{5, 1}, Bit{7, 1}}) <= 1;
}

bool Dtm0660Protocol::decode(std::span<const std::uint8_t> f, MeterReading &r) const
{
    if (!valid(f))
        return false;
    using Q = MeterReading::Quantity;
    r = MeterReading{};
    r.countRange = 6000;
    if (on(f, kNano)) r.prefix = -9;
    if (on(f, kMicro)) r.prefix = -6;
    if (on(f, kMilli)) r.prefix = -3;
    if (on(f, kKilo)) r.prefix = 3;
    if (on(f, kMega)) r.prefix = 6;
    // Later indicators win, as on the meter's own panel the mode symbol
    // (diode, beep, degrees) is lit together with the unit it reads in.
    if (on(f, kVolt)) { r.quantity = Q::Voltage; r.unit = "V"; }
    if (on(f, kAmp)) { r.quantity = Q::Current; r.unit = "A"; }
    if (on(f, kOhm)) { r.quantity = Q::Resistance; r.unit = "Ω"; }
    if (on(f, kHz)) { r.quantity = Q::Frequency; r.unit = "Hz"; }
    if (on(f, kFarad)) { r.quantity = Q::Capacitance; r.unit = "F"; }
    // Continuity shows the resistance it measures (sigrok-cli reports 1/0).
    if (on(f, kBeep)) { r.quantity = Q::Continuity; r.unit = "Ω"; r.set(MeterReading::Beep); }
    // Diode overrides the voltage set above; encode lights both diode and V, so the reading
    // decodes back the same way.
    if (on(f, kDiode)) { r.quantity = Q::Diode; r.unit = "V"; r.set(MeterReading::Diode); }
    if (on(f, kPercent)) { r.quantity = Q::DutyCycle; r.unit = "%"; }
    if (on(f, kDegC)) { r.quantity = Q::Temperature; r.unit = "°C"; }
    if (on(f, kDegF)) { r.quantity = Q::Temperature; r.unit = "°F"; }
    r.set(MeterReading::Ac, on(f, kAc));
    r.set(MeterReading::Dc, on(f, kDc));
    r.set(MeterReading::Auto, on(f, kAuto));
    r.set(MeterReading::Hold, on(f, kHold));
    r.set(MeterReading::Rel, on(f, kRel));
    r.set(MeterReading::Min, on(f, kMin));
    r.set(MeterReading::Max, on(f, kMax));
    r.set(MeterReading::LowBattery, on(f, kBat));
    const bool neg = on(f, kSign);
    // Overload is handled before the digit loop, which could not turn kSegL into a character.
    if (overload(f)) {
        setOverload(r, neg, "OL");
        r.digitCount = 4;
        return true;
    }
    std::string text;
    // The point bit of byte 1+2·pos puts a '.' before position pos, so bits in bytes 3, 5 and 7
    // give "1.234", "12.34" and "123.4". Position 0 is skipped because its bit 0 is the sign.
    for (int pos = 0; pos < 4; ++pos) {
        if (pos > 0 && (f[static_cast<std::size_t>(1 + pos * 2)] & 1))
            text += '.';
        int d = digitOf(digitByte(f, pos));
        text += d == ' ' ? ' ' : static_cast<char>('0' + d);
    }
    setDigits(r, neg, text);
    return true;
}

std::vector<std::uint8_t> Dtm0660Protocol::encode(const MeterReading &r) const
{
    using Q = MeterReading::Quantity;
    std::vector<std::uint8_t> f = blankFrame();
    put(f, kRs232);
    // A prefix with no indicator on this meter gives an empty frame; 0 lights none.
    switch (r.prefix) {
    case 0: break;
    case -9: put(f, kNano); break;
    case -6: put(f, kMicro); break;
    case -3: put(f, kMilli); break;
    case 3: put(f, kKilo); break;
    case 6: put(f, kMega); break;
    default: return {};
    }
    switch (r.quantity) {
    // Only voltage checks the unit; every other quantity takes its indicator from the quantity
    // alone, and any unit other than °F is written as °C.
    case Q::Voltage: if (r.unit != "V") return {}; put(f, kVolt); break;
    case Q::Current: put(f, kAmp); break;
    case Q::Resistance: put(f, kOhm); break;
    case Q::Frequency: put(f, kHz); break;
    case Q::Capacitance: put(f, kFarad); break;
    case Q::Continuity: put(f, kBeep); put(f, kOhm); break;
    case Q::Diode: put(f, kDiode); put(f, kVolt); break;
    case Q::DutyCycle: put(f, kPercent); break;
    case Q::Temperature: put(f, r.unit == "°F" ? kDegF : kDegC); break;
    case Q::Unknown: break;
    default: return {};
    }
    put(f, kAc, r.has(MeterReading::Ac));
    put(f, kDc, r.has(MeterReading::Dc));
    put(f, kAuto, r.has(MeterReading::Auto));
    put(f, kHold, r.has(MeterReading::Hold));
    put(f, kRel, r.has(MeterReading::Rel));
    put(f, kMin, r.has(MeterReading::Min));
    put(f, kMax, r.has(MeterReading::Max));
    put(f, kMinMax, r.has(MeterReading::Min) || r.has(MeterReading::Max));
    put(f, kBat, r.has(MeterReading::LowBattery));
    // These flags can light diode or beep without the matching quantity, and decode then reports
    // that quantity.
    put(f, kDiode, r.has(MeterReading::Diode));
    put(f, kBeep, r.has(MeterReading::Beep));
    put(f, kSign, negative(r));
    if (r.has(MeterReading::Overload)) {
        putDigit(f, 0, 0);
        putDigit(f, 1, kDigits[0]);
        putDigit(f, 2, kSegL);
        putDigit(f, 3, 0);
        return f;
    }
    // Any length other than 4 gives an empty frame; each character must be ' ' or a digit, since
    // it indexes kDigits.
    std::string p = positions(r, 4);
    if (p.size() != 4)
        return {};
    for (int pos = 0; pos < 4; ++pos) {
        char c = p[static_cast<std::size_t>(pos)];
        putDigit(f, pos, c == ' ' ? 0 : kDigits[static_cast<std::size_t>(c - '0')]);
    }
    // Point k (1 to 3) sets bit 0 of byte 1+2k, which decode reads as a point after the k-th
    // digit; point 0 writes none.
    if (r.point > 0 && r.point < 4)
        f[static_cast<std::size_t>(1 + r.point * 2)] |= 1;
    return f;
}

std::vector<std::uint8_t> Dtm0660Protocol::randomFrame(std::mt19937 &rng) const
{
    std::vector<std::uint8_t> f = blankFrame();
    // Flag nibbles at random, then one prefix and one unit at most.
    for (std::size_t i : {0u, 1u, 11u, 12u, 13u, 14u})
        f[i] |= static_cast<std::uint8_t>(rng() & 0x0f);
    f[9] |= static_cast<std::uint8_t>(rng() & 0x08);
    f[10] |= static_cast<std::uint8_t>(rng() & 0x08);
    // Clears farad and Ω in byte 11, and amp, volt and Hz in byte 12, keeping rel, hold and
    // battery, so the pick below supplies the only unit.
    f[11] &= 0xfc;
    f[12] &= 0xf8;
    // Drops °F when °C is on, and AC when DC is on as well, since valid rejects both pairs.
    if (f[13] & 2) f[13] &= 0xfe;
    put(f, kRs232);
    if ((f[0] & 3) == 3) f[0] &= 0xfe;
    static const Bit prefixes[] = {kNano, kMicro, kMilli, kKilo, kMega};
    static const Bit units[] = {kHz, kOhm, kFarad, kAmp, kVolt, kPercent};
    if (chance(rng, 80)) put(f, prefixes[pick(rng, 5)]);
    if (chance(rng, 90)) put(f, units[pick(rng, 6)]);
    if (chance(rng, 8)) {
        putDigit(f, 0, 0);
        putDigit(f, 1, kDigits[0]);
        putDigit(f, 2, kSegL);
        putDigit(f, 3, 0);
    } else {
        // Point 0 sets no point bit; points 1 to 3 set bit 0 of byte 3, 5 or 7, as encode does.
        int point = pick(rng, 4);
        std::string p = randomPositions(rng, 4, 5, point);
        for (int pos = 0; pos < 4; ++pos) {
            char c = p[static_cast<std::size_t>(pos)];
            putDigit(f, pos, c == ' ' ? 0 : kDigits[static_cast<std::size_t>(c - '0')]);
        }
        if (point) f[static_cast<std::size_t>(1 + point * 2)] |= 1;
    }
    return f;
}
