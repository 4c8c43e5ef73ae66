/*
 * Builds the print preview: a toolbar with page navigation, a page number field, a zoom choice and
 * print and close buttons, above a ReportPageView that shows the report. The view owns the current
 * page. The buttons and the page field only call goToPage, and the view's currentPageChanged
 * signal drives showPage, which updates the field and the buttons. printClick asks for a printer,
 * then printTo passes it to LogReport::print with a progress callback that can cancel.
 */
#include "report/ReportPreviewDialog.h"

#include "base/MessageSink.h"
#include "report/LogReport.h"
#include "report/ReportPageView.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A real arrow is used where Qt has one; first and last have no arrow type, so they show their
// text instead.
QToolButton *navigationButton(QWidget *parent, Qt::ArrowType arrow, const QString &text, const QString &tip)
{
    auto *button = new QToolButton(parent);
    if (arrow != Qt::NoArrow)
        button->setArrowType(arrow);
    else
        button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

ReportPreviewDialog::ReportPreviewDialog(const LogReport &report, QWidget *parent)
    : QDialog(parent)
    , m_report(report)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("印刷プレビュー"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    m_first = navigationButton(this, Qt::NoArrow, QStringLiteral("|◀"), QStringLiteral("最初のページ"));
    m_previous = navigationButton(this, Qt::LeftArrow, {}, QStringLiteral("前のページ"));
    m_next = navigationButton(this, Qt::RightArrow, {}, QStringLiteral("次のページ"));
    m_last = navigationButton(this, Qt::NoArrow, QStringLiteral("▶|"), QStringLiteral("最後のページ"));
    m_pageNumber = new QSpinBox(this);
    m_pageNumber->setObjectName(QStringLiteral("PageNumber"));
    // valueChanged fires only on Enter or focus loss, so typing "12" does not first jump to page
    // 1.
    m_pageNumber->setKeyboardTracking(false);
    m_pageTotal = new QLabel(this);
    m_zoom = new QComboBox(this);
    m_zoom->setObjectName(QStringLiteral("Zoom"));
    // The item data is the zoom handed to setZoom: 0.0 fits the page width, and 150% gives 1.5.
    m_zoom->addItem(QStringLiteral("ページ幅"), 0.0);
    for (int percent : {50, 75, 100, 150, 200})
        m_zoom->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    m_print = new QPushButton(QStringLiteral("印刷..."), this);
    m_print->setObjectName(QStringLiteral("Print"));
    m_print->setShortcut(QKeySequence::Print);
    m_print->setAutoDefault(false);
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setAutoDefault(false); // Enter in the page field must not close or print

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_first);
    bar->addWidget(m_previous);
    bar->addWidget(m_pageNumber);
    bar->addWidget(m_pageTotal);
    bar->addWidget(m_next);
    bar->addWidget(m_last);
    bar->addSpacing(16);
    bar->addWidget(m_zoom);
    bar->addStretch(1);
    bar->addWidget(m_print);
    bar->addWidget(close);

    m_view = new ReportPageView(this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_view, 1);

    const int pages = m_report.pageCount();
    // With no pages the range is 0..0 so the field can show 0; otherwise it is 1..pages.
    m_pageNumber->setRange(pages > 0 ? 1 : 0, std::max(pages, 0));
    m_pageTotal->setText(QStringLiteral("/ %1").arg(pages));
    // Zoom and close stay usable on an empty report.
    for (QWidget *w : {static_cast<QWidget *>(m_first), static_cast<QWidget *>(m_previous),
                       static_cast<QWidget *>(m_next), static_cast<QWidget *>(m_last),
                       static_cast<QWidget *>(m_pageNumber), static_cast<QWidget *>(m_print)})
        w->setEnabled(pages > 0);

    connect(m_first, &QToolButton::clicked, this, [this] { m_view->goToPage(0); });
    connect(m_previous, &QToolButton::clicked, this, [this] { m_view->goToPage(m_view->currentPage() - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { m_view->goToPage(m_view->currentPage() + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { m_view->goToPage(m_report.pageCount() - 1); });
    // The field counts from 1 and the view from 0. Skipping the current page avoids a needless
    // goToPage, and n > 0 ignores the 0 shown when there are no pages.
    connect(m_pageNumber, &QSpinBox::valueChanged, this, [this](int n) {
        if (n > 0 && n - 1 != m_view->currentPage())
            m_view->goToPage(n - 1);
    });
    connect(m_view, &ReportPageView::currentPageChanged, this, &ReportPreviewDialog::showPage);
    connect(m_zoom, &QComboBox::currentIndexChanged, this, &ReportPreviewDialog::zoomChosen);
    connect(m_print, &QPushButton::clicked, this, &ReportPreviewDialog::printClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // showPage is called directly so the toolbar matches the view from the start, whether or not
    // setReport emits currentPageChanged.
    m_view->setReport(&m_report);
    showPage(m_view->currentPage());

    // Tall enough for a whole page at the fitted width where the screen allows.
    QSize size(820, 1000);
    // For example, an available 900 x 1080 screen bounds the size to 810 x 972.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 0.9);
    resize(size);
}

void ReportPreviewDialog::showPage(int page)
{
    // Without the blocker, setValue would emit valueChanged and send the page back to the view.
    const QSignalBlocker blocker(m_pageNumber);
    m_pageNumber->setValue(page + 1);
    const int pages = m_report.pageCount();
    // currentPage() is -1 without pages, which disables all four buttons. With 5 pages, page 4
    // gives 4 < 4 and disables next and last.
    m_first->setEnabled(page > 0);
    m_previous->setEnabled(page > 0);
    m_next->setEnabled(page >= 0 && page < pages - 1);
    m_last->setEnabled(page >= 0 && page < pages - 1);
}

void ReportPreviewDialog::zoomChosen(int index)
{
    m_view->setZoom(m_zoom->itemData(index).toDouble());
}

void ReportPreviewDialog::printClick()
{
    QPrinter printer(QPrinter::HighResolution);
    LogReport::setUpPrinter(printer);
    QPrintDialog dialog(&printer, this);
    // The page range offered is limited to the report's pages.
    dialog.setMinMax(1, m_report.pageCount());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer);
}

bool ReportPreviewDialog::printTo(QPrinter &printer)
{
    const int pages = m_report.pageCount();
    // An empty report has nothing to print and counts as success.
    if (pages == 0)
        return true;
    QProgressDialog progress(QStringLiteral("印刷中..."), QStringLiteral("中止"), 0, pages, this);
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only if printing takes longer than half a second.
    progress.setMinimumDuration(500);
    // The callback's false return asks print to stop when Cancel was pressed. A negative result is
    // treated below as failing to start.
    const int printed = m_report.print(printer, [&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done); // processes events: the window keeps painting
        return !progress.wasCanceled();
    });
    // reset closes the progress dialog before any error message appears over it.
    progress.reset();
    if (printed < 0) {
        // When printing to a file, such as a PDF, the file name says more than the printer name.
        messageSink().showError(QStringLiteral("Printer could not be started: %1")
                                    .arg(printer.outputFileName().isEmpty() ? printer.printerName()
                                                                            : printer.outputFileName()));
        return false;
    }
    return true;
}
