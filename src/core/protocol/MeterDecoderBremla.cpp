#include "protocol/MeterDecoder.h"
#include "protocol/HexNibble.h"

// Family B: the digits arrive as values and the unit as a function code plus a
// range number, so point, prefix and unit come from per-function range tables.

namespace {

constexpr std::size_t kBremlaFrameLength = 11;

// Flags a table row sets: the decimal point (1 to 3, 0 none) and the prefix.
struct Flags
{
    bool p[3] = {false, false, false};
    bool k = false, M = false, m = false, u = false, n = false, A = false;

    void clear() { *this = Flags(); }
    void setPoint(int position)
    {
        if (position >= 1 && position <= 3)
            p[position - 1] = true;
    }
    void setPrefix(char prefix)
    {
        switch (prefix) {
        case 'k': k = true; break;
        case 'M': M = true; break;
        case 'm': m = true; break;
        case 'u': u = true; break;
        case 'n': n = true; break;
        default: break;
        }
    }
};

struct Row
{
    int point;        // 0 none
    char prefix;      // '\0' none
    const char *unit; // nullptr: the unit text stays as it is
};

// Ranges 0..N-1 of a table; the last row is the "other" row, taken by every
// range beyond the table and by a range digit that is not decimal.
template<std::size_t N>
const Row &rowFor(const Row (&table)[N], int range)
{
    if (range < 0 || range >= static_cast<int>(N) - 1)
        return table[N - 1];
    return table[range];
}

void applyRow(const Row &row, Flags &flags, std::string &unit)
{
    flags.setPoint(row.point);
    flags.setPrefix(row.prefix);
    if (row.unit)
        unit = row.unit;
}

constexpr Row kVoltage[] = {
    {3, 'm', "mV"}, {1, 0, "V"}, {2, 0, "V"}, {3, 0, "V"}, {0, 0, "V"}, {0, 0, "V"},
};
constexpr Row kVoltagePardo[] = {
    {1, 0, "V"}, {2, 0, "V"}, {3, 0, "V"}, {0, 0, "V"}, {3, 'm', "mV"}, {0, 0, "V"},
};
constexpr Row kMicroAmpere[] = {{3, 'u', "uA"}, {0, 'u', "uA"}};
constexpr Row kMilliAmpere[] = {{2, 'm', "mA"}, {3, 'm', "mA"}, {0, 'm', "mA"}};
constexpr Row kAmpere[] = {{2, 0, "A"}};
constexpr Row kResistance[] = {
    {3, 0, "*"}, {1, 'k', "k*"}, {2, 'k', "k*"}, {3, 'k', "k*"}, {1, 'M', "M*"}, {2, 'M', "M*"}, {0, 0, "*"},
};
constexpr Row kFrequencyHz[] = {
    {0, 0, "Hz"}, {2, 'k', "kHz"}, {3, 'k', "kHz"}, {1, 'M', "MHz"}, {2, 'M', "MHz"}, {3, 'M', "MHz"}, {0, 0, ""},
};
constexpr Row kFrequencyRpm[] = {
    {2, 'k', "kRPM"}, {3, 'k', "kRPM"}, {1, 'M', "MRPM"}, {2, 'M', "MRPM"}, {3, 'M', "MRPM"}, {0, 'M', "MRPM"},
    {0, 0, ""},
};
constexpr Row kCapacitance[] = {
    {1, 'n', "nF"}, {2, 'n', "nF"}, {3, 'n', "nF"}, {1, 'u', "uF"}, {2, 'u', "uF"}, {3, 'u', "uF"},
    {1, 'm', "mF"}, {2, 'm', "mF"}, {0, 0, ""},
};
constexpr Row kFrequencyOverride[] = {
    {1, 'k', "kHz"}, {2, 'k', "kHz"}, {3, 'k', "kHz"}, {1, 'M', "MHz"}, {2, 'M', "MHz"}, {3, 'M', "MHz"},
    {0, 0, nullptr},
};

} // namespace

