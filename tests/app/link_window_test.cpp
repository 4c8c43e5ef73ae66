// The window's side of the link: 接続 > 回線の状態, the data indicator's hint,
// reconnecting with nothing clicked, the switch to the model the diagnosis
// names, and --capture / --replay, on pseudo-terminals and meter-sim.
#include "acquisition/DemoSequence.h"
#include "protocol/FrameEncoder.h"
#include "acquisition/MeterSession.h"
#include "acquisition/ReplaySource.h"
#include "windows/LinkHealthWindow.h"
#include "app/TFCOMM.h"
#include "serial/PortChoices.h"
#include "scale/AnalogScale.h"
#include "recording/LogTableModel.h"
#include "recording/MeasurementLog.h"
#include "windows/StatisticsWindow.h"
#include "serial/TSerialDriver.h"

#include "MeterSimProcess.h"
#include "PtyPair.h"
#include "SteppedClock.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using State = LinkHealth::State;

namespace {

class LinkWindowTest : public WindowFixture
{
protected:
    static QString text(const QObject &parent, const char *name) { return child<QLabel>(parent, name)->text(); }
    bool noBoxes() const
    {
        return m_sink.errors.isEmpty() && m_sink.messages.isEmpty() && m_sink.informations.isEmpty()
               && m_sink.questions.isEmpty();
    }
};

bool writeAll(PtyPair &pty, const std::vector<FrameEncoder::Bytes> &frames)
{
    for (const auto &f : frames)
        if (!pty.write(f.data(), f.size()))
            return false;
    return true;
}

} // namespace

TEST_F(LinkWindowTest, ConnectMenuOpensANonModalWindowThatExplainsTheLink)
{
    const QString missing = m_folder.filePath(QStringLiteral("ttyUSB0"));
    TSerialDriver::setPortDevice(1, missing);
    TFCOMM w;
    w.show();

    // Below the connect commands, after a separator.
    const QList<QAction *> items = child<QMenu>(w, "Connect1")->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("START1"));
    EXPECT_EQ(items[1]->objectName(), QStringLiteral("STOP1"));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), QStringLiteral("回線の状態"));
    EXPECT_TRUE(items[3]->isEnabled());

    items[3]->trigger();
    LinkHealthWindow *health = w.linkHealthWindow();
    ASSERT_NE(health, nullptr);
    EXPECT_TRUE(health->isVisible());
    EXPECT_TRUE(health->isWindow());
    EXPECT_FALSE(health->isModal());
    EXPECT_EQ(health->windowTitle(), QStringLiteral("回線の状態"));
    // Refreshed at most twice a second, only while shown.
    EXPECT_EQ(health->refreshTimer()->interval(), 500);
    EXPECT_TRUE(health->refreshTimer()->isActive());
    EXPECT_EQ(text(*health, "LinkState"), QStringLiteral("閉じています"));
    EXPECT_EQ(text(*health, "LinkDevice"), QStringLiteral("COM1 → ") + missing);
    EXPECT_FALSE(child<QPushButton>(*health, "SwitchModel")->isVisible());

    // Connecting to a device that is not there: silent as always, the
    // connected look, and the reason for whoever looks.
    click(w, "BTCon");
    EXPECT_TRUE(noBoxes());
    EXPECT_FALSE(child(w, "BtDiscon")->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(*health, "LinkState").startsWith(QStringLiteral("開けません")); }));
    EXPECT_TRUE(text(*health, "LinkDiagnosis").contains(QStringLiteral("デバイス設定")));
    EXPECT_EQ(text(*health, "LinkBytes"), QStringLiteral("0"));
    EXPECT_EQ(text(*health, "LinkAge"), QStringLiteral("—"));
    // The data indicator's hint is the same summary in a line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.scale()->dataIndicatorHint() == w.session()->linkSnapshot().summary; }));
    EXPECT_TRUE(w.scale()->dataIndicatorHint().contains(missing));
    // Its tooltip is the same text, in lines a person reads, not one line
    // a screen wide.
    const QString tip = child<QLabel>(*w.scale(), "CONok")->toolTip();
    EXPECT_EQ(QTextDocumentFragment::fromHtml(tip).toPlainText(), w.scale()->dataIndicatorHint());
    QToolTip::showText(w.scale()->mapToGlobal(QPoint(10, 10)), tip, child(*w.scale(), "CONok"));
    QWidget *shownTip = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("qtooltip_label") && top->isVisible())
                shownTip = top;
        return shownTip != nullptr;
    }));
    EXPECT_LT(shownTip->width(), 700);
    EXPECT_GE(shownTip->height(), 2 * shownTip->fontMetrics().lineSpacing());
    QToolTip::hideText();

    // The window's texts, the long state and device included, are there
    // whole: each label has the lines its text needs at its width, the
    // window stays on the screen, and the tooltip holds the whole text.
    health->refresh();
    QCoreApplication::processEvents();
    EXPECT_LE(health->frameGeometry().width(), health->screen()->availableGeometry().width());
    for (const char *name : {"LinkDevice", "LinkState", "LinkDiagnosis"}) {
        const QLabel *label = child<QLabel>(*health, name);
        EXPECT_TRUE(QTest::qWaitFor([&] { return label->height() >= label->heightForWidth(label->width()); }))
            << name << ": " << label->height() << " high, needs " << label->heightForWidth(label->width());
        EXPECT_LE(label->geometry().right(), health->width()) << name;
        if (label->objectName() != QStringLiteral("LinkDiagnosis"))
            EXPECT_EQ(label->toolTip(), label->text()) << name;
    }

    // The window stays usable beside it, and closing it stops its timer.
    EXPECT_TRUE(w.isEnabled());
    health->close();
    EXPECT_FALSE(health->refreshTimer()->isActive());
    click(w, "BtDiscon");
    EXPECT_FALSE(w.session()->linkTimer()->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.scale()->dataIndicatorHint().startsWith(QStringLiteral("閉じています")); }));
    EXPECT_TRUE(noBoxes());
}

