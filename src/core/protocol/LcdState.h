#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Every element of the mimic LCD panel whose visibility a decoder sets.
// The names are the control names of the panel (and the widgets' objectName).
enum class LcdElement : std::size_t {
    LcdFH, LcdDa, LcdDb, LcdDc, LcdDd,
    LcdP1, LcdP2, LcdP3,
    LcdAuto, LCDRS, LCD232C, LcdAC, LcdDc1,
    LCDBF, LCDHold, LCDRec, LCDBATT,
    LcdRPM, LCDTRMST, LCDTRMS, LCDBT,
    LCDCS, LCDFS, LCDDI, LCDFm,
    LCDM1, LCDk, LCDHz, LCDohm, LCDu, Lcdm, LCDn,
    LcdV, LCDA, LCDF,
    Count
};

constexpr std::size_t kLcdElementCount = static_cast<std::size_t>(LcdElement::Count);

// The control name of an element ("LcdFH", "LCDohm", ...).
std::string_view lcdElementName(LcdElement element);

// The display state of the panel as plain data: what the widget renders.
// Start state: minus 3999 with no annunciator, as the window is laid out.
struct LcdState
{
    std::array<bool, kLcdElementCount> visible{};
    // Captions of LcdDa..LcdDd: a digit, empty for a blank position, or "@"
    // for the overload mark (drawn as the seven-segment L).
    std::array<std::string, 4> digits{"3", "9", "9", "9"};
    // The last digit of a five-digit display; empty on every four-digit one.
    std::string fifthDigit;
    // A five-digit display's point after its fourth digit ("2200.0"), which
    // has no label among the four-digit panel's points.
    bool fourthPoint = false;

    LcdState();

    bool isVisible(LcdElement e) const { return visible[static_cast<std::size_t>(e)]; }
    void setVisible(LcdElement e, bool on) { visible[static_cast<std::size_t>(e)] = on; }

    bool operator==(const LcdState &) const = default;
};
