#include "scale/AnalogScale.h"
#include "protocol/ReadingState.h"
#include "display/ScaleGeometry.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// ---------------------------------------------------------------- geometry

TEST(ScaleGeometry, StoredPanelSize)
{
    const ScaleGeometry g(318, 137);
    ASSERT_TRUE(g.valid());
    EXPECT_FLOAT_EQ(g.W(), 278.0f);
    EXPECT_FLOAT_EQ(g.H(), 77.0f);
    EXPECT_NEAR(g.R(), 163.96, 0.01);
    EXPECT_NEAR(g.A(), 115.94, 0.01);
    EXPECT_NEAR(g.s(), 32.03, 0.01);
}

struct PointCase
{
    const char *what;
    ScalePoint actual;
    ScalePoint expected;
};

TEST(ScaleGeometry, PointsAtStoredSize)
{
    const ScaleGeometry g(318, 137);
    const PointCase cases[] = {
        {"tick 0", g.tickPoint(0, false), {15, 104}},
        {"tick 40", g.tickPoint(40, false), {159, 24}},
        {"tick 80", g.tickPoint(80, false), {303, 104}},
        {"label -40", g.labelPoint(0, false), {0, 90}},
        {"label 0", g.labelPoint(40, false), {156, 8}},
        {"label 40", g.labelPoint(80, false), {302, 90}},
        {"band 0", g.bandPoint(0), {17, 105}},
        {"band 400", g.bandPoint(400), {159, 27}},
        {"band 800", g.bandPoint(800), {301, 105}},
        // The frequency scale spreads 100 divisions over the same arc.
        {"frequency tick 0", g.tickPoint(0, true), {15, 104}},
        {"frequency tick 50", g.tickPoint(50, true), {159, 24}},
        {"frequency tick 100", g.tickPoint(100, true), {303, 104}},
    };
    for (const PointCase &c : cases) {
        EXPECT_EQ(c.actual.x, c.expected.x) << c.what;
        EXPECT_EQ(c.actual.y, c.expected.y) << c.what;
    }
}

struct NeedleCase
{
    int position;
    bool frequency;
    ScalePoint tip;
    ScalePoint base;
};

TEST(ScaleGeometry, NeedleAtStoredSize)
{
    const ScaleGeometry g(318, 137);
    const NeedleCase cases[] = {
        {400, false, {159, 34}, {159, 387}},
        {0, false, {20, 111}, {468, 387}},
        {800, false, {298, 111}, {-150, 387}},
        {400, true, {159, 34}, {159, 387}},
        {-100, true, {20, 111}, {468, 387}},
        {900, true, {298, 111}, {-150, 387}},
    };
    for (const NeedleCase &c : cases) {
        const auto n = g.needle(c.position, c.frequency);
        ASSERT_TRUE(n) << c.position;
        EXPECT_EQ(n->tip, c.tip) << c.position << (c.frequency ? " frequency" : "");
        EXPECT_EQ(n->base, c.base) << c.position << (c.frequency ? " frequency" : "");
    }
}

TEST(ScaleGeometry, LabelsOfBothModes)
{
    EXPECT_STREQ(ScaleGeometry::label(0, false)->text, "-40");
    EXPECT_STREQ(ScaleGeometry::label(80, false)->text, "40");
    EXPECT_FALSE(ScaleGeometry::label(90, false));
    EXPECT_FALSE(ScaleGeometry::label(35, false));
    EXPECT_STREQ(ScaleGeometry::label(50, true)->text, "0");
    EXPECT_EQ(ScaleGeometry::label(50, true)->dy, -3);
    EXPECT_STREQ(ScaleGeometry::label(100, true)->text, "50");
    EXPECT_EQ(ScaleGeometry::label(100, true)->dx, -14);
}

