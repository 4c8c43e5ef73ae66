/*
 * Tests how limit texts are judged and filtered, then drives LimitControls through real keys and
 * clicks. Its two signals are wired as the window wires them: limitsChanged applies the settings
 * to a ReadingState, and faceChanged counts or performs a redraw. Each accepted text sets a limit
 * one below the typed number. The last test also wires an AnalogScale to the controls and reads
 * the band's pixels.
 */
#include "scale/AnalogScale.h"
#include "protocol/ReadingState.h"
#include "display/ScaleGeometry.h"
#include "limits/LimitControls.h"
#include "recording/Limits.h"

#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(Limits, TextRules)
{
    using K = Limits::Outcome;
    // Each row gives a text, the kind it must yield and, for SetLimit only, the limit. For
    // example, "100" gives 99, "-5" gives -6, and a lone sign gives 0.
    const struct {
        const char *text;
        K::Kind kind;
        float limit;
    } cases[] = {
        {"", K::Refill, 0.0f},
        {"-", K::SetLimit, 0.0f},
        {"+", K::SetLimit, 0.0f},
        {"0", K::SetLimit, -1.0f},
        {"100", K::SetLimit, 99.0f},
        {"-5", K::SetLimit, -6.0f},
        {"+7", K::SetLimit, 6.0f},
        {"99999999", K::SetLimit, 99999998.0f},
        {"100000000", K::TooLarge, 0.0f},
        {"2147483647", K::TooLarge, 0.0f},
        // One below the smallest 32-bit integer, not wrapped round to the largest.
        {"-2147483648", K::SetLimit, -2147483649.0f},
        {"1-", K::Invalid, 0.0f},
        {"--", K::Invalid, 0.0f},
        {"2147483648", K::Invalid, 0.0f},
        {" 1", K::Invalid, 0.0f},
        {"１２", K::Invalid, 0.0f},
    };
    for (const auto &c : cases) {
        const Limits::Outcome o = Limits::evaluate(QString::fromUtf8(c.text));
        EXPECT_EQ(o.kind, c.kind) << c.text;
        // The limit is compared only for SetLimit. The other rows' limit column is not checked.
        if (c.kind == K::SetLimit)
            EXPECT_FLOAT_EQ(o.limit, c.limit) << c.text;
    }
}

TEST(Limits, KeyFilter)
{
    // Unlike the measurement log's filter, signs pass here too. The trailing \b is backspace.
    for (QChar c : QStringLiteral("0123456789+-\b"))
        EXPECT_TRUE(Limits::keyAllowed(c)) << int(c.unicode());
    for (QChar c : QStringLiteral("aZ .,e$\r\t\x7f\u00e9\uff11\u3042"))
        EXPECT_FALSE(Limits::keyAllowed(c)) << int(c.unicode());
}

class LimitControlsTest : public ::testing::Test
{
protected:
    // The members are built in declaration order, so panel and state exist before limits is
    // parented to panel and starts emitting.
    LimitControlsTest()
        : limits(&panel)
    {
        // Wired as the window wires it: the limits into the state the alarm
        // reads, then the scale's face.
        QObject::connect(&limits, &LimitControls::limitsChanged, [this](const Limits::Settings &s) {
            Limits::apply(s, state);
        });
        QObject::connect(&limits, &LimitControls::faceChanged, [this] { ++redraws; });
        // The panel is shown so that key and mouse clicks reach its child widgets.
        panel.resize(283, 56);
        panel.show();
    }

    // Selects the whole text and types over it, key by key, through the key
    // filter and the change handler.
    static void typeOver(QLineEdit *field, const QString &keys)
    {
        field->setFocus();
        // Selecting first makes the first typed key replace the initial "0".
        field->selectAll();
        QTest::keyClicks(field, keys);
    }

    RecordingMessageSink sink;
    QWidget panel;
    ReadingState state;
    int redraws = 0;
    // Declared last so it is built after its parent panel and the state its signal writes, and
    // destroyed before them.
    LimitControls limits;
};

