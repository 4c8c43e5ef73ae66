// The save and open commands, the file dialogs and start-up against what
// could cost a user the log: crashed runs, hostile table files, the dialogs
// themselves.
#include "FilesTestSupport.h"
#include "TestSupport.h"

#include "dialogs/MessageBoxSink.h"
#include "app/QuitSignals.h"
#include "app/RunWindow.h"
#include "app/TFCOMM.h"
#include "files/FileCommands.h"
#include "dialogs/QtFileDialogs.h"
#include "recording/LogTableModel.h"
#include "store/LogTable.h"
#include "store/RunFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QProcess>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray fileHash(const QString &path)
{
    return QCryptographicHash::hash(readBytes(path), QCryptographicHash::Sha256).toHex();
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A run that ended without a normal close: a program logs `rows` rows into
// `table`, commits them, and is killed. Returns its run file.
QString crashedRun(const QString &table, int rows)
{
    QProcess holder;
    holder.start(QStringLiteral(LOGTABLE_PROBE), {QStringLiteral("hold"), table, QString::number(rows)});
    if (!holder.waitForReadyRead(60000))
        return {};
    const QByteArray line = holder.readLine().trimmed();
    ::kill(pid_t(holder.processId()), SIGKILL);
    holder.waitForFinished(10000);
    return line.startsWith("ready ") ? QString::fromUtf8(line.mid(6)) : QString();
}

// A process id that no process has: a child that has ended and been reaped.
qint64 goneProcessId()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Files by run files' names in the state folder that no program of ours
// could have left as they are: a link to a table file elsewhere, an empty
// file, random bytes, a database of the engine's with other tables, a run
// file cut short. Their names are those of runs of a program that is gone.
struct StrangeRunFiles
{
    QString target;        // what the link points to
    QStringList names;     // in the state folder
};

StrangeRunFiles makeStrangeRunFiles(const QString &work, const QString &table)
{
    StrangeRunFiles files;
    const QString dir = RunFiles::directory();
    QDir().mkpath(dir);
    const qint64 gone = goneProcessId();
    const auto name = [&](int n) { return QStringLiteral("run-%1-%2-0000000%3.db").arg(gone).arg(1700000000000 + n).arg(n); };

    files.target = work + QStringLiteral("/target.db");
    LogTable::createFile(files.target, nullptr);
    QFile::link(files.target, dir + QLatin1Char('/') + name(1));
    writeBytes(dir + QLatin1Char('/') + name(2), QByteArray());
    QByteArray noise(5000, Qt::Uninitialized);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    writeBytes(dir + QLatin1Char('/') + name(3), noise);
    runTool(QStringLiteral("sqlite3"), {dir + QLatin1Char('/') + name(4),
                                        QStringLiteral("PRAGMA journal_mode=WAL; CREATE TABLE rows(a); INSERT INTO rows VALUES(1);")});
    // A real run, its log folded into the file, then cut in half.
    const QString real = crashedRun(table, 3000);
    runTool(QStringLiteral("sqlite3"), {real, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);")});
    QFile cut(real);
    cut.resize(cut.size() / 2);
    QFile::rename(real, dir + QLatin1Char('/') + name(5));
    for (const char *suffix : {"-wal", "-shm"})
        QFile::remove(real + QLatin1String(suffix));
    for (int n = 1; n <= 5; ++n)
        files.names << name(n);
    return files;
}

// Files opened in `dir` while it lives (inotify), by name.
class OpenWatch
{
public:
    explicit OpenWatch(const QString &dir)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(dir).constData(), IN_OPEN);
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    QStringList opened()
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char *p = buffer; p < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                if (event->len > 0)
                    names << QFile::decodeName(event->name);
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int m_fd;
};

// Answers the program's real message boxes as a user would, one action per
// box in turn, while it lives, with the window's box sink installed; records
// each box's text and buttons.
class BoxAnswers
{
public:
    enum Action { Return, Escape, Close, ClickDiscard, ClickNo };

    explicit BoxAnswers(QList<Action> actions)
        : m_actions(std::move(actions))
    {
        setMessageSink(&m_sink);
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { answer(); });
        m_poll.start();
    }
    ~BoxAnswers() { setMessageSink(m_previous); }
    // The sink the test had before, put back at the end.
    void restoreTo(MessageSink *sink) { m_previous = sink; }

    QStringList texts;
    QList<QStringList> buttons;
    QStringList defaults;

private:
    void answer()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        texts << box->text();
        QStringList names;
        for (QAbstractButton *button : box->buttons())
            names << button->text();
        buttons << names;
        defaults << (box->defaultButton() ? box->defaultButton()->text() : QString());
        const Action action = m_actions.isEmpty() ? Escape : m_actions.takeFirst();
        // After the box's own loop has started, as a user's key would come.
        QTimer::singleShot(0, box, [box, action] {
            switch (action) {
            case Return: QTest::keyClick(box, Qt::Key_Return); break;
            case Escape: QTest::keyClick(box, Qt::Key_Escape); break;
            case Close: box->close(); break;
            case ClickDiscard:
            case ClickNo:
                for (QAbstractButton *button : box->buttons()) {
                    const QString t = button->text();
                    if ((action == ClickNo && (t == QStringLiteral("いいえ") || box->buttonRole(button) == QMessageBox::NoRole))
                        || (action == ClickDiscard && (t == QStringLiteral("破棄") || box->buttonRole(button) == QMessageBox::DestructiveRole))) {
                        button->click();
                        return;
                    }
                }
                box->reject();
                break;
            }
        });
    }

    QList<Action> m_actions;
    MessageBoxSink m_sink;
    MessageSink *m_previous = nullptr;
    QTimer m_poll;
};

