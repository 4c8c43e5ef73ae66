#pragma once

#include "store/LogTable.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QPrinter;

// The printed log of one print command: the rows present when it was built,
// broken into pages. Pages read their rows from the table by position when
// they are drawn, so showing page 2,000 of a long log never walks the rows
// before it, and rows logged while the preview is open stay out of it.
class LogReport
{
public:
    explicit LogReport(const LogTable &table);

    std::int64_t rowCount() const { return m_rows; }
    int pageCount() const { return m_pages; }

    // The rows printed on `page`; false (and lastError()) if the table
    // could not be read.
    bool pageRows(int page, std::vector<LogRow> &out) const;
    // Draws `page` with the painter's origin at the printable area.
    void paintPage(QPainter &painter, int page) const;
    // The whole sheet of `page` (margins included) at `dpi` dots per inch.
    QImage pageImage(int page, double dpi) const;

    // A4 portrait, 10 mm margins, one copy, all pages.
    static void setUpPrinter(QPrinter &printer);
    // Prints the pages the printer's range selects (all by default), in as
    // many copies as the printer asks for. The
    // progress callback gets (pages done, pages to print) and may return
    // false to stop. Returns the number of pages printed, or -1 when the printer
    // could not be started; an empty log prints nothing.
    int print(QPrinter &printer, const std::function<bool(int, int)> &progress = {}) const;

    QString lastError() const { return m_error; }

private:
    const LogTable &m_table;
    std::int64_t m_rows = 0;
    int m_pages = 0;
    mutable QString m_error;
};
