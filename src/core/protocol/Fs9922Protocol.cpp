/*
 * Checks and decodes the 14-byte FS9922 frames into a MeterReading, and builds such frames from a
 * reading or at random. Both directions share one view of bytes 7 to 10 as a 32-bit word, with the
 * bit masks and the unit and prefix tables defined below. Fs9922Encoder holds a reference to its
 * Fs9922Protocol: it reads z1Diode() to choose the diode bits, and it checks every frame it builds
 * with the protocol's own valid(), so encode only produces frames that decode accepts.
 */
#include "protocol/Fs9922Protocol.h"

#include "protocol/DisplayDigits.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

namespace dd = display_digits;

// Bit positions in the four annunciator bytes (frame bytes 7 to 10), as
// one 32-bit word: byte 7 in the top byte.
constexpr std::uint32_t bit(int byte, int b)
{
    // Byte 7 maps to the top byte and byte 10 to the bottom byte; for example bit(7, 5) is 1 << 29
    // and bit(10, 0) is 1.
    return 1u << ((10 - byte) * 8 + b);
}

constexpr std::uint32_t kAuto = bit(7, 5), kDc = bit(7, 4), kAc = bit(7, 3), kRel = bit(7, 2), kHold = bit(7, 1),
                        kBar = bit(7, 0);
constexpr std::uint32_t kZ1 = bit(8, 7), kZ2 = bit(8, 6), kMax = bit(8, 5), kMin = bit(8, 4), kApo = bit(8, 3),
                        kBattery = bit(8, 2), kNano = bit(8, 1), kZ3 = bit(8, 0);
constexpr std::uint32_t kMicro = bit(9, 7), kMilli = bit(9, 6), kKilo = bit(9, 5), kMega = bit(9, 4), kBeep = bit(9, 3),
                        kDiode = bit(9, 2), kPercent = bit(9, 1), kZ4 = bit(9, 0);
constexpr std::uint32_t kVolt = bit(10, 7), kAmpere = bit(10, 6), kOhm = bit(10, 5), kHfe = bit(10, 4),
                        kHertz = bit(10, 3), kFarad = bit(10, 2), kCelsius = bit(10, 1), kFahrenheit = bit(10, 0);

// Only prefixes and units are counted by valid(); the diode and beep bits are outside both masks,
// so they may sit beside the V or Ω bit.
constexpr std::uint32_t kPrefixes = kNano | kMicro | kMilli | kKilo | kMega;
constexpr std::uint32_t kUnits = kPercent | kVolt | kAmpere | kOhm | kHfe | kHertz | kFarad | kCelsius | kFahrenheit;

std::uint32_t wordOf(std::span<const std::uint8_t> f)
{
    // The caller must pass at least 11 bytes; valid() has already checked for 14 before any call
    // here.
    return std::uint32_t(f[7]) << 24 | std::uint32_t(f[8]) << 16 | std::uint32_t(f[9]) << 8 | f[10];
}

struct UnitBit
{
    std::uint32_t bit;
    std::string_view unit;
    MeterReading::Quantity quantity;
};

using Q = MeterReading::Quantity;
// decode keeps the last entry that matches, and encode matches entries by unit text; Celsius and
// Fahrenheit give the same quantity with different units.
constexpr std::array<UnitBit, 9> kUnitBits = {{
    {kVolt, dd::kVolt, Q::Voltage},
    {kAmpere, dd::kAmpere, Q::Current},
    {kOhm, dd::kOhm, Q::Resistance},
    {kHfe, dd::kHfe, Q::Hfe},
    {kHertz, dd::kHertz, Q::Frequency},
    {kFarad, dd::kFarad, Q::Capacitance},
    {kCelsius, dd::kCelsius, Q::Temperature},
    {kFahrenheit, dd::kFahrenheit, Q::Temperature},
    {kPercent, dd::kPercent, Q::DutyCycle},
}};

struct PrefixBit
{
    std::uint32_t bit;
    int prefix;
};
// Each prefix is a power of ten, from nano (-9) to mega (6).
constexpr std::array<PrefixBit, 5> kPrefixBits = {{{kNano, -9}, {kMicro, -6}, {kMilli, -3}, {kKilo, 3}, {kMega, 6}}};

// The point's code in byte 6 and the position it stands for.
int pointOf(std::uint8_t code)
{
    // Any code outside these four yields -1, which valid() rejects.
    switch (code) {
    case '0': return 0;
    case '1': return 1;
    case '2': return 2;
    case '4': return 3;
    default: return -1;
    }
}

std::uint8_t codeOfPoint(int point)
{
    static const char codes[] = {'0', '1', '2', '4'};
    // `point` must be 0 to 3: encode checks this before calling, and randomFrame only picks from 0
    // to 3.
    return static_cast<std::uint8_t>(codes[point]);
}

bool isOverload(std::span<const std::uint8_t> f)
{
    return f[1] == '?' && f[2] == '0' && f[3] == ':' && f[4] == '?';
}

