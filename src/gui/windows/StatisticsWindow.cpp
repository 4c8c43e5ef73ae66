/*
 * Shows the measurement statistics as a read-only table, with one row per StatisticsTable row and
 * one column per column of the table built from them. While the window is shown, a timer calls
 * refresh every kRefreshMs. refresh builds the table again only when the revision or the rebuild
 * progress has moved, writes only the cells whose text changed, and widens the window when the
 * column count changes. While a rebuild runs, a progress bar replaces the whole-log note; Copy
 * puts the same table on the clipboard as tab-separated text.
 */
#include "windows/StatisticsWindow.h"

#include "recording/MeasurementStatistics.h"
#include "recording/StatisticsTable.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// This background marks every cell of column 0.
const QColor kSpanColor(230, 240, 252);

} // namespace

StatisticsWindow::StatisticsWindow(const MeasurementStatistics &statistics, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_statistics(statistics)
{
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(QStringLiteral("統計"));

    // The row count is fixed by StatisticsTable, and columns are added by refresh, so the table
    // starts with none.
    m_figures = new QTableWidget(StatisticsTable::RowCountOfRows, 0, this);
    m_figures->setObjectName(QStringLiteral("StatFigures"));
    m_figures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_figures->setSelectionMode(QAbstractItemView::NoSelection);
    m_figures->setFocusPolicy(Qt::NoFocus);
    m_figures->setWordWrap(false);
    QStringList rowTitles;
    for (int r = 0; r < StatisticsTable::RowCountOfRows; ++r)
        rowTitles << StatisticsTable::rowTitle(StatisticsTable::Row(r));
    m_figures->setVerticalHeaderLabels(rowTitles);
    m_figures->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each column takes its contents' width; refresh adds those widths up to size the window.
    m_figures->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("StatProgress"));
    m_progress->setRange(0, 100);
    m_progress->setFormat(QStringLiteral("記録全体を集計中 %p%"));
    m_progress->hide();
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("StatNote"));
    m_note->setWordWrap(true);
    m_note->hide();

    m_copy = new QPushButton(QStringLiteral("コピー"), this);
    m_copy->setObjectName(QStringLiteral("BtCopy"));
    m_copy->setToolTip(QStringLiteral("表計算に貼り付けられるタブ区切りの文字でクリップボードへ"));
    connect(m_copy, &QPushButton::clicked, this, &StatisticsWindow::BtCopyClick);
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("BtClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_progress, 1);
    buttons->addStretch();
    buttons->addWidget(m_copy);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_figures, 1);
    layout->addWidget(m_note);
    layout->addLayout(buttons);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("StatRefresh"));
    m_timer->setInterval(kRefreshMs);
    // The timer runs only while the window is shown (see showEvent and hideEvent).
    connect(m_timer, &QTimer::timeout, this, &StatisticsWindow::refresh);

    resize(480, 300);
}

void StatisticsWindow::refresh()
{
    // Nothing changed since the last drawing: nothing to do.
    const std::int64_t progress = m_statistics.rebuilding() ? m_statistics.rebuildDone() : -1;
    if (m_drawn && m_statistics.revision() == m_drawnRevision && progress == m_drawnProgress)
        return;
    m_drawn = true;
    m_drawnRevision = m_statistics.revision();
    m_drawnProgress = progress;

    // The table is built once per change and then copied into the widget cell by cell.
    const StatisticsTable table = StatisticsTable::of(m_statistics);
    const int columns = int(table.columns.size());
    if (m_figures->columnCount() != columns)
        m_figures->setColumnCount(columns);
    for (int c = 0; c < columns; ++c) {
        QTableWidgetItem *header = m_figures->horizontalHeaderItem(c);
        if (!header)
            m_figures->setHorizontalHeaderItem(c, header = new QTableWidgetItem);
        // QStringList::value returns an empty title for a column that has none, instead of
        // failing.
        if (header->text() != table.columnTitles.value(c))
            header->setText(table.columnTitles.value(c));
        for (int r = 0; r < StatisticsTable::RowCountOfRows; ++r) {
            QTableWidgetItem *item = m_figures->item(r, c);
            if (!item) {
                // Items are created once; alignment, column colour and the bold unit row are set
                // only at creation.
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                if (c == 0)
                    item->setBackground(kSpanColor);
                if (r == StatisticsTable::RowUnit) {
                    QFont bold = item->font();
                    bold.setBold(true);
                    item->setFont(bold);
                }
                m_figures->setItem(r, c, item);
            }
            const QString &text = table.columns[std::size_t(c)].at(r);
            // Writing only changed texts keeps the view from repainting cells that stay the same.
            if (item->text() != text)
                item->setText(text);
        }
    }

    // Every figure in sight: the table as tall as its rows, and as wide as
    // its columns up to the screen's width.
    const int frame = 2 * m_figures->frameWidth();
    // The minimum height holds every row plus the header and frame, so no figure scrolls out of
    // sight.
    m_figures->setMinimumHeight(m_figures->verticalHeader()->length() + m_figures->horizontalHeader()->height() + frame);
    const int wanted = m_figures->verticalHeader()->width() + m_figures->horizontalHeader()->length() + frame;
    // The window is resized only when the column count differs from the one of the last resize, so
    // a width the user chose survives ordinary refreshes.
    if (wanted != m_figures->width() && columns != m_drawnColumns) {
        m_drawnColumns = columns;
        // Without a screen, a 1024 x 768 area is assumed.
        const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        // Example: the window is 480 wide, the table 400, and the table wants 520; the window
        // becomes 600. The width is clamped between 360 and nine tenths of the screen (1728 on a
        // 1920-wide screen).
        resize(std::clamp(width() + wanted - m_figures->width(), 360, screen.width() * 9 / 10), height());
    }

    const bool rebuilding = m_statistics.rebuilding();
    if (rebuilding)
        m_progress->setValue(table.rebuildPercent);
    m_progress->setVisible(rebuilding);
    // The whole-log note is hidden while rebuilding, because the progress bar stands in its place.
    const QString note = rebuilding ? QString() : table.wholeLogNote;
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void StatisticsWindow::BtCopyClick()
{
    // The table is built anew here, so the copy is current even between timer ticks.
    QApplication::clipboard()->setText(StatisticsTable::of(m_statistics).toTabSeparated());
}

void StatisticsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Refreshing at once means the figures are current on show, without waiting for the first
    // tick.
    refresh();
    m_timer->start();
}

void StatisticsWindow::hideEvent(QHideEvent *event)
{
    // A hidden window stops polling; the next show refreshes it again.
    m_timer->stop();
    QWidget::hideEvent(event);
}
