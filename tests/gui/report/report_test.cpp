/*
 * Tests the printed log report from end to end. It covers the page arithmetic in ReportLayout, the
 * PDF output of LogReport read back as text through the pdftotext tool, and where fields land in a
 * rendered page image. It also covers the preview dialog's paging and page cache. The Report
 * fixture owns a temporary directory, a message sink and a LogTable, and each test fills the table
 * with sample rows before building a LogReport on it. Row numbers are recovered from the PDF text
 * with a regular expression, so page counts and row order can be checked against 37 rows per page.
 */
#include "FilesTestSupport.h"
#include "TestSupport.h"

#include "report/LogReport.h"
#include "files/ReportLayout.h"
#include "report/ReportPageView.h"
#include "report/ReportPreviewDialog.h"

#include <QApplication>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary directory, so "log.db" and the PDF names never collide between
// tests.
class Report : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Prints the report of `rows` rows to a PDF file; returns pages printed.
    int printPdf(int rows, const QString &pdf)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void and this helper returns the page count.
        EXPECT_TRUE(openLogWithRows(m_table, path("log.db"), sampleRows(rows))) << m_table.lastError().toStdString();
        const LogReport report(m_table);
        QPrinter printer(QPrinter::HighResolution);
        LogReport::setUpPrinter(printer);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return report.print(printer);
    }

    static QStringList pdfPages(const QString &pdf)
    {
        // pdftotext ends every page with a form feed, so "A\fB\f" splits into "A", "B" and an
        // empty piece; the next line drops that empty last piece, leaving two pages.
        QStringList pages = runTool("pdftotext", {"-layout", pdf, "-"}).split(QChar('\f'));
        if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
            pages.removeLast();
        return pages;
    }

    QTemporaryDir m_dir;
    RecordingMessageSink m_sink;
    LogTable m_table;
};

// Row numbers printed on a page of the PDF text, in order.
QList<int> rowNumbers(const QString &page)
{
    QList<int> numbers;
    // Matches a detail line: leading row number (captured), an hh:mm:ss time, then AC or DC.
    // MultilineOption lets ^ match at each line of the page, and the static keeps it compiled
    // once.
    static const QRegularExpression line(QStringLiteral("^\\s*(\\d+)\\s+\\d\\d:\\d\\d:\\d\\d\\s+(AC|DC)\\s"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(page); it.hasNext();)
        numbers << it.next().captured(1).toInt();
    return numbers;
}

void expectBands(const QString &page)
{
    EXPECT_TRUE(page.contains("The Data Print Title")) << page.toStdString();
    EXPECT_TRUE(page.contains("The Data Print Foot"));
    // Any run of whitespace may separate the headings, since the -layout output pads columns to
    // varying widths.
    static const QRegularExpression headings(QStringLiteral("No\\s+時間\\s+DC/AC\\s+数値\\s+単位\\s+オート/マニュアル"));
    EXPECT_TRUE(headings.match(page).hasMatch()) << page.toStdString();
}

} // namespace

TEST(ReportLayout, BreaksPagesWhereTheDetailBandNoLongerFitsAboveTheFooter)
{
    using namespace ReportLayout;
    // 277 mm printable, three 10.58 mm bands, 6.61 mm per row: 37 rows.
    EXPECT_EQ(rowsPerPage(), 37);
    EXPECT_LE(detailTopMm(36) + DetailHeightMm, FooterBandTopMm);
    EXPECT_GT(detailTopMm(37) + DetailHeightMm, FooterBandTopMm);
    // pageCount is rows divided by 37, rounded up. For example, 200 rows fill 5 pages (185 rows)
    // and need a sixth, and 100000 / 37 = 2702.7 gives 2703. Zero rows give zero pages.
    const std::pair<std::int64_t, int> cases[] = {{0, 0}, {1, 1}, {37, 1}, {38, 2}, {200, 6}, {100000, 2703}};
    for (const auto &[rows, pages] : cases)
        EXPECT_EQ(pageCount(rows), pages) << rows << " rows";
    // Page index 5 is the sixth page: 200 − 5 × 37 = 15 rows. Index 6 lies past the end and holds
    // none, and the sixth page's first row index is 5 × 37 = 185.
    EXPECT_EQ(rowsOnPage(5, 200), 15);
    EXPECT_EQ(rowsOnPage(6, 200), 0);
    EXPECT_EQ(firstRowOfPage(5), 185);
}

