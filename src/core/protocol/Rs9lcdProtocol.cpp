/*
 * Reads, builds and draws random 9-byte frames of a four-position display. Byte 0 is the mode, and
 * bytes 1 and 2 carry the prefix, unit and Rel/Min bits. Bytes 6 down to 3 hold the segment
 * patterns from the left, byte 7 the status bits, and byte 8 a checksum. decode() runs valid(),
 * then feeds digit text to setDigits or recognises letter displays. encode() reverses this from a
 * reading, and randomFrame() fills every field at random.
 */
#include "protocol/Rs9lcdProtocol.h"

#include "protocol/ReadingText.h"

#include <array>

using namespace readingtext;

namespace {

constexpr std::size_t kSize = 9;
// Byte 1
constexpr std::uint8_t kHz = 0x80, kOhm = 0x40, kKilo = 0x20, kMega = 0x10, kFarad = 0x08, kAmp = 0x04,
                       kVolt = 0x02, kMilli = 0x01;
// Byte 2
constexpr std::uint8_t kMicro = 0x80, kNano = 0x40, kDbm = 0x20, kSec = 0x10, kDuty = 0x08, kHfe = 0x04,
                       kRel = 0x02, kMin = 0x01;
// Byte 7
constexpr std::uint8_t kBeep = 0x80, kDiode = 0x40, kBat = 0x20, kHold = 0x10, kNeg = 0x08, kAc = 0x04,
                       kRs232 = 0x02, kAuto = 0x01;
// A digit's segment byte carries the point to its left in bit 3; the first
// digit has no point to its left and shows MAX there instead. (sigrok-cli
// 0.7.2 takes MAX from the last digit's bit, which is that digit's point.)
constexpr std::uint8_t kPoint = 0x08;

// Byte 0 holds one of these by position, DcV 0 to Temp 25; valid() rejects ModeCount and above,
// and Unused24.
enum Mode : std::uint8_t {
    DcV, AcV, DcUa, DcMa, DcA, AcUa, AcMa, AcA, Ohm, Farad, Hz, VoltHz, AmpHz, Duty, VoltDuty, AmpDuty,
    Width, VoltWidth, AmpWidth, DiodeMode, Cont, HfeMode, Logic, DbmMode, Unused24, Temp, ModeCount
};

constexpr std::array<std::uint8_t, 10> kDigits = {0xd7, 0x50, 0xb5, 0xf1, 0x72, 0xe3, 0xe7, 0x51, 0xf7, 0xf3};
constexpr std::uint8_t kSegC = 0x87, kSegF = 0x27, kSegL = 0x86, kSegh = 0x66, kSegH = 0x76, kSegS = 0xe3,
                       kSegr = 0x24, kSegt = 0xa6, kSegO = 0xd7, kSegP = 0x37, kSegE = 0xa7, kSegn = 0x64,
                       kSeg_ = 0x20;

// -1 for a segment pattern that is no digit; ' ' for a blank position.
int digitOf(std::uint8_t b)
{
    // The point bit is masked off, so a position reads the same with or without its point. A dark
    // position gives ' ', which no digit 0 to 9 equals.
    b &= static_cast<std::uint8_t>(~kPoint);
    if (b == 0)
        return ' ';
    for (int d = 0; d < 10; ++d)
        if (kDigits[static_cast<std::size_t>(d)] == b)
            return d;
    return -1;
}

std::uint8_t checksum(std::span<const std::uint8_t> f)
{
    // Sums bytes 0 to 7 from a fixed start and keeps the low 8 bits; callers must first ensure
    // there are nine bytes.
    unsigned sum = 57;
    for (std::size_t i = 0; i + 1 < kSize; ++i)
        sum += f[i];
    return static_cast<std::uint8_t>(sum);
}

int bits(unsigned v) { return __builtin_popcount(v); }

// Digit positions from the left: frame bytes 6, 5, 4, 3.
std::uint8_t seg(std::span<const std::uint8_t> f, int pos) { return f[static_cast<std::size_t>(6 - pos)]; }

struct ModeInfo {
    MeterReading::Quantity quantity;
    const char *unit;
    std::uint32_t flags;
};

// Each kind's three current modes share one entry, because the prefix comes from bytes 1 and 2,
// not from the mode.
ModeInfo modeInfo(int mode)
{
    using Q = MeterReading::Quantity;
    using F = MeterReading;
    switch (mode) {
    case DcV: return {Q::Voltage, "V", F::Dc};
    case AcV: return {Q::Voltage, "V", F::Ac};
    case DcUa: case DcMa: case DcA: return {Q::Current, "A", F::Dc};
    case AcUa: case AcMa: case AcA: return {Q::Current, "A", F::Ac};
    case Ohm: return {Q::Resistance, "Ω", 0};
    case Farad: return {Q::Capacitance, "F", 0};
    case Hz: case VoltHz: case AmpHz: return {Q::Frequency, "Hz", 0};
    case Duty: case VoltDuty: case AmpDuty: return {Q::DutyCycle, "%", 0};
    case Width: case VoltWidth: case AmpWidth: return {Q::Unknown, "s", 0};
    case DiodeMode: return {Q::Diode, "V", F::Dc | F::Diode};
    case Cont: return {Q::Continuity, "", 0};
    case HfeMode: return {Q::Hfe, "hFE", 0};
    case Logic: return {Q::Voltage, "V", 0};
    case DbmMode: return {Q::Power, "dBm", F::Ac};
    case Temp: return {Q::Temperature, "°C", 0};
    default: return {Q::Unknown, "", 0};
    }
}

} // namespace

