/*
 * Builds the output lines for decoded meter frames, appending to the caller's string rather than
 * returning one. appendText writes a tab-separated line from the decoder's reading texts.
 * Json::append writes one object per frame from those texts and the LCD state. appendReadingJson
 * writes one from a MeterReading, with its secondary displays, followed by the decoder's trailing
 * fields. Every JSON string goes through appendJsonString, and the nested objects are built from
 * literal keys that carry their own leading '{' or ','.
 */
#include "display/FrameLines.h"

#include "protocol/MeterDecoder.h"
#include "protocol/MeterReading.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

// The keys of the "visible" object, each with its quotes and colon, built
// once from the panel's element names.
const std::array<std::string, kLcdElementCount> &visibleKeys()
{
    // Built once, on first use; key 0 begins with '{' and the others with ',', so writing each key
    // followed by its value forms the whole object.
    static const std::array<std::string, kLcdElementCount> keys = [] {
        std::array<std::string, kLcdElementCount> k;
        for (std::size_t i = 0; i < kLcdElementCount; ++i) {
            k[i].assign(1, i == 0 ? '{' : ',');
            FrameLines::appendJsonString(k[i], lcdElementName(static_cast<LcdElement>(i)));
            k[i] += ':';
        }
        return k;
    }();
    return keys;
}

void appendInteger(std::string &out, long value)
{
    char digits[24];
    // A 64-bit long needs at most 20 characters with its sign, so 24 always suffice.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void appendOptional(std::string &out, const std::optional<int> &value)
{
    // An absent value is written as JSON null.
    if (value)
        appendInteger(out, *value);
    else
        out += "null";
}

void appendBool(std::string &out, bool value)
{
    out += value ? "true" : "false";
}

// Readings are whole display counts (overloads 4001 and -4001).
long readingCount(const MeterDecoder &decoded)
{
    return static_cast<long>(decoded.reading().ReadingNumber);
}

const char *quantityName(MeterReading::Quantity q)
{
    using Q = MeterReading::Quantity;
    switch (q) {
    case Q::Unknown: break;
    case Q::Voltage: return "voltage";
    case Q::Current: return "current";
    case Q::Resistance: return "resistance";
    case Q::Continuity: return "continuity";
    case Q::Diode: return "diode";
    case Q::Capacitance: return "capacitance";
    case Q::Frequency: return "frequency";
    case Q::DutyCycle: return "duty_cycle";
    case Q::Temperature: return "temperature";
    case Q::Power: return "power";
    case Q::Gain: return "gain";
    case Q::Conductance: return "conductance";
    case Q::Percent: return "percent";
    case Q::Hfe: return "hfe";
    }
    // Unknown, or any value the switch does not list, gives the empty string.
    return "";
}

// The number as the display shows it: as many decimals as it has digits
// after its point, so "1.200" stays 1.200 and a shown "-0.000" keeps its
// sign. Overload is a string, to keep its sign; no number is null.
void appendReadingValue(std::string &out, const MeterReading &r)
{
    // The sign comes from the display as well as the value, because a value of negative zero does
    // not compare less than 0.
    const bool negative = (!r.display.empty() && r.display.front() == '-') || r.value < 0;
    if (r.has(MeterReading::Overload) || std::isinf(r.value)) {
        out += negative ? "\"-OL\"" : "\"OL\"";
        return;
    }
    // Infinities were taken above, so only NaN reaches this point.
    if (!std::isfinite(r.value)) {
        out += "null";
        return;
    }
    int decimals = 0;
    // Counts the digits right after the first point: "1.200" gives 3, so 1.2 is written as 1.200,
    // and "400" gives 0.
    if (const auto point = r.display.find('.'); point != std::string::npos) {
        for (std::size_t i = point + 1; i < r.display.size() && r.display[i] >= '0' && r.display[i] <= '9'; ++i)
            ++decimals;
    }
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.*f", decimals, r.value);
    // Output that is too long for the buffer, such as a huge value in %f, or a formatting error is
    // written as null.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof text)
        out.append(text, static_cast<std::size_t>(n));
    else
        out += "null";
}

void appendFlags(std::string &out, const MeterReading &r)
{
    // Keys and their punctuation come in a fixed order, opening with '{' and then each led by a
    // comma, so every reading writes all eleven flags.
    static constexpr std::pair<const char *, MeterReading::Flag> kFlags[] = {
        {"{\"auto\":", MeterReading::Auto}, {",\"hold\":", MeterReading::Hold},
        {",\"rel\":", MeterReading::Rel}, {",\"min\":", MeterReading::Min},
        {",\"max\":", MeterReading::Max}, {",\"diode\":", MeterReading::Diode},
        {",\"beep\":", MeterReading::Beep}, {",\"low_battery\":", MeterReading::LowBattery},
        {",\"overload\":", MeterReading::Overload}, {",\"peak\":", MeterReading::Peak},
        {",\"avg\":", MeterReading::Avg},
    };
    for (const auto &[key, flag] : kFlags) {
        out += key;
        appendBool(out, r.has(flag));
    }
    out += '}';
}

// display, value, unit, prefix, quantity: the same keys for every display.
void appendDisplay(std::string &out, const MeterReading &r)
{
    // No braces here: the caller opens and closes the object around these keys.
    out += "\"display\":";
    FrameLines::appendJsonString(out, r.display);
    out += ",\"value\":";
    appendReadingValue(out, r);
    out += ",\"unit\":";
    FrameLines::appendJsonString(out, r.unit);
    out += ",\"prefix\":";
    appendInteger(out, r.prefix);
    out += ",\"quantity\":";
    FrameLines::appendJsonString(out, quantityName(r.quantity));
}

} // namespace