TEST_F(Report, EmptyLogPrintsNoPage)
{
    const QString pdf = path("empty.pdf");
    EXPECT_EQ(printPdf(0, pdf), 0);
    // Printing no page must not even create the output file.
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(Report, OneRowGivesOnePageWithEveryBand)
{
    const QString pdf = path("one.pdf");
    ASSERT_EQ(printPdf(1, pdf), 1);
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    expectBands(pages[0]);
    EXPECT_EQ(rowNumbers(pages[0]), QList<int>{1});
    // The stored unit characters print as they are.
    EXPECT_TRUE(QRegularExpression("1\\s+10:00:00\\s+DC\\s+-0\\.000\\s+V\\s+AUTO").match(pages[0]).hasMatch())
        << pages[0].toStdString();
}

TEST_F(Report, LongLogRepeatsHeadersOnEveryPage)
{
    const QString pdf = path("long.pdf");
    ASSERT_EQ(printPdf(200, pdf), 6);
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 6);
    int next = 1;
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        expectBands(pages[p]);
        const QList<int> numbers = rowNumbers(pages[p]);
        // Pages 0–4 are full and the sixth holds the remaining 15. The counter next checks that
        // numbering runs 1..200 without gap or repeat across pages.
        ASSERT_EQ(numbers.size(), p < 5 ? 37 : 15);
        for (int n : numbers)
            EXPECT_EQ(n, next++);
    }
    EXPECT_TRUE(pages[5].contains("k*")) << "the symbol font's characters print plainly";
}

TEST_F(Report, PrinterPageRangeAndCopiesAreHonoured)
{
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), sampleRows(200)));
    const LogReport report(m_table);
    QPrinter printer(QPrinter::HighResolution);
    LogReport::setUpPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("range.pdf"));
    printer.setPrintRange(QPrinter::PageRange);
    // The range is one-based, pages 2 and 3, so their first rows are 37 + 1 = 38 and 74 + 1 = 75.
    printer.setFromTo(2, 3);
    ASSERT_EQ(report.print(printer), 2);
    const QStringList pages = pdfPages(path("range.pdf"));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(rowNumbers(pages[0]).value(0), 38);
    EXPECT_EQ(rowNumbers(pages[1]).value(0), 75);

    // A PDF file cannot make copies itself: the range comes twice, collated.
    printer.setOutputFileName(path("copies.pdf"));
    printer.setCopyCount(2);
    // Two pages times two copies gives four. Collated order makes copies[2] the second copy's
    // first page, again starting at row 38.
    ASSERT_EQ(report.print(printer), 4);
    const QStringList copies = pdfPages(path("copies.pdf"));
    ASSERT_EQ(copies.size(), 4);
    EXPECT_EQ(rowNumbers(copies[2]).value(0), 38);
}

TEST_F(Report, FieldsStartAtTheirMillimetrePositions)
{
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), sampleRows(1)));
    const LogReport report(m_table);
    // At 254 dpi an A4 page of 210 × 297 mm renders to 2100 × 2970 pixels.
    const QImage page = report.pageImage(0, 254.0); // 10 dots per mm
    ASSERT_EQ(page.size(), QSize(2100, 2970));
    // Reports whether any pixel darker than grey 160 lies in the given millimetre rectangle,
    // converting by 10 pixels per mm.
    const auto inkInColumns = [&](double fromMm, double toMm, double topMm, double bottomMm) {
        for (int y = int(topMm * 10); y < int(bottomMm * 10); ++y)
            for (int x = int(fromMm * 10); x < int(toMm * 10); ++x)
                if (qGray(page.pixel(x, y)) < 160)
                    return true;
        return false;
    };
    using namespace ReportLayout;
    const double margin = MarginMm;
    // Top of the first detail row's text in page millimetres: margin, plus the first row's band
    // offset, plus the field's offset inside its band.
    const double detailTop = margin + detailTopMm(0) + DetailTopMm;
    for (double left : DetailFieldLeftMm) {
        SCOPED_TRACE(left);
        // Blank in the millimetre before each field's left edge but inked just after it, so text
        // starts at its stored position rather than near it.
        EXPECT_FALSE(inkInColumns(margin + left - 1.0, margin + left, detailTop, detailTop + 4));
        EXPECT_TRUE(inkInColumns(margin + left, margin + left + 1.5, detailTop, detailTop + 4));
    }
    const double headingTop = margin + PageHeaderHeightMm + ColumnHeaderTopMm;
    for (const Label &heading : ColumnHeadings) {
        SCOPED_TRACE(heading.leftMm);
        EXPECT_FALSE(inkInColumns(margin + heading.leftMm - 1.0, margin + heading.leftMm, headingTop, headingTop + 4));
        EXPECT_TRUE(inkInColumns(margin + heading.leftMm, margin + heading.leftMm + 2, headingTop, headingTop + 4));
    }
    // The title is centred on the page; the footer sits at the bottom margin.
    const double titleTop = margin + TitleTopMm;
    // The page centre is 105 mm; ink there and none in the side strips shows the title is centred.
    EXPECT_TRUE(inkInColumns(100, 110, titleTop, titleTop + 4.5));
    EXPECT_FALSE(inkInColumns(10, 75, titleTop, titleTop + 4.5));
    EXPECT_FALSE(inkInColumns(135, 200, titleTop, titleTop + 4.5));
    const double footerTop = margin + FooterBandTopMm + FooterTopMm;
    EXPECT_TRUE(inkInColumns(margin + FooterLeftMm, margin + FooterLeftMm + 2, footerTop, footerTop + 4));
    // Nothing may print inside the bottom margin.
    EXPECT_FALSE(inkInColumns(0, 210, 297 - margin, 297));
}

