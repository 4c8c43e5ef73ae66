// The analog scale and the limit fields in the main window: their places,
// start-up's needle, the decoder's tail driving needle and alarm, the limits
// typed on Panel3 marking the band, and the panel following window resizes.
#include "protocol/FrameEncoder.h"
#include "app/TFCOMM.h"
#include "scale/AnalogScale.h"
#include "protocol/MeterDecoder.h"
#include "display/ScaleGeometry.h"
#include "limits/LimitControls.h"
#include "store/LogTable.h"

#include "TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ScaleWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid()) << m_folder.error().toStdString();
    }

    static std::string voltsHex(const char *digits, bool minus = false, bool hertz = false)
    {
        return FrameEncoder::frameHexOf(FrameEncoder::encodeAlda(
            {.digits = digits, .minus = minus, .dc = !hertz, .autoRange = true, .volt = !hertz, .hertz = hertz}));
    }

    static QRgb at(const AnalogScale *scale, int x, int y) { return scale->bitmap().pixel(x, y) & 0xFFFFFF; }

    RecordingMessageSink m_sink;
    LogTableFolder m_folder;
};

TEST_F(ScaleWindowTest, PanelsAtTheirPlacesWithTheNeedleAtZero)
{
    TFCOMM w;
    auto *kd = w.findChild<AnalogScale *>(QStringLiteral("KD"));
    ASSERT_TRUE(kd);
    EXPECT_EQ(kd, w.scale());
    EXPECT_EQ(kd->geometry(), QRect(290, 31, 318, 137));
    QWidget *kd2 = w.findChild<QWidget *>(QStringLiteral("KD2"));
    ASSERT_TRUE(kd2);
    EXPECT_EQ(kd2->geometry(), QRect(294, 39, 316, 132));
    // KD2 lies behind the panel.
    const QObjectList siblings = kd->parentWidget()->children();
    EXPECT_LT(siblings.indexOf(kd2), siblings.indexOf(kd));

    auto *panel3 = w.findChild<QWidget *>(QStringLiteral("Panel3"));
    ASSERT_TRUE(panel3);
    for (const char *name : {"Setmax", "SetMin", "SetMaxB", "SetMinB"})
        EXPECT_EQ(panel3->findChild<QWidget *>(QLatin1String(name))->parentWidget(), panel3) << name;

    // Start-up drew the face and the needle at 400, the zero point.
    EXPECT_EQ(kd->needle()->tip, (ScalePoint{159, 34}));
    EXPECT_EQ(at(kd, 159, 60), 0x000000u);
}

