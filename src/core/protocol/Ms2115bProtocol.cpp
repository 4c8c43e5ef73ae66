/*
 * Decodes and builds the 9-byte MS2115B frame. Byte 1 holds the mode in bits 0-2 and a function
 * bit 3, which means DC, or diode rather than continuity. Byte 2 holds the range index, or byte 3
 * for frequency; bytes 4-5 and 6-7 hold the main and second counts, and bit 0 of byte 8 means
 * manual range. decode turns mode and range-table entries into quantity, prefix and decimals.
 * encode searches the same tables backwards and returns empty for anything the meter cannot show.
 * randomFrame draws valid frames, some of them overloaded.
 */
#include "protocol/Ms2115bProtocol.h"

#include "protocol/ReadingText.h"

#include <cstdlib>

using namespace readingtext;

namespace {

constexpr std::size_t kSize = 9;

// The values are the low three bits of byte 1; a 7 there is at or above ModeCount and fails
// valid().
enum Mode { A600, A60, Volt, DiodeBeep, Ohm, Cap, Hz, ModeCount };

// Each range as the display shows it: the prefix and the digits after the point.
struct Range {
    int prefix;
    int decimals;
};
// The range byte indexes these tables: kOhm index 1 is kilo with three decimals, so counts 1234
// read 1.234 kΩ.
constexpr Range kVolt[] = {{-3, 1}, {0, 3}, {0, 2}, {0, 1}, {0, 0}};
constexpr Range kOhm[] = {{0, 1}, {3, 3}, {3, 2}, {3, 1}, {6, 3}, {6, 2}};
constexpr Range kCap[] = {{-9, 3}, {-9, 2}, {-9, 1}, {-6, 3}, {-6, 2}, {-6, 1}, {-3, 3}, {-3, 2}};
constexpr Range kHz[] = {{0, 2}, {0, 1}, {3, 3}, {3, 2}, {3, 1}, {6, 3}, {6, 2}};

template <std::size_t N>
constexpr int size(const Range (&)[N]) { return static_cast<int>(N); }

// The range table of a mode and the byte that picks in it; null when the
// mode has one fixed range.
const Range *ranges(int mode, int &count)
{
    switch (mode) {
    case Volt: count = size(kVolt); return kVolt;
    case Ohm: count = size(kOhm); return kOhm;
    case Cap: count = size(kCap); return kCap;
    case Hz: count = size(kHz); return kHz;
    default: count = 0; return nullptr;
    }
}

// Only the low three bits count, and valid() rejects frames with any higher bit set.
int rangeIndex(std::span<const std::uint8_t> f) { return (f[1] & 7) == Hz ? (f[3] & 7) : (f[2] & 7); }

// A number shown in counts: "12.34" from 1234 and two decimals.
void fill(MeterReading &r, long counts, int decimals, int limit)
{
    // The digit count and count range are set before the limit test, so overloads carry them too.
    r.digitCount = 4;
    r.countRange = 6000;
    // A count beyond ±limit is an overload with its sign kept; with limit 6000, counts 6001 give
    // "OL".
    if (std::labs(counts) > limit) {
        setOverload(r, counts < 0, "OL");
        return;
    }
    setCounts(r, counts < 0, std::labs(counts), decimals, 4);
}

// The cast reinterprets the 16 bits as two's complement: lo 0x2e, hi 0xfb give 0xfb2e, which is
// -1234.
long signed16(std::uint8_t lo, std::uint8_t hi) { return static_cast<std::int16_t>(lo | (hi << 8)); }
long unsigned16(std::uint8_t lo, std::uint8_t hi) { return lo | (hi << 8); }

} // namespace

std::vector<LineSettings> Ms2115bProtocol::lines() const
{
    // 1200 bit/s, 8 data bits, no parity, 1 stop bit.
    return {LineSettings{1200, 8, 'N', 1, true, false}};
}

bool Ms2115bProtocol::valid(std::span<const std::uint8_t> f) const
{
    if (f.size() != kSize || f[0] != 0x55)
        return false;
    // Bytes seen from the meter keep their unused bits clear.
    if ((f[1] & 0xf0) || (f[2] & 0xf8) || (f[3] & 0xf8) || (f[8] & 0xfe))
        return false;
    const int mode = f[1] & 7;
    if (mode >= ModeCount)
        return false;
    int count;
    // Only modes with a range table have an index to bound; current, diode and continuity ignore
    // bytes 2 and 3.
    if (ranges(mode, count) && rangeIndex(f) >= count)
        return false;
    return true;
}

