/*
 * Turns a log table into printed pages. The constructor fixes the row and page counts once;
 * pageRows reads one page's slice of rows from the table by position, and paintPage hands those
 * rows to ReportPainter. pageImage draws one whole sheet into an image at a chosen resolution, and
 * print drives a QPrinter over the selected range and copies. Read failures are kept in m_error
 * for lastError().
 */
#include "report/LogReport.h"

#include "files/ReportLayout.h"
#include "report/ReportPainter.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

// A closed table or a negative count gives zero rows. m_pages is computed from m_rows, which works
// because the header declares m_rows before m_pages.
LogReport::LogReport(const LogTable &table)
    : m_table(table)
    , m_rows(std::max<std::int64_t>(0, table.isOpen() ? table.count() : 0))
    , m_pages(ReportLayout::pageCount(m_rows))
{
}

bool LogReport::pageRows(int page, std::vector<LogRow> &out) const
{
    out.clear();
    const int n = ReportLayout::rowsOnPage(page, m_rows);
    // A page with no rows succeeds with an empty vector and never touches the table.
    if (n == 0)
        return true;
    if (!m_table.readRows(ReportLayout::firstRowOfPage(page), n, out)) {
        m_error = m_table.lastError();
        // Partial output from a failed read is dropped, so callers never see half a page.
        out.clear();
        return false;
    }
    // The table may hold fewer rows than the snapshot (it can only grow while
    // a report is open, but a page must never print more than its share).
    if (int(out.size()) > n)
        out.resize(n);
    return true;
}

void LogReport::paintPage(QPainter &painter, int page) const
{
    std::vector<LogRow> rows;
    // On a read failure rows comes back empty; the error stays available through lastError().
    pageRows(page, rows);
    ReportPainter::paintPage(painter, page, rows);
}

QImage LogReport::pageImage(int page, double dpi) const
{
    // At 25.4 dpi this is one dot per millimetre, so the image is PaperWidthMm by PaperHeightMm
    // pixels.
    const double dotsPerMm = dpi / 25.4;
    QImage image(int(std::lround(ReportLayout::PaperWidthMm * dotsPerMm)),
                 int(std::lround(ReportLayout::PaperHeightMm * dotsPerMm)), QImage::Format_RGB32);
    // The resolution is stored in the image: 96 dpi gives 3.7795 dots per mm, rounded to 3780 dots
    // per metre.
    const int dotsPerMeter = int(std::lround(dotsPerMm * 1000));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shifting by the margin gives paintPage the same origin the printer has after setUpPrinter,
    // where the page layout's margins place it.
    painter.translate(ReportLayout::MarginMm * dotsPerMm, ReportLayout::MarginMm * dotsPerMm);
    paintPage(painter, page);
    return image;
}

void LogReport::setUpPrinter(QPrinter &printer)
{
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(ReportLayout::MarginMm, ReportLayout::MarginMm,
                                                ReportLayout::MarginMm, ReportLayout::MarginMm),
                                      QPageLayout::Millimeter));
    // Not full page: the painter's origin is the printable area's corner, which paintPage expects.
    printer.setFullPage(false);
    printer.setCopyCount(1);
    printer.setPrintRange(QPrinter::AllPages);
    printer.setDuplex(QPrinter::DuplexNone);
}

int LogReport::print(QPrinter &printer, const std::function<bool(int, int)> &progress) const
{
    if (m_pages == 0)
        return 0;
    int first = 0;
    int last = m_pages - 1;
    // Printer page numbers are 1-based and fromPage() 0 means no range was chosen. From 3 to 5 of
    // 10 pages gives first 2, last 4; a toPage below fromPage prints the one page first.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage() - 1;
        last = std::min(last, std::max(first, printer.toPage() - 1));
    }
    if (first > last)
        return 0;

    // A printer that cannot make copies itself (a PDF file) gets the pages
    // as many times over, collated.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());

    QPainter painter;
    if (!painter.begin(&printer))
        return -1;
    const int total = (last - first + 1) * copies;
    int done = 0;
    // Copies in the outer loop give collated output: 1, 2, 3, 1, 2, 3.
    for (int copy = 0; copy < copies; ++copy) {
        for (int page = first; page <= last; ++page) {
            // Progress is asked before each page; false ends the painter and returns the pages
            // already printed.
            if (progress && !progress(done, total)) {
                painter.end();
                return done;
            }
            // The first page needs no newPage, since begin() already opened it.
            if (done > 0)
                printer.newPage();
            paintPage(painter, page);
            ++done;
        }
    }
    painter.end();
    return done;
}
