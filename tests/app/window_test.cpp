// The main window driven in-process over a real pseudo-terminal: the port is
// connected by clicking "接続", frames are written to the terminal's master
// side as a meter would send them, and the panel, the min/max labels, the
// bar, the data indicator and the log grid are read back from the widgets.
#include "protocol/FrameEncoder.h"
#include "widgets/ClickPanel.h"
#include "log/LogGrid.h"
#include "app/ResizeRules.h"
#include "acquisition/MeterSession.h"
#include "app/TFCOMM.h"
#include "panel/LcdGlyphs.h"
#include "panel/LcdPanel.h"
#include "recording/MeasurementLog.h"
#include "serial/TSerialDriver.h"
#include "store/LogTable.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// The master side of a pseudo-terminal; the window opens the slave as COM1.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_slave = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~PseudoTerminal()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    const QString &slave() const { return m_slave; }
    bool write(const FrameEncoder::Bytes &bytes)
    {
        return ::write(m_master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

private:
    int m_master = -1;
    QString m_slave;
};

// Runs each test in a folder of its own that holds an empty log table.
class WindowTest : public WindowFixture
{
protected:
    static bool shown(const TFCOMM &w, const char *name) { return !child(w, name)->isHidden(); }

    static bool waitFor(const std::function<bool()> &condition, int ms = 5000)
    {
        return QTest::qWaitFor(condition, ms);
    }
};

FrameEncoder::Bytes dcVolts(const char *digits, int point, bool minus = false)
{
    return FrameEncoder::encodeAlda(
        {.digits = digits, .minus = minus, .point = point, .dc = true, .autoRange = true, .volt = true});
}

FrameEncoder::Bytes kiloOhms(const char *digits, int point)
{
    return FrameEncoder::encodeAlda({.digits = digits, .point = point, .autoRange = true, .kilo = true, .ohm = true});
}

} // namespace

TEST_F(WindowTest, StartsAsStoredWithTheDefaultModel)
{
    TFCOMM w;
    w.show();
    EXPECT_TRUE(m_sink.errors.isEmpty()) << m_sink.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Gavrel for Tarvisk_Ver.1.00"));
    EXPECT_TRUE(w.frameHandlerAssigned());
    EXPECT_EQ(w.COMM2()->ComPortSpeed(), TSerialDriver::br2400);
    EXPECT_EQ(w.COMM2()->ComPort(), TSerialDriver::pnCOM1);
    EXPECT_EQ(w.centralWidget()->size(), QSize(TFCOMM::kClientWidth, TFCOMM::kClientHeight));
    EXPECT_EQ(w.centralWidget()->palette().color(QPalette::Window), QColor(192, 221, 248));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);

    EXPECT_TRUE(shown(w, "BtCOM1"));
    EXPECT_FALSE(shown(w, "BtCOM2"));
    EXPECT_TRUE(shown(w, "BTCon"));
    EXPECT_FALSE(shown(w, "BtDiscon"));
    EXPECT_TRUE(shown(w, "CONokN"));
    EXPECT_FALSE(shown(w, "CONok"));
    for (const char *name : {"MinText", "MinTextU", "MaxText", "MaxTextU", "oltext", "Memo1"})
        EXPECT_FALSE(shown(w, name)) << name;
    EXPECT_EQ(child<QProgressBar>(w, "PBar2")->value(), 30);
    EXPECT_TRUE(child<QAction>(w, "COM11")->isChecked());
    EXPECT_TRUE(child<QAction>(w, "START1")->isEnabled());
    EXPECT_FALSE(child<QAction>(w, "STOP1")->isEnabled());
    EXPECT_TRUE(child<QAction>(w, "N100001")->isChecked());
    EXPECT_TRUE(child<QAction>(w, "Fill")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(w, "IFRendo")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, "IFBremla")->isChecked());

    // The panel at start: minus 3999, no annunciator.
    const LcdPanel *panel = w.panel();
    EXPECT_EQ(panel->caption(LcdElement::LcdDa), QStringLiteral("3"));
    EXPECT_EQ(panel->caption(LcdElement::LcdDd), QStringLiteral("9"));
    EXPECT_FALSE(panel->element(LcdElement::LcdFH)->isHidden());
    EXPECT_TRUE(panel->element(LcdElement::LcdV)->isHidden());
    EXPECT_TRUE(panel->element(LcdElement::LcdP1)->isHidden());
}

