/*
 * Decodes, encodes and generates the 19-byte frames of an EEV121GW meter at 115200 baud. Each
 * frame has a start byte, four serial bytes, a main display, a sub display, a bar graph, three
 * icon bytes and an XOR checksum. The main display's mode and range bytes index mainModes, which
 * gives quantity, unit, coupling, signedness and, per range, the prefix and the digits after the
 * point. The sub display's mode byte is looked up by code in subModes. decode adds the sub display
 * and then the bar as secondary readings, while encode searches the same tables in reverse and
 * returns an empty frame when nothing fits.
 */
#include "protocol/Eev121gwProtocol.h"

#include "protocol/ReadingText.h"

#include <algorithm>
#include <cmath>

using namespace readingtext;

namespace {

constexpr std::size_t kSize = 19;
constexpr std::uint8_t kStart = 0xf2;
// Byte offsets.
enum : std::size_t {
    // Offsets 1 to 4 have no name: decode ignores them, encode writes fixed values and randomFrame
    // writes random ones.
    MainMode = 5, MainRange = 6, MainHigh = 7, MainLow = 8, SubMode = 9, SubRange = 10, SubHigh = 11,
    SubLow = 12, BarStatus = 13, BarValue = 14, Icon1 = 15, Icon2 = 16, Icon3 = 17, Checksum = 18
};

using Q = MeterReading::Quantity;

// One main-display range: its prefix and how many digits of the counts sit after the point; {-3,
// 2} shows 12345 counts as 123.45 milli.
struct Range {
    int prefix;
    int decimals;
};

// The coupling a mode implies; setAcdc turns Dc or Ac into the matching flag and None into
// nothing.
enum Acdc { None, Dc, Ac };

struct MainMode_ {
    Q quantity;
    const char *unit;
    Acdc acdc;
    // Whether the sign bit 0x40 of the range byte is honoured.
    bool isSigned;
    // Indexed by the low nibble of the range byte; valid rejects any index past the end.
    std::vector<Range> ranges;
};

// The main display's modes 0..24, each with its ranges as the display
// shows them (prefix, digits after the point).
const std::vector<MainMode_> &mainModes()
{
    // Function-local statics are built on first call and shared by valid, decode, encode and
    // randomFrame.
    static const std::vector<Range> volts = {{0, 4}, {0, 3}, {0, 2}, {0, 1}};
    static const std::vector<Range> millivolts = {{-3, 3}, {-3, 2}};
    static const std::vector<Range> uva = {{-6, 2}, {-6, 1}, {-6, 1}, {-6, 0}};
    static const std::vector<Range> mva = {{-3, 3}, {-3, 2}, {-3, 2}, {-3, 1}};
    // va starts in milli, so -3 with one decimal also matches mva's last range, which the encoder
    // reaches first; encode therefore picks mode 14 or 23, not 15 or 24.
    static const std::vector<Range> va = {{-3, 1}, {-3, 0}, {0, 3}, {0, 2}};
    static const std::vector<Range> ua = {{-6, 3}, {-6, 2}};
    static const std::vector<Range> ma = {{-3, 4}, {-3, 3}};
    static const std::vector<Range> amps = {{-3, 2}, {0, 4}, {0, 3}};
    static const std::vector<MainMode_> modes = {
        {Q::Voltage, "V", None, false, {{0, 1}}},                                     // 0 low impedance
        {Q::Voltage, "V", Dc, true, volts},                                            // 1
        {Q::Voltage, "V", Ac, false, volts},                                           // 2
        {Q::Voltage, "V", Dc, true, millivolts},                                       // 3
        {Q::Voltage, "V", Ac, false, millivolts},                                      // 4
        {Q::Temperature, "", None, true, {{0, 1}}},                                    // 5
        {Q::Frequency, "Hz", None, false, {{0, 3}, {0, 2}, {3, 4}, {3, 3}, {3, 2}}},   // 6
        {Q::Unknown, "s", None, false, {{-3, 4}, {-3, 3}, {-3, 2}}},                   // 7 period
        {Q::DutyCycle, "%", None, false, {{0, 1}}},                                    // 8
        {Q::Resistance, "Ω", None, false, {{0, 3}, {0, 2}, {3, 4}, {3, 3}, {3, 2}, {6, 4}, {6, 3}}}, // 9
        {Q::Continuity, "Ω", None, false, {{0, 2}}},                                   // 10
        {Q::Diode, "V", Dc, false, {{0, 4}, {0, 3}}},                                  // 11
        {Q::Capacitance, "F", None, false, {{-9, 2}, {-9, 1}, {-6, 3}, {-6, 2}, {-6, 1}, {-3, 2}}}, // 12
        {Q::Power, "VA", Ac, false, uva},                                              // 13
        {Q::Power, "VA", Ac, false, mva},                                              // 14
        {Q::Power, "VA", Ac, false, va},                                               // 15
        {Q::Current, "A", Ac, false, ua},                                              // 16
        {Q::Current, "A", Dc, true, ua},                                               // 17
        {Q::Current, "A", Ac, false, ma},                                              // 18
        {Q::Current, "A", Dc, true, ma},                                               // 19
        {Q::Current, "A", Ac, false, amps},                                            // 20
        {Q::Current, "A", Dc, true, amps},                                             // 21
        {Q::Power, "VA", Dc, true, uva},                                               // 22
        {Q::Power, "VA", Dc, true, mva},                                               // 23
        {Q::Power, "VA", Dc, true, va},                                                // 24
    };
    return modes;
}

// One sub-display mode keyed by its sub mode byte; prefix is fixed except for frequency, where the
// kilo bit sets 3.
struct SubMode_ {
    int code;
    Q quantity;
    const char *unit;
    Acdc acdc;
    bool isSigned;
    int prefix;
    std::vector<int> points;     // the point positions it uses
};

// The sub display: its range byte holds the point's position; frequency
// adds a kilo flag. The AC modes and the milli/micro amperes are read too
// (sigrok-cli 0.7.2 shows only DC volts and amperes, frequency, diode,
// temperature, battery and dBm there).
const std::vector<SubMode_> &subModes()
{
    // encode takes the first entry that fits, so the signed ampere codes 21 and 20 are tried
    // before the unsigned 19 to 16.
    static const std::vector<SubMode_> modes = {
        {1, Q::Voltage, "V", Dc, true, 0, {3, 4}},
        {2, Q::Voltage, "V", Ac, true, 0, {3, 4}},
        {21, Q::Current, "A", Dc, true, -3, {2, 3, 4}},
        {20, Q::Current, "A", Ac, true, -3, {2, 3, 4}},
        {19, Q::Current, "A", Dc, false, -3, {2, 3, 4}},
        {18, Q::Current, "A", Ac, false, -3, {2, 3, 4}},
        {17, Q::Current, "A", Dc, false, -3, {4}},
        {16, Q::Current, "A", Ac, false, -3, {4}},
        {6, Q::Frequency, "Hz", None, false, 0, {1, 2, 3}},
        {11, Q::Diode, "V", None, false, 0, {0}},
        {100, Q::Temperature, "°C", None, true, 0, {1}},
        {105, Q::Temperature, "°F", None, true, 0, {1}},
        {110, Q::Voltage, "V", None, false, 0, {1}},           // the battery
        {180, Q::Power, "dBm", None, true, 0, {1, 2, 3}},
    };
    return modes;
}

// Returns null for codes not in the table, such as the 130 that encode writes, and decode then
// adds no sub reading.
const SubMode_ *subMode(int code)
{
    for (const auto &m : subModes())
        if (m.code == code)
            return &m;
    return nullptr;
}

std::uint8_t checksum(std::span<const std::uint8_t> f)
{
    // XOR of bytes 0 to 17, which valid compares with byte 18; writers must compute it after every
    // other byte is final.
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < Checksum; ++i)
        x ^= f[i];
    return x;
}