TEST(ScaleGeometry, PanelsTooSmallHaveNoGeometry)
{
    for (const auto &size : {std::pair{40, 137}, std::pair{318, 60}, std::pair{0, 0}, std::pair{-5, 200}}) {
        const ScaleGeometry g(size.first, size.second);
        EXPECT_FALSE(g.valid()) << size.first << "x" << size.second;
        EXPECT_FALSE(g.needle(400, false));
    }
    EXPECT_TRUE(ScaleGeometry(41, 61).valid());
    // A panel as wide as a widget may be and one pixel of rise: a huge
    // circle, and still a needle in pixel range.
    const ScaleGeometry flat(16777215, 61);
    ASSERT_TRUE(flat.valid());
    ASSERT_TRUE(flat.needle(400, false));
    EXPECT_EQ(flat.needle(400, false)->tip.y, 34);
}

TEST(ScaleGeometry, RoundsHalvesToEven)
{
    EXPECT_EQ(roundHalfEven(0.5), 0);
    EXPECT_EQ(roundHalfEven(1.5), 2);
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(-0.5), 0);
    EXPECT_EQ(roundHalfEven(-1.5), -2);
    EXPECT_EQ(roundHalfEven(2.51), 3);
    EXPECT_EQ(roundHalfEven(1e300), INT_MAX);
    EXPECT_EQ(roundHalfEven(-1e300), INT_MIN);
}

TEST(ScaleGeometry, BandUsesTheAlarmsStrictComparisons)
{
    // Upper limit 3000 active: steps above count 3000, i.e. 701..800.
    EXPECT_FALSE(ScaleGeometry::bandStepBeyondLimit(700, 3000.0f, true, -4002.0f, false));
    EXPECT_TRUE(ScaleGeometry::bandStepBeyondLimit(701, 3000.0f, true, -4002.0f, false));
    EXPECT_FALSE(ScaleGeometry::bandStepBeyondLimit(800, 3000.0f, false, -4002.0f, false));
    EXPECT_TRUE(ScaleGeometry::bandStepBeyondLimit(0, 4002.0f, false, -3990.0f, true));
    EXPECT_FALSE(ScaleGeometry::bandStepBeyondLimit(1, 4002.0f, false, -3990.0f, true));
    for (int i = 0; i <= 800; ++i)
        EXPECT_FALSE(ScaleGeometry::bandStepBeyondLimit(i, 4002.0f, true, -4002.0f, true)) << i;
}

