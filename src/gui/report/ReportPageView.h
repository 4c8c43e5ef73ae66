#pragma once

#include <QAbstractScrollArea>
#include <QImage>

#include <list>
#include <utility>

class LogReport;

// The pages of a report one under the other, rendered only when they come
// into view and kept in a small cache, so a report of thousands of pages
// opens at once and holds only a few page images in memory.
class ReportPageView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit ReportPageView(QWidget *parent = nullptr);

    void setReport(const LogReport *report);

    // 1.0 shows the paper at its real size on the screen; 0 fits the page
    // width to the view.
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    double effectiveZoom() const;

    int currentPage() const; // 0-based, -1 without pages
    void goToPage(int page);

    // Pages rendered so far (for the tests of the lazy rendering).
    int renderedPageCount() const { return m_rendered; }
    int cachedPageCount() const { return int(m_cache.size()); }

signals:
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QSize pageSize() const;   // device-independent pixels
    int pageStride() const;   // page height plus the gap
    double dpi() const;
    void updateScrollBars();
    const QImage &pageImage(int page);
    void noteCurrentPage();

    const LogReport *m_report = nullptr;
    double m_zoom = 0.0;
    int m_lastPage = -1;
    int m_rendered = 0;
    std::list<std::pair<int, QImage>> m_cache; // most recently used first
    static constexpr int Gap = 12;
    static constexpr int CacheSize = 12;
    static constexpr qint64 CacheBytes = 96 * 1024 * 1024;
};
