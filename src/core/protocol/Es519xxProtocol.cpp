/*
 * Reads and writes the 14-byte ES519xx frames. functionOf maps a frame's function byte, plus its
 * VAHZ and judge bits, to an entry of kFunctions, and the range byte then picks that entry's
 * prefix and decimal count. valid() checks the fixed layout, the ASCII high nibbles and that the
 * function has that range, and decode() relies on this before it indexes the table. The encoder
 * searches the same table from a reading, and both the encoder and randomFrame return only frames
 * that valid() accepts.
 */
#include "protocol/Es519xxProtocol.h"

#include "protocol/DisplayDigits.h"
#include "protocol/RangeTable.h"

#include <array>

namespace {

namespace dd = display_digits;
using Q = MeterReading::Quantity;

// Function byte codes.
enum : std::uint8_t {
    kVoltage = 0x3B, kMicroAmp = 0x3D, kMilliAmp = 0x3F, kAmp = 0x30, kAmpManual = 0x39, kOhms = 0x33,
    kContinuity = 0x35, kDiodeFn = 0x31, kFrequencyFn = 0x32, kCapacitance = 0x36,
};

// Indexes into kFunctions for the modes the VAHZ bit and the judge bit
// turn the function into.
constexpr std::array<RangeFunction, 11> kFunctions = {{
    {kVoltage, Q::Voltage, dd::kVolt, {R(0, 4), R(0, 3), R(0, 2), R(0, 1), R(-3, 2), kNone, kNone, kNone}},
    {kMicroAmp, Q::Current, dd::kAmpere, {R(-6, 2), R(-6, 1), kNone, kNone, kNone, kNone, kNone, kNone}},
    {kMilliAmp, Q::Current, dd::kAmpere, {R(-3, 3), R(-3, 2), kNone, kNone, kNone, kNone, kNone, kNone}},
    {kAmp, Q::Current, dd::kAmpere, {R(0, 3), kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
    {kAmpManual, Q::Current, dd::kAmpere, {R(0, 4), R(0, 3), R(0, 2), R(0, 1), kNone, kNone, kNone, kNone}},
    {kOhms, Q::Resistance, dd::kOhm, {R(0, 2), R(3, 4), R(3, 3), R(3, 2), R(6, 4), R(6, 3), R(6, 2), kNone}},
    {kContinuity, Q::Continuity, dd::kOhm, {R(0, 2), R(3, 4), R(3, 3), R(3, 2), R(6, 4), R(6, 3), R(6, 2), kNone}},
    {kDiodeFn, Q::Diode, dd::kVolt, {R(0, 4), kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
    {kFrequencyFn, Q::Frequency, dd::kHertz, {R(0, 2), R(0, 1), R(3, 3), R(3, 3), R(3, 2), R(6, 4), R(6, 3), R(6, 2)}},
    {kCapacitance, Q::Capacitance, dd::kFarad,
     {R(-9, 3), R(-9, 2), R(-6, 4), R(-6, 3), R(-6, 2), R(-3, 4), R(-3, 3), R(-3, 2)}},
    // The duty cycle (the frequency function with the judge bit): one
    // decimal whatever the range.
    {kFrequencyFn, Q::DutyCycle, dd::kPercent, {R(0, 1), R(0, 1), R(0, 1), R(0, 1), R(0, 1), R(0, 1), R(0, 1), R(0, 1)}},
}};
// functionOf returns these two positions directly rather than searching, because the frequency
// code appears in both the frequency entry and the duty-cycle entry.
constexpr int kFrequency = 8;
constexpr int kDuty = 10;

// Status (byte 7) and option bytes 8 to 11.
constexpr std::uint8_t kJudge = 0x08, kSign = 0x04, kBattery = 0x02, kOverload = 0x01;
constexpr std::uint8_t kMax = 0x08, kMin = 0x04, kRel = 0x02, kRmr = 0x01;
constexpr std::uint8_t kUnderload = 0x08, kPeakMax = 0x04, kPeakMin = 0x02;
constexpr std::uint8_t kDc = 0x08, kAc = 0x04, kAuto = 0x02, kVahz = 0x01;
constexpr std::uint8_t kVbar = 0x04, kHold = 0x02, kLpf = 0x01;

bool isDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

// The table entry a frame's bytes select, or -1.
int functionOf(std::span<const std::uint8_t> f)
{
    // The frequency code always selects frequency, or duty cycle when the judge bit is set, and
    // the VAHZ bit does the same for the voltage and current codes. Any other code, VAHZ or not,
    // takes the first entry with that code, and an unknown code gives -1.
    const std::uint8_t code = f[6];
    const bool judge = f[7] & kJudge;
    if (code == kFrequencyFn || ((f[10] & kVahz) && (code == kVoltage || code == kMicroAmp || code == kMilliAmp
                                                      || code == kAmp || code == kAmpManual)))
        return judge ? kDuty : kFrequency;
    for (int i = 0; i < static_cast<int>(kFunctions.size()); ++i) {
        if (kFunctions[i].code == code)
            return i;
    }
    return -1;
}

} // namespace

std::vector<LineSettings> Es519xxProtocol::lines() const
{
    return {LineSettings{19200, 7, 'O', 1, true, false}};
}

bool Es519xxProtocol::valid(std::span<const std::uint8_t> f) const
{
    if (f.size() != 14 || f[12] != '\r' || f[13] != '\n')
        return false;
    // A byte such as 0x41 in any of bytes 7 to 11 rejects the frame.
    for (int i = 7; i <= 11; ++i) {
        if ((f[i] & 0xF0) != 0x30)
            return false;
    }
    if ((f[10] & (kAc | kDc)) == (kAc | kDc))
        return false;
    // The UT61E keeps the chip's VBAR input so that the bit stays clear; the
    // chip's other range tables that go with it are no UT61E's.
    if (f[11] & kVbar)
        return false;
    const int fn = functionOf(f);
    // f[0] is promoted before the subtraction, so a byte below '0' gives a negative range that the
    // checks reject; '3' gives range 3, which the function must use.
    const int range = f[0] - '0';
    if (fn < 0 || range < 0 || range > 7 || !kFunctions[fn].ranges[range].used)
        return false;
    const bool overload = (f[7] & kOverload) || (f[9] & kUnderload);
    // With overload or underload the digit bytes may hold non-digits, but each still needs the 0x3
    // high nibble, so ':' (0x3A) passes only then.
    for (int i = 1; i <= 5; ++i) {
        if (!isDigit(f[i]) && !overload)
            return false;
        if ((f[i] & 0xF0) != 0x30)
            return false;
    }
    return true;
}

bool Es519xxProtocol::decode(std::span<const std::uint8_t> f, MeterReading &r) const
{
    if (!valid(f))
        return false;
    r = MeterReading{};
    // functionOf cannot give -1 here, because valid() has already checked the frame.
    const RangeFunction &fn = kFunctions[functionOf(f)];
    const RangeShape &shape = fn.ranges[f[0] - '0'];
    const bool negative = f[7] & kSign;
    // point counts the digits before the decimal point: four decimals give point 1, so "12345"
    // reads 1.2345; zero decimals give point 0, meaning no point.
    const int point = shape.decimals ? 5 - shape.decimals : 0;
    if (f[7] & kOverload) {
        dd::set(r, "  OL ", 0, negative);
    } else if (f[9] & kUnderload) {
        dd::set(r, "  UL ", 0, negative);
    } else {
        const char digits[5] = {char(f[1]), char(f[2]), char(f[3]), char(f[4]), char(f[5])};
        dd::set(r, std::string_view(digits, 5), point, negative);
    }
    r.point = point;
    r.countRange = 22000;
    r.prefix = shape.prefix;
    r.unit = fn.unit;
    r.quantity = fn.quantity;
    // A peak flag also sets Max or Min, so MAX from byte 8 and PEAK MAX from byte 9 both give Max,
    // the latter with Peak as well.
    r.set(MeterReading::Max, (f[8] & kMax) || (f[9] & kPeakMax));
    r.set(MeterReading::Min, (f[8] & kMin) || (f[9] & kPeakMin));
    r.set(MeterReading::Peak, f[9] & (kPeakMax | kPeakMin));
    r.set(MeterReading::Rel, f[8] & kRel);
    r.set(MeterReading::LowBattery, f[7] & kBattery);
    r.set(MeterReading::Dc, f[10] & kDc);
    r.set(MeterReading::Ac, f[10] & kAc);
    r.set(MeterReading::Auto, f[10] & kAuto);
    r.set(MeterReading::Hold, f[11] & kHold);
    r.set(MeterReading::Diode, fn.quantity == Q::Diode);
    r.set(MeterReading::Beep, fn.quantity == Q::Continuity);
    return true;
}

bool Es519xxEncoder::encode(const MeterReading &r, Bytes &frame) const
{
    // Every byte starts at 0x30 so the status and option bytes keep the 0x3 high nibble that
    // valid() demands; flags are ORed in below.
    Bytes f(14, 0x30);
    const bool overload = r.has(MeterReading::Overload);
    int counts = 0, decimals = 0, digits = 0;
    if (overload) {
        // An overloaded reading carries no counts, so its decimals come from its point, inverting
        // decode(): point 2 gives 3 decimals.
        decimals = r.point ? 5 - r.point : 0;
    } else if (!dd::countsOf(r.display, counts, decimals, digits) || digits > 5 || counts > 99999 || counts < -99999) {
        return false;
    }
    int fnIndex = -1, range = -1;
    // The first entry matching quantity and unit, with a used range matching prefix and decimals,
    // wins; break ends the range loop and fnIndex >= 0 ends the outer loop. A current with prefix
    // 0 and three decimals therefore lands on kAmp before kAmpManual.
    for (int i = 0; i < static_cast<int>(kFunctions.size()) && fnIndex < 0; ++i) {
        const RangeFunction &fn = kFunctions[i];
        if (fn.quantity != r.quantity || fn.unit != r.unit)
            continue;
        for (int k = 0; k < 8; ++k) {
            if (fn.ranges[k].used && fn.ranges[k].prefix == r.prefix && fn.ranges[k].decimals == decimals) {
                fnIndex = i;
                range = k;
                break;
            }
        }
    }
    if (fnIndex < 0)
        return false;
    const RangeFunction &fn = kFunctions[fnIndex];
    f[0] = static_cast<std::uint8_t>('0' + range);
    const bool negative = !r.display.empty() && r.display.front() == '-';
    const int magnitude = counts < 0 ? -counts : counts;
    // Digits are written right to left with leading zeros, so counts -1234 give "01234"; the sign
    // goes into byte 7.
    for (int i = 5, v = magnitude; i >= 1; --i, v /= 10)
        f[i] = static_cast<std::uint8_t>('0' + v % 10);
    f[6] = static_cast<std::uint8_t>(fn.code);
    f[7] |= (fnIndex == kDuty ? kJudge : 0) | (negative ? kSign : 0) | (r.has(MeterReading::LowBattery) ? kBattery : 0);
    if (overload) {
        // An overload display that contains 'U', as "UL" does, becomes underload in byte 9; any
        // other overload sets the overload bit of byte 7.
        if (r.display.find('U') != std::string::npos)
            f[9] |= kUnderload;
        else
            f[7] |= kOverload;
    }
    const bool peak = r.has(MeterReading::Peak);
    // With Peak set, Max and Min go to the peak bits of byte 9 instead of byte 8, which decode()
    // folds back into Max and Min.
    f[8] |= (!peak && r.has(MeterReading::Max) ? kMax : 0) | (!peak && r.has(MeterReading::Min) ? kMin : 0)
        | (r.has(MeterReading::Rel) ? kRel : 0);
    f[9] |= (peak && r.has(MeterReading::Max) ? kPeakMax : 0) | (peak && r.has(MeterReading::Min) ? kPeakMin : 0);
    f[10] |= (r.has(MeterReading::Dc) ? kDc : 0) | (r.has(MeterReading::Ac) ? kAc : 0)
        | (r.has(MeterReading::Auto) ? kAuto : 0);
    f[11] |= r.has(MeterReading::Hold) ? kHold : 0;
    f[12] = '\r';
    f[13] = '\n';
    // This check refuses any result that would not decode, such as AC and DC together, and `frame`
    // stays untouched on every failure.
    if (!m_protocol.valid(f))
        return false;
    frame = std::move(f);
    return true;
}

ProtocolEncoder::Bytes Es519xxEncoder::randomFrame(std::mt19937 &rng) const
{
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (;;) {
        Bytes f(14, 0x30);
        // A function byte, the VAHZ and judge bits that can turn it into
        // frequency or duty cycle, and any range it has.
        const RangeFunction &fn = kFunctions[pick(int(kFunctions.size()) - 1)];
        f[6] = static_cast<std::uint8_t>(fn.code);
        f[0] = static_cast<std::uint8_t>('0' + pick(8));
        // One frame in eight shows zero; the rest show 0 to 21999 counts, inside the 22000-count
        // range.
        const int counts = pick(8) == 0 ? 0 : pick(22000);
        for (int i = 5, v = counts; i >= 1; --i, v /= 10)
            f[i] = static_cast<std::uint8_t>('0' + v % 10);
        // Values 0 and 1 choose overload and underload, so each comes about once in twelve frames,
        // and never both together.
        const int overload = pick(12);
        f[7] |= static_cast<std::uint8_t>(pick(16)) & ~kOverload;
        if (overload == 0)
            f[7] |= kOverload;
        f[8] |= static_cast<std::uint8_t>(pick(16));
        f[9] |= static_cast<std::uint8_t>(pick(8)) & ~kUnderload;
        if (overload == 1)
            f[9] |= kUnderload;
        const int acdc = pick(3);
        // Only AC, only DC or neither is drawn, never both, so valid() does not reject on that;
        // VAHZ comes about once in six frames.
        f[10] |= (acdc == 0 ? kAc : acdc == 1 ? kDc : 0) | (pick(2) ? kAuto : 0) | (pick(6) == 0 ? kVahz : 0);
        // Only hold and LPF can be set, never VBAR, which valid() rejects. A range the function
        // lacks still fails valid(), and the loop then draws again.
        f[11] |= static_cast<std::uint8_t>(pick(8)) & (kHold | kLpf);
        (void)kRmr;
        f[12] = '\r';
        f[13] = '\n';
        if (m_protocol.valid(f))
            return f;
    }
}
