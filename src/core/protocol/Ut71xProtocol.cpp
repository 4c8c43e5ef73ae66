/*
 * Decodes and builds the 11-byte UT71x frames through one table of functions, indexed by the
 * function code in byte 6, each with eight range shapes picked by byte 5. valid checks the
 * framing, the state nibbles, the range against the function and the digit form. On the frequency
 * function, the sign bit swaps in the duty-cycle table. decode runs valid first and then fills a
 * fresh MeterReading. Ut71xEncoder searches the same tables backwards from a reading and passes
 * its result through valid, and randomFrame draws frames until one passes valid.
 */
#include "protocol/Ut71xProtocol.h"

#include "protocol/DisplayDigits.h"
#include "protocol/RangeTable.h"

#include <array>
#include <cstring>

namespace {

namespace dd = display_digits;
using Q = MeterReading::Quantity;

// By function code 0 to 15 (byte 6 is 0x30 + code).
constexpr std::array<RangeFunction, 16> kFunctions = {{
    {0, Q::Voltage, dd::kVolt, {R(-3, 2), kNone, kNone, kNone, kNone, kNone, kNone, kNone}},        // AC mV
    {1, Q::Voltage, dd::kVolt, {kNone, R(0, 4), R(0, 3), R(0, 2), R(0, 1), kNone, kNone, kNone}},   // DC V
    {2, Q::Voltage, dd::kVolt, {kNone, R(0, 4), R(0, 3), R(0, 2), R(0, 1), kNone, kNone, kNone}},   // AC V
    {3, Q::Voltage, dd::kVolt, {R(-3, 2), kNone, kNone, kNone, kNone, kNone, kNone, kNone}},        // DC mV
    {4, Q::Resistance, dd::kOhm, {kNone, R(0, 2), R(3, 4), R(3, 3), R(3, 2), R(6, 4), R(6, 3), kNone}},
    {5, Q::Capacitance, dd::kFarad, {kNone, R(-9, 3), R(-9, 2), R(-6, 4), R(-6, 3), R(-6, 2), R(-3, 4), R(-3, 3)}},
    {6, Q::Temperature, dd::kCelsius, {R(0, 1), kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
    {7, Q::Current, dd::kAmpere, {R(-6, 2), R(-6, 1), kNone, kNone, kNone, kNone, kNone, kNone}},   // µA
    {8, Q::Current, dd::kAmpere, {R(-3, 3), R(-3, 2), kNone, kNone, kNone, kNone, kNone, kNone}},   // mA
    {9, Q::Current, dd::kAmpere, {kNone, R(0, 3), kNone, kNone, kNone, kNone, kNone, kNone}},       // 10 A
    {10, Q::Continuity, dd::kOhm, {R(0, 1), kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
    {11, Q::Diode, dd::kVolt, {R(0, 4), kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
    {12, Q::Frequency, dd::kHertz, {R(0, 3), R(0, 2), R(0, 1), R(3, 3), R(3, 2), R(6, 4), R(6, 3), R(6, 2)}},
    {13, Q::Temperature, dd::kFahrenheit, {R(0, 1), kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
    {14, Q::Power, dd::kWatt, {R(0, 0), kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
    // The 4-20 mA loop as a percentage.
    {15, Q::Current, dd::kPercent, {R(0, 2), kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
}};
// Only this code is tested for the sign bit that turns it into kDuty.
constexpr int kFrequencyCode = 12;
// The frequency function with the sign bit is the duty cycle; its point
// stays where the range puts it for a count in hertz.
constexpr RangeFunction kDuty{12, Q::DutyCycle, dd::kPercent,
                              {R(0, 3), R(0, 2), R(0, 1), R(0, 0), kNone, kNone, kNone, kNone}};

// Byte 7 bits; bytes 6 to 8 keep 0x3 as their high nibble, so frames start from 0x30 and these
// bits are ORed in.
constexpr std::uint8_t kAcBit = 0x01, kDcBit = 0x02;
// Byte 8 bits: auto and manual together is rejected by valid, and the sign bit is a minus except
// on the frequency function, where it selects the duty cycle.
constexpr std::uint8_t kAutoBit = 0x01, kManualBit = 0x02, kSignBit = 0x04;

// Compared with bytes 0 to 4 by memcmp over five bytes, so the arrays' terminating zero is never
// compared.
constexpr char kOverload[] = "::0<:";
constexpr char kUnderload[] = ":<0::";

bool isDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

// Callers must have checked byte 6's 0x3 high nibble, so code lies in 0 to 15, within kFunctions.
// Example: byte 6 0x3C with byte 8 0x34 gives code 12 with the sign bit, so kDuty.
const RangeFunction &functionOf(std::span<const std::uint8_t> f)
{
    const int code = f[6] - 0x30;
    if (code == kFrequencyCode && (f[8] & kSignBit))
        return kDuty;
    return kFunctions[code];
}

// The digits' form: 5 digits, 4 digits and a dark fifth (the 4000-count
// mode), an overload or an underload; 0 for none of these.
enum class Digits { None, Five, Four, Over, Under };

// Overload and underload are tested first, because their ':' and '<' bytes are not digits.
// Example: "1234:" is Four, "12345" Five, "1234?" None.
Digits digitsOf(std::span<const std::uint8_t> f)
{
    if (std::memcmp(f.data(), kOverload, 5) == 0)
        return Digits::Over;
    if (std::memcmp(f.data(), kUnderload, 5) == 0)
        return Digits::Under;
    if (!isDigit(f[0]) || !isDigit(f[1]) || !isDigit(f[2]) || !isDigit(f[3]))
        return Digits::None;
    return isDigit(f[4]) ? Digits::Five : f[4] == ':' ? Digits::Four : Digits::None;
}

} // namespace

std::vector<LineSettings> Ut71xProtocol::lines() const
{
    // 2400 baud, seven data bits, odd parity, one stop bit.
    return {LineSettings{2400, 7, 'O', 1, true, false}};
}

bool Ut71xProtocol::valid(std::span<const std::uint8_t> f) const
{
    if (f.size() != 11 || f[9] != '\r' || f[10] != '\n')
        return false;
    if ((f[6] & 0xF0) != 0x30 || (f[7] & 0xF0) != 0x30 || (f[8] & 0xF0) != 0x30)
        return false;
    // Auto and manual both set is no meter state, so the frame is refused.
    if ((f[8] & (kAutoBit | kManualBit)) == (kAutoBit | kManualBit))
        return false;
    const int range = f[5] - '0';
    // With the sign bit on the frequency function this checks kDuty, so ranges 4 to 7 fail there;
    // byte 5 '5' under DC V also fails because that slot is kNone.
    if (range < 0 || range > 7 || !functionOf(f).ranges[range].used)
        return false;
    return digitsOf(f) != Digits::None;
}

bool Ut71xProtocol::decode(std::span<const std::uint8_t> f, MeterReading &r) const
{
    if (!valid(f))
        return false;
    r = MeterReading{};
    const RangeFunction &fn = functionOf(f);
    const RangeShape &shape = fn.ranges[f[5] - '0'];
    // On the frequency function the sign bit has already chosen the duty cycle, so it is not a
    // minus there.
    const bool negative = (f[8] & kSignBit) && fn.quantity != Q::DutyCycle;
    // Example: DC V range 1 has 4 decimals, so point 1; a range with 0 decimals gives point 0,
    // meaning no point.
    const int point = shape.decimals ? 5 - shape.decimals : 0;
    const char digits[5] = {char(f[0]), char(f[1]), char(f[2]), char(f[3]), char(f[4])};
    switch (digitsOf(f)) {
    case Digits::Over:
        dd::set(r, " OL  ", point, negative);
        break;
    case Digits::Under:
        dd::set(r, " UL  ", point, negative);
        break;
    case Digits::Four:
        // The last position is dark; the point stays where the range puts it.
        dd::set(r, std::string_view(digits, 4), point < 5 ? point : 0, negative);
        break;
    default:
        dd::set(r, std::string_view(digits, 5), point, negative);
        break;
    }
    // dd::set records how many digits it was given; four means the dark-fifth mode.
    r.countRange = r.digitCount == 4 ? 4000 : 40000;
    r.prefix = shape.prefix;
    r.unit = fn.unit;
    r.quantity = fn.quantity;
    r.set(MeterReading::Ac, f[7] & kAcBit);
    r.set(MeterReading::Dc, f[7] & kDcBit);
    r.set(MeterReading::Auto, f[8] & kAutoBit);
    r.set(MeterReading::Manual, f[8] & kManualBit);
    // Diode and Beep follow from the function alone, not from a frame bit.
    r.set(MeterReading::Diode, fn.quantity == Q::Diode);
    r.set(MeterReading::Beep, fn.quantity == Q::Continuity);
    return true;
}

// Returns false, leaving frame untouched, when no function and range fit the reading or the result
// fails valid.
bool Ut71xEncoder::encode(const MeterReading &r, Bytes &frame) const
{
    // Every byte starts at 0x30, so the state nibbles already carry the high nibble valid
    // requires.
    Bytes f(11, 0x30);
    const bool overload = r.has(MeterReading::Overload);
    int counts = 0, decimals = 0, digits = 0;
    const bool fourDigits = !overload && r.digitCount == 4;
    if (overload) {
        // An overload has no digits to count, so decimals come back from the reading's point:
        // point 1 gives 4.
        decimals = r.point ? 5 - r.point : 0;
    } else if (!dd::countsOf(r.display, counts, decimals, digits) || digits > (fourDigits ? 4 : 5)) {
        return false;
    } else if (fourDigits) {
        // The range's point counts the dark fifth position too.
        decimals = r.point ? 5 - r.point : 0;
    }
    const RangeFunction *fn = nullptr;
    int range = -1;
    // Keeps only the first candidate whose quantity and unit match and which has a used range with
    // the reading's prefix and decimals; once fn is set, later calls return at once.
    auto consider = [&](const RangeFunction &candidate) {
        if (fn || candidate.quantity != r.quantity || candidate.unit != r.unit)
            return;
        for (int k = 0; k < 8; ++k) {
            if (candidate.ranges[k].used && candidate.ranges[k].prefix == r.prefix
                && candidate.ranges[k].decimals == decimals) {
                fn = &candidate;
                range = k;
                return;
            }
        }
    };
    // AC or DC picks between the functions that share a unit.
    const bool ac = r.has(MeterReading::Ac);
    for (const RangeFunction &candidate : kFunctions) {
        // Codes 0 and 2 are the AC functions and 1 and 3 the DC ones; a reading without the Ac
        // flag reaches only 1 and 3 among them.
        if (candidate.code <= 3 && ((candidate.code == 0 || candidate.code == 2) != ac))
            continue;
        consider(candidate);
    }
    // Tried last; no row of kFunctions has the duty-cycle quantity, so only a duty-cycle reading
    // can land here.
    consider(kDuty);
    if (!fn)
        return false;
    const bool negative = !r.display.empty() && r.display.front() == '-';
    // The sign bit already marks the duty cycle, so a negative duty cycle has no frame.
    if (negative && fn == &kDuty)
        return false;
    const int magnitude = counts < 0 ? -counts : counts;
    // A 'U' in an overloaded display selects the underload pattern; any other overload writes the
    // overload pattern.
    if (r.display.find('U') != std::string::npos && overload) {
        std::memcpy(f.data(), kUnderload, 5);
    } else if (overload) {
        std::memcpy(f.data(), kOverload, 5);
    } else {
        // Writes the magnitude with its least significant digit last and zeros in front: counts
        // 1234 in five digits gives "01234". The four-digit mode fills bytes 0 to 3 and darkens
        // byte 4 with ':'.
        for (int i = fourDigits ? 3 : 4, v = magnitude; i >= 0; --i, v /= 10)
            f[i] = static_cast<std::uint8_t>('0' + v % 10);
        if (fourDigits)
            f[4] = ':';
    }
    f[5] = static_cast<std::uint8_t>('0' + range);
    f[6] = static_cast<std::uint8_t>(0x30 + fn->code);
    f[7] |= (r.has(MeterReading::Ac) ? kAcBit : 0) | (r.has(MeterReading::Dc) ? kDcBit : 0);
    // The sign bit is set for the duty cycle as well as for a minus, since that bit is what
    // selects kDuty.
    f[8] |= (r.has(MeterReading::Auto) ? kAutoBit : 0) | (r.has(MeterReading::Manual) ? kManualBit : 0)
        | (negative || fn == &kDuty ? kSignBit : 0);
    f[9] = '\r';
    f[10] = '\n';
    // Rejects what the table search cannot see, such as Auto and Manual both set.
    if (!m_protocol.valid(f))
        return false;
    frame = std::move(f);
    return true;
}

// Draws random fields and retries until valid accepts; an unused range for the drawn code, or auto
// and manual both set, sends it round again.
ProtocolEncoder::Bytes Ut71xEncoder::randomFrame(std::mt19937 &rng) const
{
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (;;) {
        Bytes f(11, 0x30);
        const int code = pick(16);
        f[6] = static_cast<std::uint8_t>(0x30 + code);
        f[5] = static_cast<std::uint8_t>('0' + pick(8));
        // Form 0 is overload and 1 underload, one in twelve each; 2 is the four-digit mode and 3
        // to 11 five digits. One count in eight is zero.
        const int form = pick(12);
        if (form == 0) {
            std::memcpy(f.data(), kOverload, 5);
        } else if (form == 1) {
            std::memcpy(f.data(), kUnderload, 5);
        } else {
            const int counts = pick(8) == 0 ? 0 : pick(form == 2 ? 4000 : 40000);
            const int n = form == 2 ? 4 : 5;
            for (int i = n - 1, v = counts; i >= 0; --i, v /= 10)
                f[i] = static_cast<std::uint8_t>('0' + v % 10);
            if (form == 2)
                f[4] = ':';
        }
        // Random low bits: AC and DC in byte 7; auto, manual and sign in byte 8.
        f[7] |= static_cast<std::uint8_t>(pick(4));
        f[8] |= static_cast<std::uint8_t>(pick(8));
        f[9] = '\r';
        f[10] = '\n';
        if (m_protocol.valid(f))
            return f;
    }
}
