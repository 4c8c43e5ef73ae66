/*
 * Checks, decodes, encodes and randomly generates VC-96 frames: bytes 0–2 hold the mode word, byte
 * 3 the sign, bytes 4–8 a five-character value, bytes 9–10 the unit and bytes 11–12 CR LF. decode
 * runs valid first, so its later lookups need no checks of their own. encode returns an empty
 * vector whenever a part of the reading has no place in this layout.
 */
#include "protocol/Vc96Protocol.h"

#include "protocol/ReadingText.h"

#include <algorithm>
#include <cstring>

using namespace readingtext;

namespace {

constexpr std::size_t kSize = 13;

enum class Mode { Dc, Ac, Ohm, Beep, Diode, Hfe, None };

// Compares the first three bytes case-sensitively; callers test the frame size first.
Mode modeOf(std::span<const std::uint8_t> f)
{
    auto is = [&](const char *w) { return std::memcmp(f.data(), w, 3) == 0; };
    if (is("DC ")) return Mode::Dc;
    if (is("AC ")) return Mode::Ac;
    if (is("OHM")) return Mode::Ohm;
    if (is("BEP")) return Mode::Beep;
    if (is("DIO")) return Mode::Diode;
    if (is("hfe")) return Mode::Hfe;
    return Mode::None;
}

// Drops every blank, so " K" and "K " both give "K".
std::string stripped(std::span<const std::uint8_t> f, std::size_t from, std::size_t to)
{
    std::string s;
    for (std::size_t i = from; i < to; ++i)
        if (f[i] != ' ')
            s += static_cast<char>(f[i]);
    return s;
}

// Strips one leading minus first, so "-OL" counts as overload.
bool isOverload(const std::string &v)
{
    std::string t = v;
    if (!t.empty() && t[0] == '-')
        t.erase(0, 1);
    return t == ".OL" || t == "O.L" || t == "OL." || t == "OL";
}

// The unit field: the prefix it carries, and whether it names volts or
// amperes ('V', 'A') or nothing (resistance's k/M, or blank).
struct Unit {
    int prefix;
    char base;
};

bool unitOf(const std::string &u, Unit &out)
{
    static const struct { const char *text; Unit unit; } table[] = {
        {"V", {0, 'V'}}, {"mV", {-3, 'V'}}, {"A", {0, 'A'}}, {"mA", {-3, 'A'}}, {"uA", {-6, 'A'}},
        // The meter writes kilo as an upper-case K.
        {"K", {3, 0}}, {"k", {3, 0}}, {"M", {6, 0}}, {"", {0, 0}},
    };
    for (const auto &e : table)
        if (u == e.text) {
            out = e.unit;
            return true;
        }
    return false;
}

// DC and AC need volts or amperes, resistance and continuity a bare K, M or blank, diode V, mV or
// blank, and hFE only blank.
bool unitFits(Mode m, const Unit &u)
{
    switch (m) {
    case Mode::Dc: case Mode::Ac: return u.base != 0;
    case Mode::Ohm: case Mode::Beep: return u.base == 0;
    case Mode::Diode: return u.base == 'V' || (u.base == 0 && u.prefix == 0);
    case Mode::Hfe: return u.base == 0 && u.prefix == 0;
    default: return false;
    }
}

} // namespace

std::vector<LineSettings> Vc96Protocol::lines() const
{
    return {LineSettings{1200, 8, 'N', 2, true, false}};
}

bool Vc96Protocol::valid(std::span<const std::uint8_t> f) const
{
    // The size test comes first so the byte indexing after it stays inside the frame.
    if (f.size() != kSize || f[11] != '\r' || f[12] != '\n')
        return false;
    Mode m = modeOf(f);
    if (m == Mode::None)
        return false;
    if (f[3] != ' ' && f[3] != '-')
        return false;
    Unit u;
    if (!unitOf(stripped(f, 9, 11), u) || !unitFits(m, u))
        return false;
    const std::string v = stripped(f, 4, 9);
    // Overload letters would fail the digit check, so they return early.
    if (isOverload(v))
        return true;
    int points = 0;
    for (std::size_t i = 4; i < 9; ++i) {
        if (f[i] == '.')
            ++points;
        else if (f[i] != ' ' && (f[i] < '0' || f[i] > '9'))
            return false;
    }
    // Four digit positions: with the point, or after a blank without it.
    return points == 1 || (points == 0 && f[4] == ' ');
}