TEST_F(LimitControlsTest, ControlsAtTheirPlaces)
{
    EXPECT_EQ(limits.Setmax()->geometry(), QRect(208, 3, 65, 21));
    EXPECT_EQ(limits.SetMin()->geometry(), QRect(208, 26, 65, 21));
    EXPECT_EQ(limits.SetMaxB()->geometry(), QRect(132, 6, 77, 17));
    EXPECT_EQ(limits.SetMinB()->geometry(), QRect(132, 32, 77, 14));
    EXPECT_EQ(limits.Setmax()->text(), "0");
    EXPECT_EQ(limits.SetMaxB()->text(), "上限設定");
    EXPECT_EQ(limits.SetMinB()->text(), "下限設定");
    EXPECT_TRUE(limits.SetMaxB()->font().bold());
    EXPECT_EQ(limits.SetMaxB()->font().pixelSize(), 13);
    EXPECT_EQ(panel.findChild<QLineEdit *>("Setmax"), limits.Setmax());
    EXPECT_EQ(panel.findChild<QCheckBox *>("SetMinB"), limits.SetMinB());
    // The initial texts do not set the limits.
    EXPECT_FLOAT_EQ(state.UpperLimit, 4002.0f);
    EXPECT_FLOAT_EQ(state.LowerLimit, -4002.0f);
    EXPECT_EQ(redraws, 0);
}

TEST_F(LimitControlsTest, CheckingTheUpperLimitAtZero)
{
    QTest::mouseClick(limits.SetMaxB(), Qt::LeftButton);
    EXPECT_TRUE(state.SetMaxB);
    // The box checked over the initial text "0" gives 0 - 1 = -1.
    EXPECT_FLOAT_EQ(state.UpperLimit, -1.0f);
    EXPECT_EQ(redraws, 1);
    QTest::mouseClick(limits.SetMaxB(), Qt::LeftButton);
    EXPECT_FALSE(state.SetMaxB);
    EXPECT_EQ(redraws, 2);
}

TEST_F(LimitControlsTest, TypedNumbersSetTheLimitMinusOne)
{
    typeOver(limits.Setmax(), "100");
    EXPECT_EQ(limits.Setmax()->text(), "100");
    EXPECT_FLOAT_EQ(state.UpperLimit, 99.0f);
    // "1", "10" and "100" each run the change handler, giving three redraws.
    EXPECT_EQ(redraws, 3); // every keystroke
    typeOver(limits.SetMin(), "100");
    // The lower limit may equal the upper one. No message or error follows.
    EXPECT_FLOAT_EQ(state.LowerLimit, 99.0f);
    EXPECT_FLOAT_EQ(state.UpperLimit, 99.0f);
    EXPECT_TRUE(sink.messages.isEmpty());
    EXPECT_TRUE(sink.errors.isEmpty());
}

TEST_F(LimitControlsTest, LoneSignThenDigit)
{
    typeOver(limits.SetMin(), "-");
    // A lone "-" is a valid SetLimit text with a limit of 0.
    EXPECT_FLOAT_EQ(state.LowerLimit, 0.0f);
    QTest::keyClicks(limits.SetMin(), "5");
    EXPECT_EQ(limits.SetMin()->text(), "-5");
    EXPECT_FLOAT_EQ(state.LowerLimit, -6.0f);
    EXPECT_TRUE(sink.messages.isEmpty());
    EXPECT_TRUE(sink.errors.isEmpty());
}

TEST_F(LimitControlsTest, DeletingEverythingPutsZeroBack)
{
    typeOver(limits.Setmax(), "42");
    redraws = 0;
    limits.Setmax()->selectAll();
    QTest::keyClick(limits.Setmax(), Qt::Key_Backspace);
    // An emptied field is refilled with "0", which sets the limit to -1.
    EXPECT_EQ(limits.Setmax()->text(), "0");
    EXPECT_FLOAT_EQ(state.UpperLimit, -1.0f);
    // The run for "0" caused by the refill, then the outer run going on with "0".
    EXPECT_EQ(redraws, 2);
}

TEST_F(LimitControlsTest, HundredMillionIsRefusedOnce)
{
    typeOver(limits.Setmax(), "100000000");
    // Only the key that makes the text 100000000 is refused, with one message. The text left
    // behind is "1000000", whose limit is 999999.
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages.first(), "100000000以上は入力できません");
    EXPECT_EQ(limits.Setmax()->text(), "1000000");
    EXPECT_FLOAT_EQ(state.UpperLimit, 999999.0f);
    EXPECT_TRUE(sink.errors.isEmpty());
}