TEST(ScaleGeometry, ClearPlaceIsThePreferredOneOrTheNearestClearOne)
{
    const ScaleBox bounds{0, 0, 100, 50};
    const struct
    {
        const char *what;
        std::vector<ScaleBox> taken;
        ScalePoint preferred;
        std::optional<ScalePoint> expected;
    } cases[] = {
        {"nothing in the way", {}, {40, 10}, ScalePoint{40, 10}},
        {"touching is clear", {{50, 10, 10, 10}, {40, 20, 10, 5}}, {40, 10}, ScalePoint{40, 10}},
        {"the nearer side", {{45, 10, 10, 10}}, {40, 10}, ScalePoint{35, 10}},
        {"the nearer side, upwards", {{30, 12, 30, 20}}, {40, 10}, ScalePoint{40, 2}},
        {"out of bounds comes inside", {}, {95, -3}, ScalePoint{90, 0}},
        {"a gap just wide enough", {{0, 0, 40, 50}, {50, 0, 50, 50}}, {10, 20}, ScalePoint{40, 20}},
        {"no room anywhere", {{0, 0, 100, 50}}, {40, 10}, std::nullopt},
        {"a gap too narrow", {{0, 0, 41, 50}, {50, 0, 50, 50}}, {10, 20}, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto place = ScaleGeometry::clearPlace(c.preferred, 10, 10, bounds, c.taken);
        ASSERT_EQ(place.has_value(), c.expected.has_value()) << c.what;
        if (place) {
            EXPECT_EQ(place->x, c.expected->x) << c.what;
            EXPECT_EQ(place->y, c.expected->y) << c.what;
        }
    }
    EXPECT_FALSE(ScaleGeometry::clearPlace({0, 0}, 101, 10, bounds, {}));
}

// The caption "x100" over a sweep of panel sizes, in numbers: wherever the
// face is drawn, the caption (with its air) meets no label, tick dot or band
// dot; it leaves its stored place only where the face needs it, and then
// takes the top right corner when that is clear. At window widths of about
// 850 to 930 pixels the "0" came under it.
TEST(ScaleGeometry, CaptionStaysClearOfTheFaceAtEverySize)
{
    // The 11-pixel faces, measured generously: "x100" in the window's bold
    // face, a label's characters in the scale's condensed one.
    const ScaleSize caption{30, 14};
    const ScaleSize air{6, 2};
    const ScaleGeometry::LabelSize labelSize = [](const char *text) {
        return ScaleSize{7 * int(std::strlen(text)), 14};
    };
    const ScalePoint stored{278 - 2, 10 - 2}; // bitmap pixels: the panel's bevel is 2 pixels

    int moved = 0;
    int movedNearTheReport = 0;
    for (bool frequency : {false, true}) {
        for (int height : {61, 75, 100, 137, 160, 250, 400}) {
            // Every width at the stored height, where the report was.
            for (int width = 41; width <= 1400; width += height == 137 ? 1 : 7) {
                const ScaleGeometry g(width, height);
                ASSERT_TRUE(g.valid());
                // What the face draws, from its points: labels from their
                // corners, dots as 6-pixel squares around their 2-pixel boxes.
                std::vector<ScaleBox> ink;
                for (int i = 0; i <= ScaleGeometry::divisions(frequency); ++i) {
                    if (const auto l = ScaleGeometry::label(i, frequency)) {
                        const ScalePoint at = g.labelPoint(i, frequency);
                        ink.push_back({at.x, at.y, labelSize(l->text).width, labelSize(l->text).height});
                    }
                    const ScalePoint t = g.tickPoint(i, frequency);
                    ink.push_back({t.x - 2, t.y - 2, 6, 6});
                }
                for (int i = 0; i <= ScaleGeometry::kBandSteps; ++i) {
                    const ScalePoint b = g.bandPoint(i);
                    ink.push_back({b.x - 2, b.y - 2, 6, 6});
                }
                auto clearAt = [&](ScalePoint p) {
                    const ScaleBox box{p.x - air.width, p.y - air.height, caption.width + 2 * air.width,
                                       caption.height + 2 * air.height};
                    return std::none_of(ink.begin(), ink.end(), [&](const ScaleBox &b) { return box.intersects(b); });
                };

                const ScaleBox bitmap{0, 0, width - 4, height - 4};
                const ScalePoint corner{width - 40 - 2, stored.y};
                const auto place = ScaleGeometry::captionPlace(stored, corner, caption, bitmap,
                                                               g.faceBoxes(frequency, labelSize), air);
                SCOPED_TRACE(testing::Message() << width << "x" << height << (frequency ? " frequency" : ""));
                if (width >= 318 && height >= 137)
                    ASSERT_TRUE(place) << "a panel of the stored size or larger always shows the caption";
                if (!place)
                    continue;
                ASSERT_TRUE(bitmap.contains({place->x, place->y, caption.width, caption.height}));
                ASSERT_TRUE(clearAt(*place)) << "meets the face at " << place->x << "," << place->y;
                const bool storedFits = bitmap.contains({stored.x, stored.y, caption.width, caption.height});
                if (storedFits && clearAt(stored)) {
                    ASSERT_EQ(place->x, stored.x);
                    ASSERT_EQ(place->y, stored.y);
                    continue;
                }
                if (bitmap.contains({corner.x, corner.y, caption.width, caption.height}) && clearAt(corner)) {
                    ASSERT_EQ(place->x, corner.x);
                    ASSERT_EQ(place->y, corner.y);
                }
                ++moved;
                // Windows 850 to 930 wide at the stored height: panels 547 to 627.
                movedNearTheReport += height == 137 && width >= 547 && width <= 627;
            }
        }
    }
    // The sweep does meet the faces that used to run into the caption.
    EXPECT_GT(movedNearTheReport, 20);
    EXPECT_GT(moved, movedNearTheReport);
}

// ---------------------------------------------------------------- the drawn picture

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);

class AnalogScaleTest : public ::testing::Test
{
protected:
    AnalogScaleTest()
        : scale(state)
    {
        scale.resize(318, 137);
    }

