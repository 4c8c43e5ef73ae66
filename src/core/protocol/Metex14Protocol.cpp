/*
 * Decodes and encodes 14-byte packets: two mode letters, a value in bytes 2 to 8, a unit in bytes
 * 9 to 12 and a carriage return. parse() checks a packet against the mode and unit tables and
 * splits it; packetValid, decodePacket and encodePacket all rely on it, so decoding and encoding
 * share one test. A frame is one packet, or four when the protocol is set for four, and the last
 * three decode into the reading's secondary list. The encoder takes the first mode whose units and
 * flags fit a reading, and randomFrame keeps only packets that pass the same test, starting over
 * otherwise.
 */
#include "protocol/Metex14Protocol.h"

#include "protocol/DisplayDigits.h"

#include <array>
#include <limits>
#include <cstring>

namespace {

namespace dd = display_digits;
using Q = MeterReading::Quantity;

constexpr std::size_t kPacket = 14;

// The units a packet names (bytes 9 to 12, blanks ignored, any case).
struct Unit
{
    std::string_view text;
    std::string_view unit;
    int prefix;
};
// A row's index is its bit in kModeUnits, so rows must not be reordered without the masks
// following; 18 rows fit a 32-bit mask. No two texts differ only by case, so the case-blind lookup
// finds at most one row. The empty last row matches a blank unit field.
constexpr std::array<Unit, 18> kUnits = {{
    {"A", dd::kAmpere, 0}, {"mA", dd::kAmpere, -3}, {"uA", dd::kAmpere, -6},
    {"V", dd::kVolt, 0}, {"mV", dd::kVolt, -3},
    {"Ohm", dd::kOhm, 0}, {"KOhm", dd::kOhm, 3}, {"MOhm", dd::kOhm, 6},
    {"pF", dd::kFarad, -12}, {"nF", dd::kFarad, -9}, {"uF", dd::kFarad, -6},
    {"KHz", dd::kHertz, 3}, {"C", dd::kCelsius, 0}, {"F", dd::kFahrenheit, 0},
    {"DB", dd::kDecibel, 0}, {"dBm", dd::kDecibelMilliwatt, 0}, {"W", dd::kWatt, 0}, {"", "", 0},
}};

// Which units each mode may name, and what it measures.
struct Mode
{
    std::string_view letters;
    Q quantity;                // Unknown: the unit decides
    std::string_view units;    // the allowed kUnits texts, '|'-separated
    std::uint32_t flags;
};
constexpr std::string_view kAnyUnit = "A|mA|uA|V|mV|Ohm|KOhm|MOhm|pF|nF|uF|KHz|C|F|DB|dBm|W|";
// Letters are compared exactly, so "DB" (gain) and "dB" (power) are separate modes. A list ending
// in '|' also allows the empty unit. encodePacket takes the first row that fits, so the order
// decides which letters a reading gets.
constexpr std::array<Mode, 15> kModes = {{
    {"AC", Q::Unknown, "A|mA|uA|V|mV", MeterReading::Ac},
    {"DC", Q::Unknown, "A|mA|uA|V|mV", MeterReading::Dc},
    {"OH", Q::Resistance, "Ohm|KOhm|MOhm", 0},
    {"CA", Q::Capacitance, "pF|nF|uF", 0},
    {"TE", Q::Temperature, "C|F", 0},
    {"DI", Q::Diode, "V|mV", MeterReading::Diode},
    {"FR", Q::Frequency, "KHz", 0},
    {"DB", Q::Gain, "DB", 0},
    {"dB", Q::Power, "dBm", 0},
    {"WT", Q::Power, "W", 0},
    {"HF", Q::Hfe, "", 0},
    {"MN", Q::Unknown, kAnyUnit, MeterReading::Min},
    {"MX", Q::Unknown, kAnyUnit, MeterReading::Max},
    {"AG", Q::Unknown, kAnyUnit, MeterReading::Avg},
    // No mode letters: the unit alone says it (millivolts are the diode
    // test, no unit the hFE test or the logic probe).
    {"  ", Q::Unknown, "Ohm|KOhm|MOhm|pF|nF|uF|KHz|mV|V|", 0},
}};

// ASCII-only case folding: A to Z are lowered by adding 32 before each pair is compared.
bool sameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// Splits on '|' and compares each entry case-blind; a trailing '|' leaves an empty last entry, so
// "C|F|" accepts both "f" and "".
bool listed(std::string_view list, std::string_view text)
{
    for (;;) {
        const std::size_t bar = list.find('|');
        if (sameText(list.substr(0, bar), text))
            return true;
        if (bar == std::string_view::npos)
            return false;
        list.remove_prefix(bar + 1);
    }
}

Q quantityOfUnit(std::string_view unit, int prefix)
{
    if (unit == dd::kVolt) return Q::Voltage;
    if (unit == dd::kAmpere) return Q::Current;
    if (unit == dd::kOhm) return Q::Resistance;
    if (unit == dd::kFarad) return Q::Capacitance;
    if (unit == dd::kHertz) return Q::Frequency;
    if (unit == dd::kCelsius || unit == dd::kFahrenheit) return Q::Temperature;
    if (unit == dd::kDecibel) return Q::Gain;
    if (unit == dd::kDecibelMilliwatt || unit == dd::kWatt) return Q::Power;
    (void)prefix;
    return Q::Unknown;
}

// The characters of bytes `from` to `to`, blanks dropped.
std::string_view stripped(std::span<const std::uint8_t> p, int from, int to, char *out)
{
    // The caller's buffer must hold to - from + 1 characters, and the returned view points into
    // it, so it is valid only while that buffer lives.
    std::size_t n = 0;
    for (int i = from; i <= to; ++i) {
        if (p[i] != ' ')
            out[n++] = static_cast<char>(p[i]);
    }
    return std::string_view(out, n);
}

const Unit *unitOf(std::string_view text)
{
    for (const Unit &u : kUnits) {
        if (sameText(u.text, text))
            return &u;
    }
    return nullptr;
}

constexpr std::array<std::string_view, 8> kOverloads = {".OL", "O.L", "OL.", "OL", "-.OL", "-O.L", "-OL.", "-OL"};
constexpr std::array<std::string_view, 4> kLogic = {"READY", "FLOAT", "Hi", "Lo"};

// The length test rejects most values before the table scan. The comparison ignores case, so "ol"
// counts as an overload too.
bool isOverload(std::string_view text)
{
    // "-.OL" is the longest.
    if (text.size() < 2 || text.size() > 4)
        return false;
    for (std::string_view o : kOverloads) {
        if (sameText(o, text))
            return true;
    }
    return false;
}

bool isLogic(std::string_view text)
{
    // Unlike units and overloads, the logic words must match exactly in case.
    for (std::string_view l : kLogic) {
        if (l == text)
            return true;
    }
    return false;
}

// A number as the display shows it: a sign, one to five digits and at most
// one point.
bool isNumber(std::string_view text)
{
    int counts = 0, decimals = 0, digits = 0;
    return dd::countsOf(text, counts, decimals, digits) && digits <= 5;
}

} // namespace

