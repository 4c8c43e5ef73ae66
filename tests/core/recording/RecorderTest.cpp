// A meter session and a recorder without any widget, as the window stands on
// them: frames fed to the session become rows of the log table and figures
// of the statistics; the file commands reach the grid's model and the
// statistics; and a problem of the log is said from the event loop, never
// from inside the delivery of a frame, so the readings go on being decoded
// and logged while its box is up.
#include "acquisition/MeterSession.h"
#include "files/FileDialogs.h"
#include "protocol/FrameEncoder.h"
#include "recording/Recorder.h"
#include "store/LogTable.h"

#include "PtyPair.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Bytes = FrameEncoder::Bytes;

Bytes dcVolts(int counts)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", counts % 10000);
    return FrameEncoder::encodeAlda({.digits = digits, .point = 2, .dc = true, .autoRange = true, .volt = true});
}

Bytes kiloOhms(const char *digits)
{
    return FrameEncoder::encodeAlda({.digits = digits, .point = 1, .autoRange = true, .kilo = true, .ohm = true});
}

class AnsweredDialogs : public FileDialogs
{
public:
    QString getSaveFileName(const QString &, const QString &) override { return saveAnswer; }
    QString getOpenFileName(const QString &) override { return openAnswer; }
    QString saveAnswer, openAnswer;
};

// Records, beside every message, whether a frame was being delivered when
// it came: inside a call of the test's deliver(), or between a frame's
// prologue and the end of its tail. `onError` runs as the error box would,
// before the error box's call returns.
class DeliveryWatchingSink : public RecordingMessageSink
{
public:
    void watch(MeterSession &session)
    {
        QObject::connect(&session, &MeterSession::dataIndicatorOn, [this] { inFrame = true; });
        QObject::connect(&session, &MeterSession::frameDecoded, [this] { inFrame = false; });
    }
    void deliver(MeterSession &session, const Bytes &bytes)
    {
        delivering = true;
        session.receive(bytes.data(), bytes.size());
        delivering = false;
    }

    void showMessage(const QString &text) override
    {
        note();
        RecordingMessageSink::showMessage(text);
    }
    void showInformation(const QString &text) override
    {
        note();
        RecordingMessageSink::showInformation(text);
    }
    void showError(const QString &text) override
    {
        note();
        RecordingMessageSink::showError(text);
        if (onError)
            onError();
    }

    bool delivering = false;
    bool inFrame = false;
    int calledDuringDelivery = 0;
    std::function<void()> onError;

private:
    void note()
    {
        if (delivering || inFrame)
            ++calledDuringDelivery;
    }
};

class RecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Bremladb.db"));
        ASSERT_TRUE(LogTable::createFile(path, nullptr));
        recorder.connectTo(session);
        // As the window turns them into its error box.
        QObject::connect(&recorder, &Recorder::problem, [](const QString &text) { messageSink().showError(text); });
        sink.watch(session);
        recorder.log().RepeatSet = false;
    }

    // Rows wait in memory for long enough that the next reading logged
    // commits them itself, inside its frame. The event loop does not run
    // meanwhile, so the log's commit timer cannot get there first.
    bool waitUntilTheNextRowCommits()
    {
        for (int i = 0; i < 3000 && !recorder.table().flushDue(); ++i)
            QThread::msleep(10);
        return recorder.table().flushDue();
    }

    QStringList loggedValues()
    {
        LogTable &table = recorder.table();
        QStringList out;
        for (table.first(); !table.eof(); table.next())
            out << table.fieldText(QStringLiteral("Value")) + QLatin1Char(' ') + table.fieldText(QStringLiteral("Unit"));
        return out;
    }

    DeliveryWatchingSink sink;
    QTemporaryDir dir;
    QString path;
    MeterSession session;
    Recorder recorder;
};

// The run file cannot be made while this lives: a file stands where its
// folder would be.
class RunFolderBlocked
{
public:
    explicit RunFolderBlocked(const QString &blocker)
        : m_previous(qgetenv("XDG_STATE_HOME"))
    {
        QFile file(blocker);
        m_made = file.open(QIODevice::WriteOnly);
        qputenv("XDG_STATE_HOME", QFile::encodeName(blocker));
    }
    ~RunFolderBlocked() { qputenv("XDG_STATE_HOME", m_previous); }
    bool made() const { return m_made; }

private:
    QByteArray m_previous;
    bool m_made = false;
};

} // namespace

