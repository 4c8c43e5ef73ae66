/*
 * Decodes and builds 23-byte VC870 frames. Bytes 0 and 1 pick a function and byte 2 its range.
 * Bytes 3 to 7 and 8 to 12 hold the main and auxiliary digits, bytes 15 to 17 hold status bits,
 * and byte 20 tells whether the auxiliary display is lit. One table, kFunctions, serves every
 * path: valid and decode find the row by its combined code, and the encoder searches it by
 * quantity, unit, AC/DC and range shape. decode and encode both call valid, and randomFrame draws
 * frames until valid accepts one.
 */
#include "protocol/Vc870Protocol.h"

#include "protocol/DisplayDigits.h"
#include "protocol/RangeTable.h"

#include <array>

namespace {

namespace dd = display_digits;
using Q = MeterReading::Quantity;

// Packs the two code bytes into one number, the first as the high nibble: code(0x39, 0x32) is 9 *
// 16 + 2 = 146. The encoder splits it back with / 16 and % 16.
constexpr int code(int function, int select)
{
    return (function - 0x30) * 16 + (select - 0x30);
}

// A function: its main display by range, whether it is AC or DC, and what
// the auxiliary display shows when lit (unused: digits of no known unit).
struct Vc870Function
{
    RangeFunction main;
    char current; // 'A' AC, 'D' DC, 0 neither
    // Only its range 0 is read; decode and encode fall back to R(0, 0) when it is not used.
    RangeFunction aux;
};

// Fills range 0 only, for functions with a single range.
constexpr RangeShapes one(RangeShape shape)
{
    return {shape, kNone, kNone, kNone, kNone, kNone, kNone, kNone};
}
constexpr RangeFunction kNoAux{0, Q::Unknown, "", {}};

constexpr std::array<Vc870Function, 19> kFunctions = {{
    {{code(0x30, 0x30), Q::Voltage, dd::kVolt, {R(0, 4), R(0, 3), R(0, 2), R(0, 1), kNone, kNone, kNone, kNone}}, 'D', kNoAux},
    {{code(0x30, 0x31), Q::Voltage, dd::kVolt, {R(0, 3), R(0, 2), R(0, 1), R(0, 0), kNone, kNone, kNone, kNone}}, 'A', kNoAux},
    {{code(0x31, 0x30), Q::Voltage, dd::kVolt, one(R(-3, 2))}, 'D', kNoAux},
    {{code(0x31, 0x31), Q::Temperature, dd::kCelsius, one(R(0, 1))}, 0,
     {0, Q::Temperature, dd::kFahrenheit, one(R(0, 1))}},
    {{code(0x32, 0x30), Q::Resistance, dd::kOhm, {R(0, 2), R(3, 4), R(3, 2), R(6, 4), R(6, 3), R(6, 2), kNone, kNone}}, 0, kNoAux},
    {{code(0x32, 0x31), Q::Continuity, dd::kOhm, {R(0, 2), R(3, 4), R(3, 2), R(6, 4), R(6, 3), R(6, 2), kNone, kNone}}, 0, kNoAux},
    {{code(0x33, 0x30), Q::Capacitance, dd::kFarad,
      {R(-9, 3), R(-9, 2), R(-6, 4), R(-6, 3), R(-6, 2), R(-3, 4), R(-3, 3), kNone}}, 0, kNoAux},
    {{code(0x34, 0x30), Q::Diode, dd::kVolt, one(R(0, 4))}, 0, kNoAux},
    {{code(0x35, 0x30), Q::Frequency, dd::kHertz, {R(0, 3), R(0, 2), R(0, 1), R(3, 3), R(3, 2), R(6, 4), R(6, 3), R(6, 2)}}, 0, kNoAux},
    {{code(0x35, 0x31), Q::Current, dd::kPercent, one(R(0, 2))}, 0, kNoAux},
    {{code(0x36, 0x30), Q::Current, dd::kAmpere, {R(-6, 2), R(-6, 1), kNone, kNone, kNone, kNone, kNone, kNone}}, 'D', kNoAux},
    {{code(0x36, 0x31), Q::Current, dd::kAmpere, {R(-6, 1), R(-6, 0), kNone, kNone, kNone, kNone, kNone, kNone}}, 'A', kNoAux},
    {{code(0x37, 0x30), Q::Current, dd::kAmpere, {R(-3, 3), R(-3, 2), kNone, kNone, kNone, kNone, kNone, kNone}}, 'D', kNoAux},
    {{code(0x37, 0x31), Q::Current, dd::kAmpere, {R(-3, 2), R(-3, 1), kNone, kNone, kNone, kNone, kNone, kNone}}, 'A', kNoAux},
    {{code(0x38, 0x30), Q::Current, dd::kAmpere, one(R(0, 3))}, 'D', kNoAux},
    {{code(0x38, 0x31), Q::Current, dd::kAmpere, one(R(0, 3))}, 'A', kNoAux},
    // Active power beside apparent power, power factor beside frequency,
    // RMS volts beside RMS amperes.
    {{code(0x39, 0x30), Q::Power, dd::kWatt, one(R(0, 1))}, 0, {0, Q::Power, "VA", one(R(0, 1))}},
    {{code(0x39, 0x31), Q::Unknown, "", one(R(0, 3))}, 0, {0, Q::Frequency, dd::kHertz, one(R(0, 1))}},
    {{code(0x39, 0x32), Q::Voltage, dd::kVolt, one(R(0, 1))}, 0, {0, Q::Current, dd::kAmpere, one(R(0, 3))}},
}};

// Byte 15 status, 16 to 19 options, 20 the dual display.
constexpr std::uint8_t kSign2 = 0x08, kSign1 = 0x04, kBattery = 0x02, kOverload1 = 0x01;
constexpr std::uint8_t kMax = 0x08, kMin = 0x04, kMaxMin = 0x02, kRel = 0x01;
// Byte 17: the auxiliary overload, an open input (read as a main overload), manual range and hold.
constexpr std::uint8_t kOverload2 = 0x08, kOpen = 0x04, kManual = 0x02, kHold = 0x01;
// Byte 20 must be exactly '0' or '1', so this bit is its only content.
constexpr std::uint8_t kDual = 0x01;

bool isDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

// Returns the row index, or -1 when either code byte is below 0x30 or no row has the code; a
// linear search over the 19 rows.
int functionOf(std::span<const std::uint8_t> f)
{
    if (f[0] < 0x30 || f[1] < 0x30)
        return -1;
    const int c = code(f[0], f[1]);
    for (int i = 0; i < static_cast<int>(kFunctions.size()); ++i) {
        if (kFunctions[i].main.code == c)
            return i;
    }
    return -1;
}

// One display's reading: digits at `at`, its sign and overload.
void decodeDisplay(MeterReading &r, std::span<const std::uint8_t> f, int at, const RangeShape &shape,
                   bool negative, bool overload)
{
    // Same point rule as the range tables: 2 decimals give point 3, 0 decimals no point. An
    // overload shows " OL  " without reading the digit bytes, which valid leaves unchecked then.
    const int point = shape.decimals ? 5 - shape.decimals : 0;
    if (overload) {
        dd::set(r, " OL  ", point, negative);
    } else {
        const char digits[5] = {char(f[at]), char(f[at + 1]), char(f[at + 2]), char(f[at + 3]), char(f[at + 4])};
        dd::set(r, std::string_view(digits, 5), point, negative);
    }
    // Both displays are taken as 40000-count.
    r.countRange = 40000;
    r.prefix = shape.prefix;
}

void encodeDigits(ProtocolEncoder::Bytes &f, int at, int counts)
{
    // Writes |counts| as five zero-padded digits into bytes at to at + 4, least significant last.
    // Higher digits are dropped, so callers keep to five digits.
    for (int i = at + 4, v = counts < 0 ? -counts : counts; i >= at; --i, v /= 10)
        f[i] = static_cast<std::uint8_t>('0' + v % 10);
}

} // namespace