std::vector<LineSettings> Metex14Protocol::lines() const
{
    if (m_fourPackets)
        return {LineSettings{9600, 7, 'N', 2, true, false}};
    return {LineSettings{1200, 7, 'N', 2, true, false}, LineSettings{600, 7, 'N', 2, true, false},
            LineSettings{9600, 7, 'N', 2, true, false}};
}

std::chrono::milliseconds Metex14Protocol::requestInterval() const
{
    // A 14-byte answer takes 233 ms at 600 bit/s (ten bits a character);
    // asking twice a second leaves room for the meter's own delay.
    return std::chrono::milliseconds(500);
}

namespace {

// Each unit's bit in a mode's mask of the units it may name.
constexpr std::uint32_t maskOf(std::string_view list)
{
    // Sets bit i for each kUnits row whose text equals a list entry exactly, e.g. "C|F" gives bits
    // 12 and 13.
    std::uint32_t mask = 0;
    for (;;) {
        const std::size_t bar = list.find('|');
        const std::string_view text = list.substr(0, bar);
        for (std::size_t i = 0; i < kUnits.size(); ++i) {
            if (kUnits[i].text == text)
                mask |= 1u << i;
        }
        if (bar == std::string_view::npos)
            return mask;
        list.remove_prefix(bar + 1);
    }
}

// Built at compile time, one mask per kModes row at the same index.
constexpr std::array<std::uint32_t, kModes.size()> kModeUnits = [] {
    std::array<std::uint32_t, kModes.size()> masks{};
    for (std::size_t i = 0; i < kModes.size(); ++i)
        masks[i] = maskOf(kModes[i].units);
    return masks;
}();

enum class Shows { Number, Overload, Logic };

// A packet taken apart; parse() is the whole test of one packet.
struct Packet
{
    const Mode *mode = nullptr;
    const Unit *unit = nullptr;
    // value views into valueText, so it stays usable only while this Packet stays where parse
    // filled it.
    char valueText[7];
    std::string_view value;
    Shows shows = Shows::Number;
};

bool parse(std::span<const std::uint8_t> p, Packet &out)
{
    // Steps: length and carriage return, printable ASCII in bytes 0 to 12, mode letters, a unit
    // the mode allows, then the value form. E.g. "DC" + "  1.234" + "  mV" + "\r" strips to value
    // "1.234" and unit "mV" (row 4), which the DC mask allows.
    if (p.size() != kPacket || p[13] != '\r')
        return false;
    for (int i = 0; i < 13; ++i) {
        if (p[i] < 0x20 || p[i] > 0x7E)
            return false;
    }
    std::size_t modeIndex = 0;
    while (modeIndex < kModes.size()
           && !(p[0] == std::uint8_t(kModes[modeIndex].letters[0]) && p[1] == std::uint8_t(kModes[modeIndex].letters[1])))
        ++modeIndex;
    if (modeIndex == kModes.size())
        return false;
    out.mode = &kModes[modeIndex];
    char unitText[4];
    out.unit = unitOf(stripped(p, 9, 12, unitText));
    // The unit's row index is its offset in kUnits, and the mode's mask must have that bit set.
    if (!out.unit || !(kModeUnits[modeIndex] & (1u << (out.unit - kUnits.data()))))
        return false;
    out.value = stripped(p, 2, 8, out.valueText);
    // An overload is accepted in any mode and with any allowed unit.
    if (isOverload(out.value)) {
        out.shows = Shows::Overload;
        return true;
    }
    if (isLogic(out.value)) {
        out.shows = Shows::Logic;
        // Logic words are valid only with blank mode letters and no unit.
        return out.mode->letters == "  " && out.unit->text.empty();
    }
    out.shows = Shows::Number;
    return isNumber(out.value);
}

} // namespace

