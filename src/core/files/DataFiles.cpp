#include "files/DataFiles.h"

#include "base/MessageSink.h"
#include "files/LogDataExport.h"
#include "files/LogTextExport.h"
#include "store/LogTable.h"

#include <QDateTime>
#include <QFileInfo>

bool ExportLogAsText(LogTable &table, const QString &fileName, const Progress &progress)
{
    if (!table.checkSaveTarget(fileName)) {
        messageSink().showError(table.lastError());
        return false;
    }
    // Readings keep arriving while this runs (the progress dialog keeps the
    // window going); the rows they add are not part of this export.
    const std::int64_t rows = table.count();
    const LogTextExport::Result result = LogTextExport::write(table, fileName, progress);
    // Ended, however it went: the progress goes before any message.
    if (progress)
        progress(rows, rows);
    switch (result.status) {
    case LogTextExport::Status::Saved:
        messageSink().showMessage(fileName + QStringLiteral("に保存"));
        return true;
    case LogTextExport::Status::Cancelled:
        return false; // the user stopped it; the earlier file is untouched
    default:
        // The cause on a line of its own: the damaged table, the full disk.
        messageSink().showMessage(QStringLiteral("Could not save table to specified file: ") + fileName
                                  + (result.detail.isEmpty() ? QString() : QLatin1Char('\n') + result.detail));
        return false;
    }
}

bool ExportLogAsData(LogTable &table, const QString &fileName, const Progress &progress)
{
    const std::optional<LogDataExport::Format> format = LogDataExport::formatFor(fileName);
    if (!format)
        return ExportLogAsText(table, fileName, progress);
    if (!table.checkSaveTarget(fileName)) {
        messageSink().showError(table.lastError());
        return false;
    }
    QDate lastRowDate = QDate::currentDate();
    const QString updated = table.runRecord(QStringLiteral("updated"));
    if (!updated.isEmpty())
        lastRowDate = QDateTime::fromString(updated, Qt::ISODate).date();
    else if (table.count() <= table.fileRows().rows && !table.fileName().isEmpty())
        lastRowDate = QFileInfo(table.fileName()).lastModified().date();
    const std::int64_t rows = table.count();
    const LogTextExport::Result result = LogDataExport::write(table, fileName, *format, lastRowDate, progress);
    if (progress)
        progress(rows, rows);
    switch (result.status) {
    case LogTextExport::Status::Saved:
        messageSink().showMessage(fileName + QStringLiteral("に保存"));
        return true;
    case LogTextExport::Status::Cancelled:
        return false;
    default:
        messageSink().showMessage(QStringLiteral("Could not save table to specified file: ") + fileName);
        return false;
    }
}

bool CopyLogToTable(LogTable &table, const QString &fileName, const Progress &progress)
{
    const std::int64_t rows = table.count();
    if (progress)
        progress(-1, rows);
    const bool ok = table.copyTo(fileName);
    if (progress)
        progress(rows, rows);
    if (!ok) {
        messageSink().showError(table.lastError());
        return false;
    }
    return true;
}