std::vector<LineSettings> Vc870Protocol::lines() const
{
    return {LineSettings{9600, 8, 'N', 1, true, false}};
}

bool Vc870Protocol::valid(std::span<const std::uint8_t> f) const
{
    // Checks run in order: length and CR LF, the 0x3 high nibble of bytes 3 to 19, byte 20, a
    // known function with a used range, and finally the digits.
    if (f.size() != 23 || f[21] != '\r' || f[22] != '\n')
        return false;
    for (int i = 3; i <= 19; ++i) {
        if ((f[i] & 0xF0) != 0x30)
            return false;
    }
    if (f[20] != 0x30 && f[20] != 0x31)
        return false;
    const int fn = functionOf(f);
    const int range = f[2] - '0';
    if (fn < 0 || range < 0 || range > 7 || !kFunctions[fn].main.ranges[range].used)
        return false;
    // An open input counts as a main overload, freeing the main digits. The auxiliary digits
    // matter only while byte 20 lights that display and it is not overloaded.
    const bool overload = (f[15] & kOverload1) || (f[17] & kOpen);
    for (int i = 3; i <= 7; ++i) {
        if (!overload && !isDigit(f[i]))
            return false;
    }
    const bool auxShown = (f[20] & kDual) && !(f[17] & kOverload2);
    for (int i = 8; i <= 12; ++i) {
        if (auxShown && !isDigit(f[i]))
            return false;
    }
    return true;
}