bool Metex14Protocol::packetValid(std::span<const std::uint8_t> p)
{
    Packet packet;
    return parse(p, packet);
}

bool Metex14Protocol::decodePacket(std::span<const std::uint8_t> p, MeterReading &r)
{
    Packet packet;
    if (!parse(p, packet))
        return false;
    // Starts from a default reading, so no field of an earlier reading survives.
    r = MeterReading{};
    const Mode &mode = *packet.mode;
    const Unit &unit = *packet.unit;
    const std::string_view value = packet.value;

    r.display.assign(value);
    // Overloads and logic words keep four digit positions; only a number can raise this.
    r.digitCount = 4;
    if (packet.shows == Shows::Overload) {
        r.value = value.front() == '-' ? -std::numeric_limits<double>::infinity()
                                       : std::numeric_limits<double>::infinity();
        r.set(MeterReading::Overload);
        const std::size_t dot = value.find('.');
        const std::size_t start = value.front() == '-' ? 1 : 0;
        // The point counts from after the sign: "-O.L" has its dot at 2, minus the sign, so point
        // 1; "OL." gives 2.
        r.point = dot == std::string_view::npos ? 0 : static_cast<int>(dot - start);
    } else if (packet.shows == Shows::Logic) {
        r.value = value == "Hi" ? 1.0 : value == "Lo" ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    } else {
        int counts = 0, decimals = 0, digits = 0;
        dd::countsOf(value, counts, decimals, digits);
        r.value = dd::numberOf(value);
        r.counts = counts;
        r.digitCount = digits < 4 ? 4 : digits;
        // The point sits after digits minus decimals; if countsOf reports 4 digits and 3 decimals,
        // point is 1.
        r.point = decimals ? digits - decimals : 0;
    }
    // Four digit positions show 3999 at most, five (the 4 1/2-digit meters)
    // 19999.
    r.countRange = r.digitCount == 5 ? 20000 : 4000;
    r.prefix = unit.prefix;
    r.quantity = mode.quantity != Q::Unknown ? mode.quantity : quantityOfUnit(unit.unit, unit.prefix);
    r.flags |= mode.flags;
    // With blank letters the unit decides: millivolts become a diode reading, no unit an hFE
    // reading unless a logic word is shown, which keeps quantity Unknown and an empty unit.
    if (mode.letters == "  ") {
        if (unit.text == "mV") {
            r.quantity = Q::Diode;
            r.set(MeterReading::Diode);
        } else if (unit.text.empty() && packet.shows != Shows::Logic) {
            r.quantity = Q::Hfe;
        }
    }
    r.unit = r.quantity == Q::Hfe ? dd::kHfe : unit.unit;
    return true;
}