class LogSafety : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(LogTable::createFile(path("Bremladb.db"), nullptr));
        ASSERT_TRUE(RunFiles::unsaved().isEmpty()) << "a run file left by an earlier test";
    }
    void TearDown() override
    {
        for (const RunFiles::Run &run : RunFiles::unsaved())
            RunFiles::remove(run.path);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    RecordingMessageSink m_sink;
};

} // namespace

TEST_F(LogSafety, CrashedRunIsOfferedAndSavedOrDiscardedButNeverMixedIn)
{
    const QString crashed = crashedRun(path("Bremladb.db"), 3);
    ASSERT_FALSE(crashed.isEmpty());

    LogTable table;
    ASSERT_TRUE(table.open(path("Bremladb.db")));
    ScriptedFileDialogs dialogs;
    FileCommands commands(table, dialogs);

    // Yes, then the save dialog cancelled: the rows wait for the next start.
    m_sink.choice = MessageSink::Answer::Yes;
    commands.recoverUnsavedRuns();
    ASSERT_EQ(m_sink.questions.size(), 1);
    EXPECT_EQ(m_sink.choiceDefaults, QList<MessageSink::Answer>{MessageSink::Answer::Yes});
    EXPECT_TRUE(m_sink.questions[0].contains(QStringLiteral("3 行"))) << m_sink.questions[0].toStdString();
    EXPECT_TRUE(m_sink.questions[0].contains(QStringLiteral("Bremladb.db")));
    EXPECT_TRUE(m_sink.questions[0].contains(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))));
    EXPECT_EQ(dialogs.saveSuffix, QStringLiteral("xls"));
    EXPECT_TRUE(QFile::exists(crashed));

    // Yes and a text file: exactly the three rows, then the run file goes.
    dialogs.saveAnswer = path("recovered.xls");
    commands.recoverUnsavedRuns();
    EXPECT_EQ(m_sink.questions.size(), 2);
    const QList<QByteArray> lines = readBytes(path("recovered.xls")).split('\n');
    ASSERT_EQ(lines.size(), 5); // header, three rows, nothing after the last CR LF
    EXPECT_TRUE(lines[1].startsWith("1\t12:00:00\tDC\t0\tmV\tAUTO"));
    EXPECT_TRUE(lines[3].startsWith("3\t"));
    EXPECT_FALSE(QFile::exists(crashed));
    EXPECT_EQ(table.count(), 0) << "recovered rows never join the new run";

    // A table copy, of a run that logged into another table.
    ASSERT_TRUE(LogTable::createFile(path("Other.db"), nullptr));
    const QString copied = crashedRun(path("Other.db"), 4);
    ASSERT_FALSE(copied.isEmpty());
    dialogs.saveAnswer = path("recovered.db");
    m_sink.questions.clear();
    commands.recoverUnsavedRuns();
    EXPECT_EQ(m_sink.questions.size(), 1);
    EXPECT_TRUE(m_sink.questions[0].contains(QStringLiteral("Other.db")));
    EXPECT_EQ(runTool(QStringLiteral("sqlite3"), {path("recovered.db"), QStringLiteral("SELECT count(*), sum(No) FROM log")}).trimmed(),
              QStringLiteral("4|10"));
    EXPECT_FALSE(QFile::exists(copied));

    // Cancel: nothing happens, the run is asked about at the next start.
    const QString declined = crashedRun(path("Other.db"), 2);
    ASSERT_FALSE(declined.isEmpty());
    m_sink.choice = MessageSink::Answer::Cancel;
    dialogs.saveSuffix.clear();
    commands.recoverUnsavedRuns();
    EXPECT_TRUE(dialogs.saveSuffix.isEmpty());
    EXPECT_TRUE(QFile::exists(declined));

    // No: discarded, and no dialog is shown.
    m_sink.choice = MessageSink::Answer::No;
    dialogs.saveSuffix.clear();
    dialogs.saveAnswer = path("never.xls");
    commands.recoverUnsavedRuns();
    EXPECT_TRUE(dialogs.saveSuffix.isEmpty());
    EXPECT_FALSE(QFile::exists(path("never.xls")));
    EXPECT_FALSE(QFile::exists(declined));
    EXPECT_TRUE(RunFiles::unsaved().isEmpty());
    EXPECT_TRUE(m_sink.errors.isEmpty()) << m_sink.errors.join('\n').toStdString();
}