std::vector<LineSettings> Rs9lcdProtocol::lines() const
{
    return {LineSettings{4800, 8, 'N', 1, true, false}};
}

bool Rs9lcdProtocol::valid(std::span<const std::uint8_t> f) const
{
    if (f.size() != kSize || f[0] >= ModeCount || f[0] == Unused24)
        return false;
    if (checksum(f) != f[8])
        return false;
    // At most one prefix and one unit indicator across bytes 1 and 2: kilo with milli counts two
    // and fails, while none at all passes.
    if (bits(f[1] & (kKilo | kMega | kMilli)) + bits(f[2] & (kMicro | kNano)) > 1)
        return false;
    if (bits(f[1] & (kHz | kOhm | kFarad | kAmp | kVolt)) + bits(f[2] & (kDbm | kSec | kDuty | kHfe)) > 1)
        return false;
    // Every position is a digit, a blank, or one of the letters the meter
    // writes (OL, Shrt, OPEn, HI/LO, the temperature's C and F).
    for (int pos = 0; pos < 4; ++pos) {
        std::uint8_t s = seg(f, pos) & static_cast<std::uint8_t>(~kPoint);
        if (digitOf(s) >= 0)
            continue;
        switch (s) {
        case kSegC: case kSegF: case kSegL: case kSegh: case kSegH: case kSegr: case kSegt: case kSegP:
        case kSegE: case kSegn: case kSeg_:
            continue;
        default:
            return false;
        }
    }
    return true;
}

bool Rs9lcdProtocol::decode(std::span<const std::uint8_t> f, MeterReading &r) const
{
    if (!valid(f))
        return false;
    r = MeterReading{};
    const int mode = f[0];
    ModeInfo mi = modeInfo(mode);
    r.quantity = mi.quantity;
    r.unit = mi.unit;
    r.flags = mi.flags;
    r.countRange = 4000;

    // valid() admits at most one of these bits, so their order does not matter.
    if (f[1] & kMilli) r.prefix = -3;
    if (f[1] & kKilo) r.prefix = 3;
    if (f[1] & kMega) r.prefix = 6;
    if (f[2] & kMicro) r.prefix = -6;
    if (f[2] & kNano) r.prefix = -9;

    r.set(MeterReading::Hold, f[7] & kHold);
    r.set(MeterReading::Auto, f[7] & kAuto);
    r.set(MeterReading::LowBattery, f[7] & kBat);
    r.set(MeterReading::Rel, f[2] & kRel);
    r.set(MeterReading::Min, f[2] & kMin);
    // The first position has no point to its left, so its bit 3 means MAX; the others' bit 3 is
    // their point.
    r.set(MeterReading::Max, seg(f, 0) & kPoint);
    if (f[7] & kBeep)
        r.set(MeterReading::Beep);
    const bool neg = f[7] & kNeg;

    // Temperature: the last position holds the scale letter.
    const int numberPositions = mode == Temp ? 3 : 4;
    if (mode == Temp) {
        std::uint8_t s = seg(f, 3) & static_cast<std::uint8_t>(~kPoint);
        r.unit = s == kSegC ? "°C" : "°F";
    }

    std::string text;
    bool number = true;
    for (int pos = 0; pos < numberPositions; ++pos) {
        std::uint8_t s = seg(f, pos);
        // Digits 1, 2, 3, 4 with the point bit on position 1 give "1.234", which setDigits reads
        // as point 1, value 1.234.
        if (pos > 0 && (s & kPoint))
            text += '.';
        int d = digitOf(s);
        if (d < 0) {
            number = false;
            break;
        }
        text += d == ' ' ? ' ' : static_cast<char>('0' + d);
    }
    if (number) {
        setDigits(r, neg, text);
        // setDigits counted only the number positions, three for temperature; the display still
        // has four.
        r.digitCount = 4;
        if (mode == Cont) {
            // Continuity shows its verdict in letters; a number here is a
            // resistance reading in the beeper's range.
            r.unit = "Ω";
        }
        return true;
    }

    // Letters: overload, continuity's Shrt/OPEn, logic's HI/LO. An "OL" is
    // an overload (sigrok-cli reads any letter as no number).
    auto letter = [&](int pos) { return static_cast<std::uint8_t>(seg(f, pos) & ~kPoint); };
    r.digitCount = 4;
    if (mode == Cont) {
        // Only position 1 is looked at: h means "Shrt", anything else "OPEn". Beep then follows
        // the verdict.
        bool shorted = letter(1) == kSegh;
        r.display = shorted ? "Shrt" : "OPEn";
        r.value = shorted ? 1 : 0;
        r.unit = "";
        r.set(MeterReading::Beep, shorted);
        return true;
    }
    if (mode == Logic) {
        bool high = letter(1) == kSegH;
        r.display = high ? "HI" : "LO";
        r.value = high ? 1 : 0;
        r.unit = "";
        return true;
    }
    for (int pos = 0; pos < numberPositions; ++pos) {
        if (letter(pos) == kSegL) {
            // Position 2's point bit, in byte 4, tells "O.L" from "OL"; the sign bit still
            // applies.
            const std::string t = (seg(f, 2) & kPoint) ? "O.L" : "OL";
            setOverload(r, neg, t);
            return true;
        }
    }
    // Other letters ("----", "E"): the display holds no number.
    r.display.clear();
    r.value = std::nan("");
    return true;
}