bool Vc96Protocol::decode(std::span<const std::uint8_t> f, MeterReading &r) const
{
    if (!valid(f))
        return false;
    // Reset so nothing of an earlier reading survives; unitOf below cannot fail because valid
    // already ran it.
    r = MeterReading{};
    using Q = MeterReading::Quantity;
    const Mode m = modeOf(f);
    Unit u{};
    unitOf(stripped(f, 9, 11), u);
    r.prefix = u.prefix;
    r.countRange = 4000;
    switch (m) {
    case Mode::Dc:
    case Mode::Ac:
        r.quantity = u.base == 'V' ? Q::Voltage : Q::Current;
        r.unit = u.base == 'V' ? "V" : "A";
        r.set(m == Mode::Dc ? MeterReading::Dc : MeterReading::Ac);
        break;
    case Mode::Ohm:
        r.quantity = Q::Resistance;
        r.unit = "Ω";
        break;
    case Mode::Beep:
        // The meter beeps below its threshold but sends the resistance
        // (sigrok-cli 0.7.2 passes these frames over).
        r.quantity = Q::Continuity;
        r.unit = "Ω";
        r.set(MeterReading::Beep);
        break;
    case Mode::Diode:
        r.quantity = Q::Diode;
        r.unit = "V";
        r.set(MeterReading::Diode);
        r.set(MeterReading::Dc);
        break;
    case Mode::Hfe:
        r.quantity = Q::Hfe;
        r.unit = "hFE";
        break;
    default:
        return false;
    }
    // The sign comes only from byte 3; a minus inside the value field is dropped before
    // setOverload.
    const bool neg = f[3] == '-';
    std::string v = stripped(f, 4, 9);
    if (isOverload(v)) {
        if (v[0] == '-')
            v.erase(0, 1);
        setOverload(r, neg, v);
        r.digitCount = 4;
        return true;
    }
    // The raw five bytes keep blanks in place. With no point, byte 4 is the blank valid required,
    // and dropping it leaves four digits: " 1234" becomes "1234".
    std::string text(reinterpret_cast<const char *>(f.data()) + 4, 5);
    if (text.find('.') == std::string::npos)
        text.erase(0, 1);
    setDigits(r, neg, text);
    return true;
}

std::vector<std::uint8_t> Vc96Protocol::encode(const MeterReading &r) const
{
    using Q = MeterReading::Quantity;
    std::string mode, unit;
    // Only prefixes the unit field can show succeed: 0 and -3 for V and A, and -6 only for A as
    // "uA". A voltage at prefix -6 gives an empty frame.
    auto prefixed = [&](const char *base) -> bool {
        switch (r.prefix) {
        case 0: unit = base; return true;
        case -3: unit = std::string("m") + base; return true;
        case -6: if (std::strcmp(base, "A") == 0) { unit = "uA"; return true; } return false;
        default: return false;
        }
    };
    switch (r.quantity) {
    case Q::Voltage:
    case Q::Current:
        mode = r.has(MeterReading::Ac) ? "AC " : "DC ";
        if (!prefixed(r.quantity == Q::Voltage ? "V" : "A"))
            return {};
        break;
    case Q::Resistance:
    case Q::Continuity:
        mode = r.quantity == Q::Resistance ? "OHM" : "BEP";
        if (r.prefix == 3) unit = "K"; else if (r.prefix == 6) unit = "M"; else if (r.prefix != 0) return {};
        break;
    case Q::Diode:
        mode = "DIO";
        if (!prefixed("V"))
            return {};
        break;
    case Q::Hfe:
        mode = "hfe";
        break;
    default:
        return {};
    }
    std::string value;
    const bool neg = negative(r);
    if (r.has(MeterReading::Overload)) {
        // The sign has its own byte, so the overload text goes in without it, padded on the left
        // to five characters: "OL" becomes "   OL".
        value = r.display.substr(neg ? 1 : 0);
        value.insert(0, 5 - std::min<std::size_t>(5, value.size()), ' ');
    } else {
        std::string p = positions(r, 4);
        if (p.size() != 4)
            return {};
        // Positions "1234" with point 1 give "1.234"; with no point a leading blank makes the
        // fifth character.
        if (r.point > 0)
            value = p.substr(0, static_cast<std::size_t>(r.point)) + "." + p.substr(static_cast<std::size_t>(r.point));
        else
            value = " " + p;
    }
    // Units are right-aligned in two bytes, so "V" becomes " V" and hFE's empty unit becomes two
    // blanks.
    unit.insert(0, 2 - std::min<std::size_t>(2, unit.size()), ' ');
    std::string s = mode + (neg ? "-" : " ") + value + unit + "\r\n";
    // Rejects anything not 13 bytes long, such as an overload text longer than five characters.
    if (s.size() != kSize)
        return {};
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

std::vector<std::uint8_t> Vc96Protocol::randomFrame(std::mt19937 &rng) const
{
    static const char *modes[] = {"DC ", "AC ", "OHM", "BEP", "DIO", "hfe"};
    const int m = pick(rng, 6);
    static const char *vaUnits[] = {" V", "mV", " A", "mA", "uA"};
    static const char *ohmUnits[] = {"  ", " K", "K ", " M"};
    static const char *dioUnits[] = {" V", "mV", "  "};
    // The unit lists follow the mode index (0–1 DC/AC, 2–3 OHM/BEP, 4 DIO, 5 hfe), so every frame
    // passes unitFits.
    std::string unit = m < 2 ? vaUnits[pick(rng, 5)] : m < 4 ? ohmUnits[pick(rng, 4)] : m == 4 ? dioUnits[pick(rng, 3)] : "  ";
    std::string value;
    if (chance(rng, 10)) {
        static const char *ol[] = {" .OL ", "  O.L", " OL. ", "   OL"};
        value = ol[pick(rng, 4)];
    } else {
        int point = pick(rng, 4);
        std::string p = randomPositions(rng, 4, 9, point);
        value = point ? p.substr(0, static_cast<std::size_t>(point)) + "." + p.substr(static_cast<std::size_t>(point)) : " " + p;
    }
    std::string s = std::string(modes[m]) + (chance(rng, 30) ? "-" : " ") + value + unit + "\r\n";
    return std::vector<std::uint8_t>(s.begin(), s.end());
}