TEST_F(WindowTest, ModelBoxesChooseHandlerTitleAndSpeed)
{
    Options options;
    options.model = *ModelVariant::fromNames({QStringLiteral("fennox")});
    TFCOMM fennox(options);
    EXPECT_EQ(fennox.windowTitle(), QStringLiteral("Fennox Interface Program _Ver: 0.02"));
    EXPECT_EQ(fennox.COMM2()->ComPortSpeed(), TSerialDriver::br19200);
    EXPECT_TRUE(child<QCheckBox>(fennox, "IFFennox")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(fennox, "IFRendo")->isChecked());
    fennox.BtExit1Click(); // lets the next window open the table

    options.model = *ModelVariant::fromNames({QStringLiteral("rendo"), QStringLiteral("bremla")});
    TFCOMM both(options);
    EXPECT_EQ(both.windowTitle(), QStringLiteral("Bremla Interface Program _Ver: 3.00"));
    EXPECT_EQ(both.COMM2()->ComPortSpeed(), TSerialDriver::br2400);
}

TEST_F(WindowTest, PortPanelAndMenuChooseThePort)
{
    TFCOMM w;
    w.show();
    const char *const panels[4] = {"BtCOM1", "BtCOM2", "BtCOM3", "BtCOM4"};
    const char *const items[4] = {"COM11", "COM21", "COM31", "COM41"};
    auto expectPort = [&](int port) {
        EXPECT_EQ(w.selectedPort(), port);
        EXPECT_EQ(w.COMM2()->ComPort(), port - 1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(shown(w, panels[i]), i + 1 == port) << panels[i];
            EXPECT_EQ(child<QAction>(w, items[i])->isChecked(), i + 1 == port) << items[i];
        }
    };
    // Clicking the visible panel steps round the four ports.
    for (int step : {2, 3, 4, 1}) {
        click(w, panels[w.selectedPort() - 1]);
        expectPort(step);
    }
    child<QAction>(w, "COM31")->trigger();
    expectPort(3);
    EXPECT_EQ(child<ClickPanel>(w, "BtCOM3")->text(), QStringLiteral("COM <"));
    EXPECT_EQ(child<ClickPanel>(w, "BtCOM3")->displayText(), QStringLiteral("COM3"));
}

// A double click is one click for the panels of the top row: the second half
// of it lands on the panel that the first half put in its place (切断 after
// 接続, the next port's panel), which must not act on it. The mouse goes
// through the window system's path, where Qt itself pairs the clicks.
TEST_F(WindowTest, DoubleClickOnAPanelActsOnce)
{
    TSerialDriver::setPortDevice(1, m_folder.filePath(QStringLiteral("no-such-tty")));
    TFCOMM w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QWindow *window = w.windowHandle();
    auto centreOf = [&](const char *name) {
        QWidget *panel = child(w, name);
        return panel->mapTo(&w, panel->rect().center());
    };

    QTest::mouseDClick(window, Qt::LeftButton, {}, centreOf("BtCOM1"));
    EXPECT_EQ(w.selectedPort(), 2);
    EXPECT_TRUE(shown(w, "BtCOM2"));
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf("BtCOM2"));
    EXPECT_EQ(w.selectedPort(), 3) << "a single click after it still steps";
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf("BtCOM3"));
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf("BtCOM4"));
    ASSERT_EQ(w.selectedPort(), 1);

    QTest::mouseDClick(window, Qt::LeftButton, {}, centreOf("BTCon"));
    EXPECT_TRUE(shown(w, "BtDiscon"));
    EXPECT_FALSE(shown(w, "BTCon"));
    EXPECT_FALSE(child<QAction>(w, "START1")->isEnabled()) << "connected, not connected and disconnected";
    QTest::mouseDClick(window, Qt::LeftButton, {}, centreOf("BtDiscon"));
    EXPECT_TRUE(shown(w, "BTCon"));
    EXPECT_TRUE(child<QAction>(w, "START1")->isEnabled());
    EXPECT_EQ(w.selectedPort(), 1);
}