void setAcdc(MeterReading &r, Acdc a)
{
    if (a == Dc) r.set(MeterReading::Dc);
    if (a == Ac) r.set(MeterReading::Ac);
}

// Bar tables, indexed by the two low bits of the status byte. Range 2 with 13 segments gives 260
// counts of 500; range 0 with 13 gives 26 counts with one decimal, 2.6 of 5.0.
constexpr int kBarSteps[] = {2, 2, 20, 40};      // counts per bar segment
constexpr int kBarDecimals[] = {1, 0, 0, 0};
constexpr int kBarRange[] = {50, 50, 500, 1000};

} // namespace

std::vector<LineSettings> Eev121gwProtocol::lines() const
{
    return {LineSettings{115200, 8, 'N', 1, true, false}};
}

bool Eev121gwProtocol::valid(std::span<const std::uint8_t> f) const
{
    if (f.size() != kSize || f[0] != kStart)
        return false;
    // Reserved bits.
    if ((f[MainMode] & 0x20) || (f[SubRange] & 0x08) || (f[BarStatus] & 0xe0) || (f[BarValue] & 0xc0) ||
        (f[Icon3] & 0x80))
        return false;
    if (checksum(f) != f[Checksum])
        return false;
    // Five bits allow codes up to 31, but only 0 to 24 exist. The range index must also lie inside
    // that mode's list, so decode can index both without further checks.
    const int mode = f[MainMode] & 0x1f;
    const auto &modes = mainModes();
    if (mode >= static_cast<int>(modes.size()))
        return false;
    return (f[MainRange] & 0x0f) < static_cast<int>(modes[static_cast<std::size_t>(mode)].ranges.size());
}

