/*
 * Turns sigrok-cli's analog output lines and our MeterReadings into Normalized values and reports,
 * frame by frame, where the two sides disagree. The numbers on both sides go through
 * canonicalDigits, which folds the unit prefix into a decimal exponent, so values are compared as
 * digit strings and never as floats. compareFrames parses the reference lines, lets an Adjust
 * change either side, then compares the display counts and the fields of each display in order.
 * matchResolution, meant to be called from an Adjust, reparses digit strings with decimal and
 * rounds them with stripZeros, compareMagnitude and increment.
 */
#include "Normalized.h"

#include "SigrokRun.h"

#include <array>
#include <cmath>
#include <utility>

namespace sigrokcheck {

namespace {

// fromReading maps a unit given as kOhmSign to kOhm, so both ohm code points compare equal.
const std::string kOhm = "\u03a9";       // our spelling
const std::string kOhmSign = "\u2126";   // sigrok's

// sigrok's unit words and ours for them.
const std::array<std::pair<std::string_view, std::string_view>, 26> kUnits = {{
    {"V", "V"}, {"A", "A"}, {"\u2126", "\u03a9"}, {"\u03a9", "\u03a9"}, {"F", "F"}, {"K", "K"},
    {"\u00b0C", "\u00b0C"}, {"\u00b0F", "\u00b0F"}, {"Hz", "Hz"}, {"%", "%"}, {"s", "s"}, {"S", "S"},
    {"dBu", "dBm"}, {"dBv", "dBV"}, {"dBm", "dBm"}, {"dBV", "dBV"}, {"dB", "dB"}, {"ppm", "ppm"},
    {"RPM", "RPM"}, {"VA", "VA"}, {"W", "W"}, {"Wh", "Wh"}, {"hPa", "hPa"}, {"%rF", "%rF"},
    {"\u00b0", "\u00b0"}, {"H", "H"},
}};

// Multi-byte prefixes such as the micro sign work because starts_with compares bytes; a unit word
// is tried here only after knownUnit fails on the whole word, so "dBm" stays dBm.
const std::array<std::pair<std::string_view, int>, 11> kPrefixes = {{
    {"f", -15}, {"p", -12}, {"n", -9}, {"\u00b5", -6}, {"\u03bc", -6}, {"u", -6}, {"m", -3},
    {"k", 3}, {"M", 6}, {"G", 9}, {"T", 12},
}};

// An empty word gives an empty unit ("no unit"), which differs from nullopt ("unknown word");
// matching is exact, so "mV" is unknown here.
std::optional<std::string> knownUnit(std::string_view word)
{
    if (word.empty())
        return std::string();
    for (const auto &[theirs, ours] : kUnits)
        if (word == theirs)
            return std::string(ours);
    return std::nullopt;
}

// "1.2345" with the decimal exponent of the unit's prefix -> "12345e-4";
// nullopt unless it is a plain decimal number.
std::optional<std::string> canonicalDigits(std::string_view text, int prefix)
{
    // Trace: "-1.2345" with prefix 0 gives mantissa "12345", decimals 4, result "-12345e-4"; "0.0"
    // with prefix -3 gives "0e-4". A second '.', a space or a lone sign yields nullopt.
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string mantissa;
    int decimals = 0;
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            mantissa += c;
            if (point)
                ++decimals;
        } else {
            return std::nullopt;
        }
    }
    if (mantissa.empty())
        return std::nullopt;
    // Leading zeros go, but a zero keeps its sign: "-0.000" becomes "-0e-3", as the header
    // requires.
    const std::size_t first = mantissa.find_first_not_of('0');
    mantissa = first == std::string::npos ? "0" : mantissa.substr(first);
    return (negative ? "-" : "") + mantissa + "e" + std::to_string(prefix - decimals);
}

// Spaces are stripped from both ends, '\r' only from the end.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Parsed form of a digits string, so that matchResolution can line up two resolutions.
struct Decimal
{
    bool negative = false;
    std::string mantissa; // no leading zeros, "0" for zero
    int exponent = 0;
};