TEST_F(LogSafety, HostileTableFileIsRefusedAtStartUpAndByTheOpenCommand)
{
    const QString hostile = path("hostile.db");
    runTool(QStringLiteral("sqlite3"),
            {hostile, QStringLiteral("CREATE TABLE log(\"No\" INTEGER, \"Time\" TEXT, \"DC/AC\" TEXT, "
                                     "\"Value\" 'TEXT); DELETE FROM main.log; CREATE TABLE main.pwned(a); --', "
                                     "\"Nval\" REAL, \"Unit\" TEXT, \"AUTO\" TEXT);"
                                     "INSERT INTO log VALUES(1, '10:00:00', 'DC', '1.000', 1000, 'V', 'AUTO');")});
    const QByteArray before = fileHash(hostile);

    // Through the open command: refused, and the log in use stays.
    {
        LogTable table;
        ASSERT_TRUE(table.open(path("Bremladb.db")));
        ASSERT_TRUE(table.appendRow(sampleRows(1).front()));
        ScriptedFileDialogs dialogs;
        FileCommands commands(table, dialogs);
        dialogs.openAnswer = hostile;
        const QStringList files = filesIn(m_dir.path());
        commands.SpeedButton2Click();
        ASSERT_EQ(m_sink.errors.size(), 1);
        EXPECT_TRUE(m_sink.errors[0].startsWith(QStringLiteral("not a log table"))) << m_sink.errors[0].toStdString();
        EXPECT_EQ(table.fileName(), path("Bremladb.db"));
        EXPECT_EQ(table.count(), 1);
        EXPECT_EQ(fileHash(hostile), before);
        EXPECT_EQ(filesIn(m_dir.path()), files);
    }

    // As the log table the window finds at start-up.
    ASSERT_TRUE(QFile::remove(path("Bremladb.db")));
    ASSERT_TRUE(QFile::rename(hostile, path("Bremladb.db")));
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    m_sink.errors.clear();
    const QStringList files = filesIn(m_dir.path());
    {
        TFCOMM window;
        EXPECT_FALSE(window.TAldaDB()->isOpen());
        ASSERT_EQ(m_sink.errors.size(), 1);
        EXPECT_TRUE(m_sink.errors[0].startsWith(QStringLiteral("not a log table")));
    }
    QDir::setCurrent(cwd);
    EXPECT_EQ(fileHash(path("Bremladb.db")), before);
    EXPECT_EQ(filesIn(m_dir.path()), files);
    EXPECT_EQ(runTool(QStringLiteral("sqlite3"), {path("Bremladb.db"), QStringLiteral("SELECT count(*) FROM log")}).trimmed(),
              QStringLiteral("1"));
}