bool Eev121gwProtocol::decode(std::span<const std::uint8_t> f, MeterReading &r) const
{
    if (!valid(f))
        return false;
    r = MeterReading{};
    const int modeCode = f[MainMode] & 0x1f;
    const MainMode_ &mode = mainModes()[static_cast<std::size_t>(modeCode)];
    // Mode byte 1 and range byte 2 select DC volts with range {0, 2}, so 12345 counts read as
    // 123.45 V.
    const Range range = mode.ranges[f[MainRange] & 0x0f];
    r.quantity = mode.quantity;
    r.unit = mode.unit;
    r.prefix = range.prefix;
    r.countRange = 50000;
    // The mode's own coupling comes first; the icon bits below can add Ac or Dc but never clear
    // them.
    setAcdc(r, mode.acdc);
    // Mode 5's table unit is empty and comes from range bits 5 (°C) and 4 (°F); with neither set
    // it stays empty.
    if (modeCode == 5) {
        // Fahrenheit wins when both are lit.
        if (f[MainRange] & 0x20) r.unit = "°C";
        if (f[MainRange] & 0x10) r.unit = "°F";
    }
    if (mode.quantity == Q::Diode)
        r.set(MeterReading::Diode);
    // Icon1 bits 3 and 4 give 1 for DC, 2 for AC and 3 for both; Icon3 bits 1 (AC) and 0 (DC) add
    // to that.
    switch ((f[Icon1] >> 3) & 3) {
    case 1: r.set(MeterReading::Dc); break;
    case 2: r.set(MeterReading::Ac); break;
    case 3: r.set(MeterReading::Ac); r.set(MeterReading::Dc); break;
    default: break;
    }
    if (f[Icon3] & 0x02) r.set(MeterReading::Ac);
    if (f[Icon3] & 0x01) r.set(MeterReading::Dc);
    r.set(MeterReading::Auto, f[Icon1] & 0x04);
    r.set(MeterReading::LowBattery, f[Icon1] & 0x01);
    r.set(MeterReading::Peak, f[Icon1] & 0x20);
    r.set(MeterReading::Rel, f[Icon2] & 0x10);
    // Hold is set if either of Icon3's bits 2 and 3 is set; encode writes only bit 2.
    r.set(MeterReading::Hold, f[Icon3] & 0x0c);

    // Low impedance volts carry a sign only when the meter reads DC there.
    bool isSigned = mode.isSigned;
    if (modeCode == 0)
        isSigned = (f[Icon3] & 0x01) && !(f[Icon3] & 0x02);
    const bool neg = isSigned && (f[MainRange] & 0x40);
    // An 18-bit count, at most 262143: mode byte bits 6 and 7 are count bits 16 and 17, so mode
    // byte 0x41 with high 0x00 and low 0x10 gives 65552.
    const long counts = ((f[MainMode] >> 6) << 16) | (f[MainHigh] << 8) | f[MainLow];
    // An overload ignores the counts and shows "OL" across five digit positions.
    if (f[MainRange] & 0x80) {
        setOverload(r, neg, "OL");
        r.digitCount = 5;
    } else {
        setCounts(r, neg, counts, range.decimals, 5);
    }

    // The sub display.
    if (const SubMode_ *sm = subMode(f[SubMode])) {
        // The three low bits are both the sub point and the digits after it; a point the mode does
        // not list drops the whole sub reading.
        const int point = f[SubRange] & 7;
        if (std::find(sm->points.begin(), sm->points.end(), point) != sm->points.end()) {
            MeterReading sub;
            sub.quantity = sm->quantity;
            sub.unit = sm->unit;
            sub.prefix = sm->prefix;
            sub.countRange = 50000;
            setAcdc(sub, sm->acdc);
            if (sm->quantity == Q::Diode)
                sub.set(MeterReading::Diode);
            // Only frequency (code 6) reads the kilo bit 0x20.
            const bool kilo = sm->code == 6 && (f[SubRange] & 0x20);
            if (kilo)
                sub.prefix = 3;
            const bool sneg = sm->isSigned && (f[SubRange] & 0x40);
            const long sc = (f[SubHigh] << 8) | f[SubLow];
            // The frequency never reads as an overload there.
            if ((f[SubRange] & 0x80) && sm->code != 6) {
                setOverload(sub, sneg, "OL");
                sub.digitCount = 5;
            } else {
                setCounts(sub, sneg, sc, point, 5);
            }
            // Pushed before the bar, so when both are present secondary holds the sub reading
            // first.
            r.secondary.push_back(std::move(sub));
        }
    }

    // The bar graph, unless blanked (bit 4) or carrying the undocumented bit 5.
    if (!(f[BarStatus] & 0x10) && !(f[BarValue] & 0x20)) {
        // Segments come from the low five bits, capped at 25; bit 2 is the bar's sign, and the bar
        // reading has quantity Unknown, no unit and four digits.
        const int range = f[BarStatus] & 3;
        const int segments = std::min(f[BarValue] & 0x1f, 25);
        MeterReading bar;
        bar.quantity = Q::Unknown;
        bar.countRange = kBarRange[range];
        const bool bneg = f[BarStatus] & 0x04;
        setCounts(bar, bneg, segments * kBarSteps[range], kBarDecimals[range], 4);
        r.secondary.push_back(std::move(bar));
    }
    return true;
}

