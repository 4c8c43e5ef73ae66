#include "files/DataFiles.h"

#include "app/MessageSink.h"
#include "files/LogTextExport.h"
#include "store/LogTable.h"

#include <QApplication>
#include <QProgressDialog>

#include <memory>

bool ExportLogAsText(LogTable &table, const QString &fileName, QWidget *parent)
{
    if (!table.checkSaveTarget(fileName)) {
        messageSink().showError(table.lastError());
        return false;
    }
    std::unique_ptr<QProgressDialog> progress;
    const auto onProgress = [&](std::int64_t done, std::int64_t total) {
        if (total < LongLogRows)
            return true;
        if (!progress) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("%1 に保存中...").arg(fileName),
                                                         QStringLiteral("中止"), 0, 1000, parent);
            progress->setWindowModality(Qt::ApplicationModal);
            progress->setMinimumDuration(300);
        }
        // Readings keep arriving while this runs; the rows they add are not
        // part of this export (the row count was fixed when it started).
        progress->setValue(int(done * 1000 / total));
        return !progress->wasCanceled();
    };

    const LogTextExport::Result result = LogTextExport::write(table, fileName, onProgress);
    progress.reset();
    switch (result.status) {
    case LogTextExport::Status::Saved:
        messageSink().showMessage(fileName + QStringLiteral("に保存"));
        return true;
    case LogTextExport::Status::Cancelled:
        return false; // the user stopped it; the earlier file is untouched
    default:
        messageSink().showMessage(QStringLiteral("Could not save table to specified file: ") + fileName);
        return false;
    }
}

bool CopyLogToTable(LogTable &table, const QString &fileName, QWidget *parent)
{
    std::unique_ptr<QProgressDialog> progress;
    if (table.count() >= LongLogRows) {
        // The copy is one engine call: show a busy dialog and paint it once.
        progress = std::make_unique<QProgressDialog>(QStringLiteral("%1 に保存中...").arg(fileName), QString(),
                                                     0, 0, parent);
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setMinimumDuration(0);
        progress->show();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = table.copyTo(fileName);
    QApplication::restoreOverrideCursor();
    progress.reset();
    if (!ok) {
        messageSink().showError(table.lastError());
        return false;
    }
    return true;
}