TEST_F(WindowTest, MissingDeviceStillShowsTheConnectedState)
{
    TSerialDriver::setPortDevice(1, m_folder.filePath(QStringLiteral("no-such-tty")));
    TFCOMM w;
    w.show();
    click(w, "BTCon");
    EXPECT_FALSE(shown(w, "BTCon"));
    EXPECT_TRUE(shown(w, "BtDiscon"));
    EXPECT_FALSE(w.COMM2()->Connected());
    EXPECT_FALSE(child<QMenu>(w, "ComSetup1")->menuAction()->isEnabled());
    EXPECT_FALSE(child(w, "BtCOM1")->isEnabled());
    EXPECT_TRUE(child<QAction>(w, "START1")->isChecked());
    EXPECT_FALSE(child<QAction>(w, "START1")->isEnabled());
    EXPECT_TRUE(child<QAction>(w, "STOP1")->isEnabled());
    // The min/max labels appear with their stored captions.
    EXPECT_TRUE(shown(w, "MinText"));
    EXPECT_EQ(child<QLabel>(w, "MinText")->text(), QStringLiteral("4001"));
    EXPECT_EQ(child<QLabel>(w, "MaxText")->text(), QStringLiteral("-4001"));
    EXPECT_EQ(child<QLabel>(w, "MaxTextU")->text(), QStringLiteral("Ω"));
    // Nothing arrives: however many ConTimer ticks pass, the indicator stays
    // dark, and nothing the failed open left queued reports anything.
    QCoreApplication::processEvents();
    for (int tick = 1; tick <= 6; ++tick) {
        w.ConTimerTimer();
        EXPECT_TRUE(shown(w, "CONokN")) << tick;
        EXPECT_FALSE(shown(w, "CONok")) << tick;
    }
    EXPECT_TRUE(m_sink.errors.isEmpty() && m_sink.messages.isEmpty() && m_sink.informations.isEmpty());

    click(w, "BtDiscon");
    EXPECT_TRUE(shown(w, "BTCon"));
    EXPECT_TRUE(child(w, "BtCOM1")->isEnabled());
    EXPECT_TRUE(child<QMenu>(w, "ComSetup1")->menuAction()->isEnabled());
    EXPECT_TRUE(child<QAction>(w, "STOP1")->isChecked());
    EXPECT_FALSE(child<QAction>(w, "STOP1")->isEnabled());
    EXPECT_TRUE(shown(w, "MinText")); // stays after the disconnect
}

