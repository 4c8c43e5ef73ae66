/*
 * Names the LCD panel elements and sets the panel's start state. lcdElementName indexes kNames
 * directly by the enum value, so the list must follow the enum's order.
 */
#include "protocol/LcdState.h"

namespace {
// An entry put out of order would give wrong names without any error.
constexpr std::array<std::string_view, kLcdElementCount> kNames = {
    "LcdFH", "LcdDa", "LcdDb", "LcdDc", "LcdDd",
    "LcdP1", "LcdP2", "LcdP3",
    "LcdAuto", "LCDRS", "LCD232C", "LcdAC", "LcdDc1",
    "LCDBF", "LCDHold", "LCDRec", "LCDBATT",
    "LcdRPM", "LCDTRMST", "LCDTRMS", "LCDBT",
    "LCDCS", "LCDFS", "LCDDI", "LCDFm",
    "LCDM1", "LCDk", "LCDHz", "LCDohm", "LCDu", "Lcdm", "LCDn",
    "LcdV", "LCDA", "LCDF",
};
} // namespace

std::string_view lcdElementName(LcdElement element)
{
    return kNames[static_cast<std::size_t>(element)];
}

LcdState::LcdState()
{
    // The sign and the four digits show at start; everything else is hidden.
    for (LcdElement e : {LcdElement::LcdFH, LcdElement::LcdDa, LcdElement::LcdDb,
                         LcdElement::LcdDc, LcdElement::LcdDd})
        setVisible(e, true);
}
