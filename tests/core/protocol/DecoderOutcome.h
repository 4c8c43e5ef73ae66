#pragma once

#include "protocol/MeterDecoder.h"

#include <optional>
#include <set>
#include <sstream>
#include <string>

// The whole visible outcome of one frame as one text, so a failing case shows
// every difference at once instead of stopping at the first field.
namespace decoder_outcome {

inline std::string shownOf(const LcdState &lcd)
{
    std::string text;
    for (std::size_t i = 0; i < kLcdElementCount; ++i) {
        const auto element = static_cast<LcdElement>(i);
        if (!lcd.isVisible(element))
            continue;
        if (!text.empty())
            text += ' ';
        text += lcdElementName(element);
    }
    return text;
}

// Names in any order, written back in panel order; an unknown name stays
// visible in the result so a typo in a table fails loudly.
inline std::string canonicalShown(const std::string &names)
{
    std::set<std::string> wanted;
    std::istringstream in(names);
    for (std::string name; in >> name;)
        wanted.insert(name);
    std::string text;
    for (std::size_t i = 0; i < kLcdElementCount; ++i) {
        const std::string name(lcdElementName(static_cast<LcdElement>(i)));
        if (wanted.erase(name)) {
            if (!text.empty())
                text += ' ';
            text += name;
        }
    }
    for (const std::string &unknown : wanted)
        text += " ?" + unknown;
    return text;
}

inline std::string digitsOf(const LcdState &lcd)
{
    return lcd.digits[0] + "|" + lcd.digits[1] + "|" + lcd.digits[2] + "|" + lcd.digits[3];
}

inline std::string readingText(const std::string &value, const std::string &mode, const std::string &unit,
                               const std::string &autoText, std::optional<int> number)
{
    return "value=" + value + " mode=" + mode + " unit=" + unit + " auto=" + autoText
           + " number=" + (number ? std::to_string(*number) : std::string("none"));
}

inline std::string readingOf(const MeterDecoder &decoder)
{
    const CurrentReading &r = decoder.reading();
    std::optional<int> number;
    if (decoder.lastFrame().hasReadingNumber)
        number = static_cast<int>(r.ReadingNumber);
    return readingText(r.ReadingValueText, r.ReadingModeText, r.ReadingUnitText, r.ReadingAutoText, number);
}

// The tail of a frame with a reading number, as the hooks record it.
inline std::string tail(std::optional<int> scale, std::optional<int> bar, int chart, bool reset = true)
{
    std::string text = "alarm(0) ";
    if (reset)
        text += "ShowSeries(0) BtNewClick ";
    text += "shown ";
    if (scale)
        text += "KDrun(" + std::to_string(*scale) + ") ";
    text += "log ";
    if (bar)
        text += "bar(" + std::to_string(*bar) + ") ";
    const std::string v = std::to_string(chart);
    text += "s1(" + v + ") page s2(" + v + ")";
    return text;
}

} // namespace decoder_outcome
