// The mimic LCD panel looked at as pixels: which segments a caption lights,
// and what the symbol font's unit texts read as on the screen.
#include "panel/LcdGlyphs.h"
#include "panel/LcdPanel.h"

#include <QImage>
#include <QPainter>

#include <climits>
#include <functional>
#include <utility>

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

namespace {

// The ink of a picture: pixels clearly darker than the panel, their box and
// how much of them there is.
struct Ink
{
    QRect box;
    double mass = 0;
};

Ink inkOf(const QImage &image, const std::function<bool(int x, int y)> &counts = {})
{
    Ink ink;
    const int ground = qGray(LcdPanel::panelColor().rgb());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int depth = ground - qGray(image.pixel(x, y));
            if (depth < 40 || (counts && !counts(x, y)))
                continue;
            ink.box |= QRect(x, y, 1, 1);
            ink.mass += depth;
        }
    return ink;
}

QImage panelShowing(std::initializer_list<LcdElement> shown)
{
    LcdPanel panel;
    LcdState state;
    state.visible.fill(false);
    state.digits = {"", "", "", ""};
    for (LcdElement e : shown)
        state.setVisible(e, true);
    panel.render(state);
    panel.show();
    return panel.grab().toImage();
}

// A prefix and a unit letter as the lettering face sets them in one word at
// a pixel size: the ink of each letter.
std::pair<Ink, Ink> typeset(const QString &prefix, const QString &unit, int pixelSize)
{
    QImage word(160, 100, QImage::Format_RGB32);
    word.fill(LcdPanel::panelColor());
    QImage alone = word;
    const QFont font = LcdGlyphs::letteringFont(pixelSize, false);
    for (auto [image, text] : {std::pair{&word, prefix + unit}, std::pair{&alone, prefix}}) {
        QPainter p(image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(20, 70), text);
    }
    const Ink p = inkOf(alone);
    const Ink u = inkOf(word, [&](int x, int y) { return alone.pixel(x, y) == LcdPanel::panelColor().rgb(); });
    return {p, u};
}

} // namespace

// A unit's prefix and letter ("µF", "nF", "kΩ") look as one word of the
// lettering face: one weight, one size, one baseline, and the face's own
// space between the letters. The µ used to be bold beside a thin F, touching
// it; the panel is read as pixels and compared with the face's own word.
TEST(LcdPanel, UnitsReadAsOneWordOfTheFace)
{
    using E = LcdElement;
    const struct
    {
        E prefix;
        E unit;
        const char *letters[2];
    } words[] = {
        {E::LCDu, E::LCDF, {"µ", "F"}},  {E::LCDu, E::LCDA, {"µ", "A"}},  {E::LCDn, E::LCDF, {"n", "F"}},
        {E::Lcdm, E::LcdV, {"m", "V"}},  {E::Lcdm, E::LCDA, {"m", "A"}},  {E::LCDu, E::LcdV, {"µ", "V"}},
        {E::LCDk, E::LCDohm, {"k", "Ω"}}, {E::LCDM1, E::LCDohm, {"M", "Ω"}}, {E::LCDk, E::LCDHz, {"k", "Hz"}},
        {E::LCDM1, E::LCDHz, {"M", "Hz"}},
    };
    for (const auto &w : words) {
        SCOPED_TRACE(std::string(w.letters[0]) + w.letters[1]);
        const QImage both = panelShowing({w.prefix, w.unit});
        const QImage unitAlone = panelShowing({w.unit});
        const Ink unit = inkOf(unitAlone);
        const Ink prefix = inkOf(both, [&](int x, int y) { return unitAlone.pixel(x, y) != both.pixel(x, y); });
        ASSERT_FALSE(unit.box.isEmpty());
        ASSERT_FALSE(prefix.box.isEmpty());
        // The face's word at the size that matches the panel's letters best
        // (their boxes may differ by a pixel of soft edge: the panel's
        // glyphs do not sit on whole pixels).
        int best = 0;
        int bestMiss = INT_MAX;
        for (int size = 8; size <= 40; ++size) {
            const auto [p, u] = typeset(QString::fromUtf8(w.letters[0]), QString::fromUtf8(w.letters[1]), size);
            const int miss = std::abs(u.box.width() - unit.box.width()) + std::abs(u.box.height() - unit.box.height())
                             + std::abs(p.box.width() - prefix.box.width())
                             + std::abs(p.box.height() - prefix.box.height());
            if (miss < bestMiss) {
                bestMiss = miss;
                best = size;
            }
        }
        ASSERT_LE(bestMiss, 2) << "no size of the face gives both letters as the panel shows them";
        const auto [p, u] = typeset(QString::fromUtf8(w.letters[0]), QString::fromUtf8(w.letters[1]), best);
        // Placed as in the word: the space between the letters, the baseline.
        EXPECT_NEAR(unit.box.left() - prefix.box.right(), u.box.left() - p.box.right(), 1);
        EXPECT_NEAR(unit.box.bottom() - prefix.box.bottom(), u.box.bottom() - p.box.bottom(), 1);
        // Of the word's weight: a bold µ has half as much ink again.
        EXPECT_NEAR(prefix.mass, p.mass, 0.12 * p.mass);
        EXPECT_NEAR(unit.mass, u.mass, 0.12 * u.mass);
    }
}

