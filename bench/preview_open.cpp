// Opens the print preview of a log table file the way the print command
// does, waits for the first page on the screen, prints the time that took
// and quits. Measure the whole process with /usr/bin/time -v.
//   files_preview_open --make PATH ROWS   builds a log table file first
//   files_preview_open PATH               opens the preview of it
//   files_preview_open --pdf PATH OUT     prints the report of it to a PDF file
#include "report/LogReport.h"
#include "report/ReportPageView.h"
#include "report/ReportPreviewDialog.h"
#include "store/LogTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QTimer>

#include <cstdio>

namespace {

int makeTable(const QString &path, int rows)
{
    QString error;
    LogTable table;
    if (!LogTable::createFile(QStringLiteral("%1.tmp").arg(path), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (!table.open(QStringLiteral("%1.tmp").arg(path))) {
        std::fprintf(stderr, "%s\n", qPrintable(table.lastError()));
        return 1;
    }
    LogRow row;
    row.dcac = QStringLiteral("DC");
    row.unit = QStringLiteral("k*");
    row.autoText = QStringLiteral("AUTO");
    for (int i = 0; i < rows; ++i) {
        row.no = i + 1;
        row.time = QStringLiteral("%1:%2:%3")
                       .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                       .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(i % 60, 2, 10, QLatin1Char('0'));
        row.value = QStringLiteral("%1.%2").arg(i % 400).arg(i % 1000, 3, 10, QLatin1Char('0'));
        table.appendRow(row);
    }
    const bool ok = table.copyTo(path);
    table.close();
    QFile::remove(QStringLiteral("%1.tmp").arg(path));
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(table.lastError()));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--make"))
        return makeTable(args[2], args[3].toInt());
    if (args.size() == 4 && args[1] == QLatin1String("--pdf")) {
        LogTable table;
        if (!table.open(args[2])) {
            std::fprintf(stderr, "%s\n", qPrintable(table.lastError()));
            return 1;
        }
        QPrinter printer(QPrinter::HighResolution);
        LogReport::setUpPrinter(printer);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(args[3]);
        const int pages = LogReport(table).print(printer);
        std::printf("%d pages\n", pages);
        return pages < 0 ? 1 : 0;
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: files_preview_open [--make PATH ROWS | --pdf PATH OUT | PATH]\n");
        return 2;
    }

    QElapsedTimer clock;
    clock.start();
    LogTable table;
    if (!table.open(args[1])) {
        std::fprintf(stderr, "%s\n", qPrintable(table.lastError()));
        return 1;
    }
    const LogReport report(table);
    ReportPreviewDialog preview(report);
    // Poll until the first page image exists, then report and close.
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &preview, [&] {
        if (preview.pageView()->renderedPageCount() > 0) {
            std::printf("rows %lld pages %d first page shown after %lld ms (%d page images rendered)\n",
                        static_cast<long long>(report.rowCount()), report.pageCount(),
                        static_cast<long long>(clock.elapsed()), preview.pageView()->renderedPageCount());
            std::fflush(stdout);
            preview.accept();
        }
    });
    poll.start();
    preview.exec();
    return 0;
}