// Empty means no frame: an unmapped quantity or a prefix outside milli, micro, nano, kilo and
// mega. Voltage with neither AC nor DC, or without a unit, becomes Logic.
std::vector<std::uint8_t> Rs9lcdProtocol::encode(const MeterReading &r) const
{
    using Q = MeterReading::Quantity;
    std::vector<std::uint8_t> f(kSize, 0);
    const bool ac = r.has(MeterReading::Ac);
    int mode = -1;
    switch (r.quantity) {
    case Q::Voltage:
        if (r.unit == "V")
            mode = ac ? AcV : (r.has(MeterReading::Dc) ? DcV : Logic);
        else if (r.unit.empty())
            mode = Logic;
        break;
    case Q::Current:
        mode = ac ? (r.prefix == -6 ? AcUa : r.prefix == -3 ? AcMa : AcA)
                  : (r.prefix == -6 ? DcUa : r.prefix == -3 ? DcMa : DcA);
        break;
    case Q::Resistance: mode = Ohm; break;
    case Q::Capacitance: mode = Farad; break;
    case Q::Frequency: mode = Hz; break;
    case Q::DutyCycle: mode = Duty; break;
    case Q::Diode: mode = DiodeMode; break;
    case Q::Continuity: mode = Cont; break;
    case Q::Hfe: mode = HfeMode; break;
    case Q::Power: mode = DbmMode; break;
    case Q::Temperature: mode = Temp; break;
    case Q::Unknown: if (r.unit == "s") mode = Width; break;
    default: break;
    }
    if (mode < 0)
        return {};
    f[0] = static_cast<std::uint8_t>(mode);
    switch (r.prefix) {
    case 0: break;
    case -3: f[1] |= kMilli; break;
    case 3: f[1] |= kKilo; break;
    case 6: f[1] |= kMega; break;
    case -6: f[2] |= kMicro; break;
    case -9: f[2] |= kNano; break;
    default: return {};
    }
    // The unit's own indicator, as the meter lights it.
    switch (mode) {
    case DcV: case AcV: case DiodeMode: f[1] |= kVolt; break;
    case DcUa: case DcMa: case DcA: case AcUa: case AcMa: case AcA: f[1] |= kAmp; break;
    case Ohm: f[1] |= kOhm; break;
    case Farad: f[1] |= kFarad; break;
    case Hz: f[1] |= kHz; break;
    case Duty: f[2] |= kDuty; break;
    case Width: f[2] |= kSec; break;
    case HfeMode: f[2] |= kHfe; break;
    case DbmMode: f[2] |= kDbm; break;
    default: break;
    }
    if (r.has(MeterReading::Rel)) f[2] |= kRel;
    if (r.has(MeterReading::Min)) f[2] |= kMin;
    if (r.has(MeterReading::Hold)) f[7] |= kHold;
    if (r.has(MeterReading::Auto)) f[7] |= kAuto;
    if (r.has(MeterReading::LowBattery)) f[7] |= kBat;
    // For continuity's letters the beep is left off, because decode() derives Beep from "Shrt".
    if (r.has(MeterReading::Beep) && !(mode == Cont && r.unit.empty())) f[7] |= kBeep;
    if (mode == DiodeMode) f[7] |= kDiode;
    if (ac) f[7] |= kAc;
    f[7] |= kRs232;
    if (negative(r)) f[7] |= kNeg;

    auto put = [&](int pos, std::uint8_t s) { f[static_cast<std::size_t>(6 - pos)] = s; };
    if (mode == Cont && r.unit.empty()) {
        const bool shorted = r.display == "Shrt";
        const std::array<std::uint8_t, 4> s = shorted ? std::array<std::uint8_t, 4>{kSegS, kSegh, kSegr, kSegt}
                                                      : std::array<std::uint8_t, 4>{kSegO, kSegP, kSegE, kSegn};
        for (int i = 0; i < 4; ++i) put(i, s[static_cast<std::size_t>(i)]);
    } else if (mode == Logic && r.unit.empty()) {
        const bool high = r.display == "HI";
        put(0, kSeg_); put(1, high ? kSegH : kSegL); put(2, high ? 0x50 : kSegO); put(3, kSeg_);
    } else if (r.has(MeterReading::Overload)) {
        std::string t = r.display;
        if (!t.empty() && t[0] == '-')
            t.erase(0, 1);
        put(0, 0); put(1, kSegO); put(2, kSegL); put(3, 0);
        if (t == "O.L") f[4] |= kPoint;
        if (mode == Temp) put(3, r.unit == "°C" ? kSegC : kSegF);
    } else {
        const int n = mode == Temp ? 3 : 4;
        // The display must fit exactly n positions: "12.3" on 4 gives " 123", while five digits
        // give an empty string and no frame.
        std::string p = positions(r, n);
        if (p.size() != static_cast<std::size_t>(n))
            return {};
        for (int i = 0; i < n; ++i) {
            char c = p[static_cast<std::size_t>(i)];
            put(i, c == ' ' ? 0 : kDigits[static_cast<std::size_t>(c - '0')]);
        }
        // Point 1 sets bit 3 of byte 5, position 1's byte, which decode() turns back into '.'
        // before that digit.
        if (r.point > 0 && r.point < n)
            f[static_cast<std::size_t>(6 - r.point)] |= kPoint;
        if (mode == Temp)
            put(3, r.unit == "°C" ? kSegC : kSegF);
    }
    // Set only after the positions, because put() replaces whole bytes; the checksum comes last,
    // over the finished bytes.
    if (r.has(MeterReading::Max)) f[6] |= kPoint;
    f[8] = checksum(f);
    return f;
}