    QRgb pixel(int x, int y) const { return scale.bitmap().pixel(x, y) & 0xFFFFFF | 0xFF000000; }
    QRgb pixel(ScalePoint p, int dx = 0, int dy = 0) const { return pixel(p.x + dx, p.y + dy); }

    // Pixels of a given colour inside a rectangle of the bitmap.
    int count(const QRect &r, QRgb color) const
    {
        int n = 0;
        const QRect in = r & scale.bitmap().rect();
        for (int y = in.top(); y <= in.bottom(); ++y)
            for (int x = in.left(); x <= in.right(); ++x)
                n += pixel(x, y) == color;
        return n;
    }

    // Black or grey text (anti-aliased), not the coloured dots.
    static bool isInk(QRgb c) { return qRed(c) < 140 && qGreen(c) < 140 && qBlue(c) < 140; }

    // Top left corner of the text pixels inside r.
    QPoint inkCorner(const QRect &r) const
    {
        QPoint corner(INT_MAX, INT_MAX);
        const QRect in = r & scale.bitmap().rect();
        for (int y = in.top(); y <= in.bottom(); ++y)
            for (int x = in.left(); x <= in.right(); ++x)
                if (isInk(pixel(x, y))) {
                    corner.setX(std::min(corner.x(), x));
                    corner.setY(std::min(corner.y(), y));
                }
        return corner;
    }

    ReadingState state;
    AnalogScale scale;
    const ScaleGeometry g{318, 137};
};

TEST_F(AnalogScaleTest, SurfaceIsTheClientArea)
{
    scale.KDsetup();
    EXPECT_EQ(scale.bitmap().size(), QSize(314, 133));
    EXPECT_EQ(scale.objectName(), "KD");
    EXPECT_EQ(scale.findChild<QWidget *>("KD1")->geometry(), QRect(2, 2, 314, 133));
}

TEST_F(AnalogScaleTest, FaceTicksLabelsAndBand)
{
    scale.KDsetup();
    // Major ticks red, minor blue; the band dots sit just inside them.
    EXPECT_EQ(pixel(g.tickPoint(0, false)), kRed);
    EXPECT_EQ(pixel(g.tickPoint(40, false)), kRed);
    EXPECT_EQ(pixel(g.tickPoint(80, false), 1, 0), kRed);
    EXPECT_EQ(pixel(g.tickPoint(41, false)), kBlue);
    EXPECT_GE(count(QRect(302, 102, 4, 4), kRed), 3);
    for (int i : {0, 1, 200, 400, 600, 799, 800})
        EXPECT_EQ(pixel(g.bandPoint(i), 1, 1), kBlue) << "band step " << i;
    EXPECT_EQ(pixel(17, 105), kBlue);
    EXPECT_EQ(pixel(159, 27), kBlue);
    EXPECT_EQ(pixel(301, 105), kBlue);

    // Labels: text whose ink starts at the label point (the font's side
    // bearing and ascent leave at most a few pixels).
    const struct {
        int x, y;
    } labels[] = {{0, 90}, {156, 8}, {302, 90}};
    for (const auto &l : labels) {
        const QPoint ink = inkCorner(QRect(l.x - 3, l.y - 3, 14, 16));
        EXPECT_GE(ink.x(), l.x) << l.x << "," << l.y;
        EXPECT_LE(ink.x(), l.x + 3) << l.x << "," << l.y;
        EXPECT_GE(ink.y(), l.y) << l.x << "," << l.y;
        EXPECT_LE(ink.y(), l.y + 5) << l.x << "," << l.y;
    }
    // Inside the arc nothing is drawn but the needle (none yet).
    EXPECT_EQ(count(QRect(90, 50, 139, 83), kWhite), 139 * 83);
}

TEST_F(AnalogScaleTest, StartLimitsLeaveTheBandBlueEvenWhenActive)
{
    state.SetMaxB = true;
    state.SetMinB = true;
    scale.KDsetup();
    for (int i = 0; i <= 800; ++i)
        ASSERT_EQ(pixel(g.bandPoint(i), 1, 1), kBlue) << "band step " << i;
}

