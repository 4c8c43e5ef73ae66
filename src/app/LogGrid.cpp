/*
 * Shows the measurement log as a read-only table where one whole row is selected at a time, with
 * fixed column widths. setLogModel wraps the log's model in TitleFontProxy, which gives the header
 * titles their fonts and blanks the row numbers. LogCellDelegate redraws the unit column's text in
 * LCD lettering. RowIndicator paints a triangle in the row header at the grid's indicatorRow.
 * showRow moves that indicator, the selection and the scroll position together.
 */
#include "LogGrid.h"

#include "display/LcdGlyphs.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

QFont pixelFont(const QString &family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Header titles in the grid's title font; the DC/AC title keeps Arial 11 px.
class TitleFontProxy : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Column 2 alone takes the 11 px font, and every other horizontal title takes the 12 px one.
    // Vertical titles return an empty string, so the row header shows no numbers and is left free
    // for the triangle.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::FontRole)
            return section == 2 ? pixelFont(QStringLiteral("Arial"), 11)
                                : pixelFont(QStringLiteral("ＭＳ Ｐゴシック"), 12);
        if (orientation == Qt::Vertical && role == Qt::DisplayRole)
            return QString();
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// The unit column shows the stored symbol-font characters as the LCD does
// ("k*" reads kΩ); the other columns show their text as stored.
class LogCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the painted option changes; the model keeps its stored characters.
        if (index.column() == LogGrid::kUnitColumn) {
            option->text = LcdGlyphs::unitScreenText(option->text);
            option->font = LcdGlyphs::letteringFont(12, false);
        }
    }
};

// The row indicator: a black triangle beside the current row.
class RowIndicator : public QHeaderView
{
public:
    explicit RowIndicator(LogGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {}

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        // The base section is painted first so the triangle lies on top; every other row gets the
        // plain section.
        if (logicalIndex != m_grid->indicatorRow())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::black);
        const QPointF c = QRectF(rect).center();
        // A right-pointing triangle 4.5 px wide and 8 px tall, around the section's centre.
        painter->drawPolygon(QPolygonF({{c.x() - 2, c.y() - 4}, {c.x() + 2.5, c.y()}, {c.x() - 2, c.y() + 4}}));
        painter->restore();
    }

private:
    LogGrid *m_grid;
};

} // namespace

LogGrid::LogGrid(QWidget *parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("DBGrid1"));
    setGeometry(3, 255, 284, 150);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setWordWrap(false);
    setFont(pixelFont(QStringLiteral("Arial"), 12));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(148, 190, 254));
    pal.setColor(QPalette::Window, QColor(148, 190, 254));
    setPalette(pal);
    setItemDelegate(new LogCellDelegate(this));

    auto *rows = new RowIndicator(this);
    setVerticalHeader(rows);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row height: the font's line height plus 3 px. The row header is held at exactly 12 px
    // wide.
    rows->setDefaultSectionSize(QFontMetrics(font()).height() + 3);
    rows->setMinimumWidth(12);
    rows->setMaximumWidth(12);

    horizontalHeader()->setFont(pixelFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
}

void LogGrid::setLogModel(QAbstractItemModel *model)
{
    // Each call wraps the model in a new proxy owned by the grid. The widths are set after
    // setModel because the header has no sections until a model gives it columns.
    auto *proxy = new TitleFontProxy(this);
    proxy->setSourceModel(model);
    setModel(proxy);
    for (int c = 0; c < 6; ++c)
        setColumnWidth(c, kColumnWidths[c]);
}

void LogGrid::showRow(int row)
{
    const int previous = m_indicatorRow;
    m_indicatorRow = row;
    // The indicator row is stored even when it is out of range, so a row of -1, or one past the
    // end, removes the triangle and clears the selection.
    if (!model() || row < 0 || row >= model()->rowCount()) {
        clearSelection();
        verticalHeader()->viewport()->update();
        return;
    }
    const QModelIndex index = model()->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index, QAbstractItemView::EnsureVisible);
    // The selection and scroll are applied every time; the header repaints only when the indicator
    // has moved.
    if (previous != row)
        verticalHeader()->viewport()->update();
}
