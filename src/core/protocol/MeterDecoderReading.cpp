#include "protocol/MeterDecoder.h"
#include "protocol/MeterReading.h"

#include <algorithm>

// Any other protocol: the reading its decoder made, shown on the same panel
// and run through the same tail as the families' frames. The needle, the bar
// and the chart follow the meter's own full scale, mapped onto the 4000
// counts the window's scale and chart are drawn for; for a 4000-count meter
// that is what the families' digits give.

namespace {

// The stored characters of a unit: a prefix letter, then the unit as the
// panel's symbol font writes it.
std::string storedUnit(const MeterReading &r)
{
    std::string text;
    switch (r.prefix) {
    case -9: text = "n"; break;
    case -6: text = "u"; break;
    case -3: text = "m"; break;
    case 3: text = "k"; break;
    case 6: text = "M"; break;
    default: break;
    }
    if (r.unit == "Ω")
        text += '*';
    else if (r.unit == "°C")
        text += '#';
    else if (r.unit == "°F")
        text += '?';
    else
        text += r.unit;
    return text;
}

struct PrefixLabel
{
    int prefix;
    LcdElement label;
};
constexpr PrefixLabel kPrefixLabels[] = {
    {-9, LcdElement::LCDn}, {-6, LcdElement::LCDu}, {-3, LcdElement::Lcdm},
    {3, LcdElement::LCDk}, {6, LcdElement::LCDM1},
};

} // namespace

void MeterDecoder::LcdDisplayReading(const MeterReading &r)
{
    prologue();
    clearFrame();
    m_lcd.visible.fill(false);
    // The four digit labels stay shown: a blank position is an empty caption.
    for (LcdElement e : {LcdElement::LcdDa, LcdElement::LcdDb, LcdElement::LcdDc, LcdElement::LcdDd})
        m_lcd.setVisible(e, true);

    // The digits and points as the display shows them: the sign apart, a
    // point lights the position after the digit before it.
    std::string_view shown = r.display;
    const bool minus = !shown.empty() && shown.front() == '-';
    if (minus)
        shown.remove_prefix(1);
    m_frame.SignText = minus ? "-" : "";
    m_lcd.setVisible(LcdElement::LcdFH, minus);
    std::array<std::string, 5> digits;
    std::size_t count = 0;
    int pointAfter = 0;
    for (char c : shown) {
        if (c == '.') {
            pointAfter = static_cast<int>(count);
            continue;
        }
        if (count < digits.size())
            // OL as the families' panel shows it: a zero and the L mark.
            digits[count].assign(1, c == 'L' ? '@' : c == 'O' ? '0' : c);
        ++count;
    }
    for (std::size_t i = 0; i < 4; ++i)
        m_frame.DigitText[i] = digits[i];
    m_lcd.fifthDigit = count > 4 ? digits[4] : std::string();
    constexpr LcdElement pointLabels[3] = {LcdElement::LcdP1, LcdElement::LcdP2, LcdElement::LcdP3};
    if (pointAfter >= 1 && pointAfter <= 3) {
        m_frame.PointText[pointAfter - 1] = ".";
        m_lcd.setVisible(pointLabels[pointAfter - 1], true);
    }
    m_lcd.fourthPoint = pointAfter == 4 && count > 4;

    const bool ac = r.has(MeterReading::Ac);
    const bool dc = r.has(MeterReading::Dc);
    m_lcd.setVisible(LcdElement::LcdAC, ac);
    m_lcd.setVisible(LcdElement::LcdDc1, dc);
    m_lcd.setVisible(LcdElement::LcdAuto, r.has(MeterReading::Auto));
    m_lcd.setVisible(LcdElement::LCDHold, r.has(MeterReading::Hold));
    m_lcd.setVisible(LcdElement::LCDBATT, r.has(MeterReading::LowBattery));
    m_lcd.setVisible(LcdElement::LCDDI, r.has(MeterReading::Diode));
    // The panel's elements mean what family A's frames light them for: the
    // continuity beep is the LCDFm symbol and REL the LCDRec one (the bolt,
    // LCDBT, is no family's). A meter recording MIN or MAX lights LCDRec too.
    m_lcd.setVisible(LcdElement::LCDFm, r.has(MeterReading::Beep));
    m_lcd.setVisible(LcdElement::LCDRec,
                     r.has(MeterReading::Rel) || r.has(MeterReading::Min) || r.has(MeterReading::Max));
    // The reading came over the meter's interface, which is therefore on.
    m_lcd.setVisible(LcdElement::LCDRS, true);
    m_lcd.setVisible(LcdElement::LCD232C, true);
    for (const PrefixLabel &p : kPrefixLabels)
        m_lcd.setVisible(p.label, r.prefix == p.prefix && !r.unit.empty());
    m_lcd.setVisible(LcdElement::LcdV, r.unit == "V");
    m_lcd.setVisible(LcdElement::LCDA, r.unit == "A");
    m_lcd.setVisible(LcdElement::LCDF, r.unit == "F");
    m_lcd.setVisible(LcdElement::LCDohm, r.unit == "Ω");
    m_lcd.setVisible(LcdElement::LCDHz, r.unit == "Hz");
    m_lcd.setVisible(LcdElement::LCDCS, r.unit == "°C");
    m_lcd.setVisible(LcdElement::LCDFS, r.unit == "°F");
    m_lcd.setVisible(LcdElement::LCDBF, r.unit == "%");

    m_reading.ReadingModeText = ac ? "AC" : (dc ? "DC" : "");
    m_reading.ReadingAutoText = r.has(MeterReading::Auto) ? "AUTO" : (r.has(MeterReading::Manual) ? "MANU" : "");
    m_reading.ReadingUnitText = storedUnit(r);
    m_reading.ReadingValueText = r.display;

    if (r.has(MeterReading::Overload))
        m_frame.overload = r.value < 0 ? DecodedFrame::Overload::Negative : DecodedFrame::Overload::Positive;
    m_frame.overloadBarPosition = 40;

    m_generic = &r;
    runTail();
    m_generic = nullptr;
}

std::optional<int> MeterDecoder::genericCounts() const
{
    if (m_generic->display.empty() || !std::isfinite(m_generic->value))
        return std::nullopt;
    return m_generic->counts;
}

int MeterDecoder::onFourThousand(int counts) const
{
    const int range = std::max(m_generic->countRange, 1);
    return static_cast<int>(static_cast<long long>(counts) * 4000 / range);
}