TEST_F(RecorderTest, LogsAndCountsTheSessionsReadingsAndTheFileCommandsReachTheGridAndTheFigures)
{
    ASSERT_TRUE(recorder.openTable(path)) << recorder.table().lastError().toStdString();
    for (int counts : {1234, 1236, 1238})
        sink.deliver(session, dcVolts(counts));
    sink.deliver(session, kiloOhms("3300")); // a change of unit: the span starts again
    sink.deliver(session, kiloOhms("3310"));
    sink.deliver(session, FrameEncoder::encodeAlda({.digits = "    ", .point = 1, .kilo = true, .ohm = true}));

    EXPECT_EQ(loggedValues(), (QStringList{"12.34 V", "12.36 V", "12.38 V", "3.300 k*", "3.310 k*"}));
    EXPECT_EQ(recorder.log().RecordNo, 6);
    const Statistics::SpanFigures &span = recorder.statistics().span();
    EXPECT_EQ(span.figures().count, 2u);
    EXPECT_EQ(span.figures().withoutNumber, 1u);
    const Statistics::LogFigures whole = recorder.statistics().wholeLog();
    EXPECT_EQ(whole.rows(), 5u);
    ASSERT_EQ(whole.groups().size(), 2u);
    EXPECT_EQ(whole.groups()[0].figures.count, 3u);
    EXPECT_EQ(whole.groups()[1].figures.count, 2u);

    // Cleared: the grid and the whole log start again, the span is the panel's.
    recorder.log().RecordNewClick();
    EXPECT_EQ(recorder.model().rowCount(), 0);
    EXPECT_EQ(recorder.statistics().wholeLog().rows(), 0u);
    EXPECT_EQ(recorder.statistics().span().figures().count, 2u);

    // Without dialogs of a front end, every one is cancelled: nothing happens.
    recorder.fileCommands().SpeedButton2Click();
    EXPECT_EQ(recorder.table().fileName(), path);

    // Another table opened by the open command: the grid shows its rows, and
    // the whole log is read again from it.
    std::vector<LogRow> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(LogRow{i + 1, QStringLiteral("12:00:00"), QStringLiteral("DC"), QStringLiteral("1.000"), 1000.0,
                              QStringLiteral("V"), QStringLiteral("AUTO")});
    const QString other = dir.filePath(QStringLiteral("Other.db"));
    ASSERT_TRUE(writeLogFile(other, rows));
    AnsweredDialogs dialogs;
    dialogs.openAnswer = other;
    sink.choice = MessageSink::Answer::No; // the run's rows may go
    recorder.setFileDialogs(&dialogs);
    recorder.fileCommands().SpeedButton2Click();
    EXPECT_EQ(recorder.table().fileName(), other);
    EXPECT_EQ(recorder.model().rowCount(), 40);
    ASSERT_TRUE(waitUntil([&] { return !recorder.statistics().rebuilding(); }, 60000));
    EXPECT_EQ(recorder.statistics().wholeLog().rows(), 40u);
    sink.deliver(session, dcVolts(1500));
    EXPECT_EQ(recorder.statistics().wholeLog().rows(), 41u);
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
    recorder.setFileDialogs(nullptr);
}

