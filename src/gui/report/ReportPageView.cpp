/*
 * Shows a report as a vertical stack of sheets, Gap pixels apart, drawing only those that cross
 * the viewport. Zoom is either fixed (m_zoom above zero) or fits the paper's width to the view;
 * every size comes from dpi() through pageSize and pageStride, so a change of zoom or fitted width
 * clears the image cache and recomputes the scroll ranges. Page images are rendered on demand by
 * LogReport::pageImage and kept in a most-recently-used list bounded by count and bytes. The
 * current page, the one under the upper third of the view, is announced through currentPageChanged
 * whenever scrolling, resizing or a new report changes it.
 */
#include "report/ReportPageView.h"

#include "report/LogReport.h"
#include "files/ReportLayout.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

ReportPageView::ReportPageView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("ReportPageView"));
    // paintEvent fills the whole viewport with grey itself.
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
}

void ReportPageView::setReport(const LogReport *report)
{
    m_report = report;
    m_cache.clear();
    // With m_lastPage at -1, the new report's page is announced even if its number matches the old
    // one; an empty report gives -1, so nothing is emitted.
    m_lastPage = -1;
    updateScrollBars();
    viewport()->update();
    noteCurrentPage();
}

void ReportPageView::setZoom(double zoom)
{
    // The page is read before the stride changes, so the view can return to it at the new zoom.
    const int page = currentPage();
    m_zoom = zoom;
    m_cache.clear();
    updateScrollBars();
    if (page >= 0)
        goToPage(page);
    viewport()->update();
}

double ReportPageView::effectiveZoom() const
{
    // Zero or below means fit to width.
    if (m_zoom > 0)
        return m_zoom;
    // Fit the paper's width (with the gaps) into the view.
    const double screenDotsPerMm = logicalDpiX() / 25.4;
    // The 100-pixel floor keeps the fitted zoom positive in a tiny viewport.
    const double width = std::max(100, viewport()->width() - 2 * Gap);
    return width / (ReportLayout::PaperWidthMm * screenDotsPerMm);
}

double ReportPageView::dpi() const
{
    return logicalDpiX() * effectiveZoom();
}

QSize ReportPageView::pageSize() const
{
    const double dotsPerMm = dpi() / 25.4;
    return QSize(int(std::lround(ReportLayout::PaperWidthMm * dotsPerMm)),
                 int(std::lround(ReportLayout::PaperHeightMm * dotsPerMm)));
}

int ReportPageView::pageStride() const
{
    return pageSize().height() + Gap;
}

