/*
 * Tests of the window's file commands: saving the log from a toolbar button and a menu item,
 * opening another log table, writing a bitmap of the chart, and showing the print preview. Each
 * test starts in a fixture that first moves the current folder and HOME into a temporary folder.
 * It then creates an empty log table there, builds the window with scripted file dialogs, and
 * appends five sample rows. Before each click, a test sets the dialog's answer on m_dialogs.
 * Afterwards it reads the reports back from m_sink.
 */
#include "FilesTestSupport.h"
#include "TestSupport.h"

#include "app/TFCOMM.h"
#include "report/ReportPreviewDialog.h"
#include "recording/LogTableModel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The window started in a folder of its own that holds its log table, with
// HOME pointing there too so the chart picture lands in it.
class WindowFiles : public ::testing::Test
{
protected:
    // The folder and HOME must change before the table is created and the window is built, because
    // the window opens Bremladb.db from the current folder and the chart picture goes under HOME.
    void SetUp() override
    {
        m_home = qgetenv("HOME");
        m_cwd = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
        qputenv("HOME", m_dir.path().toLocal8Bit());
        QString error;
        ASSERT_TRUE(LogTable::createFile(m_dir.filePath("Bremladb.db"), &error)) << error.toStdString();
        m_window = std::make_unique<TFCOMM>();
        m_window->setFileDialogs(&m_dialogs);
        ASSERT_TRUE(m_window->TAldaDB()->isOpen());
        for (const LogRow &row : sampleRows(5))
            ASSERT_TRUE(m_window->TAldaDB()->appendRow(row));
    }
    void TearDown() override
    {
        // The window is destroyed first, while its table's folder is still current, and only then
        // are the old folder and HOME restored.
        m_window.reset();
        QDir::setCurrent(m_cwd);
        qputenv("HOME", m_home);
    }
    template<typename T>
    T *child(const char *name) const
    {
        return m_window->findChild<T *>(QString::fromLatin1(name));
    }

    // Declared first, so it is destroyed after every other member.
    QTemporaryDir m_dir;
    QByteArray m_home;
    QString m_cwd;
    RecordingMessageSink m_sink;
    ScriptedFileDialogs m_dialogs;
    std::unique_ptr<TFCOMM> m_window;
};

} // namespace

TEST_F(WindowFiles, SaveButtonAndMenuItemSaveTheLog)
{
    m_dialogs.saveAnswer = m_dir.filePath("button.txt");
    ASSERT_TRUE(child<QToolButton>("saveas"));
    child<QToolButton>("saveas")->click();
    m_dialogs.saveAnswer = m_dir.filePath("menu.db");
    ASSERT_TRUE(child<QAction>("Save1"));
    child<QAction>("Save1")->trigger();

    // With five sample rows the text file has six CRLF line endings, one more than the rows.
    EXPECT_EQ(readBytes(m_dir.filePath("button.txt")).count("\r\n"), 6);
    EXPECT_EQ(m_sink.messages, QStringList{m_dir.filePath("button.txt") + "に保存"});
    LogTable copy;
    ASSERT_TRUE(copy.open(m_dir.filePath("menu.db"))) << copy.lastError().toStdString();
    EXPECT_EQ(copy.count(), 5);
}

TEST_F(WindowFiles, OpenButtonPutsAnotherTableBehindTheLogAndTheGrid)
{
    ASSERT_TRUE(writeLogFile(m_dir.filePath("Other.db"), sampleRows(3)));
    m_sink.choice = MessageSink::Answer::No; // 破棄 the five rows logged
    m_dialogs.openAnswer = m_dir.filePath("Other.db");
    child<QToolButton>("OpenDataFiles")->click();
    EXPECT_TRUE(m_sink.errors.isEmpty()) << m_sink.errors.join('\n').toStdString();
    EXPECT_EQ(m_window->TAldaDB()->fileName(), m_dir.filePath("Other.db"));
    EXPECT_EQ(m_window->logModel()->rowCount(), 3);

    // A file that is no table: the error report, and the log stays usable.
    QFile junk(m_dir.filePath("junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a table at all, just some text that is long enough to look at");
    junk.close();
    m_dialogs.openAnswer = junk.fileName();
    child<QToolButton>("OpenDataFiles")->click();
    // A failed open gives exactly one error report and leaves the earlier table, with its three
    // rows, open and shown.
    EXPECT_EQ(m_sink.errors.size(), 1);
    EXPECT_TRUE(m_window->TAldaDB()->isOpen());
    EXPECT_EQ(m_window->TAldaDB()->fileName(), m_dir.filePath("Other.db"));
    EXPECT_EQ(m_window->logModel()->rowCount(), 3);
}

TEST_F(WindowFiles, ChartPictureCommandsWriteABitmapOfTheChart)
{
    ASSERT_TRUE(child<QAction>("Save"));
    child<QAction>("Save")->trigger();
    const QString picture = m_dir.filePath("databmp.bmp");
    EXPECT_EQ(m_sink.informations, QStringList{picture + "に保存"});
    EXPECT_TRUE(m_sink.errors.isEmpty()) << m_sink.errors.join('\n').toStdString();
    QImage image;
    ASSERT_TRUE(image.load(picture, "BMP"));
    EXPECT_EQ(image.size(), child<QWidget>("Chtshow")->size());
    // The chart's own button names the real place and does the same.
    auto *button = child<QAbstractButton>("BtSave");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), picture + "に保存");
    // Removing the file first means the existence check below proves that the button wrote it
    // again.
    QFile::remove(picture);
    button->click();
    EXPECT_EQ(m_sink.informations.size(), 2);
    EXPECT_TRUE(QFile::exists(picture));
}

TEST_F(WindowFiles, PrintButtonShowsThePreviewModally)
{
    bool seen = false;
    int pages = -1;
    // The zero-delay timer fires inside the preview's own event loop, since the click below blocks
    // until the preview closes. If no modal preview is active, seen stays false and pages stays at
    // -1.
    QTimer::singleShot(0, [&] {
        auto *preview = qobject_cast<ReportPreviewDialog *>(QApplication::activeModalWidget());
        seen = preview != nullptr;
        if (preview) {
            pages = preview->findChild<QSpinBox *>("PageNumber")->maximum();
            preview->reject();
        }
    });
    child<QToolButton>("BtPrint")->click(); // returns when the preview is closed
    EXPECT_TRUE(seen);
    // The five sample rows fill one page of the preview.
    EXPECT_EQ(pages, 1);
}