// 回線の状態 and 統計 open beside the main window, top edges level, on the
// screen, never at the screen's corner over the main window's menus; a
// place the user gives them later is theirs.
TEST_F(LinkWindowTest, TheProgramsOtherWindowsOpenBesideTheMainWindow)
{
    TFCOMM w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect screen = w.screen()->availableGeometry();
    QRect menus;
    for (QAction *menu : w.menuBar()->actions())
        menus |= QRect(w.menuBar()->mapToGlobal(w.menuBar()->actionGeometry(menu).topLeft()),
                       w.menuBar()->actionGeometry(menu).size());
    ASSERT_FALSE(menus.isEmpty());

    child<QMenu>(w, "Connect1")->actions().last()->trigger();
    child<QAction>(w, "Statistics1")->trigger();
    QWidget *const windows[] = {w.linkHealthWindow(), w.statisticsWindow()};
    for (QWidget *window : windows) {
        ASSERT_NE(window, nullptr);
        SCOPED_TRACE(window->windowTitle().toStdString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_EQ(frame.top(), w.frameGeometry().top());
        EXPECT_FALSE(frame.intersects(menus)) << frame.x() << "," << frame.y();
    }
    // Closed, moved and opened again: where the user put it.
    w.linkHealthWindow()->close();
    w.linkHealthWindow()->move(screen.topLeft() + QPoint(5, 300));
    child<QMenu>(w, "Connect1")->actions().last()->trigger();
    EXPECT_EQ(w.linkHealthWindow()->pos(), screen.topLeft() + QPoint(5, 300));
}

TEST_F(LinkWindowTest, ReadingsResumeAfterTheMeterComesBackWithNothingClicked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("com1"));
    const QStringList args{"--family", "a", "--loop", "--link", link};
    MeterSimProcess first;
    ASSERT_TRUE(first.start(args));
    TSerialDriver::setPortDevice(1, link);

    TFCOMM w;
    w.show();
    w.log()->RepeatSet = false;
    click(w, "BTCon");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.log()->RecordCount >= 3; }, 10000));
    EXPECT_FALSE(child(w, "CONok")->isHidden());

    ASSERT_TRUE(first.stop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session()->linkHealth().state() == State::Retrying; }, 10000));
    for (int tick = 0; tick < 3; ++tick)
        w.ConTimerTimer();
    EXPECT_TRUE(child(w, "CONok")->isHidden());
    // Still the connected look: 切断 offered, the port menu locked.
    EXPECT_FALSE(child(w, "BtDiscon")->isHidden());
    EXPECT_FALSE(child<QMenu>(w, "ComSetup1")->menuAction()->isEnabled());
    const int rowsBefore = w.log()->RecordCount;
    const QString firstRowValue = [&] {
        w.logModel()->reload();
        return w.logModel()->data(w.logModel()->index(0, LogTableModel::ColumnValue)).toString();
    }();

    MeterSimProcess second;
    ASSERT_TRUE(second.start(args));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.log()->RecordCount >= rowsBefore + 3; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !child(w, "CONok")->isHidden(); }, 5000));
    // The same run: the earlier rows are still there, the new ones follow.
    w.logModel()->reload();
    EXPECT_GE(w.logModel()->rowCount(), rowsBefore + 3);
    EXPECT_EQ(w.logModel()->data(w.logModel()->index(0, LogTableModel::ColumnValue)).toString(), firstRowValue);
    EXPECT_TRUE(noBoxes());

    click(w, "BtDiscon");
    EXPECT_FALSE(w.session()->linkTimer()->isActive());
    EXPECT_FALSE(w.COMM2()->Connected());
}