bool Ms2115bProtocol::decode(std::span<const std::uint8_t> f, MeterReading &r) const
{
    if (!valid(f))
        return false;
    using Q = MeterReading::Quantity;
    // The reading is cleared so that nothing from an earlier decode survives.
    r = MeterReading{};
    const int mode = f[1] & 7;
    const bool func = f[1] & 8;
    int decimals = 0, limit = 6000;
    bool isSigned = false;
    int count;
    const Range *table = ranges(mode, count);
    if (table) {
        r.prefix = table[rangeIndex(f)].prefix;
        decimals = table[rangeIndex(f)].decimals;
    }
    switch (mode) {
    case A600:
    case A60:
        // The current modes have no table, so prefix stays 0 and decimals are fixed: A600 shows
        // 123.4, A60 shows 12.34.
        decimals = mode == A600 ? 1 : 2;
        isSigned = true;
        r.quantity = Q::Current;
        r.unit = "A";
        r.set(func ? MeterReading::Dc : MeterReading::Ac);
        break;
    case Volt:
        isSigned = true;
        r.quantity = Q::Voltage;
        r.unit = "V";
        r.set(func ? MeterReading::Dc : MeterReading::Ac);
        break;
    case DiodeBeep:
        if (func) {
            decimals = 3;
            // Diode counts above 2500 (2.500 V) are overloads; every other main reading is limited
            // to 6000.
            limit = 2500;
            r.quantity = Q::Diode;
            r.unit = "V";
            r.set(MeterReading::Diode);
            r.set(MeterReading::Dc);
        } else {
            r.quantity = Q::Continuity;
            r.unit = "Ω";
            r.set(MeterReading::Beep);
        }
        break;
    case Ohm: r.quantity = Q::Resistance; r.unit = "Ω"; break;
    case Cap: r.quantity = Q::Capacitance; r.unit = "F"; break;
    case Hz: r.quantity = Q::Frequency; r.unit = "Hz"; break;
    default: return false;
    }
    // Exactly one of Auto and Manual ends up set, chosen by bit 0 of byte 8.
    r.set(MeterReading::Auto, !(f[8] & 1));
    r.set(MeterReading::Manual, f[8] & 1);
    // Only current and voltage are signed. Elsewhere 0xfb2e reads 64302, which is past the limit
    // and so an overload.
    const long counts = isSigned ? signed16(f[4], f[5]) : unsigned16(f[4], f[5]);
    fill(r, counts, decimals, limit);

    // The second display: the frequency of an AC reading, the duty cycle
    // beside a frequency.
    const bool acMode = (mode == A600 || mode == A60 || mode == Volt) && !func;
    // In DC modes, and in modes other than current, voltage and frequency, bytes 6-7 are ignored.
    // The second display is always unsigned and limited to 6000.
    if (acMode || mode == Hz) {
        MeterReading sub;
        sub.quantity = acMode ? Q::Frequency : Q::DutyCycle;
        sub.unit = acMode ? "Hz" : "%";
        fill(sub, unsigned16(f[6], f[7]), acMode ? 2 : 1, 6000);
        r.secondary.push_back(std::move(sub));
    }
    return true;
}