TEST_F(LogSafety, FileDialogsLookAtNamesNeverIntoFiles)
{
    // A file whose type only its contents could tell, and the log table.
    {
        QFile data(path("reading.bin"));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write("%PDF-1.4\n");
    }
    OpenWatch watch(m_dir.path());
    ASSERT_TRUE(watch.valid());
    // The instrument works: Qt's own provider opens a file to type it.
    QFileIconProvider qtProvider;
    qtProvider.type(QFileInfo(path("reading.bin")));
    ASSERT_TRUE(watch.opened().contains(QStringLiteral("reading.bin")));

    NameOnlyIconProvider provider;
    for (const char *name : {"reading.bin", "Bremladb.db"}) {
        const QFileInfo info(path(QLatin1String(name)));
        EXPECT_FALSE(provider.icon(info).isNull());
        EXPECT_FALSE(provider.type(info).isEmpty());
    }
    EXPECT_EQ(provider.type(QFileInfo(m_dir.path())), QStringLiteral("フォルダー"));
    EXPECT_TRUE(watch.opened().isEmpty());

    // The program's dialog, shown on the folder while the table is open:
    // the table stays held throughout.
    LogTable table;
    ASSERT_TRUE(table.open(path("Bremladb.db")));
    watch.opened(); // the table's own opening
    QtFileDialogs dialogs;
    QFileDialog dialog(nullptr, QStringLiteral("開く"), m_dir.path());
    dialogs.configure(dialog);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    dialog.show();
    auto *model = dialog.findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex index = model->index(path("Bremladb.db"));
        return index.isValid() && !model->type(index).isEmpty()
            && !model->data(index, Qt::DecorationRole).value<QIcon>().isNull();
    }, 30000));
    dialog.close();
    EXPECT_FALSE(watch.opened().contains(QStringLiteral("Bremladb.db")));
    QProcess probe;
    probe.start(QStringLiteral(LOGTABLE_PROBE), {QStringLiteral("open"), path("Bremladb.db")});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitCode(), 3) << "a second program opened the table after the dialog";
}

// A reflexive Return, Escape or the box's close button after a crash never
// throws the rows away; only an explicit いいえ does. Return goes on to save.
TEST_F(LogSafety, RecoveryBoxKeepsTheRowsUnlessDeclinedExplicitly)
{
    const QString crashed = crashedRun(path("Bremladb.db"), 3);
    ASSERT_FALSE(crashed.isEmpty());
    LogTable table;
    ASSERT_TRUE(table.open(path("Bremladb.db")));
    ScriptedFileDialogs dialogs;
    FileCommands commands(table, dialogs);
    {
        BoxAnswers user({BoxAnswers::Return});
        user.restoreTo(&m_sink);
        commands.recoverUnsavedRuns();
        ASSERT_EQ(user.texts.size(), 1);
        EXPECT_EQ(dialogs.saveSuffix, QStringLiteral("xls")) << "Return saves";
        EXPECT_EQ(user.defaults.value(0), QStringLiteral("はい"));
    }
    EXPECT_TRUE(QFile::exists(crashed)) << "the save dialog was cancelled: the rows wait";

    for (const BoxAnswers::Action action : {BoxAnswers::Escape, BoxAnswers::Close}) {
        SCOPED_TRACE(int(action));
        dialogs.saveSuffix.clear();
        BoxAnswers user({action});
        user.restoreTo(&m_sink);
        commands.recoverUnsavedRuns();
        EXPECT_EQ(user.texts.size(), 1);
        EXPECT_TRUE(dialogs.saveSuffix.isEmpty()) << "no save dialog";
        EXPECT_TRUE(QFile::exists(crashed)) << "left for the next start";
    }

    {
        BoxAnswers user({BoxAnswers::ClickNo});
        user.restoreTo(&m_sink);
        commands.recoverUnsavedRuns();
        EXPECT_EQ(user.texts.size(), 1);
    }
    EXPECT_FALSE(QFile::exists(crashed)) << "いいえ discards";
    EXPECT_TRUE(RunFiles::unsaved().isEmpty());
}