TEST_F(WindowTest, MirrorsTheMeterOverAPseudoTerminal)
{
    PseudoTerminal pty;
    ASSERT_FALSE(pty.slave().isEmpty());
    TSerialDriver::setPortDevice(1, pty.slave());
    TFCOMM w;
    w.show();
    click(w, "BTCon");
    ASSERT_TRUE(w.COMM2()->Connected());
    // The data indicator's 100 ms timer ticks by hand until the end, so that
    // no delay of this test decides what the indicator shows.
    auto *conTimer = child<QTimer>(w, "ConTimer");
    ASSERT_TRUE(conTimer->isActive());
    EXPECT_EQ(conTimer->interval(), 100);
    conTimer->stop();

    // Two DC volt readings on one scale, then kilo-ohms (a scale change).
    ASSERT_TRUE(pty.write(dcVolts("1234", 1)));
    ASSERT_TRUE(pty.write(dcVolts("1500", 1)));
    ASSERT_TRUE(waitFor([&] { return w.panel()->caption(LcdElement::LcdDb) == QStringLiteral("5"); }));
    // Readings arrived and no ConTimer tick since: the indicator is lit.
    EXPECT_TRUE(shown(w, "CONok"));
    EXPECT_FALSE(shown(w, "CONokN"));
    auto *grid = child<LogGrid>(w, "DBGrid1");
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 2; }));

    const LcdPanel *panel = w.panel();
    EXPECT_EQ(panel->caption(LcdElement::LcdDa), QStringLiteral("1"));
    EXPECT_EQ(panel->caption(LcdElement::LcdDd), QStringLiteral("0"));
    for (LcdElement on : {LcdElement::LcdP1, LcdElement::LcdV, LcdElement::LcdAuto, LcdElement::LCDRS})
        EXPECT_FALSE(panel->element(on)->isHidden()) << lcdElementName(on);
    // Family A names DC in the log only; its panel shows no DC label.
    for (LcdElement off : {LcdElement::LcdFH, LcdElement::LcdP2, LcdElement::LcdAC, LcdElement::LcdDc1, LcdElement::LCDohm})
        EXPECT_TRUE(panel->element(off)->isHidden()) << lcdElementName(off);
    EXPECT_EQ(child<QLabel>(w, "MinText")->text(), QStringLiteral("1.500"));
    EXPECT_EQ(child<QLabel>(w, "MaxText")->text(), QStringLiteral("1.500"));
    EXPECT_EQ(child<QLabel>(w, "MaxTextU")->text(), QStringLiteral("V"));
    EXPECT_EQ(child<QProgressBar>(w, "PBar2")->value(), 15);

    ASSERT_TRUE(pty.write(kiloOhms("3302", 3)));
    ASSERT_TRUE(pty.write(kiloOhms("3298", 3)));
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 4; }));
    ASSERT_TRUE(waitFor([&] { return child<QLabel>(w, "MinText")->text() == QStringLiteral("329.8"); }));
    EXPECT_FALSE(panel->element(LcdElement::LCDohm)->isHidden());
    EXPECT_FALSE(panel->element(LcdElement::LCDk)->isHidden());
    EXPECT_FALSE(panel->element(LcdElement::LcdP3)->isHidden());
    EXPECT_TRUE(panel->element(LcdElement::LcdV)->isHidden());
    EXPECT_EQ(child<QLabel>(w, "MinTextU")->text(), QStringLiteral("kΩ"));

    // The grid: the rows in order, the stored unit shown through the glyphs,
    // and the new row selected.
    const QAbstractItemModel *model = grid->model();
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("1.234"));
    EXPECT_EQ(model->index(3, 3).data().toString(), QStringLiteral("329.8"));
    EXPECT_EQ(model->index(3, 4).data().toString(), QStringLiteral("k*"));
    EXPECT_EQ(LcdGlyphs::unitScreenText(model->index(3, 4).data().toString()), QStringLiteral("kΩ"));
    ASSERT_TRUE(waitFor([&] { return grid->currentIndex().row() == 3; }));
    EXPECT_EQ(grid->indicatorRow(), 3);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(grid->columnWidth(c), LogGrid::kColumnWidths[c]) << c;
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("時間"));

    // An overload: the L on the panel and the bar at its end.
    ASSERT_TRUE(pty.write(
        FrameEncoder::encodeAlda({.digits = " 0L ", .point = 2, .autoRange = true, .mega = true, .ohm = true})));
    ASSERT_TRUE(waitFor([&] { return panel->caption(LcdElement::LcdDc) == QStringLiteral("@"); }));
    EXPECT_EQ(child<QProgressBar>(w, "PBar2")->value(), 40);

    // The stream stops: two ConTimer ticks after the last frame the
    // indicator is still lit, on the third (300 ms) it goes dark.
    for (int tick = 1; tick <= 2; ++tick) {
        w.ConTimerTimer();
        EXPECT_TRUE(shown(w, "CONok")) << tick;
        EXPECT_FALSE(shown(w, "CONokN")) << tick;
    }
    w.ConTimerTimer();
    EXPECT_TRUE(shown(w, "CONokN"));
    EXPECT_FALSE(shown(w, "CONok"));

    // The window's own timer does the same: a new reading lights the
    // indicator again, and the running timer puts it out.
    ASSERT_TRUE(pty.write(dcVolts("1234", 1)));
    ASSERT_TRUE(waitFor([&] { return shown(w, "CONok"); }));
    EXPECT_FALSE(shown(w, "CONokN"));
    conTimer->start();
    ASSERT_TRUE(waitFor([&] { return shown(w, "CONokN"); }));
    EXPECT_FALSE(shown(w, "CONok"));
    EXPECT_TRUE(m_sink.errors.isEmpty()) << m_sink.errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WindowTest, SecondInstanceGetsTheEngineErrorAndStillOpens)
{
    // The first instance: the program itself, holding "Bremladb" open.
    QProcess first;
    first.setWorkingDirectory(m_folder.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    first.setProcessEnvironment(env);
    first.start(qEnvironmentVariable("DMM_BUILD_DIR") + QStringLiteral("/src/dmmlink"), {});
    ASSERT_TRUE(first.waitForStarted());
    // Wait until it holds the table file: open, with a write lock on it.
    // Looked at from outside, in /proc, so the wait itself takes no lock.
    const QString table = QFileInfo(m_folder.filePath(QStringLiteral("Bremladb.db"))).canonicalFilePath();
    const QString process = QStringLiteral("/proc/%1/").arg(first.processId());
    const QRegularExpression writeLock(QStringLiteral("^lock:.*\\bWRITE\\b"), QRegularExpression::MultilineOption);
    ASSERT_TRUE(waitFor([&] {
        const QStringList entries = QDir(process + QStringLiteral("fd")).entryList(QDir::Files | QDir::System);
        for (const QString &fd : entries) {
            if (QFileInfo(process + QStringLiteral("fd/") + fd).symLinkTarget() != table)
                continue;
            QFile info(process + QStringLiteral("fdinfo/") + fd);
            if (info.open(QIODevice::ReadOnly) && writeLock.match(QString::fromLatin1(info.readAll())).hasMatch())
                return true;
        }
        return false;
    }, 10000));

    TFCOMM second;
    second.show();
    ASSERT_EQ(m_sink.errors.size(), 1);
    EXPECT_FALSE(m_sink.errors.first().isEmpty());
    EXPECT_TRUE(second.isVisible());
    EXPECT_TRUE(second.windowTitle().isEmpty());
    EXPECT_FALSE(second.frameHandlerAssigned());

    first.terminate();
    first.waitForFinished(5000);
}

// A folder without the table (a first start from the menu): the question
// says in Japanese what is missing and where; はい makes the table and starts
// as with one, いいえ leaves the folder untouched and the window without a log.
TEST_F(WindowTest, AFolderWithoutTheTableOffersToCreateIt)
{
    const QString table = m_folder.filePath(QStringLiteral("Bremladb.db"));
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "はい" : "いいえ");
        QFile::remove(table);
        ASSERT_FALSE(QFileInfo::exists(table));
        m_sink.questions.clear();
        m_sink.answerYes = yes;
        TFCOMM w;
        w.show();
        ASSERT_EQ(m_sink.questions.size(), 1);
        const QString &question = m_sink.questions.first();
        EXPECT_TRUE(question.contains(QStringLiteral("Bremladb.db")) && question.contains(QStringLiteral("作成しますか"))
                    && question.contains(QDir(m_folder.path()).canonicalPath()))
            << question.toStdString();
        EXPECT_TRUE(m_sink.errors.isEmpty()) << m_sink.errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(QFileInfo::exists(table), yes);
        EXPECT_EQ(w.frameHandlerAssigned(), yes);
        EXPECT_EQ(w.windowTitle().isEmpty(), !yes);
        if (yes)
            EXPECT_TRUE(w.log()->table()->isOpen());
    }
}

