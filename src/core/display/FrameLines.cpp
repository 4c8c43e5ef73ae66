#include "display/FrameLines.h"

#include "protocol/MeterDecoder.h"

#include <array>
#include <charconv>
#include <optional>

namespace {

// The keys of the "visible" object, each with its quotes and colon, built
// once from the panel's element names.
const std::array<std::string, kLcdElementCount> &visibleKeys()
{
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
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void appendOptional(std::string &out, const std::optional<int> &value)
{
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

    static constexpr const char *kCaptionKeys[4] = {"{\"LcdDa\":", ",\"LcdDb\":", ",\"LcdDc\":", ",\"LcdDd\":"};
    out += ",\"captions\":";
    for (std::size_t i = 0; i < 4; ++i) {
        out += kCaptionKeys[i];
        appendJsonString(out, lcd.digits[i]);
    }
    out += '}';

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

} // namespace FrameLines
