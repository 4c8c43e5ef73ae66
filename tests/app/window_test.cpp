#include "app/TFCOMM.h"
#include "display/LcdPanel.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QLabel>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

TEST(Window, Smoke)
{
    RecordingMessageSink sink;
    TFCOMM w;
    w.show();
    QTest::qWait(50);
    w.grab().save("/tmp/window_start.png");
    EXPECT_EQ(w.centralWidget()->size(), QSize(618, 418));
}