// Opening another table and closing the program ask before the rows logged
// since the last save go; Return saves, Escape and a closed box cancel.
TEST_F(LogSafety, OpenAndCloseAskBeforeDiscardingUnsavedRows)
{
    ASSERT_TRUE(LogTable::createFile(path("Other.db"), nullptr));
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    {
        TFCOMM window;
        ScriptedFileDialogs dialogs;
        window.setFileDialogs(&dialogs);
        LogTable &log = *window.TAldaDB();
        ASSERT_TRUE(log.isOpen());
        for (const LogRow &row : sampleRows(113))
            ASSERT_TRUE(log.appendRow(row));
        dialogs.openAnswer = path("Other.db");

        // Escape and a closed box: the open does not happen.
        for (const BoxAnswers::Action action : {BoxAnswers::Escape, BoxAnswers::Close}) {
            BoxAnswers user({action});
            user.restoreTo(&m_sink);
            window.fileCommands().SpeedButton2Click();
            ASSERT_EQ(user.texts.size(), 1) << "asked before the rows go";
            EXPECT_TRUE(user.texts[0].contains(QStringLiteral("113"))) << user.texts[0].toStdString();
            EXPECT_EQ(user.buttons[0].size(), 3);
            EXPECT_EQ(user.defaults[0], QStringLiteral("保存"));
            EXPECT_EQ(log.fileName(), path("Bremladb.db"));
            EXPECT_EQ(log.count(), 113);
        }
        // Return saves; a cancelled save dialog cancels the open.
        {
            BoxAnswers user({BoxAnswers::Return});
            user.restoreTo(&m_sink);
            dialogs.saveSuffix.clear();
            window.fileCommands().SpeedButton2Click();
            EXPECT_EQ(dialogs.saveSuffix, QStringLiteral("xls"));
            EXPECT_EQ(log.fileName(), path("Bremladb.db"));
            EXPECT_EQ(log.count(), 113);
        }
        // Return and a name: saved, then opened; nothing more to ask.
        {
            BoxAnswers user({BoxAnswers::Return});
            user.restoreTo(&m_sink);
            dialogs.saveAnswer = path("saved.db");
            window.fileCommands().SpeedButton2Click();
            EXPECT_EQ(user.texts.size(), 1);
            EXPECT_EQ(log.fileName(), path("Other.db"));
        }
        EXPECT_EQ(runTool(QStringLiteral("sqlite3"), {path("saved.db"), QStringLiteral("SELECT count(*) FROM log")}).trimmed(),
                  QStringLiteral("113"));

        // 閉じる with new rows: Escape keeps the program running with them.
        for (const LogRow &row : sampleRows(2))
            ASSERT_TRUE(log.appendRow(row));
        {
            BoxAnswers user({BoxAnswers::Escape});
            user.restoreTo(&m_sink);
            window.BtExit1Click();
            EXPECT_EQ(user.texts.size(), 1);
            EXPECT_TRUE(log.isOpen());
            EXPECT_EQ(log.count(), 2);
        }
        // The window manager's close: cancelled the same way.
        {
            BoxAnswers user({BoxAnswers::Close});
            user.restoreTo(&m_sink);
            window.show();
            EXPECT_FALSE(window.close());
            EXPECT_EQ(user.texts.size(), 1);
            EXPECT_TRUE(log.isOpen());
            EXPECT_EQ(log.count(), 2);
        }
        // 破棄 is explicit.
        {
            BoxAnswers user({BoxAnswers::ClickDiscard});
            user.restoreTo(&m_sink);
            window.BtExit1Click();
            EXPECT_EQ(user.texts.size(), 1);
            EXPECT_FALSE(log.isOpen());
        }
    }
    QDir::setCurrent(cwd);
}