TEST_F(WindowTest, LogControlsAndRecordMenuDriveTheLog)
{
    TFCOMM w;
    w.show();
    MeasurementLog *log = w.log();

    const char *const items[6] = {"N10001", "N50001", "N100001", "N500001", "N1000001", "limitess"};
    const int limits[6] = {1000, 5000, 10000, 50000, 100000, 10000000};
    for (int i : {0, 5, 3, 2}) {
        child<QAction>(w, items[i])->trigger();
        EXPECT_EQ(log->RecordLimit, limits[i]) << items[i];
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(child<QAction>(w, items[j])->isChecked(), i == j) << items[j];
    }

    child<QCheckBox>(w, "RepeatSet")->click();
    EXPECT_FALSE(log->RepeatSet);
    child<QCheckBox>(w, "RecordSI")->click();
    EXPECT_TRUE(log->RecordSI);
    auto *interval = child<QLineEdit>(w, "RecordSITime");
    interval->setFocus();
    interval->end(false);
    QTest::keyClicks(interval, QStringLiteral("a5 -"));
    EXPECT_EQ(interval->text(), QStringLiteral("105"));
    EXPECT_EQ(log->recordSITimeText(), QStringLiteral("105"));
    child<QCheckBox>(w, "RecordSI")->click();

    // Rows through the window's own frame handler, then the log cleared.
    for (const char *digits : {"1234", "1234", "1235"}) {
        const FrameEncoder::Bytes frame = dcVolts(digits, 1);
        w.session()->HAldaRData(w.COMM2(), frame.data(), static_cast<int>(frame.size()));
    }
    EXPECT_EQ(log->RecordCount, 3); // repeat filter off: the repeated reading counts
    auto *grid = child<LogGrid>(w, "DBGrid1");
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 3; }));
    child<QToolButton>(w, "RecordNew")->click();
    EXPECT_EQ(m_sink.informations, QStringList{QStringLiteral("記録消去")});
    EXPECT_EQ(log->RecordNo, 1);
    EXPECT_EQ(grid->model()->rowCount(), 0);
}

