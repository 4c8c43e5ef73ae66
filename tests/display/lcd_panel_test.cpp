// The mimic LCD panel looked at as pixels: which segments a caption lights,
// and what the symbol font's unit texts read as on the screen.
#include "display/LcdGlyphs.h"
#include "display/LcdPanel.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Darkest pixel inside a small box: black where a segment is lit.
int darkest(const QImage &image, const QRect &box)
{
    int dark = 255;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            dark = std::min(dark, qGray(image.pixel(x, y)));
    return dark;
}

// Lit segments (a..g as bits 0..6) of one digit drawn into a cell, found by
// looking at the middle of each segment.
unsigned litSegments(QChar c)
{
    const QRectF cell(0, 0, 33, 75);
    QImage image(40, 80, QImage::Format_RGB32);
    image.fill(LcdPanel::panelColor());
    {
        QPainter p(&image);
        LcdGlyphs::drawSegmentDigit(p, cell, c);
    }
    // Segment centres of the leaning digit (slant ~4 px at the top).
    const QPoint centres[7] = {{17, 4}, {29, 19}, {26, 56}, {13, 71}, {5, 56}, {8, 19}, {15, 37}};
    unsigned lit = 0;
    for (int s = 0; s < 7; ++s)
        if (darkest(image, QRect(centres[s] - QPoint(1, 1), QSize(3, 3))) < 60)
            lit |= 1u << s;
    return lit;
}

} // namespace

TEST(LcdGlyphs, DigitsLightTheirSegments)
{
    //                       gfedcba
    EXPECT_EQ(litSegments('8'), 0b1111111u);
    EXPECT_EQ(litSegments('0'), 0b0111111u);
    EXPECT_EQ(litSegments('1'), 0b0000110u);
    EXPECT_EQ(litSegments('7'), 0b0000111u);
    EXPECT_EQ(litSegments('-'), 0b1000000u);
    EXPECT_EQ(litSegments('@'), 0b0111000u); // the overload L: d, e, f
    EXPECT_EQ(litSegments(' '), 0u);
}

TEST(LcdGlyphs, UnitTextsReadAsTheMeterShowsThem)
{
    const struct { const char *stored; const char *screen; } cases[] = {
        {"V", "V"}, {"mV", "mV"}, {"uA", "µA"}, {"k*", "kΩ"}, {"M*", "MΩ"}, {"*", "Ω"},
        {"#", "°C"}, {"?", "°F"}, {"nF", "nF"}, {"kHz", "kHz"}, {"+F", "µF"}, {"", ""},
        {"u", "u"}, // a lone u is no prefix
    };
    for (const auto &c : cases)
        EXPECT_EQ(LcdGlyphs::unitScreenText(QString::fromUtf8(c.stored)), QString::fromUtf8(c.screen)) << c.stored;
}

TEST(LcdPanel, RendersTheStateOntoItsElements)
{
    LcdPanel panel;
    LcdState state;
    state.digits = {"", "1", "2", "@"};
    state.setVisible(LcdElement::LcdFH, false);
    state.setVisible(LcdElement::LcdP2, true);
    state.setVisible(LcdElement::LCDohm, true);
    panel.render(state);
    EXPECT_EQ(panel.caption(LcdElement::LcdDa), QString());
    EXPECT_EQ(panel.caption(LcdElement::LcdDd), QStringLiteral("@"));
    EXPECT_EQ(panel.caption(LcdElement::LCDohm), QStringLiteral("*"));
    EXPECT_TRUE(panel.element(LcdElement::LcdFH)->isHidden());
    EXPECT_FALSE(panel.element(LcdElement::LcdP2)->isHidden());
    EXPECT_FALSE(panel.element(LcdElement::LCDohm)->isHidden());
    EXPECT_EQ(panel.element(LcdElement::LCDHold)->geometry(), QRect(160, -2, 19, 39));

    // Drawn: black glyphs on the light-blue panel where elements show, and
    // nothing where the blank first digit stands.
    panel.show();
    const QImage image = panel.grab().toImage();
    EXPECT_EQ(image.pixelColor(140, 5), LcdPanel::panelColor());
    EXPECT_GT(darkest(image, QRect(40, 30, 38, 80)), 120);          // LcdDa blank
    EXPECT_LT(darkest(image, QRect(88, 30, 38, 80)), 40);           // LcdDb "1"
    EXPECT_LT(darkest(image, QRect(127, 105, 7, 8)), 40);           // LcdP2
    EXPECT_LT(darkest(image, QRect(256, 54, 19, 32)), 60);          // Ω
    EXPECT_GT(darkest(image, QRect(79, 105, 7, 8)), 120);           // LcdP1 hidden
}