std::vector<std::uint8_t> Ms2115bProtocol::encode(const MeterReading &r) const
{
    using Q = MeterReading::Quantity;
    std::vector<std::uint8_t> f(kSize, 0);
    f[0] = 0x55;
    const bool over = r.has(MeterReading::Overload);
    const int dec = decimals(r);
    int mode = -1, fixedDecimals = -1, limit = 6000;
    bool isSigned = false, func = false;
    switch (r.quantity) {
    case Q::Current:
        isSigned = true;
        func = r.has(MeterReading::Dc);
        // Both current modes are plain amperes, so a prefixed current cannot be shown.
        if (r.prefix != 0)
            return {};
        // An overload does not tell the two current ranges apart.
        mode = over || dec == 1 ? A600 : A60;
        fixedDecimals = mode == A600 ? 1 : 2;
        break;
    case Q::Voltage: mode = Volt; isSigned = true; func = r.has(MeterReading::Dc); break;
    case Q::Diode: mode = DiodeBeep; func = true; fixedDecimals = 3; limit = 2500; break;
    case Q::Continuity: mode = DiodeBeep; fixedDecimals = 0; break;
    case Q::Resistance: mode = Ohm; break;
    case Q::Capacitance: mode = Cap; break;
    case Q::Frequency: mode = Hz; break;
    default: return {};
    }
    // A fixed-decimal mode needs the reading's decimals to match unless it is an overload, whose
    // digits carry no point.
    if (fixedDecimals >= 0) {
        if (!over && dec != fixedDecimals)
            return {};
        if ((mode == DiodeBeep) && r.prefix != 0)
            return {};
    } else {
        int count;
        const Range *table = ranges(mode, count);
        int index = -1;
        // The first entry with the same prefix wins, and on overload the decimals are not
        // compared. For example, a voltage with prefix 0 and two decimals picks index 2, and an
        // overloaded kilohm picks index 1.
        for (int i = 0; i < count && index < 0; ++i)
            if (table[i].prefix == r.prefix && (over || table[i].decimals == dec))
                index = i;
        if (index < 0)
            return {};
        f[mode == Hz ? 3 : 2] = static_cast<std::uint8_t>(index);
    }
    f[1] = static_cast<std::uint8_t>(mode | (func ? 8 : 0));
    long counts = r.counts;
    // An overload is written as one count past the limit (6001, -6001, or 2501 for diode), which
    // decode's limit test turns back into an overload.
    if (over)
        counts = negative(r) ? -(limit + 1) : limit + 1;
    if (!isSigned && counts < 0)
        return {};
    // The count must fit the 16 bits of the mode's signedness, or it could not be read back.
    if (isSigned ? (counts < -32768 || counts > 32767) : counts > 65535)
        return {};
    f[4] = static_cast<std::uint8_t>(counts & 0xff);
    f[5] = static_cast<std::uint8_t>((counts >> 8) & 0xff);
    if (!r.secondary.empty()) {
        const MeterReading &sub = r.secondary.front();
        // Only the first secondary reading is written, and an overload is written as 6001.
        long c = sub.has(MeterReading::Overload) ? 6001 : sub.counts;
        if (c < 0)
            return {};
        f[6] = static_cast<std::uint8_t>(c & 0xff);
        f[7] = static_cast<std::uint8_t>((c >> 8) & 0xff);
    }
    // Bit 0 of byte 8 set means manual range, matching decode; Auto needs no bit.
    f[8] = r.has(MeterReading::Manual) ? 1 : 0;
    return f;
}

std::vector<std::uint8_t> Ms2115bProtocol::randomFrame(std::mt19937 &rng) const
{
    std::vector<std::uint8_t> f(kSize, 0);
    f[0] = 0x55;
    const int mode = pick(rng, ModeCount);
    const bool func = chance(rng, 50);
    f[1] = static_cast<std::uint8_t>(mode | (func ? 8 : 0));
    int count;
    // The range index is drawn within the table's size, so valid() accepts the frame.
    if (ranges(mode, count))
        f[mode == Hz ? 3 : 2] = static_cast<std::uint8_t>(pick(rng, count));
    const bool isSigned = mode == A600 || mode == A60 || mode == Volt;
    long counts;
    // A share of draws start at 6000 so that overloads occur. Diode counts stay near their 2500
    // limit, and only the signed modes are ever negated.
    if (chance(rng, 8))
        counts = 6000 + pick(rng, 400);
    else
        counts = pick(rng, mode == DiodeBeep && func ? 2600 : 6001);
    if (isSigned && chance(rng, 40))
        counts = -counts;
    f[4] = static_cast<std::uint8_t>(counts & 0xff);
    f[5] = static_cast<std::uint8_t>((counts >> 8) & 0xff);
    // The second display is filled in every mode, even where decode ignores it; some values lie
    // past 6000 to exercise its overload.
    const long sub = chance(rng, 5) ? 6001 + pick(rng, 100) : pick(rng, 6001);
    f[6] = static_cast<std::uint8_t>(sub & 0xff);
    f[7] = static_cast<std::uint8_t>((sub >> 8) & 0xff);
    f[8] = static_cast<std::uint8_t>(pick(rng, 2));
    return f;
}