std::vector<std::uint8_t> Eev121gwProtocol::encode(const MeterReading &r) const
{
    // Every byte starts at zero, so the reserved bits valid checks stay clear.
    std::vector<std::uint8_t> f(kSize, 0);
    f[0] = kStart;
    // A serial number the meter would send; any will do.
    f[1] = 0x17; f[2] = 0x84; f[3] = 0x21; f[4] = 0x21;
    const bool over = r.has(MeterReading::Overload);
    const bool neg = negative(r);
    const bool ac = r.has(MeterReading::Ac), dc = r.has(MeterReading::Dc);
    // Digits after the point must match a range's decimals unless the reading is an overload.
    const int dec = decimals(r);
    const auto &modes = mainModes();
    int modeCode = -1, rangeIndex = -1;
    // Takes the first mode and range that fit, in table order; the inner break ends the range loop
    // and modeCode >= 0 ends the outer one.
    for (std::size_t m = 0; m < modes.size() && modeCode < 0; ++m) {
        const MainMode_ &mode = modes[m];
        if (mode.quantity != r.quantity)
            continue;
        // Temperature accepts an empty unit, °C or °F, because mode 5's table unit is empty; every
        // other mode needs its exact unit.
        if (mode.quantity == Q::Temperature ? !(r.unit.empty() || r.unit == "°C" || r.unit == "°F") : r.unit != mode.unit)
            continue;
        // The mode's own AC/DC must be in the reading; a sign needs a
        // signed mode.
        if ((mode.acdc == Dc && !dc) || (mode.acdc == Ac && !ac))
            continue;
        // Mode 0 implies no coupling and is chosen only when the reading has neither AC nor DC.
        if (m == 0 && (ac || dc))
            continue;
        if (neg && !mode.isSigned)
            continue;
        for (std::size_t i = 0; i < mode.ranges.size(); ++i)
            if (mode.ranges[i].prefix == r.prefix && (over || mode.ranges[i].decimals == dec)) {
                modeCode = static_cast<int>(m);
                rangeIndex = static_cast<int>(i);
                break;
            }
    }
    if (modeCode < 0)
        return {};
    const MainMode_ &mode = modes[static_cast<std::size_t>(modeCode)];
    // AC/DC beyond the mode's own: the status icons.
    if (ac && mode.acdc != Ac) f[Icon3] |= 0x02;
    if (dc && mode.acdc != Dc) f[Icon3] |= 0x01;
    if (r.has(MeterReading::Auto)) f[Icon1] |= 0x04;
    if (r.has(MeterReading::LowBattery)) f[Icon1] |= 0x01;
    if (r.has(MeterReading::Peak)) f[Icon1] |= 0x20;
    if (r.has(MeterReading::Rel)) f[Icon2] |= 0x10;
    if (r.has(MeterReading::Hold)) f[Icon3] |= 0x04;
    f[MainRange] = static_cast<std::uint8_t>(rangeIndex);
    if (modeCode == 5) {
        if (r.unit == "°C") f[MainRange] |= 0x20;
        if (r.unit == "°F") f[MainRange] |= 0x10;
    }
    // The search already required a signed mode for a negative reading, so the sign bit reads
    // back.
    if (neg) f[MainRange] |= 0x40;
    long counts = 0;
    if (over)
        f[MainRange] |= 0x80;
    else
        counts = std::labs(static_cast<long>(r.counts));
    // Counts must fit 18 bits: bits 16 and 17 go into the top of the mode byte and the rest into
    // High and Low.
    if (counts >= (1L << 18))
        return {};
    f[MainMode] = static_cast<std::uint8_t>(modeCode | ((counts >> 16) << 6));
    f[MainHigh] = static_cast<std::uint8_t>((counts >> 8) & 0xff);
    f[MainLow] = static_cast<std::uint8_t>(counts & 0xff);

    // No sub display: a mode that shows none there (the clock).
    f[SubMode] = 130;
    // No bar: blanked.
    f[BarStatus] = 0x10;
    // Each secondary reading fills either the bar (Unknown quantity) or the sub display. A later
    // one of the same kind overwrites an earlier one, and one that fits neither gives an empty
    // frame.
    for (const MeterReading &s : r.secondary) {
        const bool sneg = negative(s);
        if (s.quantity == Q::Unknown) {
            int range = -1;
            for (int i = 0; i < 4 && range < 0; ++i)
                if (kBarRange[i] == s.countRange && kBarDecimals[i] == decimals(s))
                    range = i;
            if (range < 0)
                return {};
            const long c = std::labs(static_cast<long>(s.counts));
            // Counts must be whole segments, 25 at most: range 2 needs multiples of 20, so 260
            // counts give 13 segments.
            if (c % kBarSteps[range] || c / kBarSteps[range] > 25)
                return {};
            f[BarStatus] = static_cast<std::uint8_t>(range | (sneg ? 0x04 : 0));
            f[BarValue] = static_cast<std::uint8_t>(c / kBarSteps[range]);
            continue;
        }
        const SubMode_ *found = nullptr;
        const int sdec = decimals(s);
        for (const SubMode_ &sm : subModes()) {
            if (sm.quantity != s.quantity || s.unit != sm.unit)
                continue;
            // The reading's Dc and Ac flags must match the sub mode's coupling exactly.
            if ((sm.acdc == Dc) != s.has(MeterReading::Dc) || (sm.acdc == Ac) != s.has(MeterReading::Ac))
                continue;
            if (sneg && !sm.isSigned)
                continue;
            // Frequency takes the reading's own prefix, but only 0 or 3; every other mode needs
            // its fixed prefix.
            const int prefix = sm.code == 6 ? s.prefix : sm.prefix;
            if (s.prefix != prefix || (sm.code == 6 && prefix != 0 && prefix != 3))
                continue;
            if (!s.has(MeterReading::Overload) && std::find(sm.points.begin(), sm.points.end(), sdec) == sm.points.end())
                continue;
            // decode ignores the overload bit for code 6, so a frequency overload cannot be
            // written.
            if (s.has(MeterReading::Overload) && sm.code == 6)
                continue;
            found = &sm;
            break;
        }
        if (!found)
            return {};
        f[SubMode] = static_cast<std::uint8_t>(found->code);
        // An overload has no decimals to write, so the mode's first listed point is used; decode
        // accepts that point.
        const int point = s.has(MeterReading::Overload) ? found->points.front() : sdec;
        // Only frequency can reach prefix 3 past the check above, so the kilo bit is set only for
        // it.
        f[SubRange] = static_cast<std::uint8_t>(point | (sneg ? 0x40 : 0) | (s.prefix == 3 ? 0x20 : 0) |
                                                (s.has(MeterReading::Overload) ? 0x80 : 0));
        const long c = s.has(MeterReading::Overload) ? 0 : std::labs(static_cast<long>(s.counts));
        if (c > 0xffff)
            return {};
        f[SubHigh] = static_cast<std::uint8_t>(c >> 8);
        f[SubLow] = static_cast<std::uint8_t>(c & 0xff);
    }
    f[Checksum] = checksum(f);
    return f;
}