// The program of the test below: a window whose log holds 1000 rows of
// which 400 are not yet committed, ending as the program does on a signal.
TEST(QuitSignalChild, LogsThenWaitsForASignal)
{
    const QByteArray dir = qgetenv("DMM_QUIT_SIGNAL_CHILD");
    if (dir.isEmpty())
        GTEST_SKIP() << "started by LogSafety.SignalsEndTheProgramWithEveryRowKeptForTheNextStart";
    qputenv("XDG_STATE_HOME", dir + "/state");
    ASSERT_TRUE(QDir::setCurrent(QString::fromLocal8Bit(dir)));
    RecordingMessageSink sink;
    QuitSignals quitSignals;
    ASSERT_TRUE(quitSignals.isValid());
    int status = -1;
    {
        TFCOMM window;
        endOnQuitSignals(quitSignals, window);
        LogTable &log = *window.TAldaDB();
        ASSERT_TRUE(log.isOpen());
        const std::vector<LogRow> rows = sampleRows(1000);
        for (int i = 0; i < 600; ++i)
            ASSERT_TRUE(log.appendRow(rows[std::size_t(i)]));
        ASSERT_TRUE(log.flush());
        for (int i = 600; i < 1000; ++i)
            ASSERT_TRUE(log.appendRow(rows[std::size_t(i)]));
        std::printf("ready %s\n", log.runFileName().toUtf8().constData());
        std::fflush(stdout);
        status = QApplication::exec();
    }
    std::printf("status %d\n", status);
    std::fflush(stdout);
}

// A logout (SIGTERM, SIGHUP) or Ctrl+C: the rows not yet committed join the
// run file, which stays for the next start's question.
TEST_F(LogSafety, SignalsEndTheProgramWithEveryRowKeptForTheNextStart)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir dir;
        ASSERT_TRUE(LogTable::createFile(dir.filePath(QStringLiteral("Bremladb.db")), nullptr));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DMM_QUIT_SIGNAL_CHILD"), dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=QuitSignalChild.*")});
        QByteArray out;
        QString runFile;
        while (runFile.isEmpty() && child.waitForReadyRead(60000)) {
            out += child.readAll();
            for (const QByteArray &line : out.split('\n'))
                if (line.startsWith("ready "))
                    runFile = QString::fromUtf8(line.mid(6));
        }
        ASSERT_FALSE(runFile.isEmpty()) << out.constData();
        ::kill(pid_t(child.processId()), signal);
        ASSERT_TRUE(child.waitForFinished(60000));
        out += child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
        EXPECT_TRUE(out.contains("status " + QByteArray::number(128 + signal))) << out.constData();

        const QByteArray state = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path() + QStringLiteral("/state")));
        const QList<RunFiles::Run> runs = RunFiles::unsaved();
        qputenv("XDG_STATE_HOME", state);
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].path, runFile);
        EXPECT_EQ(runs[0].rows, 1000);
        EXPECT_EQ(runTool(QStringLiteral("sqlite3"), {runFile, QStringLiteral("SELECT count(*), sum(No) FROM rows")}).trimmed(),
                  QStringLiteral("1000|500500"));
    }
}