TEST_F(LimitControlsTest, UnreadableTextKeepsTheLimit)
{
    // After "1" set the limit to 0, the key filter lets "-" through, but "1-" is Invalid.
    typeOver(limits.Setmax(), "1-");
    EXPECT_EQ(limits.Setmax()->text(), "1-");
    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_EQ(sink.errors.first(), "'1-' is not a valid integer value");
    // The Invalid text stays in the field, and the limit keeps the value set by "1".
    EXPECT_FLOAT_EQ(state.UpperLimit, 0.0f); // from "1"

    // A pasted number too long for 32 bits: the error, and the limit stays.
    limits.SetMin()->setText("-99999999999");
    ASSERT_EQ(sink.errors.size(), 2);
    EXPECT_EQ(sink.errors.last(), "'-99999999999' is not a valid integer value");
    EXPECT_FLOAT_EQ(state.LowerLimit, -4002.0f);
}

TEST_F(LimitControlsTest, OnlyDigitsAndSignsCanBeTyped)
{
    // The letters, the space and the period are dropped, so only "123" remains.
    typeOver(limits.Setmax(), "1a2 3.x");
    EXPECT_EQ(limits.Setmax()->text(), "123");
    EXPECT_FLOAT_EQ(state.UpperLimit, 122.0f);

    // Characters beyond ASCII (a full-width digit) are discarded too.
    QKeyEvent wide(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("１"));
    QApplication::sendEvent(limits.Setmax(), &wide);
    EXPECT_EQ(limits.Setmax()->text(), "123");

    // Editing keys that type nothing still work.
    QTest::keyClick(limits.Setmax(), Qt::Key_Home);
    QTest::keyClick(limits.Setmax(), Qt::Key_Delete);
    EXPECT_EQ(limits.Setmax()->text(), "23");
    QTest::keyClick(limits.Setmax(), Qt::Key_End);
    QTest::keyClick(limits.Setmax(), Qt::Key_Backspace);
    EXPECT_EQ(limits.Setmax()->text(), "2");
    EXPECT_TRUE(sink.errors.isEmpty());

    QChar key(u'x');
    // The static key handler nulls a refused character in place and leaves an allowed one
    // untouched.
    LimitControls::SetmaxKeyPress(key);
    EXPECT_TRUE(key.isNull());
    key = QChar(u'7');
    LimitControls::SetmaxKeyPress(key);
    EXPECT_EQ(key, QChar(u'7'));
}

// The limit fields and the scale together: typing a limit and checking its
// box turns the band red beyond it.
TEST(LimitsOnTheScale, TypedUpperLimitMarksTheBand)
{
    RecordingMessageSink sink;
    ReadingState state;
    AnalogScale scale(state);
    scale.resize(318, 137);
    QWidget panel;
    LimitControls limits(&panel);
    QObject::connect(&limits, &LimitControls::limitsChanged, [&](const Limits::Settings &s) { Limits::apply(s, state); });
    // Here faceChanged redraws the scale's bitmap, so the band colours follow the controls.
    QObject::connect(&limits, &LimitControls::faceChanged, [&] { scale.KDsetup(); });
    // The scale is drawn once before any pixel is read.
    scale.KDsetup();
    const ScaleGeometry g(318, 137);
    auto bandColor = [&](int i) {
        const ScalePoint p = g.bandPoint(i);
        // Masks off alpha so the colour compares as 0xRRGGBB.
        return scale.bitmap().pixel(p.x + 1, p.y + 1) & 0xFFFFFF;
    };

    limits.Setmax()->selectAll();
    QTest::keyClicks(limits.Setmax(), "3001");
    // "3001" gives 3001 - 1 = 3000.
    EXPECT_FLOAT_EQ(state.UpperLimit, 3000.0f);
    EXPECT_EQ(bandColor(750), 0x0000FFu); // not active yet
    limits.SetMaxB()->click();
    // With the box checked, band points 701 and 800 turn red while 690 stays blue.
    EXPECT_EQ(bandColor(701), 0xFF0000u);
    EXPECT_EQ(bandColor(800), 0xFF0000u);
    EXPECT_EQ(bandColor(690), 0x0000FFu);
    limits.SetMaxB()->click();
    // Unchecking the box restores the blue band.
    EXPECT_EQ(bandColor(750), 0x0000FFu);
}

} // namespace
