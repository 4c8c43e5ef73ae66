#include "protocol/MeterDecoder.h"
#include "protocol/HexNibble.h"

// Family A: fourteen nibbles of raw LCD segment and annunciator bits. The
// digits are recognised by their segment patterns, so the panel shows exactly
// what the meter's glass shows, blank positions and the overload L included.

namespace {

constexpr std::size_t kAldaFrameLength = 14;

// Segments in the order d c g b e f a, d the most significant bit.
char digitOfPattern(int pattern, bool overloadPosition)
{
    switch (pattern) {
    case 0b1101111: return '0';
    case 0b0101000: return '1';
    case 0b1011101: return '2';
    case 0b1111001: return '3';
    case 0b0111010: return '4';
    case 0b1110011: return '5';
    case 0b1110111: return '6';
    case 0b0101001: return '7';
    case 0b1111111: return '8';
    case 0b1111011: return '9';
    // The letter L (segments d, e, f) is the overload mark on the third digit only.
    case 0b1000110: return overloadPosition ? '@' : '\0';
    default: return '\0';
    }
}

void setText(std::string &text, char c)
{
    if (c)
        text.assign(1, c);
    else
        text.clear();
}

} // namespace

void MeterDecoder::LcdDisplayAlda(const std::string &frameHex)
{
    // The frame assembly only passes 14-character frames; anything shorter
    // has no defined content and is ignored rather than read past its end.
    if (frameHex.size() < kAldaFrameLength)
        return;

    prologue();
    clearFrame();

    // nibble[k] is byte k (1-based), bit 3 first as the segment table counts.
    int nibble[kAldaFrameLength + 1] = {};
    for (std::size_t k = 1; k <= kAldaFrameLength; ++k)
        nibble[k] = hexNibble(frameHex[k - 1]);
    auto bit = [&nibble](int byte, int weightBit) { return ((nibble[byte] >> weightBit) & 1) != 0; };

    // Digit n: the four bits of byte 2n+1, then the low three bits of byte 2n.
    for (int n = 1; n <= 4; ++n) {
        const int pattern = (nibble[2 * n + 1] << 3) | (nibble[2 * n] & 0x7);
        setText(m_frame.DigitText[n - 1], digitOfPattern(pattern, n == 3));
    }

    m_reading.ReadingModeText.clear();
    m_reading.ReadingAutoText.clear();
    m_reading.ReadingUnitText.clear();

    const bool minus = bit(2, 3);
    setText(m_frame.SignText, minus ? '-' : '\0');
    m_lcd.setVisible(LcdElement::LcdFH, minus);
    constexpr LcdElement pointLabels[3] = {LcdElement::LcdP1, LcdElement::LcdP2, LcdElement::LcdP3};
    for (int i = 0; i < 3; ++i) {
        const bool point = bit(4 + 2 * i, 3);
        setText(m_frame.PointText[i], point ? '.' : '\0');
        m_lcd.setVisible(pointLabels[i], point);
    }

    std::string &mode = m_reading.ReadingModeText;
    std::string &autoText = m_reading.ReadingAutoText;
    std::string &unit = m_reading.ReadingUnitText;

    const bool ac = bit(1, 3);
    m_lcd.setVisible(LcdElement::LcdAC, ac);
    if (ac)
        mode = "AC";
    if (m_state.IFRendo) {
        m_lcd.setVisible(LcdElement::LCDTRMST, ac);
        m_lcd.setVisible(LcdElement::LCDTRMS, ac);
    }
    // DC has no label of its own on this family's panel; it only names the mode.
    if (bit(1, 2))
        mode = "DC";
    const bool autoRange = bit(1, 1);
    m_lcd.setVisible(LcdElement::LcdAuto, autoRange);
    autoText = autoRange ? "AUTO" : "MANU";
    const bool rs232 = bit(1, 0);
    m_lcd.setVisible(LcdElement::LCDRS, rs232);
    m_lcd.setVisible(LcdElement::LCD232C, rs232);

    // Prefixes and units in the order their letters make up the unit text.
    struct Annunciator
    {
        int byte;
        int weightBit;
        LcdElement label;
        const char *unitPart;
    };
    static constexpr Annunciator annunciators[] = {
        {10, 3, LcdElement::LCDu, "u"},
        {10, 2, LcdElement::LCDn, "n"},
        {10, 1, LcdElement::LCDk, "k"},
        {10, 0, LcdElement::LCDDI, nullptr},
        {11, 3, LcdElement::Lcdm, "m"},
        {11, 2, LcdElement::LCDBF, "%"},
        {11, 1, LcdElement::LCDM1, "M"},
        {11, 0, LcdElement::LCDFm, nullptr},
        {12, 3, LcdElement::LCDF, "F"},
        {12, 2, LcdElement::LCDohm, "*"},
        {12, 1, LcdElement::LCDRec, nullptr},
        {12, 0, LcdElement::LCDHold, nullptr},
        {13, 3, LcdElement::LCDA, "A"},
        {13, 2, LcdElement::LcdV, "V"},
        {13, 0, LcdElement::LCDBATT, nullptr},
    };
    for (const Annunciator &a : annunciators) {
        const bool on = bit(a.byte, a.weightBit);
        m_lcd.setVisible(a.label, on);
        if (on && a.unitPart)
            unit += a.unitPart;
    }

    // Degrees Celsius replaces whatever the unit letters made, unless the
    // hertz bit is set too, which wins below.
    const bool hertz = bit(13, 1);
    if (bit(14, 0) && !hertz) {
        m_lcd.setVisible(LcdElement::LCDCS, true);
        mode.clear();
        unit.assign(1, '#');
    } else {
        m_lcd.setVisible(LcdElement::LCDCS, false);
    }

    const bool wasFrequency = m_state.FrequencyMode;
    if (hertz) {
        m_lcd.setVisible(LcdElement::LCDCS, false);
        m_lcd.setVisible(LcdElement::LCDHz, true);
        unit += "Hz";
        autoText = "AUTO";
        m_state.FrequencyMode = true;
    } else {
        m_lcd.setVisible(LcdElement::LCDHz, false);
        m_state.FrequencyMode = false;
    }

    // The frequency scale has its own face and a wider chart axis.
    if (m_state.FrequencyMode != wasFrequency) {
        m_hooks.KDsetup();
        if (m_state.FrequencyMode)
            m_hooks.setLeftAxisRange(-5000.0, 5000.0);
        else
            m_hooks.setLeftAxisRange(-4000.0, 4000.0);
    }

    const auto &digit = m_frame.DigitText;
    const auto &point = m_frame.PointText;
    const bool mark = digit[2] == "@";
    std::string &value = m_reading.ReadingValueText;
    value.clear();
    value += m_frame.SignText;
    value += digit[0];
    value += point[0];
    value += digit[1];
    value += point[1];
    if (mark)
        value += 'L';
    else
        value += digit[2];
    value += point[2];
    value += digit[3];

    // The meter shows an overload as "0L" in the middle digits.
    if (digit[1] == "0" && mark)
        m_frame.overload = minus ? DecodedFrame::Overload::Negative : DecodedFrame::Overload::Positive;

    m_frame.overloadBarPosition = 40;
    runTail();
}