void MeterDecoder::LcdDisplayBremla(const std::string &frameHex)
{
    // The frame assembly never passes fewer than 11 characters; a longer
    // text is read up to its tenth character like a proper frame.
    if (frameHex.size() < kBremlaFrameLength)
        return;

    prologue();
    appendTrace(frameHex);
    clearFrame();

    const char rangeChar = frameHex[1];
    const int range = (rangeChar >= '0' && rangeChar <= '9') ? rangeChar - '0' : -1;
    const char function = frameHex[6];
    const int status = hexNibble(frameHex[7]);
    const int option2 = hexNibble(frameHex[9]);
    const bool alternateUnit = status & 0x8;
    const bool minus = status & 0x4;
    const bool lowBattery = status & 0x2;
    const bool overloadBit = status & 0x1;

    auto &digit = m_frame.DigitText;
    digit[0].assign(1, frameHex[2]);
    digit[1].assign(1, frameHex[3]);
    digit[2].assign(1, frameHex[4]);
    if (overloadBit) {
        digit[2].assign(1, '@');
        digit[1].assign(1, '0');
    }
    digit[3].assign(1, frameHex[5]);

    std::string &mode = m_reading.ReadingModeText;
    std::string &autoText = m_reading.ReadingAutoText;
    std::string &unit = m_reading.ReadingUnitText;
    mode.clear();
    autoText.clear();
    unit.clear();

    if (minus)
        m_frame.SignText.assign(1, '-');
    m_lcd.setVisible(LcdElement::LcdFH, minus);
    m_lcd.setVisible(LcdElement::LCDBATT, lowBattery);
    const bool ac = option2 & 0x4;
    m_lcd.setVisible(LcdElement::LcdAC, ac);
    if (ac)
        mode = "AC";
    const bool dc = option2 & 0x8;
    m_lcd.setVisible(LcdElement::LcdDc1, dc);
    if (dc)
        mode = "DC";
    const bool autoRange = option2 & 0x2;
    m_lcd.setVisible(LcdElement::LcdAuto, autoRange);
    autoText = autoRange ? "AUTO" : "MANU";
    // The interface annunciator is lit while its bit is clear.
    const bool interfaceOn = !(option2 & 0x1);
    m_lcd.setVisible(LcdElement::LCDRS, interfaceOn);
    m_lcd.setVisible(LcdElement::LCD232C, interfaceOn);

    Flags flags;
    const bool pardo = m_state.IFPardo;

    // Each function either claims its symbols or hides them; the order
    // matters where two share one (the diode lights the volt letter that the
    // voltage step has just hidden).
    if (function == 'B') {
        m_lcd.setVisible(LcdElement::LcdV, true);
        applyRow(pardo ? rowFor(kVoltagePardo, range) : rowFor(kVoltage, range), flags, unit);
    } else {
        m_lcd.setVisible(LcdElement::LcdV, false);
    }
    if (function == 'D') {
        flags.A = true;
        applyRow(rowFor(kMicroAmpere, range), flags, unit);
    } else {
        m_lcd.setVisible(LcdElement::LCDu, false);
    }
    if (function == '9') {
        flags.A = true;
        applyRow(pardo ? kAmpere[0] : rowFor(kMilliAmpere, range), flags, unit);
    }
    if (function == 'F') {
        flags.A = true;
        applyRow(pardo ? rowFor(kMilliAmpere, range) : kAmpere[0], flags, unit);
    }
    if (function == '3') {
        m_lcd.setVisible(LcdElement::LCDohm, true);
        unit.assign(1, '*');
        applyRow(rowFor(kResistance, range), flags, unit);
    } else {
        m_lcd.setVisible(LcdElement::LCDohm, false);
    }
    if (function == '2') {
        const bool hertzMode = !alternateUnit || pardo;
        m_lcd.setVisible(LcdElement::LCDHz, hertzMode);
        m_lcd.setVisible(LcdElement::LcdRPM, !hertzMode);
        applyRow(hertzMode ? rowFor(kFrequencyHz, range) : rowFor(kFrequencyRpm, range), flags, unit);
    } else {
        m_lcd.setVisible(LcdElement::LcdRPM, false);
        m_lcd.setVisible(LcdElement::LCDHz, false);
    }
    if (function == '4') {
        m_lcd.setVisible(LcdElement::LCDCS, alternateUnit);
        m_lcd.setVisible(LcdElement::LCDFS, !alternateUnit);
        unit.assign(1, alternateUnit ? '#' : '?');
    } else {
        m_lcd.setVisible(LcdElement::LCDCS, false);
        m_lcd.setVisible(LcdElement::LCDFS, false);
    }
    if (function == '5') {
        m_lcd.setVisible(LcdElement::LCDFm, true);
        flags.setPoint(3);
        unit.assign(1, '&');
    } else {
        m_lcd.setVisible(LcdElement::LCDFm, false);
    }
    if (function == '1') {
        m_lcd.setVisible(LcdElement::LCDDI, true);
        m_lcd.setVisible(LcdElement::LcdV, true);
        flags.setPoint(1);
        unit.assign(1, ')');
    } else {
        m_lcd.setVisible(LcdElement::LCDDI, false);
    }
    if (function == '6') {
        m_lcd.setVisible(LcdElement::LCDF, true);
        applyRow(rowFor(kCapacitance, range), flags, unit);
    } else {
        m_lcd.setVisible(LcdElement::LCDF, false);
    }

    // Status 0 with option 1 set is how these meters flag a frequency reading
    // taken in another function; the function's own symbol stays.
    if (frameHex[7] == '0' && frameHex[8] == '1') {
        flags.clear();
        m_lcd.setVisible(LcdElement::LcdV, false);
        m_lcd.setVisible(LcdElement::LCDHz, true);
        m_lcd.setVisible(LcdElement::LcdRPM, false);
        applyRow(rowFor(kFrequencyOverride, range), flags, unit);
    }

    constexpr LcdElement pointLabels[3] = {LcdElement::LcdP1, LcdElement::LcdP2, LcdElement::LcdP3};
    for (int i = 0; i < 3; ++i) {
        m_lcd.setVisible(pointLabels[i], flags.p[i]);
        if (flags.p[i])
            m_frame.PointText[i].assign(1, '.');
    }
    m_lcd.setVisible(LcdElement::LCDk, flags.k);
    m_lcd.setVisible(LcdElement::LCDM1, flags.M);
    m_lcd.setVisible(LcdElement::Lcdm, flags.m);
    m_lcd.setVisible(LcdElement::LCDu, flags.u);
    m_lcd.setVisible(LcdElement::LCDA, flags.A);
    m_lcd.setVisible(LcdElement::LCDn, flags.n);

    const auto &point = m_frame.PointText;
    const bool mark = digit[2] == "@";
    std::string &value = m_reading.ReadingValueText;
    value.clear();
    value += m_frame.SignText;
    if (mark) {
        // The meter shows only "0L" between the points on an overload.
        value += point[0];
        value += '0';
        value += point[1];
        value += 'L';
        value += point[2];
    } else {
        value += digit[0];
        value += point[0];
        value += digit[1];
        value += point[1];
        value += digit[2];
        value += point[2];
        value += digit[3];
    }

    if (mark)
        m_frame.overload = minus ? DecodedFrame::Overload::Negative : DecodedFrame::Overload::Positive;

    // Leading zeros are blanked the way the meter blanks them; an overload
    // shows only its middle "0L".
    bool shown[4] = {true, true, true, true};
    const bool d1Zero = digit[0] == "0";
    const bool d2Zero = digit[1] == "0";
    const bool d3Zero = digit[2] == "0";
    const bool anyPoint = flags.p[0] || flags.p[1] || flags.p[2];
    if (!anyPoint) {
        if (d1Zero && d2Zero && d3Zero)
            shown[0] = shown[1] = shown[2] = false;
        else if (d1Zero && d2Zero)
            shown[0] = shown[1] = false;
        else if (d1Zero)
            shown[0] = false;
    }
    if (flags.p[1] && d1Zero)
        shown[0] = false;
    if (flags.p[2]) {
        if (d1Zero && d2Zero)
            shown[0] = shown[1] = false;
        if (d1Zero)
            shown[0] = false;
    }
    if (overloadBit)
        shown[0] = shown[3] = false;
    m_lcd.setVisible(LcdElement::LcdDa, shown[0]);
    m_lcd.setVisible(LcdElement::LcdDb, shown[1]);
    m_lcd.setVisible(LcdElement::LcdDc, shown[2]);
    m_lcd.setVisible(LcdElement::LcdDd, shown[3]);

    m_frame.overloadBarPosition = function == '1' ? 25 : 40;
    runTail();
}
