/*
 * Checks that the measurement log's key test passes only ASCII digits and backspace, and that a
 * line edit with the digit key filter keeps only digits, whether they come from typed keys, a
 * paste or an input method commit, while editing keys still work.
 */
#include "limits/DigitKeyFilter.h"
#include "recording/MeasurementLog.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

TEST(RecordSITimeKeyPress, OnlyDigitsAndBackspacePass)
{
    // Covers code 8 (backspace) and every character up to 299, so letters, signs and Latin-1 all
    // fail.
    for (char16_t c = 0; c < 300; ++c)
        EXPECT_EQ(MeasurementLog::RecordSITimeKeyPress(QChar(c)), (c >= u'0' && c <= u'9') || c == 8) << int(c);
    EXPECT_FALSE(MeasurementLog::RecordSITimeKeyPress(QChar(0xFF11))); // full-width 1

    QLineEdit field;
    DigitKeyFilter::install(&field);
    field.show();
    QTest::keyClicks(&field, QStringLiteral("1a2 -3+x"));
    EXPECT_EQ(field.text(), QStringLiteral("123"));
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClick(&field, Qt::Key_Left);
    QTest::keyClick(&field, Qt::Key_Delete);
    EXPECT_EQ(field.text(), QStringLiteral("1"));
    // A paste containing non-digits leaves the field as it was.
    QApplication::clipboard()->setText(QStringLiteral("ab9"));
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), QStringLiteral("1"));

    QInputMethodEvent im;
    im.setCommitString(QStringLiteral("4５x6"));
    QApplication::sendEvent(&field, &im);
    EXPECT_EQ(field.text(), QStringLiteral("146"));
}