TEST_F(ScaleWindowTest, DecodedFramesMoveTheNeedleAndRaiseTheAlarm)
{
    TFCOMM w;
    w.show();
    AnalogScale *kd = w.scale();
    const QSize panel = kd->size();
    const ScaleGeometry g(panel.width(), panel.height());

    w.decoder()->LcdDisplayAlda(voltsHex("3999"));
    EXPECT_EQ(kd->needle()->tip, g.needle(400 + 399, false)->tip);
    EXPECT_FALSE(kd->alarmVisible());

    // An upper limit of 1000 typed into Setmax, switched on.
    w.limitControls()->Setmax()->selectAll();
    QTest::keyClicks(w.limitControls()->Setmax(), "1000");
    QTest::mouseClick(w.limitControls()->SetMaxB(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(w.readingState().UpperLimit, 999.0f);
    // The band beyond count 1000 (step 500) is red now.
    const ScalePoint red = g.bandPoint(650);
    EXPECT_EQ(at(kd, red.x + 1, red.y + 1), 0xFF0000u);

    w.decoder()->LcdDisplayAlda(voltsHex("1000"));
    EXPECT_TRUE(kd->alarmVisible());
    w.decoder()->LcdDisplayAlda(voltsHex("0999"));
    EXPECT_FALSE(kd->alarmVisible());
    w.decoder()->LcdDisplayAlda(voltsHex("1234", true));
    EXPECT_EQ(kd->needle()->tip, g.needle(400 - 123, false)->tip);
    EXPECT_TRUE(w.dataIndicatorShown());
}

TEST_F(ScaleWindowTest, FrequencyReadingsSwitchTheScale)
{
    TFCOMM w;
    w.show();
    AnalogScale *kd = w.scale();
    w.decoder()->LcdDisplayAlda(voltsHex("2500", false, true));
    ASSERT_TRUE(w.readingState().FrequencyMode);
    const ScaleGeometry g(kd->width(), kd->height());
    EXPECT_EQ(kd->needle()->tip, g.needle(400 + 250, true)->tip);
    // 101 ticks: tick 50 (label "0") is a major, red one.
    const ScalePoint middle = g.tickPoint(50, true);
    EXPECT_EQ(at(kd, middle.x, middle.y), 0xFF0000u);
}

TEST_F(ScaleWindowTest, ResizingTheWindowRedrawsTheScaleAtItsNewSize)
{
    TFCOMM w;
    w.show();
    AnalogScale *kd = w.scale();
    w.decoder()->LcdDisplayAlda(voltsHex("2000"));
    w.resize(1000, 700);
    QCoreApplication::processEvents();
    w.FormResize();
    const QSize outer = w.frameGeometry().size();
    EXPECT_EQ(kd->width(), outer.width() - 303);
    EXPECT_EQ(w.findChild<QWidget *>(QStringLiteral("KD2"))->width(), outer.width() - 305);
    EXPECT_EQ(w.findChild<QWidget *>(QStringLiteral("KD2"))->height(), kd->height() - 6);
    EXPECT_EQ(kd->bitmap().size(), kd->size() - QSize(4, 4));
    const ScaleGeometry g(kd->width(), kd->height());
    ASSERT_TRUE(kd->needle());
    EXPECT_EQ(kd->needle()->tip, g.needle(600, false)->tip);
    const ScalePoint top = g.tickPoint(40, false);
    EXPECT_EQ(at(kd, top.x, top.y), 0xFF0000u);
    EXPECT_EQ(kd->findChild<QWidget *>(QStringLiteral("KdFd"))->x(), kd->width() - 30);
}

} // namespace

namespace {

// The caption "x100" over the face of a resized window: no pixel the face
// draws lies under or right beside the caption, in the window's own fonts. At widths of
// about 850 to 930 pixels the "0" used to be drawn under it.
TEST_F(ScaleWindowTest, CaptionLeavesTheFaceClearAtEveryWindowSize)
{
    TFCOMM w;
    w.show();
    AnalogScale *kd = w.scale();
    QWidget *caption = kd->findChild<QWidget *>(QStringLiteral("Label1"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->pos(), QPoint(278, 10));

    const QSize stored = w.size();
    int moved = 0;
    for (bool frequency : {false, true}) {
        // The family-A decoder switches the scale with a frequency reading.
        w.decoder()->LcdDisplayAlda(voltsHex("0500", false, frequency));
        ASSERT_EQ(w.readingState().FrequencyMode, frequency);
        for (int extraHeight : {0, 300}) {
            for (int width = 600; width <= 1400; width += width >= 830 && width <= 950 ? 3 : 50) {
                w.resize(width, stored.height() + extraHeight);
                QCoreApplication::processEvents();
                w.FormResize();
                kd->KDsetup(); // the face alone, without the needle
                SCOPED_TRACE(testing::Message() << kd->width() << "x" << kd->height()
                                                << (frequency ? " frequency" : ""));
                ASSERT_FALSE(caption->isHidden());
                ASSERT_TRUE(kd->bitmap().rect().contains(caption->geometry().translated(-2, -2)))
                    << "inside the picture";
                // With some air beside it, so that it reads apart from a label.
                const QRect under = caption->geometry().translated(-2, -2).adjusted(-3, -1, 3, 1) & kd->bitmap().rect();
                int ink = 0;
                for (int y = under.top(); y <= under.bottom(); ++y)
                    for (int x = under.left(); x <= under.right(); ++x)
                        ink += at(kd, x, y) != 0xFFFFFFu;
                ASSERT_EQ(ink, 0) << "caption at " << caption->x() << "," << caption->y();
                moved += caption->pos() != QPoint(278, 10);
            }
        }
    }
    EXPECT_GT(moved, 0);
}

} // namespace