TEST_F(AnalogScaleTest, UpperLimitTurnsTheBandRedBeyondIt)
{
    state.UpperLimit = 3000.0f;
    state.SetMaxB = true;
    scale.KDsetup();
    // Each step's dot overlaps its neighbours by a few steps; step 701 is the
    // first red one and is drawn over the last blue ones.
    for (int i = 0; i <= 690; ++i)
        ASSERT_EQ(pixel(g.bandPoint(i), 1, 1), kBlue) << "band step " << i;
    for (int i = 701; i <= 800; ++i)
        ASSERT_EQ(pixel(g.bandPoint(i), 1, 1), kRed) << "band step " << i;

    // The same limit inactive: all blue again.
    state.SetMaxB = false;
    scale.KDsetup();
    EXPECT_EQ(pixel(g.bandPoint(750), 1, 1), kBlue);
}

TEST_F(AnalogScaleTest, LowerLimitTurnsTheBandRedBelowIt)
{
    state.LowerLimit = -2001.0f;
    state.SetMinB = true;
    scale.KDsetup();
    // Count 10 i - 4000 < -2001: steps 0..199.
    for (int i = 0; i <= 190; ++i)
        ASSERT_EQ(pixel(g.bandPoint(i), 1, 1), kRed) << "band step " << i;
    for (int i = 200; i <= 800; ++i)
        ASSERT_EQ(pixel(g.bandPoint(i), 1, 1), kBlue) << "band step " << i;
}

TEST_F(AnalogScaleTest, NeedleDrawnFromTipDownAndErasedOnTheNextRun)
{
    scale.KDsetup();
    scale.KDrun(400);
    // Vertical needle from (159, 34) down to the lower edge.
    for (int y = 34; y < 133; ++y)
        ASSERT_EQ(pixel(159, y), kBlack) << y;
    EXPECT_EQ(count(QRect(150, 25, 20, 9), kBlack), 0);
    EXPECT_EQ(pixel(162, 80), kWhite);

    scale.KDrun(0);
    // The old needle is gone, the new one runs from (20, 111) towards (468, 387).
    for (int y = 34; y < 133; ++y)
        ASSERT_EQ(pixel(159, y), kWhite) << y;
    EXPECT_GE(count(QRect(19, 110, 3, 3), kBlack), 2);
    EXPECT_EQ(count(QRect(8, 100, 10, 33), kBlack), 0);
    // On the line at row 125: x = 20 + 448 * 14 / 276 = 42.7.
    EXPECT_GE(count(QRect(40, 125, 6, 1), kBlack), 1);
    EXPECT_EQ(scale.needle()->tip, (ScalePoint{20, 111}));

    scale.KDrun(800);
    EXPECT_EQ(count(QRect(36, 118, 16, 15), kBlack), 0);
    EXPECT_GE(count(QRect(296, 110, 3, 3), kBlack), 2);
    EXPECT_EQ(count(QRect(300, 100, 14, 33), kBlack), 0);
    EXPECT_GE(count(QRect(273, 125, 6, 1), kBlack), 1);
    // Erasing never cut into the face.
    EXPECT_EQ(pixel(g.tickPoint(0, false)), kRed);
    EXPECT_EQ(pixel(g.bandPoint(0), 1, 1), kBlue);
}

TEST_F(AnalogScaleTest, SweepingTheWholeArcLeavesTheFaceIntact)
{
    // The stored size, a panel of a 1920 x 1080 window, and one in between.
    for (const QSize size : {QSize(318, 137), QSize(1617, 367), QSize(617, 200)}) {
        scale.resize(size);
        const ScaleGeometry geometry(size.width(), size.height());
        for (bool frequency : {false, true}) {
            state.FrequencyMode = frequency;
            scale.KDsetup();
            const QImage face = scale.bitmap().copy();
            const int first = frequency ? -100 : 0;
            const int last = frequency ? 900 : 800;
            for (int position = first; position <= last; ++position)
                scale.KDrun(position);
            for (int position = last; position >= first; position -= 7)
                scale.KDrun(position);
            scale.KDrun(400);
            // Only the vertical needle differs from the bare face.
            const ScalePoint tip = geometry.needle(400, frequency)->tip;
            int differing = 0;
            for (int y = 0; y < face.height(); ++y)
                for (int x = 0; x < face.width(); ++x)
                    differing += (x < tip.x - 1 || x > tip.x || y < tip.y)
                                 && face.pixel(x, y) != scale.bitmap().pixel(x, y);
            EXPECT_EQ(differing, 0) << size.width() << "x" << size.height() << (frequency ? " frequency" : "");
        }
    }
}