TEST_F(WindowTest, ResizingAppliesTheRulesToTheOuterSize)
{
    TFCOMM w;
    w.show();
    w.resize(700, 540);
    ASSERT_TRUE(waitFor([&] { return w.size() == QSize(700, 540); }));
    QCoreApplication::processEvents(); // what the platform says of the new size
    const QSize outer = w.frameGeometry().size();
    const ResizeLayout l = resizeLayout(outer.width(), outer.height());
    EXPECT_EQ(child(w, "BtExit")->x(), l.BtExitLeft);
    EXPECT_EQ(child(w, "BTCon")->x(), l.BTConLeft);
    EXPECT_EQ(child(w, "BtDiscon")->x(), l.BTConLeft);
    EXPECT_EQ(child(w, "DBGrid1")->geometry(), QRect(3, 255, 284, l.DBGrid1Height));
    EXPECT_EQ(child(w, "KD")->geometry(), QRect(290, 31, l.KDWidth, l.KDHeight));
    EXPECT_EQ(child(w, "KD2")->size(), QSize(l.KD2Width, l.KD2Height));
    EXPECT_EQ(child(w, "Chtshow")->geometry(), QRect(292, l.ChtshowTop, l.ChtshowWidth, l.ChtshowHeight));
    // The left column stays where it is.
    EXPECT_EQ(child(w, "Panel1")->geometry(), QRect(3, 31, 283, 129));
}

TEST_F(WindowTest, ClosingTheWindowEndsAsTheCloseCommand)
{
    for (const char *how : {"window manager", "menu", "panel"}) {
        TFCOMM w;
        w.show();
        ASSERT_TRUE(w.TAldaDB()->isOpen());
        if (std::string(how) == "window manager")
            w.close(); // Alt+F4
        else if (std::string(how) == "menu")
            child<QAction>(w, "EXIT1")->trigger();
        else
            click(w, "BtExit");
        EXPECT_FALSE(w.TAldaDB()->isOpen()) << how;
    }
}

TEST_F(WindowTest, ProgramOpensItsWindowAndQuitsAfterTheFirstPaint)
{
    QProcess program;
    program.setWorkingDirectory(m_folder.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(qEnvironmentVariable("DMM_BUILD_DIR") + QStringLiteral("/src/dmmlink"),
                  {QStringLiteral("--quit-after-first-paint")});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}