namespace FrameLines {

void appendText(std::string &out, const MeterDecoder &decoded)
{
    const CurrentReading &reading = decoded.reading();
    out += reading.ReadingValueText;
    out += '\t';
    out += reading.ReadingModeText;
    out += '\t';
    out += reading.ReadingUnitText;
    out += '\t';
    out += reading.ReadingAutoText;
    out += '\t';
    // With no reading number the last field stays empty, so each line still has four tabs.
    if (decoded.lastFrame().hasReadingNumber)
        appendInteger(out, readingCount(decoded));
    out += '\n';
}

void appendJsonString(std::string &out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    // The decoder's texts never need escaping: they go in whole.
    const auto plain = [](char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20; };
    std::size_t run = 0;
    while (run < text.size() && plain(text[run]))
        ++run;
    // The leading run that needs no escaping is appended in one piece; the rest goes character by
    // character.
    out.append(text.data(), run);
    for (const char c : text.substr(run)) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        } else {
            out += c;
        }
    }
    out += '"';
}

void Json::append(std::string &out, const MeterDecoder &decoded, std::string_view frameHex, const DisplayTrace &trace)
{
    const CurrentReading &reading = decoded.reading();
    const DecodedFrame &frame = decoded.lastFrame();
    const LcdState &lcd = decoded.lcd();

    out += "{\"frame\":";
    appendJsonString(out, frameHex);
    out += ",\"value\":";
    appendJsonString(out, reading.ReadingValueText);
    out += ",\"mode\":";
    appendJsonString(out, reading.ReadingModeText);
    out += ",\"unit\":";
    appendJsonString(out, reading.ReadingUnitText);
    out += ",\"auto\":";
    appendJsonString(out, reading.ReadingAutoText);
    out += ",\"number\":";
    if (frame.hasReadingNumber)
        appendInteger(out, readingCount(decoded));
    else
        out += "null";

    // The visible object is cached per Json instance and rebuilt only on the first call or when
    // the visible set differs from the last one seen.
    if (m_visibleObject.empty() || lcd.visible != m_visible) {
        m_visible = lcd.visible;
        m_visibleObject.assign(",\"visible\":");
        const auto &keys = visibleKeys();
        for (std::size_t i = 0; i < kLcdElementCount; ++i) {
            m_visibleObject += keys[i];
            appendBool(m_visibleObject, m_visible[i]);
        }
        m_visibleObject += '}';
    }
    out += m_visibleObject;

    // Captions LcdDa to LcdDd come from lcd.digits 0 to 3, in that order.
    static constexpr const char *kCaptionKeys[4] = {"{\"LcdDa\":", ",\"LcdDb\":", ",\"LcdDc\":", ",\"LcdDd\":"};
    out += ",\"captions\":";
    for (std::size_t i = 0; i < 4; ++i) {
        out += kCaptionKeys[i];
        appendJsonString(out, lcd.digits[i]);
    }
    out += '}';

    // These trailing fields match those of appendReadingJson and come from the decoder's last
    // frame.
    out += ",\"min_text\":";
    appendJsonString(out, decoded.MinText());
    out += ",\"max_text\":";
    appendJsonString(out, decoded.MaxText());
    out += ",\"min_unit\":";
    appendJsonString(out, decoded.MinTextU());
    out += ",\"max_unit\":";
    appendJsonString(out, decoded.MaxTextU());
    out += ",\"bar\":";
    appendOptional(out, frame.barPosition);
    out += ",\"scale_position\":";
    appendOptional(out, frame.scalePosition);
    out += ",\"chart_value\":";
    appendOptional(out, frame.chartValue);
    out += ",\"alarm\":";
    appendBool(out, trace.alarmShown());
    out += ",\"scale_reset\":";
    appendBool(out, frame.scaleReset);
    out += ",\"kdsetup\":";
    appendBool(out, trace.faceRedrawn());
    out += "}\n";
}