void ReportPageView::updateScrollBars()
{
    const int pages = m_report ? m_report->pageCount() : 0;
    const QSize page = pageSize();
    // 64-bit first: ten million rows make 270,000 pages, which still fits
    // the scroll bar's range at ordinary zooms; clamp beyond that.
    const qint64 contentHeight = pages > 0 ? qint64(pages) * pageStride() + Gap : 0;
    // The scroll bar takes an int, so very long content is clamped here and in goToPage.
    const qint64 maxV = std::clamp<qint64>(contentHeight - viewport()->height(), 0, INT_MAX - 1);
    verticalScrollBar()->setRange(0, int(maxV));
    verticalScrollBar()->setPageStep(viewport()->height());
    const int contentWidth = page.width() + 2 * Gap;
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

int ReportPageView::currentPage() const
{
    const int pages = m_report ? m_report->pageCount() : 0;
    if (pages == 0)
        return -1;
    // The page that covers the upper third of the view.
    const qint64 y = qint64(verticalScrollBar()->value()) + viewport()->height() / 3;
    // Example: stride 1200, scroll value 2300 and a 600-pixel view give y 2500, which is page 2,
    // the third sheet.
    return int(std::clamp<qint64>(y / pageStride(), 0, pages - 1));
}

void ReportPageView::goToPage(int page)
{
    const int pages = m_report ? m_report->pageCount() : 0;
    if (pages == 0)
        return;
    page = std::clamp(page, 0, pages - 1);
    verticalScrollBar()->setValue(int(std::min<qint64>(qint64(page) * pageStride(), INT_MAX - 1)));
    // setValue does not signal when the value is unchanged, so the page is noted here directly.
    noteCurrentPage();
}

void ReportPageView::noteCurrentPage()
{
    const int page = currentPage();
    if (page != m_lastPage) {
        m_lastPage = page;
        emit currentPageChanged(page);
    }
}

const QImage &ReportPageView::pageImage(int page)
{
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->first == page) {
            // A hit moves to the front, so the least recently used image is always at the back,
            // where eviction happens.
            m_cache.splice(m_cache.begin(), m_cache, it);
            return m_cache.front().second;
        }
    }
    const qreal ratio = devicePixelRatioF();
    // The image is rendered in device pixels and then tagged with the ratio, so it draws at
    // logical size and stays sharp on high-density screens.
    QImage image = m_report->pageImage(page, dpi() * ratio);
    image.setDevicePixelRatio(ratio);
    ++m_rendered;
    m_cache.emplace_front(page, std::move(image));
    // Bounded by count and by bytes: at a high zoom a page image is large.
    qint64 bytes = 0;
    for (const auto &entry : m_cache)
        bytes += entry.second.sizeInBytes();
    // At least one image is kept, so the page just rendered survives even when it alone exceeds
    // CacheBytes.
    while (m_cache.size() > 1 && (int(m_cache.size()) > CacheSize || bytes > CacheBytes)) {
        bytes -= m_cache.back().second.sizeInBytes();
        m_cache.pop_back();
    }
    // The reference stays valid until a later call evicts this entry; paintEvent uses it at once.
    return m_cache.front().second;
}

void ReportPageView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(128, 128, 128));
    const int pages = m_report ? m_report->pageCount() : 0;
    if (pages == 0) {
        painter.setPen(Qt::white);
        painter.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("印刷するデータがありません"));
        return;
    }
    const QSize size = pageSize();
    const int stride = pageStride();
    const qint64 top = verticalScrollBar()->value();
    // A sheet narrower than the view is centred; a wider one starts at Gap and follows the
    // horizontal scroll bar.
    const int x = std::max(Gap, (viewport()->width() - size.width()) / 2) - horizontalScrollBar()->value();
    // This is the first page whose sheet can reach the top of the view; the loop stops at the
    // first sheet that starts below the view.
    const int first = int(std::max<qint64>(0, (top - Gap) / stride));
    for (int page = first; page < pages; ++page) {
        const qint64 y = qint64(page) * stride + Gap - top;
        if (y >= viewport()->height())
            break;
        const QRect sheet(x, int(y), size.width(), size.height());
        // A dark rectangle offset by 3 pixels, drawn first, shows as a shadow behind the sheet.
        painter.fillRect(sheet.translated(3, 3), QColor(60, 60, 60));
        painter.drawImage(sheet.topLeft(), pageImage(page));
    }
}

void ReportPageView::resizeEvent(QResizeEvent *event)
{
    // The page is taken before the base resize changes the viewport.
    const int page = currentPage();
    QAbstractScrollArea::resizeEvent(event);
    // In fit mode the zoom depends on the viewport width, so cached images and the stride are
    // stale.
    if (m_zoom <= 0) {
        m_cache.clear(); // the fitted width changed
        updateScrollBars();
        if (page >= 0)
            goToPage(page);
    } else {
        updateScrollBars();
    }
}

void ReportPageView::scrollContentsBy(int, int)
{
    // The whole viewport is repainted from cached images rather than scrolled.
    viewport()->update();
    noteCurrentPage();
}

void ReportPageView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Home:
        goToPage(0);
        return;
    case Qt::Key_End:
        // With no report this asks for page 0, which goToPage ignores when there are no pages.
        goToPage(m_report ? m_report->pageCount() - 1 : 0);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}
