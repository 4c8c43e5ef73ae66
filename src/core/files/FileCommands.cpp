#include "files/FileCommands.h"

#include "base/MessageSink.h"
#include "files/DataFiles.h"
#include "files/FileDialogs.h"
#include "store/LogTable.h"
#include "store/RunFiles.h"

#include <QDir>
#include <QFileInfo>

const QString FileCommands::SaveFilter =
    QStringLiteral("Excel File(*.xls);;DB File(*.db);;Txt File(*.txt);;All File(*.*);;"
                   "CSV File, UTF-8(*.csv);;JSON Lines(*.jsonl)");
const QString FileCommands::OpenFilter = QStringLiteral("access data files (*.DB);;All files (*.*)");

FileCommands::FileCommands(LogTable &table, FileDialogs &dialogs)
    : m_table(table)
    , m_dialogs(&dialogs)
{
}

Progress FileCommands::progressFor(const QString &fileName) const
{
    return m_progress ? m_progress(QStringLiteral("%1 に保存中...").arg(fileName)) : Progress();
}

QString FileCommands::chartPicturePath()
{
    return QDir::homePath() + QStringLiteral("/databmp.bmp");
}

void FileCommands::saveasClick()
{
    saveTableAs(m_table);
}

bool FileCommands::saveTableAs(LogTable &table)
{
    const QString fileName = m_dialogs->getSaveFileName(SaveFilter, QStringLiteral("xls"));
    if (fileName.isEmpty())
        return false;
    // Rows logged while the save runs are not in it.
    const std::int64_t runRows = table.runRows();
    // The format follows the name's extension, not the chosen filter, and
    // only the exact lower-case ".db" makes a table copy.
    const bool saved = QFileInfo(fileName).suffix() == QLatin1String("db")
        ? CopyLogToTable(table, fileName, progressFor(fileName))
        // .csv and .jsonl (any case) are for other programs; every other
        // name gets the stored text.
        : ExportLogAsData(table, fileName, progressFor(fileName));
    if (saved)
        table.markSaved(runRows);
    return saved;
}

bool FileCommands::confirmDiscardingRun()
{
    const std::int64_t rows = m_table.unsavedRows();
    if (rows <= 0)
        return true;
    const QString question = QStringLiteral("保存されていない記録があります (%1 行)。\n\n"
                                            "保存しますか? 「破棄」を選ぶと記録は失われます。")
                                 .arg(rows);
    switch (messageSink().askChoice(question, MessageSink::Buttons::SaveDiscardCancel, MessageSink::Answer::Yes)) {
    case MessageSink::Answer::Yes:
        return saveTableAs(m_table);
    case MessageSink::Answer::No:
        return true;
    case MessageSink::Answer::Cancel:
        break;
    }
    return false;
}

void FileCommands::recoverUnsavedRuns()
{
    QList<RunFiles::Damaged> damaged;
    const QList<RunFiles::Run> runs = RunFiles::unsaved(&damaged);
    // Each is said once: it has been moved where it is never offered again.
    for (const RunFiles::Damaged &file : damaged)
        messageSink().showError(QStringLiteral("前回の記録の控えが壊れています: %1, %2").arg(file.path, file.reason));
    for (const RunFiles::Run &run : runs) {
        const QString when = run.started.isValid()
            ? QStringLiteral("%1 から %2 まで")
                  .arg(run.started.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
                       run.updated.toString(run.updated.date() == run.started.date() ? QStringLiteral("HH:mm:ss")
                                                                                     : QStringLiteral("yyyy/MM/dd HH:mm:ss")))
            : QStringLiteral("日時不明");
        const QString question = QStringLiteral("前回の記録が保存されないまま終わりました。\n\n"
                                                "保存されていない記録: %1 行\n"
                                                "記録した時間: %2\n"
                                                "記録先: %3\n\n"
                                                "この記録を保存しますか? 「いいえ」を選ぶと破棄します。"
                                                "「キャンセル」を選ぶと次の起動時にもう一度尋ねます。")
                                     .arg(run.rows)
                                     .arg(when, QFileInfo(run.table).fileName());
        // A reflexive Return saves; only an explicit いいえ deletes.
        const MessageSink::Answer answer =
            messageSink().askChoice(question, MessageSink::Buttons::YesNoCancel, MessageSink::Answer::Yes);
        if (answer == MessageSink::Answer::Cancel)
            continue;
        if (answer == MessageSink::Answer::No) {
            RunFiles::remove(run.path);
            continue;
        }
        LogTable rows;
        if (!rows.openRun(run.path)) {
            messageSink().showError(rows.lastError());
            continue;
        }
        const bool saved = saveTableAs(rows);
        rows.close();
        if (saved)
            RunFiles::remove(run.path);
    }
}

void FileCommands::SpeedButton2Click()
{
    const QString fileName = m_dialogs->getOpenFileName(OpenFilter);
    if (fileName.isEmpty())
        return;
    // The test is made on the upper-case path, anywhere in it; the file is
    // opened by the path as chosen, since on a case-sensitive file system
    // the upper-case path names another file or none.
    if (!fileName.toUpper().contains(QLatin1String(".DB"))) {
        messageSink().showMessage(QStringLiteral("The \"*.DB\" は開けません。"));
        return;
    }

    const QString previous = m_table.fileName();
    const bool sameFile = !previous.isEmpty()
        && QFileInfo(previous).canonicalFilePath() == QFileInfo(fileName).canonicalFilePath();
    if (m_table.isOpen() && !sameFile) {
        // Try the new file first, so a file that is no table (or is in use)
        // leaves the log table open with this run's rows.
        LogTable probe;
        if (!probe.open(fileName)) {
            messageSink().showError(probe.lastError());
            return;
        }
        probe.close();
    }
    // Reopening the same file starts a new run too.
    if (!confirmDiscardingRun())
        return;

    m_table.close();
    if (!m_table.open(fileName)) {
        messageSink().showError(m_table.lastError());
        // Readings must never meet a closed table: go back to the previous one.
        if (!previous.isEmpty() && !m_table.open(previous))
            messageSink().showError(m_table.lastError());
    }
    if (m_refreshGrid)
        m_refreshGrid();
}

void FileCommands::BtSaveClick()
{
    const QString path = chartPicturePath();
    messageSink().showInformation(path + QStringLiteral("に保存"));
    if (!m_saveChart || !m_saveChart(path))
        messageSink().showError(QStringLiteral("Cannot create file %1").arg(path));
}

void FileCommands::BtPrintClick()
{
    if (m_preview)
        m_preview(m_table);
}