bool Metex14Protocol::valid(std::span<const std::uint8_t> frame) const
{
    if (frame.size() != frameSize())
        return false;
    // Each 14-byte slice must pass the packet test on its own.
    for (std::size_t at = 0; at < frame.size(); at += kPacket) {
        if (!packetValid(frame.subspan(at, kPacket)))
            return false;
    }
    return true;
}

bool Metex14Protocol::decode(std::span<const std::uint8_t> frame, MeterReading &reading) const
{
    if (frame.size() != frameSize())
        return false;
    // A reading decoded into again keeps the room of its secondary list.
    std::vector<MeterReading> secondary = std::move(reading.secondary);
    if (!decodePacket(frame.first(kPacket), reading))
        return false;
    secondary.resize(m_fourPackets ? 3 : 0);
    for (std::size_t i = 0; i < secondary.size(); ++i) {
        if (!decodePacket(frame.subspan((i + 1) * kPacket, kPacket), secondary[i]))
            return false;
    }
    reading.secondary = std::move(secondary);
    return true;
}

namespace {

// One packet showing `r`; false when no packet says that.
bool encodePacket(const MeterReading &r, std::uint8_t *p)
{
    // The first row with the reading's prefix and unit wins; an hFE reading matches the empty-text
    // row, which has prefix 0.
    const Mode *mode = nullptr;
    const bool hfe = r.quantity == Q::Hfe;
    std::string_view unitText;
    bool unitFound = false;
    for (const Unit &u : kUnits) {
        if (u.prefix == r.prefix && (u.unit == r.unit || (hfe && u.text.empty()))) {
            unitText = u.text;
            unitFound = true;
            break;
        }
    }
    if (!unitFound)
        return false;
    // Diode is left out of the comparison because a blank-mode millivolt packet decodes with the
    // Diode flag while that row's flags are 0. Since DI comes first, a diode reading in V or mV is
    // encoded with DI letters.
    const std::uint32_t modeFlags = r.flags & (MeterReading::Ac | MeterReading::Dc | MeterReading::Min
                                               | MeterReading::Max | MeterReading::Avg);
    for (const Mode &m : kModes) {
        if (!listed(m.units, unitText) || (m.flags & ~MeterReading::Diode) != modeFlags)
            continue;
        // For blank letters the reading's quantity must equal what decodePacket would derive from
        // the unit alone, so the packet decodes back the same.
        if (m.letters == "  ") {
            // What the unit alone makes of the display.
            const Q says = unitText == "mV" ? Q::Diode
                : unitText.empty()          ? (r.has(MeterReading::Overload) || !isLogic(r.display) ? Q::Hfe : Q::Unknown)
                                            : quantityOfUnit(r.unit, r.prefix);
            if (says != r.quantity)
                continue;
        } else if (m.quantity != Q::Unknown && m.quantity != r.quantity) {
            continue;
        } else if (m.quantity == Q::Unknown && r.quantity != quantityOfUnit(r.unit, r.prefix)) {
            continue;
        }
        mode = &m;
        break;
    }
    if (!mode)
        return false;
    std::memset(p, ' ', kPacket);
    p[0] = std::uint8_t(mode->letters[0]);
    p[1] = std::uint8_t(mode->letters[1]);
    std::string_view text = r.display;
    // Seven characters fill bytes 2 to 8; without a sign only six remain, since byte 2 holds the
    // sign alone.
    if (text.size() > 7)
        return false;
    // The sign in byte 2, the rest right-aligned in bytes 3 to 8.
    if (!text.empty() && text.front() == '-') {
        p[2] = '-';
        text.remove_prefix(1);
    }
    if (text.size() > 6)
        return false;
    // Right-aligned to end at byte 8: "1.234" fills bytes 4 to 8.
    std::memcpy(p + 9 - text.size(), text.data(), text.size());
    // The unit is right-aligned to end at byte 12.
    std::memcpy(p + 13 - unitText.size(), unitText.data(), unitText.size());
    p[13] = '\r';
    // The finished packet must pass parse, so a display that is no number, overload or allowed
    // logic word is refused.
    return Metex14Protocol::packetValid(std::span<const std::uint8_t>(p, kPacket));
}

} // namespace