// Each problem the log meets while frames arrive is said once, with its
// text, and only after the delivery that met it: a missing table, a run
// file that cannot be made (the log goes on), a full run file (it stops).
TEST_F(RecorderTest, ProblemsAreSaidOnceAndNeverFromInsideADelivery)
{
    // No table open: every reading meets it, and it is said once.
    for (int i = 0; i < 20; ++i)
        sink.deliver(session, dcVolts(i));
    EXPECT_TRUE(sink.errors.isEmpty()) << "not while the frames are delivered";
    ASSERT_TRUE(waitUntil([&] { return !sink.errors.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.errors, QStringList{QStringLiteral("table is not open")});
    EXPECT_EQ(recorder.log().RecordCount, 0);
    sink.errors.clear();

    {
        // The run file cannot be made: the commit made inside a frame says
        // so once, and the rows go on into a store of their own.
        RunFolderBlocked blocked(dir.filePath(QStringLiteral("not-a-folder")));
        ASSERT_TRUE(blocked.made());
        ASSERT_TRUE(recorder.openTable(path));
        sink.deliver(session, dcVolts(100));
        ASSERT_TRUE(waitUntilTheNextRowCommits());
        sink.deliver(session, dcVolts(101));
        EXPECT_FALSE(recorder.table().flushDue()) << "committed inside the frame";
        EXPECT_TRUE(sink.errors.isEmpty());
        ASSERT_TRUE(waitUntil([&] { return !sink.errors.isEmpty(); }));
        for (int i = 0; i < 20; ++i)
            sink.deliver(session, dcVolts(200 + i));
        recorder.log().commitRows();
        QCoreApplication::processEvents();
        ASSERT_EQ(sink.errors.size(), 1);
        EXPECT_TRUE(sink.errors[0].startsWith(QStringLiteral("記録の控えのファイルを作れません。")))
            << sink.errors[0].toStdString();
        EXPECT_TRUE(sink.errors[0].contains(QStringLiteral("not-a-folder")));
        EXPECT_EQ(recorder.table().count(), 22);
        recorder.closeTable();
    }
    sink.errors.clear();

    // A full run file: logging stops at the commit made inside a frame,
    // said once with the rows kept.
    recorder.table().limitRunFilePages(16);
    ASSERT_TRUE(recorder.openTable(path));
    recorder.log().RecordNewClick(); // asks nothing of the log's problems
    recorder.log().limitessClick();
    Bytes many;
    for (int i = 0; i < 4000; ++i) {
        const Bytes frame = dcVolts(i);
        many.insert(many.end(), frame.begin(), frame.end());
    }
    sink.deliver(session, many);
    ASSERT_TRUE(waitUntilTheNextRowCommits());
    sink.deliver(session, dcVolts(1));
    ASSERT_TRUE(recorder.log().loggingStopped()) << "the batch fits 16 pages: make it larger";
    EXPECT_TRUE(sink.errors.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !sink.errors.isEmpty(); }));
    sink.deliver(session, dcVolts(2));
    QCoreApplication::processEvents();
    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_TRUE(sink.errors[0].startsWith(QStringLiteral("記録を止めました。ここまでの 4001 行"))) << sink.errors[0].toStdString();
    EXPECT_TRUE(sink.errors[0].contains(QStringLiteral("database or disk is full"))) << sink.errors[0].toStdString();
    EXPECT_EQ(recorder.table().count(), 4001);

    EXPECT_EQ(sink.calledDuringDelivery, 0);
}

// A replay delivers frames from the event loop as a port does. The box for
// a problem met inside one of them (the run file cannot be made) stays up
// while more frames arrive; they are decoded and logged meanwhile.
TEST_F(RecorderTest, FramesAreDecodedAndLoggedWhileABoxIsUp)
{
    RunFolderBlocked blocked(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocked.made());
    ASSERT_TRUE(recorder.openTable(path));
    recorder.log().limitessClick();
    // A row waits long enough that the replay's first logged frame commits it.
    ASSERT_TRUE(recorder.table().appendRow(LogRow{1, QStringLiteral("12:00:00"), QStringLiteral("DC"),
                                                  QStringLiteral("0.000"), 0.0, QStringLiteral("V"),
                                                  QStringLiteral("AUTO")}));
    recorder.log().RecordNo = 2;
    ASSERT_TRUE(waitUntilTheNextRowCommits());

    constexpr int kMoreRows = 20;
    int rowsAtOpen = -1, rowsAtClose = -1;
    std::uint64_t framesAtOpen = 0, framesAtClose = 0;
    sink.onError = [&] {
        rowsAtOpen = recorder.log().RecordCount;
        framesAtOpen = session.framesDecoded();
        // Up until the replay has brought more rows; a box shown inside the
        // replay's delivery would hold it up here for good.
        QEventLoop box;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (recorder.log().RecordCount >= rowsAtOpen + kMoreRows)
                box.quit();
        });
        look.start(10);
        QTimer::singleShot(30000, &box, &QEventLoop::quit);
        box.exec();
        rowsAtClose = recorder.log().RecordCount;
        framesAtClose = session.framesDecoded();
    };

    Bytes frames;
    for (int i = 0; i < 3000; ++i) {
        const Bytes frame = dcVolts(i);
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    session.setReplay(QStringLiteral("frames.bin"), std::move(frames), 20.0);
    session.connectPort();
    ASSERT_TRUE(waitUntil([&] { return rowsAtClose >= 0; }, 60000));
    session.disconnectPort();

    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_TRUE(sink.errors[0].startsWith(QStringLiteral("記録の控えのファイルを作れません。")));
    EXPECT_GE(rowsAtClose, rowsAtOpen + kMoreRows);
    EXPECT_GE(framesAtClose, framesAtOpen + kMoreRows);
    EXPECT_EQ(recorder.table().count(), recorder.log().RecordCount + 1);
    EXPECT_EQ(sink.calledDuringDelivery, 0);
}