bool isDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::vector<LineSettings> Fs9922Protocol::lines() const
{
    // 2400 baud, 8 data bits, no parity, one stop bit.
    return {LineSettings{2400, 8, 'N', 1, true, false}};
}

bool Fs9922Protocol::valid(std::span<const std::uint8_t> f) const
{
    if (f.size() != 14 || f[12] != '\r' || f[13] != '\n')
        return false;
    if (f[0] != '+' && f[0] != '-')
        return false;
    if (!isOverload(f) && !(isDigit(f[1]) && isDigit(f[2]) && isDigit(f[3]) && isDigit(f[4])))
        return false;
    // Bit 5 of byte 7 is the highest annunciator bit, so the top two bits of byte 7 must be clear;
    // the bar-graph byte 11 is not checked.
    if (f[5] != ' ' || pointOf(f[6]) < 0 || (f[7] & 0xC0) != 0)
        return false;
    const std::uint32_t w = wordOf(f);
    // One prefix, one unit (the diode test lights V beside its own bit),
    // never AC with DC nor °C with °F.
    if (std::popcount(w & kPrefixes) > 1 || std::popcount(w & kUnits) > 1)
        return false;
    // A word with both the AC bit and the DC bit set is the one case rejected here.
    return (w & (kAc | kDc)) != (kAc | kDc);
}

bool Fs9922Protocol::decode(std::span<const std::uint8_t> f, MeterReading &r) const
{
    if (!valid(f))
        return false;
    // The reading is reset so no field from an earlier frame can remain.
    r = MeterReading{};
    const std::uint32_t w = wordOf(f);
    const bool overload = isOverload(f);
    char positions[4];
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t c = f[1 + i];
        // An overload spells "0L" between two dark positions: '?' is dark,
        // '0' the letter O and ':' the L.
        positions[i] = !overload ? static_cast<char>(c) : c == '0' ? 'O' : c == ':' ? 'L' : ' ';
    }
    // The four positions, the point position and the sign go to the digit helper; if it fails, the
    // whole frame is rejected.
    if (!dd::set(r, std::string_view(positions, 4), pointOf(f[6]), f[0] == '-'))
        return false;
    r.countRange = 6000;

    // valid() allows at most one prefix bit, so at most one assignment happens; with none, the
    // reset prefix stays.
    for (const PrefixBit &p : kPrefixBits) {
        if (w & p.bit)
            r.prefix = p.prefix;
    }
    std::string_view unit;
    for (const UnitBit &u : kUnitBits) {
        if (w & u.bit) {
            unit = u.unit;
            r.quantity = u.quantity;
        }
    }
    // In VC-830 mode, Z1 counts as the diode test as well as the chip's own diode bit.
    const bool diode = (w & kDiode) || (m_z1Diode && (w & kZ1));
    // Order matters: beep replaces the quantity taken from the unit, and diode then replaces both
    // and forces the unit to volts even when the V bit is dark.
    if (w & kBeep)
        r.quantity = Q::Continuity;
    if (diode) {
        r.quantity = Q::Diode;
        unit = dd::kVolt;
    }
    r.unit = unit;
    r.set(MeterReading::Auto, w & kAuto);
    r.set(MeterReading::Dc, w & kDc);
    r.set(MeterReading::Ac, w & kAc);
    r.set(MeterReading::Rel, w & kRel);
    r.set(MeterReading::Hold, w & kHold);
    r.set(MeterReading::Max, w & kMax);
    r.set(MeterReading::Min, w & kMin);
    r.set(MeterReading::LowBattery, w & kBattery);
    r.set(MeterReading::Beep, w & kBeep);
    r.set(MeterReading::Diode, diode);
    return true;
}