bool Vc870Protocol::decode(std::span<const std::uint8_t> f, MeterReading &r) const
{
    if (!valid(f))
        return false;
    r = MeterReading{};
    // valid has passed, so functionOf is not -1 and byte 2 names a used range.
    const Vc870Function &fn = kFunctions[functionOf(f)];
    const RangeShape &shape = fn.main.ranges[f[2] - '0'];
    decodeDisplay(r, f, 3, shape, f[15] & kSign1, (f[15] & kOverload1) || (f[17] & kOpen));
    r.unit = fn.main.unit;
    r.quantity = fn.main.quantity;
    // AC and DC come from the function row, not from a frame bit.
    r.set(MeterReading::Ac, fn.current == 'A');
    r.set(MeterReading::Dc, fn.current == 'D');
    r.set(MeterReading::Max, f[16] & kMax);
    r.set(MeterReading::Min, f[16] & kMin);
    r.set(MeterReading::Rel, f[16] & kRel);
    r.set(MeterReading::Hold, f[17] & kHold);
    r.set(MeterReading::Manual, f[17] & kManual);
    // The frame has no auto bit; any frame without manual reads as auto.
    r.set(MeterReading::Auto, !(f[17] & kManual));
    r.set(MeterReading::LowBattery, f[15] & kBattery);
    r.set(MeterReading::Diode, fn.main.quantity == Q::Diode);
    r.set(MeterReading::Beep, fn.main.quantity == Q::Continuity);

    if (f[20] & kDual) {
        MeterReading aux;
        // Rows with kNoAux still yield a secondary reading, with an empty unit and the Unknown
        // quantity.
        const bool known = fn.aux.ranges[0].used;
        // An auxiliary display of no known meaning still shows its digits.
        decodeDisplay(aux, f, 8, known ? fn.aux.ranges[0] : R(0, 0), f[15] & kSign2, f[17] & kOverload2);
        aux.unit = fn.aux.unit;
        aux.quantity = fn.aux.quantity;
        // Only the auxiliary display becomes a secondary reading; encode reads back just the first
        // one.
        r.secondary.push_back(std::move(aux));
    }
    return true;
}