TEST_F(Report, PreviewRendersOnlyThePagesShown)
{
    // 37 × 400 rows make exactly 400 full pages.
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), sampleRows(37 * 400)));
    const LogReport report(m_table);
    ReportPreviewDialog preview(report);
    preview.resize(800, 900);
    preview.show();
    QApplication::processEvents();
    ReportPageView *view = preview.pageView();
    auto *pageNumber = preview.findChild<QSpinBox *>("PageNumber");
    ASSERT_TRUE(pageNumber);
    EXPECT_EQ(pageNumber->maximum(), 400);
    EXPECT_EQ(pageNumber->value(), 1);
    view->viewport()->repaint();
    EXPECT_GE(view->renderedPageCount(), 1);
    // One to three renders after the first paint shows pages off screen are not drawn.
    EXPECT_LE(view->renderedPageCount(), 3);

    // Typing a page number and Enter goes there; the preview stays open.
    pageNumber->setFocus();
    pageNumber->selectAll();
    QTest::keyClicks(pageNumber, "250");
    QTest::keyClick(pageNumber, Qt::Key_Return);
    // currentPage is zero-based, so typing 250 lands on index 249.
    EXPECT_EQ(view->currentPage(), 249);
    EXPECT_TRUE(preview.isVisible());

    pageNumber->setValue(400);
    view->viewport()->repaint();
    EXPECT_EQ(view->currentPage(), 399);
    EXPECT_LE(view->renderedPageCount(), 6);

    // Rows logged while the preview is open stay out of it.
    ASSERT_TRUE(m_table.appendRow(sampleRows(1).front()));
    // The report keeps the row count it was built with. Its last page still ends at row 14800 and
    // holds 37 rows, not the appended one.
    EXPECT_EQ(report.pageCount(), 400);
    std::vector<LogRow> rows;
    ASSERT_TRUE(report.pageRows(399, rows));
    EXPECT_EQ(rows.size(), 37u);
    EXPECT_EQ(rows.back().no, 37 * 400);

    for (int page = 0; page < 40; ++page) {
        view->goToPage(page * 10);
        view->viewport()->repaint();
    }
    // Forty jumps ten pages apart would cache forty pages without eviction.
    EXPECT_LE(view->cachedPageCount(), 12) << "the page cache stays small";

    // At 200 % a page image is about 14 MB: the cache holds fewer of them.
    view->setZoom(2.0);
    for (int page = 0; page < 20; ++page) {
        view->goToPage(page);
        view->viewport()->repaint();
    }
    // At least two pages cached shows the cache still works at the larger size.
    EXPECT_GE(view->cachedPageCount(), 2);
    EXPECT_LE(view->cachedPageCount(), 7);
}

TEST_F(Report, PreviewPrintsToPdf)
{
    ASSERT_TRUE(openLogWithRows(m_table, path("log.db"), sampleRows(80)));
    const LogReport report(m_table);
    ReportPreviewDialog preview(report);
    QPrinter printer(QPrinter::HighResolution);
    LogReport::setUpPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("preview.pdf"));
    EXPECT_TRUE(preview.printTo(printer));
    // 80 rows print as 37 + 37 + 6, which is three pages.
    EXPECT_EQ(pdfPages(path("preview.pdf")).size(), 3);
    // Printing from the preview must report no error to the message sink.
    EXPECT_TRUE(m_sink.errors.isEmpty());
}