void appendReadingJson(std::string &out, const MeterReading &r, std::span<const std::uint8_t> frame,
                       const MeterDecoder &decoded, const DisplayTrace &trace)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "{\"frame\":\"";
    // Two upper-case hex digits a byte with no separators: bytes 0x0A and 0xFF give "0AFF".
    for (const std::uint8_t byte : frame) {
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    out += "\",";
    appendDisplay(out, r);
    out += ",\"ac\":";
    appendBool(out, r.has(MeterReading::Ac));
    out += ",\"dc\":";
    appendBool(out, r.has(MeterReading::Dc));
    out += ",\"flags\":";
    appendFlags(out, r);
    out += ",\"count_range\":";
    appendInteger(out, r.countRange);
    out += ",\"secondary\":[";
    // An empty list is written as [].
    for (std::size_t i = 0; i < r.secondary.size(); ++i) {
        const MeterReading &s = r.secondary[i];
        out += i == 0 ? "{" : ",{";
        appendDisplay(out, s);
        const bool ac = s.has(MeterReading::Ac);
        const bool dc = s.has(MeterReading::Dc);
        out += ",\"mode\":";
        // Both flags give AC+DC; neither gives an empty string.
        out += ac && dc ? "\"AC+DC\"" : ac ? "\"AC\"" : dc ? "\"DC\"" : "\"\"";
        out += ",\"flags\":";
        appendFlags(out, s);
        out += '}';
    }
    out += ']';

    // The trailer comes from the decoder's last frame, not from the reading passed in.
    const DecodedFrame &tail = decoded.lastFrame();
    out += ",\"min_text\":";
    appendJsonString(out, decoded.MinText());
    out += ",\"max_text\":";
    appendJsonString(out, decoded.MaxText());
    out += ",\"min_unit\":";
    appendJsonString(out, decoded.MinTextU());
    out += ",\"max_unit\":";
    appendJsonString(out, decoded.MaxTextU());
    out += ",\"bar\":";
    appendOptional(out, tail.barPosition);
    out += ",\"scale_position\":";
    appendOptional(out, tail.scalePosition);
    out += ",\"chart_value\":";
    appendOptional(out, tail.chartValue);
    out += ",\"alarm\":";
    appendBool(out, trace.alarmShown());
    out += ",\"scale_reset\":";
    appendBool(out, tail.scaleReset);
    out += ",\"kdsetup\":";
    appendBool(out, trace.faceRedrawn());
    out += "}\n";
}

} // namespace FrameLines