TEST_F(AnalogScaleTest, SamePositionTwiceKeepsTheNeedle)
{
    scale.KDsetup();
    scale.KDrun(520);
    const QImage once = scale.bitmap().copy();
    scale.KDrun(520);
    EXPECT_EQ(scale.bitmap(), once);
    EXPECT_GT(count(scale.bitmap().rect(), kBlack), 150);
}

TEST_F(AnalogScaleTest, FaceRedrawRemovesTheNeedle)
{
    scale.KDsetup();
    scale.KDrun(400);
    scale.KDsetup();
    EXPECT_EQ(count(QRect(150, 40, 20, 90), kBlack), 0);
    EXPECT_FALSE(scale.needle());
}

TEST_F(AnalogScaleTest, FrequencyModeScale)
{
    state.FrequencyMode = true;
    scale.KDsetup();
    // 101 ticks: the middle one is tick 50, label "0" at its own offset.
    EXPECT_EQ(pixel(g.tickPoint(50, true)), kRed);
    EXPECT_EQ(pixel(g.tickPoint(51, true)), kBlue);
    const ScalePoint zero = g.labelPoint(50, true);
    EXPECT_EQ(zero.x, 156);
    const QPoint ink = inkCorner(QRect(zero.x - 3, zero.y - 3, 12, 16));
    EXPECT_LE(ink.x() - zero.x, 3);
    EXPECT_LE(ink.y() - zero.y, 5);

    scale.KDrun(-100);
    EXPECT_EQ(scale.needle()->tip, (ScalePoint{20, 111}));
    EXPECT_GE(count(QRect(19, 110, 3, 3), kBlack), 2);
    scale.KDrun(900);
    EXPECT_EQ(scale.needle()->tip, (ScalePoint{298, 111}));
    EXPECT_EQ(count(QRect(19, 110, 3, 3), kBlack), 0);
    EXPECT_GE(count(QRect(296, 110, 3, 3), kBlack), 2);
    scale.KDrun(400);
    EXPECT_EQ(pixel(159, 60), kBlack);
}