// Returns false, leaving frame untouched, when the reading maps to no row and range or its
// auxiliary display does not fit.
bool Vc870Encoder::encode(const MeterReading &r, Bytes &frame) const
{
    Bytes f(23, 0x30);
    const bool overload = r.has(MeterReading::Overload);
    int counts = 0, decimals = 0, digits = 0;
    // An overload has no digits to count: decimals come from the point (point 3 gives 2), and the
    // main digits stay "00000".
    if (overload)
        decimals = r.point ? 5 - r.point : 0;
    else if (!dd::countsOf(r.display, counts, decimals, digits) || digits > 5)
        return false;
    // Ac wins when both flags are set; a reading with neither matches only rows whose current is
    // 0, such as resistance.
    const char current = r.has(MeterReading::Ac) ? 'A' : r.has(MeterReading::Dc) ? 'D' : 0;
    int fnIndex = -1, range = -1;
    // The first row matching quantity, unit and current with a used range of the same prefix and
    // decimals wins. Example: a DC reading in mV with 2 decimals lands on code(0x31, 0x30), range
    // 0.
    for (int i = 0; i < static_cast<int>(kFunctions.size()) && fnIndex < 0; ++i) {
        const Vc870Function &fn = kFunctions[i];
        if (fn.main.quantity != r.quantity || fn.main.unit != r.unit || fn.current != current)
            continue;
        for (int k = 0; k < 8; ++k) {
            const RangeShape &s = fn.main.ranges[k];
            if (s.used && s.prefix == r.prefix && s.decimals == decimals) {
                fnIndex = i;
                range = k;
                break;
            }
        }
    }
    if (fnIndex < 0)
        return false;
    const Vc870Function &fn = kFunctions[fnIndex];
    // Splits the combined code back into its two bytes: 146 gives 0x39 and 0x32.
    f[0] = static_cast<std::uint8_t>(0x30 + fn.main.code / 16);
    f[1] = static_cast<std::uint8_t>(0x30 + fn.main.code % 16);
    f[2] = static_cast<std::uint8_t>('0' + range);
    encodeDigits(f, 3, counts);
    const bool negative = !r.display.empty() && r.display.front() == '-';
    f[15] |= (negative ? kSign1 : 0) | (r.has(MeterReading::LowBattery) ? kBattery : 0) | (overload ? kOverload1 : 0);
    f[16] |= (r.has(MeterReading::Max) ? kMax : 0) | (r.has(MeterReading::Min) ? kMin : 0)
        | (r.has(MeterReading::Rel) ? kRel : 0);
    f[17] |= (r.has(MeterReading::Hold) ? kHold : 0) | (r.has(MeterReading::Manual) ? kManual : 0);
    // Only the first secondary reading is written. Its decimals must equal the auxiliary shape's,
    // which is 0 when the row has no known auxiliary display.
    if (!r.secondary.empty()) {
        const MeterReading &aux = r.secondary.front();
        f[20] |= kDual;
        if (aux.has(MeterReading::Overload)) {
            f[17] |= kOverload2;
        } else {
            int auxCounts = 0, auxDecimals = 0, auxDigits = 0;
            if (!dd::countsOf(aux.display, auxCounts, auxDecimals, auxDigits) || auxDigits > 5)
                return false;
            const RangeShape shape = fn.aux.ranges[0].used ? fn.aux.ranges[0] : R(0, 0);
            if (auxDecimals != shape.decimals)
                return false;
            encodeDigits(f, 8, auxCounts);
        }
        // The auxiliary sign follows the display's leading '-' even when that display is
        // overloaded.
        if (!aux.display.empty() && aux.display.front() == '-')
            f[15] |= kSign2;
    }
    f[21] = '\r';
    f[22] = '\n';
    if (!m_protocol.valid(f))
        return false;
    frame = std::move(f);
    return true;
}

// Retries happen mostly on unused ranges, since most functions use fewer than eight.
ProtocolEncoder::Bytes Vc870Encoder::randomFrame(std::mt19937 &rng) const
{
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (;;) {
        Bytes f(23, 0x30);
        const Vc870Function &fn = kFunctions[pick(int(kFunctions.size()))];
        f[0] = static_cast<std::uint8_t>(0x30 + fn.main.code / 16);
        f[1] = static_cast<std::uint8_t>(0x30 + fn.main.code % 16);
        f[2] = static_cast<std::uint8_t>('0' + pick(8));
        // One count in eight is zero; the rest fall in 0 to 39999.
        encodeDigits(f, 3, pick(8) == 0 ? 0 : pick(40000));
        encodeDigits(f, 8, pick(8) == 0 ? 0 : pick(40000));
        // Bytes 13 and 14 get 0x30 to 0x39; decode never reads them and valid checks only their
        // high nibble.
        f[13] |= static_cast<std::uint8_t>(pick(10));
        f[14] |= static_cast<std::uint8_t>(pick(10));
        f[15] |= static_cast<std::uint8_t>(pick(16));
        // kOverload1 comes from pick(16) half the time and survives only when pick(6) is 0, so
        // about one frame in twelve shows a main overload. Byte 17's overload and open bits below
        // follow the same odds each.
        if (pick(6) != 0)
            f[15] &= static_cast<std::uint8_t>(~kOverload1);
        f[16] |= static_cast<std::uint8_t>(pick(16));
        f[17] |= static_cast<std::uint8_t>(pick(16));
        if (pick(6) != 0)
            f[17] &= static_cast<std::uint8_t>(~(kOverload2 | kOpen));
        f[18] |= static_cast<std::uint8_t>(pick(16));
        f[19] |= static_cast<std::uint8_t>(pick(16));
        // Half the frames light the auxiliary display.
        f[20] |= pick(2) ? kDual : 0;
        f[21] = '\r';
        f[22] = '\n';
        (void)kMaxMin;
        if (m_protocol.valid(f))
            return f;
    }
}