// Looking at strange run files, and trying to open them, writes to none of
// them, nor through a link to what it points to.
TEST_F(LogSafety, StrangeRunFilesAreLookedAtWithoutAWrite)
{
    const StrangeRunFiles strange = makeStrangeRunFiles(m_dir.path(), path("Bremladb.db"));
    const QString dir = RunFiles::directory();
    ASSERT_EQ(strange.names.size(), 5);
    const QByteArray targetBefore = fileHash(strange.target);
    QMap<QString, QByteArray> before;
    for (const QString &name : strange.names)
        if (!QFileInfo(dir + QLatin1Char('/') + name).isSymLink())
            before[name] = fileHash(dir + QLatin1Char('/') + name);
    ASSERT_EQ(before.size(), 4);
    EXPECT_EQ(before[strange.names[1]], fileHash(QStringLiteral("/dev/null"))) << "the empty one";

    for (const QString &name : strange.names) {
        SCOPED_TRACE(name.toStdString());
        LogTable table;
        EXPECT_FALSE(table.openRun(dir + QLatin1Char('/') + name));
        EXPECT_FALSE(table.lastError().isEmpty());
    }
    RunFiles::unsaved();

    EXPECT_EQ(fileHash(strange.target), targetBefore) << "the link's target was written";
    for (const QString &name : strange.names) {
        SCOPED_TRACE(name.toStdString());
        // Where it is now: in its place, or moved aside as damaged.
        QString now = dir + QLatin1Char('/') + name;
        if (!QFileInfo(now).exists() && !QFileInfo(now).isSymLink())
            now = dir + QStringLiteral("/damaged/") + name;
        if (before.contains(name)) {
            EXPECT_EQ(fileHash(now), before[name]);
        } else {
            EXPECT_TRUE(QFileInfo(now).isSymLink());
            EXPECT_EQ(QFileInfo(now).symLinkTarget(), strange.target);
        }
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(QFileInfo::exists(now + QLatin1String(suffix))) << suffix;
    }
    EXPECT_FALSE(QFileInfo::exists(strange.target + QStringLiteral("-wal")));
    QDir(dir).removeRecursively();
}

// A damaged run file is said once, with its place and what is wrong, moved
// to damaged/ where it can be examined, and never offered again; a good
// run beside it is offered as ever.
TEST_F(LogSafety, DamagedRunFilesAreReportedOnceAndMovedAside)
{
    const StrangeRunFiles strange = makeStrangeRunFiles(m_dir.path(), path("Bremladb.db"));
    const QString good = crashedRun(path("Bremladb.db"), 4);
    ASSERT_FALSE(good.isEmpty());
    const QString dir = RunFiles::directory();

    ASSERT_TRUE(LogTable::createFile(path("Other.db"), nullptr));
    LogTable table;
    ASSERT_TRUE(table.open(path("Other.db")));
    ScriptedFileDialogs dialogs;
    FileCommands commands(table, dialogs);
    m_sink.choice = MessageSink::Answer::Cancel;
    commands.recoverUnsavedRuns();
    EXPECT_EQ(m_sink.questions.size(), 1) << "the good run is offered";
    ASSERT_EQ(m_sink.errors.size(), strange.names.size()) << m_sink.errors.join('\n').toStdString();
    for (const QString &name : strange.names) {
        SCOPED_TRACE(name.toStdString());
        const QString moved = dir + QStringLiteral("/damaged/") + name;
        EXPECT_TRUE(QFileInfo(moved).exists() || QFileInfo(moved).isSymLink());
        EXPECT_FALSE(QFileInfo(dir + QLatin1Char('/') + name).exists() || QFileInfo(dir + QLatin1Char('/') + name).isSymLink());
        const auto said = std::find_if(m_sink.errors.begin(), m_sink.errors.end(),
                                       [&](const QString &e) { return e.contains(name); });
        ASSERT_NE(said, m_sink.errors.end());
        EXPECT_TRUE(said->startsWith(QStringLiteral("前回の記録の控えが壊れています: ") + moved + QStringLiteral(", ")))
            << said->toStdString();
        EXPECT_GT(said->size(), (QStringLiteral("前回の記録の控えが壊れています: ") + moved + QStringLiteral(", ")).size())
            << "a reason";
    }
    EXPECT_TRUE(QFile::exists(good));

    // Said once: the next start offers the good run only.
    m_sink.errors.clear();
    m_sink.questions.clear();
    commands.recoverUnsavedRuns();
    EXPECT_TRUE(m_sink.errors.isEmpty()) << m_sink.errors.join('\n').toStdString();
    EXPECT_EQ(m_sink.questions.size(), 1);
    QDir(dir + QStringLiteral("/damaged")).removeRecursively();
}