// A prefix left alone again (its unit letter gone) is drawn as it is alone.
TEST(LcdPanel, PrefixAloneAgainAfterAWord)
{
    LcdPanel panel;
    LcdState state;
    state.visible.fill(false);
    state.digits = {"", "", "", ""};
    state.setVisible(LcdElement::LCDu, true);
    state.setVisible(LcdElement::LCDF, true);
    panel.render(state);
    panel.show();
    (void)panel.grab();
    state.setVisible(LcdElement::LCDF, false);
    panel.render(state);
    EXPECT_EQ(panel.element(LcdElement::LCDu)->geometry(), QRect(240, 75, 16, 36));
    EXPECT_EQ(panel.grab().toImage(), panelShowing({LcdElement::LCDu}));
}

// A meter that shows five digits gets a fifth position in the same face,
// the five narrower between the sign and the units; back on four digits the
// panel is pixel for pixel what it was.
TEST(LcdPanel, FiveDigitsOnlyWhenTheReadingHasFive)
{
    LcdState four;
    four.digits = {"8", "2", "3", "4"};
    four.setVisible(LcdElement::LcdP1, true);
    four.setVisible(LcdElement::LcdV, true);
    LcdPanel fresh;
    fresh.render(four);
    fresh.show();
    const QImage before = fresh.grab().toImage();

    LcdPanel panel;
    panel.show();
    EXPECT_TRUE(panel.fifthDigit()->isHidden());
    LcdState five = four;
    five.digits = {"2", "2", "0", "0"};
    five.fifthDigit = "8";
    five.setVisible(LcdElement::LcdP1, false);
    five.setVisible(LcdElement::LcdP2, true);
    panel.render(five);
    EXPECT_FALSE(panel.fifthDigit()->isHidden());
    EXPECT_EQ(panel.fifthCaption(), QStringLiteral("8"));
    EXPECT_TRUE(panel.fourthPoint()->isHidden());
    const QRect fifth = panel.fifthDigit()->geometry();
    const QRect firstDigit = panel.element(LcdElement::LcdDa)->geometry();
    // Five positions between the sign and the unit letters, none overlapping.
    EXPECT_GE(firstDigit.left(), panel.element(LcdElement::LcdFH)->geometry().right());
    EXPECT_LT(fifth.right(), 230);
    EXPECT_EQ(fifth.width(), firstDigit.width());
    QImage image = panel.grab().toImage();
    // An 8 lights every segment: its ink reaches the cell's top and bottom
    // as the four-digit face's does.
    const QRect fifthInk(fifth.left(), fifth.top() + 15, fifth.width(), 82);
    EXPECT_LT(darkest(image, fifthInk), 40);
    const Ink eight = inkOf(image.copy(fifthInk));
    const Ink firstFour = inkOf(before.copy(QRect(40, 35, 38, 82)));
    EXPECT_NEAR(eight.box.height(), firstFour.box.height(), 2);
    // The point after the second digit sits in the gap after it.
    const QRect p2 = panel.element(LcdElement::LcdP2)->geometry();
    EXPECT_GT(p2.left(), panel.element(LcdElement::LcdDb)->geometry().right());
    EXPECT_LT(p2.right(), panel.element(LcdElement::LcdDc)->geometry().left());
    EXPECT_LT(darkest(image, p2.adjusted(1, 1, -1, -1)), 40);

    // "2200.0": the point after the fourth digit.
    five.setVisible(LcdElement::LcdP2, false);
    five.fourthPoint = true;
    panel.render(five);
    EXPECT_FALSE(panel.fourthPoint()->isHidden());
    image = panel.grab().toImage();
    EXPECT_LT(darkest(image, panel.fourthPoint()->geometry().adjusted(1, 1, -1, -1)), 40);

    // Four digits again: the fifth and its point go, the rest as laid out.
    panel.render(four);
    EXPECT_TRUE(panel.fifthDigit()->isHidden());
    EXPECT_TRUE(panel.fourthPoint()->isHidden());
    EXPECT_EQ(panel.element(LcdElement::LcdDa)->geometry(), QRect(40, 20, 38, 112));
    EXPECT_EQ(panel.element(LcdElement::LcdP3)->geometry(), QRect(176, 105, 7, 8));
    EXPECT_EQ(panel.grab().toImage(), before);
}