std::optional<Decimal> decimal(const std::string &digits)
{
    const std::size_t e = digits.find('e');
    // "OL", "-OL", "" and "?text" have no numeric form, so matchResolution leaves such readings
    // alone.
    if (digits.empty() || e == std::string::npos || digits[0] == '?')
        return std::nullopt;
    Decimal d;
    d.negative = digits[0] == '-';
    d.mantissa = digits.substr(d.negative ? 1 : 0, e - (d.negative ? 1 : 0));
    // A digits string of just "-" or with a non-digit mantissa is rejected here.
    if (d.mantissa.empty() || d.mantissa.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    d.exponent = std::stoi(digits.substr(e + 1));
    return d;
}

// |a| - |b| compared as decimal digit strings without leading zeros.
int compareMagnitude(const std::string &a, const std::string &b)
{
    // With no leading zeros, the longer string is the larger number, and strings of equal length
    // compare numerically as text.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string stripZeros(std::string s)
{
    // An all-zero or empty string becomes "0", so zero has one spelling.
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string::npos ? "0" : s.substr(first);
}

// `digits` (decimal) plus one in the last place.
std::string increment(std::string digits)
{
    // Carries through trailing nines: "199" becomes "200", "99" becomes "100".
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
        digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0)
        digits.insert(digits.begin(), '1');
    else
        ++digits[static_cast<std::size_t>(i)];
    return digits;
}

} // namespace

void matchResolution(Normalized &ours, const Normalized &reference)
{
    const auto a = decimal(ours.digits);
    const auto b = decimal(reference.digits);
    // Non-numeric displays and equal exponents need no change.
    if (!a || !b || a->exponent == b->exponent)
        return;
    if (b->exponent < a->exponent) {
        // Finer reference: equal when it only adds zeros.
        const std::size_t extra = static_cast<std::size_t>(a->exponent - b->exponent);
        // Example: ours "12e-1" (1.2) against reference "1200e-3" gives extra 2 and padded "1200",
        // a match, so ours takes "1200e-3". A zero matches whatever its sign.
        const std::string padded = a->mantissa == "0" ? "0" : a->mantissa + std::string(extra, '0');
        if (padded == b->mantissa && (a->negative == b->negative || padded == "0"))
            ours.digits = reference.digits;
        return;
    }
    // Coarser reference: ours rounded to its last place, either way on a tie.
    const std::size_t drop = static_cast<std::size_t>(b->exponent - a->exponent);
    // When ours has no more digits than are dropped, kept is "0" and rest is left-padded: ours
    // "5e-3" against reference "0e-1" gives rest "05", compared below as "5" against "50".
    std::string kept = a->mantissa.size() > drop ? a->mantissa.substr(0, a->mantissa.size() - drop) : "0";
    std::string rest = a->mantissa.size() > drop ? a->mantissa.substr(a->mantissa.size() - drop)
                                                 : std::string(drop - a->mantissa.size(), '0') + a->mantissa;
    kept = stripZeros(kept);
    const std::string half = "5" + std::string(drop - 1, '0');
    // Example: ours "1234e-4" against reference "1e-1" drops 3 digits, rest "234" is below half
    // "500", so only "1" is tried. Ours "15e-1" against "2e0" is a tie, so both "1" and "2" are
    // tried and "2" matches.
    const int vsHalf = compareMagnitude(stripZeros(rest), stripZeros(half));
    std::vector<std::string> candidates;
    if (vsHalf <= 0)
        candidates.push_back(kept);
    if (vsHalf >= 0)
        candidates.push_back(increment(kept));
    for (const std::string &c : candidates)
        if (c == b->mantissa && (a->negative == b->negative || c == "0")) {
            ours.digits = reference.digits;
            return;
        }
}

const std::set<std::string> &comparedFlags()
{
    // Built once on first call and shared by fromSigrokLine and comparisons.
    static const std::set<std::string> flags = {"AUTO", "HOLD", "REL", "MIN", "MAX", "DIODE", "AVG"};
    return flags;
}