std::vector<std::uint8_t> Rs9lcdProtocol::randomFrame(std::mt19937 &rng) const
{
    std::vector<std::uint8_t> f(kSize, 0);
    int mode;
    do
        mode = pick(rng, ModeCount);
    while (mode == Unused24);
    f[0] = static_cast<std::uint8_t>(mode);
    static const std::uint8_t prefixes1[] = {0, kMilli, kKilo, kMega};
    static const std::uint8_t prefixes2[] = {kMicro, kNano};
    // Index 0 means no prefix, so at most one prefix bit is lit.
    int pr = pick(rng, 6);
    if (pr < 4) f[1] |= prefixes1[pr]; else f[2] |= prefixes2[pr - 4];
    static const std::uint8_t units1[] = {kHz, kOhm, kFarad, kAmp, kVolt};
    static const std::uint8_t units2[] = {kDbm, kSec, kDuty, kHfe};
    int u = pick(rng, 10);
    if (u < 5) f[1] |= units1[u]; else if (u < 9) f[2] |= units2[u - 5];
    f[2] |= static_cast<std::uint8_t>(rng() & (kRel | kMin));
    f[7] = static_cast<std::uint8_t>(rng() & 0xff);
    auto put = [&](int pos, std::uint8_t s) { f[static_cast<std::size_t>(6 - pos)] = s; };
    int kind = pick(rng, 10);
    if (kind == 0 || (mode == Cont && kind < 5)) {
        bool shorted = chance(rng, 50);
        const std::uint8_t s[] = {kSegS, kSegh, kSegr, kSegt, kSegO, kSegP, kSegE, kSegn};
        for (int i = 0; i < 4; ++i) put(i, s[(shorted ? 0 : 4) + i]);
    } else if (kind == 1) {
        put(1, kSegO); put(2, kSegL);
        if (chance(rng, 50)) f[4] |= kPoint;
    } else {
        int point = pick(rng, 4);
        std::string p = randomPositions(rng, 4, 9, point);
        for (int i = 0; i < 4; ++i)
            put(i, p[static_cast<std::size_t>(i)] == ' ' ? 0 : kDigits[static_cast<std::size_t>(p[static_cast<std::size_t>(i)] - '0')]);
        if (point > 0) f[static_cast<std::size_t>(6 - point)] |= kPoint;
    }
    if (mode == Temp)
        put(3, static_cast<std::uint8_t>((chance(rng, 50) ? kSegC : kSegF) | (f[3] & kPoint)));
    if (chance(rng, 25)) f[6] |= kPoint;
    f[8] = checksum(f);
    return f;
}