bool Metex14Encoder::encode(const MeterReading &r, Bytes &frame) const
{
    const std::size_t packets = m_protocol.fourPackets() ? 4 : 1;
    // A single-packet protocol takes no secondary readings, a four-packet one exactly three.
    if (r.secondary.size() != packets - 1)
        return false;
    Bytes f(packets * kPacket);
    if (!encodePacket(r, f.data()))
        return false;
    for (std::size_t i = 1; i < packets; ++i) {
        if (!encodePacket(r.secondary[i - 1], f.data() + i * kPacket))
            return false;
    }
    // frame is replaced only when every packet encoded.
    frame = std::move(f);
    return true;
}

ProtocolEncoder::Bytes Metex14Encoder::randomFrame(std::mt19937 &rng) const
{
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::size_t packets = m_protocol.fourPackets() ? 4 : 1;
    Bytes f(packets * kPacket, ' ');
    for (std::size_t k = 0; k < packets; ++k) {
        std::uint8_t *p = f.data() + k * kPacket;
        const Mode &mode = kModes[pick(int(kModes.size()))];
        // Any unit the mode allows.
        std::vector<std::string_view> units;
        for (std::string_view list = mode.units;;) {
            const std::size_t bar = list.find('|');
            units.push_back(list.substr(0, bar));
            if (bar == std::string_view::npos)
                break;
            list.remove_prefix(bar + 1);
        }
        const std::string_view unit = units[pick(int(units.size()))];
        std::string value;
        // One pick in fourteen gives an overload; a logic word needs pick 1 plus blank letters and
        // no unit, so every other case gets a number.
        const int form = pick(14);
        if (form == 0) {
            // Only the four unsigned forms are drawn; a sign may come from byte 2 below.
            value = std::string(kOverloads[pick(4)]);
        } else if (form == 1 && mode.letters == "  " && unit.empty()) {
            value = std::string(kLogic[pick(4)]);
        } else {
            const int digits = pick(3) == 0 ? 5 : 4;
            const int counts = pick(8) == 0 ? 0 : pick(digits == 5 ? 20000 : 4000);
            std::string d = std::to_string(counts);
            // Pads to the digit count: counts 42 with four digits gives "0042".
            d.insert(0, digits - d.size(), '0');
            const int point = pick(digits);
            if (point > 0)
                d.insert(point, 1, '.');
            // Meters show zeros left of the first digit of the point dark.
            std::size_t first = 0;
            // Drops zeros not directly before the point: point 2 makes "00.42", the loop stops at
            // the zero before '.', leaving "0.42".
            while (first + 1 < d.size() && d[first] == '0' && d[first + 1] != '.')
                ++first;
            value = d.substr(first);
        }
        p[0] = std::uint8_t(mode.letters[0]);
        p[1] = std::uint8_t(mode.letters[1]);
        // Logic words never get a sign.
        p[2] = pick(3) == 0 && value != "Hi" && value != "Lo" && value != "READY" && value != "FLOAT" ? '-' : ' ';
        std::memcpy(p + 9 - value.size(), value.data(), value.size());
        // Units come as the meters write them, in either case now and then.
        std::string u(unit);
        // Uppercasing a unit still parses, since unit lookup ignores case.
        if (pick(8) == 0) {
            for (char &c : u)
                c = c >= 'a' && c <= 'z' ? char(c - 32) : c;
        }
        std::memcpy(p + 13 - u.size(), u.data(), u.size());
        p[13] = '\r';
        // A rejected packet restarts the whole frame, discarding packets already built.
        if (!Metex14Protocol::packetValid(std::span<const std::uint8_t>(p, kPacket)))
            return randomFrame(rng);
    }
    return f;
}