std::string Normalized::text() const
{
    // A blank display shows as "(blank)" so it stays visible in messages; flags come out in set
    // order.
    std::string s = digits.empty() ? std::string("(blank)") : digits;
    if (!unit.empty())
        s += ' ' + unit;
    if (ac)
        s += " AC";
    if (dc)
        s += " DC";
    for (const std::string &f : flags)
        s += ' ' + f;
    return s;
}

std::optional<Normalized> fromSigrokLine(std::string_view line)
{
    // "<channel>: <number> <prefix><unit>[ <FLAG>]..."
    const std::size_t colon = line.find(": ");
    // A line without ": ", or with an empty channel, is not a reading.
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    Normalized n;
    n.source = std::string(line);
    n.channel = std::string(line.substr(0, colon));
    std::string_view rest = line.substr(colon + 2);
    const std::size_t numberEnd = rest.find(' ');
    const std::string_view number = rest.substr(0, numberEnd);
    // With no space after the number there is no unit and no flag text.
    rest = numberEnd == std::string_view::npos ? std::string_view() : rest.substr(numberEnd + 1);
    while (!rest.empty() && rest.back() == '\r')
        rest.remove_suffix(1);

    const std::size_t unitEnd = rest.find(' ');
    const std::string_view unitWord = rest.substr(0, unitEnd);
    // flagText keeps its leading space; the loop below trims it.
    std::string_view flagText = unitEnd == std::string_view::npos ? std::string_view() : rest.substr(unitEnd);

    int prefix = 0;
    if (auto unit = knownUnit(unitWord)) {
        n.unit = *unit;
    } else {
        bool found = false;
        for (const auto &[word, exponent] : kPrefixes) {
            if (unitWord.starts_with(word)) {
                if (auto u = knownUnit(unitWord.substr(word.size()))) {
                    n.unit = *u;
                    prefix = exponent;
                    found = true;
                    break;
                }
            }
        }
        // An unknown unit is kept as "?word" with prefix 0, so the line still counts as a reading
        // but cannot equal ours.
        if (!found)
            n.unit = "?" + std::string(unitWord);
    }

    if (number == "inf" || number == "+inf")
        n.digits = "OL";
    else if (number == "-inf")
        n.digits = "-OL";
    else if (number == "nan" || number == "-nan")
        n.digits.clear();
    else if (auto d = canonicalDigits(number, prefix))
        n.digits = *d;
    else
        return std::nullopt;

    while (!flagText.empty()) {
        flagText = trim(flagText);
        const std::size_t end = flagText.find(' ');
        const std::string word(flagText.substr(0, end));
        flagText = end == std::string_view::npos ? std::string_view() : flagText.substr(end);
        // Stops once only spaces or a trailing '\r' remain; a repeated flag is stored once by the
        // set.
        if (word.empty())
            break;
        if (word == "AC")
            n.ac = true;
        else if (word == "DC")
            n.dc = true;
        else if (comparedFlags().count(word))
            n.flags.insert(word);
        else
            n.otherFlags.insert(word);
    }
    return n;
}

Normalized fromReading(const MeterReading &r)
{
    Normalized n;
    const std::string_view shown = trim(r.display);
    // The sign comes from the display, or from a negative infinite value when the display has
    // none.
    const bool negative = (!shown.empty() && shown.front() == '-') || (std::isinf(r.value) && r.value < 0);
    // The Overload flag is tested before emptiness, so a blank display with Overload set still
    // reads "OL".
    if (r.has(MeterReading::Overload) || shown.find("OL") != std::string_view::npos)
        n.digits = negative ? "-OL" : "OL";
    else if (shown.empty())
        n.digits.clear();
    else if (auto d = canonicalDigits(shown, r.prefix))
        n.digits = *d;
    else
        n.digits = "?" + std::string(shown);

    if (r.unit == "hFE")
        n.unit.clear();
    else if (r.unit == kOhmSign)
        n.unit = kOhm;
    else
        n.unit = r.unit;

    n.ac = r.has(MeterReading::Ac);
    n.dc = r.has(MeterReading::Dc);
    const std::pair<MeterReading::Flag, const char *> words[] = {
        {MeterReading::Auto, "AUTO"}, {MeterReading::Hold, "HOLD"}, {MeterReading::Rel, "REL"},
        {MeterReading::Min, "MIN"},   {MeterReading::Max, "MAX"},   {MeterReading::Avg, "AVG"},
        {MeterReading::Diode, "DIODE"},
    };
    for (const auto &[flag, word] : words)
        if (r.has(flag))
            n.flags.insert(word);
    // The DIODE flag comes from either the flag or the quantity; the set keeps one copy.
    if (r.quantity == MeterReading::Quantity::Diode)
        n.flags.insert("DIODE");
    // Used only in messages, showing the raw display, prefix and unit.
    n.source = r.display + " (prefix " + std::to_string(r.prefix) + ") " + r.unit;
    return n;
}