bool Fs9922Encoder::encode(const MeterReading &r, Bytes &frame) const
{
    // The array starts zeroed, so byte 11, the bar graph, is sent as 0.
    std::array<std::uint8_t, 14> f{};
    const bool negative = !r.display.empty() && r.display.front() == '-';
    f[0] = negative ? '-' : '+';
    f[5] = ' ';
    std::uint32_t w = 0;
    int point = 0;
    if (r.has(MeterReading::Overload)) {
        std::memcpy(&f[1], "?0:?", 4);
        // An overload has no digits to count, so its point comes from the reading.
        point = r.point;
    } else {
        int counts = 0, decimals = 0, digits = 0;
        if (!dd::countsOf(r.display, counts, decimals, digits))
            return false;
        const int magnitude = counts < 0 ? -counts : counts;
        // Four digit positions allow up to 9999, with at most three decimals.
        if (magnitude > 9999 || digits > 4 || decimals > 3)
            return false;
        // For "12.34", counts are 1234 and decimals 2, so point is 2 (code '2'), and the loop
        // writes '1','2','3','4' into bytes 1 to 4; a count of 5 with no decimals fills in as
        // "0005".
        point = decimals == 0 ? 0 : 4 - decimals;
        for (int i = 4, v = magnitude; i >= 1; --i, v /= 10)
            f[i] = static_cast<std::uint8_t>('0' + v % 10);
    }
    // This check also guards the index in codeOfPoint against an overload reading's point.
    if (point < 0 || point > 3)
        return false;
    f[6] = codeOfPoint(point);

    // A prefix of 0 needs no bit; any other value must be one of the five table exponents, so -12
    // is refused.
    bool prefixFound = r.prefix == 0;
    for (const PrefixBit &p : kPrefixBits) {
        if (p.prefix == r.prefix) {
            w |= p.bit;
            prefixFound = true;
        }
    }
    if (!prefixFound)
        return false;
    if (r.quantity == Q::Diode) {
        // The diode bits follow the same mode that decode reads, so the frame decodes back to
        // Diode.
        w |= m_protocol.z1Diode() ? (kZ1 | kVolt) : (kDiode | kVolt);
    } else {
        // An empty unit sends no unit bit; any other unit must match a table entry.
        bool unitFound = r.unit.empty();
        for (const UnitBit &u : kUnitBits) {
            if (u.unit == r.unit) {
                w |= u.bit;
                unitFound = true;
            }
        }
        if (!unitFound)
            return false;
        // Decode reads the beep bit back as Continuity.
        if (r.quantity == Q::Continuity)
            w |= kBeep;
    }
    const std::pair<MeterReading::Flag, std::uint32_t> flags[] = {
        {MeterReading::Auto, kAuto}, {MeterReading::Dc, kDc}, {MeterReading::Ac, kAc},
        {MeterReading::Rel, kRel}, {MeterReading::Hold, kHold}, {MeterReading::Max, kMax},
        {MeterReading::Min, kMin}, {MeterReading::LowBattery, kBattery}, {MeterReading::Beep, kBeep},
    };
    for (const auto &[flag, b] : flags) {
        if (r.has(flag))
            w |= b;
    }
    f[7] = static_cast<std::uint8_t>(w >> 24);
    f[8] = static_cast<std::uint8_t>(w >> 16);
    f[9] = static_cast<std::uint8_t>(w >> 8);
    f[10] = static_cast<std::uint8_t>(w);
    f[11] = 0;
    f[12] = '\r';
    f[13] = '\n';
    // Flag combinations such as AC with DC are rejected here, by the same test decode applies.
    if (!m_protocol.valid(f))
        return false;
    // `frame` is only written on success.
    frame.assign(f.begin(), f.end());
    return true;
}

ProtocolEncoder::Bytes Fs9922Encoder::randomFrame(std::mt19937 &rng) const
{
    // Returns 0 to n-1 from the raw generator by modulo.
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Bytes f(14);
    f[0] = pick(2) ? '-' : '+';
    // One frame in ten is an overload.
    if (pick(10) == 0) {
        std::memcpy(&f[1], "?0:?", 4);
    } else {
        // Mostly within the display's 6000 counts, some zeros for -0.
        const int counts = pick(8) == 0 ? 0 : pick(6000);
        for (int i = 4, v = counts; i >= 1; --i, v /= 10)
            f[i] = static_cast<std::uint8_t>('0' + v % 10);
    }
    f[5] = ' ';
    f[6] = codeOfPoint(pick(4));

    // One function: its unit bit, a prefix it can carry, and the bits that
    // go with it.
    std::uint32_t w = 0;
    // The trailing 0 leaves one pick in ten with no unit.
    const std::uint32_t units[] = {kVolt, kAmpere, kOhm, kHfe, kHertz, kFarad, kCelsius, kFahrenheit, kPercent, 0};
    const std::uint32_t unit = units[pick(10)];
    w |= unit;
    const std::uint32_t prefixes[] = {0, kNano, kMicro, kMilli, kKilo, kMega};
    w |= prefixes[pick(6)];
    // Diode only goes with volts and beep only with ohms, as the meter pairs them.
    if (unit == kVolt && pick(4) == 0)
        w |= kDiode;
    if (unit == kOhm && pick(4) == 0)
        w |= kBeep;
    // AC, DC or neither, never both. With at most one unit and one prefix and no bit above bit 5
    // of byte 7, every frame built here passes valid().
    const int acdc = pick(3);
    w |= acdc == 0 ? kAc : acdc == 1 ? kDc : 0;
    // Every other annunciator independently, the user symbols included.
    const std::uint32_t others[] = {kAuto, kRel, kHold, kBar, kZ1, kZ2, kMax, kMin, kApo, kBattery, kZ3, kZ4};
    for (std::uint32_t b : others) {
        if (pick(4) == 0)
            w |= b;
    }
    f[7] = static_cast<std::uint8_t>(w >> 24);
    f[8] = static_cast<std::uint8_t>(w >> 16);
    f[9] = static_cast<std::uint8_t>(w >> 8);
    f[10] = static_cast<std::uint8_t>(w);
    // The bar-graph byte takes any value, since valid() does not check it.
    f[11] = static_cast<std::uint8_t>(pick(256));
    f[12] = '\r';
    f[13] = '\n';
    return f;
}