// The mode and range are picked inside the tables, the masks keep the reserved bits clear and the
// checksum is written last, so the frame passes valid. Other fields vary, including unknown sub
// codes and bar bit 5, to reach decode's skip paths.
std::vector<std::uint8_t> Eev121gwProtocol::randomFrame(std::mt19937 &rng) const
{
    std::vector<std::uint8_t> f(kSize, 0);
    f[0] = kStart;
    for (std::size_t i = 1; i < 5; ++i)
        f[i] = static_cast<std::uint8_t>(rng());
    const auto &modes = mainModes();
    const int modeCode = pick(rng, static_cast<int>(modes.size()));
    const int range = pick(rng, static_cast<int>(modes[static_cast<std::size_t>(modeCode)].ranges.size()));
    // Counts are drawn below 60000, over the full 18 bits, or set to zero.
    long counts = chance(rng, 10) ? pick(rng, 1 << 18) : pick(rng, 60000);
    if (chance(rng, 5))
        counts = 0;
    f[MainMode] = static_cast<std::uint8_t>(modeCode | ((counts >> 16) << 6));
    f[MainRange] = static_cast<std::uint8_t>(range | (rng() & 0x70) | (chance(rng, 6) ? 0x80 : 0));
    f[MainHigh] = static_cast<std::uint8_t>((counts >> 8) & 0xff);
    f[MainLow] = static_cast<std::uint8_t>(counts & 0xff);
    // None of these codes is in subModes, so decode must skip the sub display for them.
    static const int others[] = {120, 125, 130, 135, 140, 150, 160, 170, 171, 172, 173, 190, 0, 3};
    const auto &subs = subModes();
    if (chance(rng, 80)) {
        const SubMode_ &sm = subs[static_cast<std::size_t>(pick(rng, static_cast<int>(subs.size())))];
        f[SubMode] = static_cast<std::uint8_t>(sm.code);
        // A table mode gets one of its own points, so decode keeps the sub reading.
        f[SubRange] = static_cast<std::uint8_t>(sm.points[static_cast<std::size_t>(pick(rng, static_cast<int>(sm.points.size())))]);
    } else {
        f[SubMode] = static_cast<std::uint8_t>(others[pick(rng, 14)]);
        f[SubRange] = static_cast<std::uint8_t>(pick(rng, 8));
    }
    // Bits 4 to 6 are random and the overload bit is occasional; bit 3, which valid rejects, stays
    // clear.
    f[SubRange] |= static_cast<std::uint8_t>((rng() & 0x70) | (chance(rng, 6) ? 0x80 : 0));
    const long sub = pick(rng, 65536);
    f[SubHigh] = static_cast<std::uint8_t>(sub >> 8);
    f[SubLow] = static_cast<std::uint8_t>(sub & 0xff);
    f[BarStatus] = static_cast<std::uint8_t>(rng() & 0x1f);
    // Bit 5 is sometimes set, which decode treats as no bar; bits 6 and 7 stay clear.
    f[BarValue] = static_cast<std::uint8_t>(rng() & (chance(rng, 10) ? 0x3f : 0x1f));
    f[Icon1] = static_cast<std::uint8_t>(rng());
    f[Icon2] = static_cast<std::uint8_t>(rng());
    f[Icon3] = static_cast<std::uint8_t>(rng() & 0x7f);
    f[Checksum] = checksum(f);
    return f;
}