std::vector<std::string> compareFrames(const std::vector<std::vector<std::uint8_t>> &frames,
                                       const std::vector<std::vector<Normalized>> &ours,
                                       const std::vector<std::vector<std::string>> &reference,
                                       const Adjust &adjust)
{
    std::vector<std::string> messages;
    // Missing frames are reported once; only the common leading frames are compared below.
    if (reference.size() != frames.size())
        messages.push_back("sigrok-cli dealt with " + std::to_string(reference.size()) + " of "
                           + std::to_string(frames.size()) + " frames");
    if (ours.size() != frames.size())
        messages.push_back("our side decoded " + std::to_string(ours.size()) + " of " + std::to_string(frames.size())
                           + " frames");
    const std::size_t count = std::min({frames.size(), ours.size(), reference.size()});
    for (std::size_t i = 0; i < count; ++i) {
        // Copied so that an Adjust can edit our side without changing the caller's vectors.
        std::vector<Normalized> mine = ours[i];
        std::vector<Normalized> theirs;
        // Reference lines that are not readings are dropped before the counts are compared.
        for (const std::string &line : reference[i])
            if (auto n = fromSigrokLine(line))
                theirs.push_back(std::move(*n));
        if (adjust)
            adjust(i, frames[i], mine, theirs);

        const std::string head = "frame " + std::to_string(i) + " [" + hex(frames[i]) + "]: ";
        // Differing counts give one message listing all displays of ours and every raw reference
        // line, and the fields are not compared.
        if (mine.size() != theirs.size()) {
            std::string m = head + "ours shows " + std::to_string(mine.size()) + " reading(s), sigrok-cli "
                + std::to_string(theirs.size());
            for (const Normalized &n : mine)
                m += "; ours " + n.text();
            for (const std::string &line : reference[i])
                m += "; sigrok-cli '" + line + "'";
            messages.push_back(m);
            continue;
        }
        for (std::size_t k = 0; k < mine.size(); ++k) {
            const Normalized &a = mine[k];
            const Normalized &b = theirs[k];
            // operator== looks only at the compared fields, so channel, otherFlags and source
            // never cause a message.
            if (a == b)
                continue;
            std::string fields;
            auto add = [&](bool differs, const char *name) {
                if (differs)
                    fields += fields.empty() ? name : std::string(", ") + name;
            };
            add(a.digits != b.digits, "digits");
            add(a.unit != b.unit, "unit");
            add(a.ac != b.ac, "AC");
            add(a.dc != b.dc, "DC");
            add(a.flags != b.flags, "flags");
            messages.push_back(head + "display " + std::to_string(k) + ": ours " + a.text() + " [" + a.source
                               + "], sigrok-cli " + b.text() + " ['" + b.source + "']: " + fields + " differ");
        }
    }
    return messages;
}

std::vector<std::string> compareFrames(const std::vector<std::vector<std::uint8_t>> &frames, const Decode &decode,
                                       const std::vector<std::vector<std::string>> &reference,
                                       const Adjust &adjust)
{
    // Each frame's bytes are passed to decode as a span over the vector; the results line up with
    // frames by index.
    std::vector<std::vector<Normalized>> ours;
    ours.reserve(frames.size());
    for (const auto &frame : frames)
        ours.push_back(decode(frame));
    return compareFrames(frames, ours, reference, adjust);
}

} // namespace sigrokcheck