TEST_F(LinkWindowTest, TheSwitchButtonTakesTheModelTheDiagnosisNames)
{
    // The switch may remember its choice in the user's settings: a folder
    // of the test's own.
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    TSerialDriver::setPortDevice(1, pty.slavePath());
    SteppedClock clock;
    TFCOMM w; // the default model: family A
    w.show();
    w.session()->setClock(&clock);
    w.log()->RepeatSet = false;
    click(w, "BTCon");
    w.session()->linkTimer()->stop(); // the link's ticks by hand, on the stepped clock

    // A family-B meter on a family-A window: bytes, and no frame, for three seconds.
    const auto frames = DemoSequence::familyB(2);
    ASSERT_TRUE(writeAll(pty, {frames.begin(), frames.begin() + 4}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session()->linkHealth().bytes() >= 44; }));
    clock.advance(LinkHealth::kQuietMs);
    ASSERT_TRUE(writeAll(pty, {frames.begin() + 4, frames.begin() + 6}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session()->linkHealth().bytes() >= 66; }));
    w.session()->linkTick();
    EXPECT_EQ(w.log()->RecordCount, 0);

    w.openLinkHealth();
    LinkHealthWindow *health = w.linkHealthWindow();
    health->refresh();
    auto *button = child<QPushButton>(*health, "SwitchModel");
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("bremla に切り替え"));
    EXPECT_TRUE(text(*health, "LinkDiagnosis").contains(QStringLiteral("--model bremla")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.scale()->dataIndicatorHint().contains(QStringLiteral("--model bremla")); }));

    // Offered, not done unasked.
    auto *remember = child<QCheckBox>(*health, "RememberModel");
    ASSERT_TRUE(remember->isVisible());
    EXPECT_EQ(remember->text(), QStringLiteral("COM1 で記憶する"));
    EXPECT_FALSE(remember->isChecked());
    remember->setChecked(true);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(PortChoices::meter(1), QStringLiteral("bremla"));
    EXPECT_EQ(PortChoices::meter(2), QString());
    EXPECT_EQ(w.session()->family(), MeterSession::Family::B);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Bremla Interface Program _Ver: 3.00"));
    EXPECT_TRUE(child<QCheckBox>(w, "IFBremla")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, "IFRendo")->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->isVisible(); }));

    // From now on the meter's readings come in.
    ASSERT_TRUE(writeAll(pty, {frames.begin() + 6, frames.begin() + 12}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.log()->RecordCount >= 5; }));
    EXPECT_TRUE(noBoxes());
}

