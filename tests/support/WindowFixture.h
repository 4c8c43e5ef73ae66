#pragma once

#include "TestSupport.h"

#include <QObject>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// A window test: its message boxes recorded, and a folder of its own with an
// empty log table as the working directory, as the program finds "Bremladb"
// there. The ports' devices are forgotten after each test.
class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()) << m_folder.error().toStdString(); }
    void TearDown() override { clearPortDevices(); }

    // The child of that object name; a test fails when there is none.
    template<typename T = QWidget>
    static T *child(const QObject &parent, const char *name)
    {
        T *found = parent.findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void click(const QObject &parent, const char *name) { QTest::mouseClick(child(parent, name), Qt::LeftButton); }

    RecordingMessageSink m_sink;
    LogTableFolder m_folder;
};