TEST_F(AnalogScaleTest, PositionsFarBeyondTheArcDrawNothingVisible)
{
    scale.KDsetup();
    const QImage face = scale.bitmap().copy();
    // A family-B frequency reading of 9999 counts puts the needle outside.
    scale.KDrun(1399);
    EXPECT_EQ(scale.bitmap(), face);
    for (int position : {INT_MIN, INT_MAX, -2000000, 2000000, 1021})
        scale.KDrun(position);
    scale.KDrun(400);
    EXPECT_EQ(pixel(159, 60), kBlack);
    // Everything but the needle's column is the face again.
    int differing = 0;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            differing += (x < 157 || x > 160) && face.pixel(x, y) != scale.bitmap().pixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(AnalogScaleTest, ResizeRedrawsTheFaceAtTheNewSize)
{
    scale.show();
    scale.KDsetup();
    scale.KDrun(600);
    scale.resize(617, 300);
    ASSERT_EQ(scale.bitmap().size(), QSize(613, 296));
    const ScaleGeometry big(617, 300);
    EXPECT_EQ(pixel(big.tickPoint(40, false)), kRed);
    EXPECT_EQ(pixel(big.bandPoint(400), 1, 1), kBlue);
    // The needle is back at its position, with the new geometry.
    ASSERT_TRUE(scale.needle());
    EXPECT_EQ(scale.needle()->tip, big.needle(600, false)->tip);
    EXPECT_EQ(scale.findChild<QWidget *>("KdFd")->x(), 617 - 30);
    EXPECT_EQ(scale.findChild<QWidget *>("KdSx")->x(), 617 - 30);
}

TEST_F(AnalogScaleTest, PanelTooSmallDrawsNoScale)
{
    scale.resize(40, 137);
    scale.KDsetup();
    scale.KDrun(400);
    EXPECT_EQ(count(scale.bitmap().rect(), kWhite), 36 * 133);
    scale.resize(3, 3);
    scale.KDsetup();
    scale.KDrun(400);
}

TEST_F(AnalogScaleTest, IndicatorAlarmAndToggles)
{
    auto *ok = scale.findChild<QWidget *>("CONok");
    auto *okN = scale.findChild<QWidget *>("CONokN");
    auto *ol = scale.findChild<QWidget *>("oltext");
    ASSERT_TRUE(ok && okN && ol);
    EXPECT_TRUE(ok->isHidden());
    EXPECT_FALSE(okN->isHidden());
    EXPECT_TRUE(ol->isHidden());
    EXPECT_EQ(ol->geometry(), QRect(109, 72, 113, 49));
    EXPECT_EQ(ok->size(), QSize(25, 24));
    scale.setDataIndicator(true);
    EXPECT_FALSE(ok->isHidden());
    EXPECT_TRUE(okN->isHidden());
    EXPECT_TRUE(scale.dataIndicatorShown());
    scale.setDataIndicator(false);
    EXPECT_TRUE(ok->isHidden());
    EXPECT_FALSE(okN->isHidden());
    scale.setAlarmVisible(true);
    EXPECT_FALSE(ol->isHidden());
    scale.setAlarmVisible(false);
    EXPECT_TRUE(ol->isHidden());

    QWidget window;
    window.resize(900, 600);
    scale.setParent(&window);
    scale.setGeometry(290, 31, 318, 137);
    bool chartShown = true;
    scale.setChartVisibilityHandler([&](bool shown) { chartShown = shown; });
    auto *fd = scale.findChild<QWidget *>("KdFd");
    auto *sx = scale.findChild<QWidget *>("KdSx");
    EXPECT_TRUE(fd->isHidden());
    EXPECT_TRUE(sx->isHidden());
    // Enlarged by a flag of its own, even when the panel is already wide.
    scale.resize(600, 137);
    scale.KdFdClick();
    EXPECT_TRUE(scale.enlarged());
    EXPECT_FALSE(chartShown);
    EXPECT_TRUE(fd->isHidden());
    EXPECT_FALSE(sx->isHidden());
    EXPECT_EQ(scale.pos(), QPoint(2, 28));
    scale.KdFdClick();
    EXPECT_FALSE(scale.enlarged());
    EXPECT_TRUE(chartShown);
    EXPECT_EQ(scale.geometry(), QRect(290, 31, 600, 137));
    EXPECT_FALSE(fd->isHidden());
    EXPECT_TRUE(sx->isHidden());
    scale.setParent(nullptr);
}

} // namespace

// The faces a switching meter brings back are kept rather than drawn again:
// each must be exactly the face drawn afresh for what it shows, and a change
// of limits or size must never bring back an old one.
TEST(AnalogScaleFaces, KeptFacesAreTheFacesDrawnAfresh)
{
    struct Step { bool frequency; float upper; bool upperActive; int width; };
    const Step steps[] = {
        {false, 4002.0f, false, 318}, {true, 4002.0f, false, 318}, {false, 4002.0f, false, 318},
        {true, 4002.0f, false, 318},  {false, 2000.0f, true, 318}, {false, 3000.0f, true, 318},
        {false, 4002.0f, false, 318}, {false, 2000.0f, true, 318}, {false, 2000.0f, true, 400},
        {true, 2000.0f, true, 400},
        {false, 2000.0f, true, 318},
    };
    ReadingState state;
    AnalogScale kept(state);
    for (const Step &s : steps) {
        state.FrequencyMode = s.frequency;
        state.UpperLimit = s.upper;
        state.SetMaxB = s.upperActive;
        kept.resize(s.width, 137);
        kept.KDsetup();
        AnalogScale fresh(state);
        fresh.resize(s.width, 137);
        fresh.KDsetup();
        ASSERT_EQ(kept.bitmap(), fresh.bitmap())
            << "frequency " << s.frequency << " upper " << s.upper << " width " << s.width;
    }
}