TEST_F(LinkWindowTest, CaptureFromTheCommandLineAndItsReplayAgreeWithDecode)
{
    const QString capture = m_folder.filePath(QStringLiteral("meter.bin"));
    QByteArray sent;
    {
        PtyPair pty;
        ASSERT_TRUE(pty.isOpen());
        TSerialDriver::setPortDevice(1, pty.slavePath());
        Options options;
        options.captureFile = capture;
        TFCOMM w(options);
        w.show();
        click(w, "BTCon");
        for (std::uint32_t round = 1; round <= 2; ++round)
            for (const auto &frame : DemoSequence::familyA(round)) {
                ASSERT_TRUE(pty.write(frame.data(), frame.size()));
                sent += bytesOf(frame);
            }
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.session()->capture().bytesWritten() == std::uint64_t(sent.size()); }));
        EXPECT_TRUE(noBoxes());
        w.openLinkHealth();
        EXPECT_TRUE(text(*w.linkHealthWindow(), "LinkCapture").contains(capture));
    }
    QFile file(capture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), sent);

    // The capture played into a window: the log holds what --decode prints.
    QStringList expected;
    for (const QByteArrayList &fields : decodedLogRows(capture))
        expected << QString::fromUtf8(fields[0] + '|' + fields[2]);
    ASSERT_GT(expected.size(), 100);

    // As the program starts: the file is read before the window is made,
    // and the window plays those bytes (gone from disk, it has no other).
    Options options;
    options.replayFile = capture;
    options.replaySpeed = 20;
    ASSERT_TRUE(ReplaySource::load(capture, options.replayBytes.emplace()));
    ASSERT_TRUE(QFile::remove(capture));
    TFCOMM w(options);
    w.show();
    w.log()->RepeatSet = false;
    click(w, "BTCon");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session()->linkHealth().state() == State::Ended; }, 30000));
    EXPECT_FALSE(child(w, "BtDiscon")->isHidden()); // ended like a port that hangs up
    EXPECT_TRUE(w.session()->linkSnapshot().diagnosisText.contains(QStringLiteral("再生")));
    LogTableModel *model = w.logModel();
    model->reload();
    ASSERT_EQ(model->rowCount(), expected.size());
    for (int row = 0; row < model->rowCount(); ++row) {
        const auto cell = [&](int column) { return model->data(model->index(row, column)).toString(); };
        ASSERT_EQ(cell(LogTableModel::ColumnValue) + '|' + cell(LogTableModel::ColumnUnit), expected[row]) << row;
    }
    EXPECT_TRUE(noBoxes());
}

TEST_F(LinkWindowTest, ACaptureFileThatCannotBeWrittenIsSaidOnceAndTheMeterIsReadAnyway)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    TSerialDriver::setPortDevice(1, pty.slavePath());
    Options options;
    options.captureFile = m_folder.filePath(QStringLiteral("no/such/folder/meter.bin"));
    TFCOMM w(options);
    w.show();
    ASSERT_EQ(m_sink.errors.size(), 1);
    EXPECT_TRUE(m_sink.errors.front().contains(options.captureFile));

    w.log()->RepeatSet = false;
    click(w, "BTCon");
    ASSERT_TRUE(writeAll(pty, DemoSequence::familyA(1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.log()->RecordCount >= 10; }));
    EXPECT_EQ(m_sink.errors.size(), 1);
    EXPECT_TRUE(m_sink.messages.isEmpty());
}
