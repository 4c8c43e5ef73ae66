#include "log/LogGrid.h"

#include "panel/LcdGlyphs.h"

#include <QApplication>
#include <QCache>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QtMath>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

QFont pixelFont(const QString &family, int pixels, bool bold = false)
{
    QFont font(family);
    // Where the Windows face is missing, a condensed face keeps the texts
    // within the grid's narrow columns ("12:34:56" in 53 pixels).
    font.setFamilies({family, QStringLiteral("DejaVu Sans Condensed")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The unit column shows the stored symbol-font characters as the LCD does
// ("k*" reads kΩ); the other columns show their text as stored.
//
// The grid repaints rows as they scroll in, several times a second under a
// live stream, and the style's item painting lays each text out afresh.
// Cells here are drawn as the style draws them (the selection, the text
// inside the style's margins, the focus frame), with each text's layout kept
// for the next time: a log repeats its units, modes and often its values.
class LogCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *view = opt.widget;
        QStyle *style = view ? view->style() : QApplication::style();

        painter->save();
        painter->setClipRect(opt.rect);
        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                                : QPalette::Inactive;
        if (selected)
            painter->fillRect(opt.rect, opt.palette.brush(group, QPalette::Highlight));
        else if (opt.backgroundBrush.style() != Qt::NoBrush)
            painter->fillRect(opt.rect, opt.backgroundBrush);

        if (!opt.text.isEmpty()) {
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            // A cell has no check box or icon: its text may use the whole
            // cell, less the style's margins. (Asking the style for the text
            // rectangle would lay the text out once more to measure it.)
            const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
            const QStaticText &text = layoutOf(opt.text, opt.font);
            const QSize size = text.size().toSize();
            painter->setFont(opt.font);
            painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
            if (size.width() <= textRect.width()) {
                const QRect placed = QStyle::alignedRect(opt.direction, opt.displayAlignment, size, textRect);
                painter->drawStaticText(placed.topLeft(), text);
            } else {
                drawSqueezed(painter, opt, textRect);
            }
        }

        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, view);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor = opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view);
        }
        painter->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == LogGrid::kUnitColumn) {
            option->text = LcdGlyphs::unitScreenText(option->text);
            static const QFont unitFont = LcdGlyphs::letteringFont(12, false);
            option->font = unitFont;
        }
    }

private:
    // A text too wide for the cell's margins (a record number past 99999 in
    // the 39 pixel "No" column) may use the margins too, and past them is
    // drawn narrower. It is placed as a text that fits, then moved as little
    // as keeps it inside the cell.
    void drawSqueezed(QPainter *painter, const QStyleOptionViewItem &opt, const QRect &textRect) const
    {
        const QRect room = opt.rect.adjusted(1, 0, -1, 0);
        const LogGrid::CellText &fit = fitOf(opt.text, opt.font, room.width());
        const QStaticText &text = layoutOf(fit.text, opt.font);
        const QSizeF natural = text.size();
        const QSize squeezed(fit.stretch < 1.0 ? qFloor(natural.width() * fit.stretch) : qRound(natural.width()),
                             qRound(natural.height()));
        QRect placed = QStyle::alignedRect(opt.direction, opt.displayAlignment, squeezed, textRect);
        if (placed.left() < room.left())
            placed.moveLeft(room.left());
        else if (placed.right() > room.right())
            placed.moveRight(room.right());
        const QTransform before = painter->transform();
        painter->translate(placed.topLeft());
        painter->scale(fit.stretch, 1.0);
        painter->drawStaticText(QPointF(0, 0), text);
        painter->setTransform(before);
    }

    // One store per font (the grid has two); comparing fonts is cheap where
    // building a font's key string is not.
    struct FontLayouts;
    FontLayouts &storeOf(const QFont &font) const
    {
        auto store = std::find_if(m_layouts.begin(), m_layouts.end(),
                                  [&](const FontLayouts &f) { return f.font == font; });
        if (store != m_layouts.end())
            return *store;
        m_layouts.push_back({font, std::make_unique<QCache<QString, QStaticText>>(kLayoutsPerFont), {}});
        return m_layouts.back();
    }

    // How a text too wide for its cell is fitted, measured once per text:
    // the times of day in their 53 pixel column take this road on every
    // repaint, and measuring lays the text out.
    const LogGrid::CellText &fitOf(const QString &text, const QFont &font, qreal width) const
    {
        auto &fits = storeOf(font).fits[width];
        if (!fits)
            fits = std::make_unique<QCache<QString, LogGrid::CellText>>(kLayoutsPerFont);
        if (LogGrid::CellText *known = fits->object(text))
            return *known;
        auto *made = new LogGrid::CellText(LogGrid::fitCellText(text, QFontMetricsF(font), width));
        fits->insert(text, made);
        return *made;
    }

    const QStaticText &layoutOf(const QString &text, const QFont &font) const
    {
        FontLayouts &store = storeOf(font);
        if (QStaticText *known = store.layouts->object(text))
            return *known;
        auto *made = new QStaticText(text);
        made->setTextFormat(Qt::PlainText);
        made->setPerformanceHint(QStaticText::AggressiveCaching);
        made->prepare(QTransform(), font);
        store.layouts->insert(text, made);
        return *made;
    }

    struct FontLayouts
    {
        QFont font;
        std::unique_ptr<QCache<QString, QStaticText>> layouts;
        // Fitted texts, by the width of the cell they fit.
        std::map<qreal, std::unique_ptr<QCache<QString, LogGrid::CellText>>> fits;
    };
    // A few screens of rows' worth of texts for each font.
    static constexpr int kLayoutsPerFont = 512;
    mutable std::vector<FontLayouts> m_layouts;
};

} // namespace

// Header titles in the grid's title font (the DC/AC title keeps Arial 11 px)
// and the row indicator: a black triangle beside the current row.
class GridHeaderProxy : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // The header is told to repaint the two rows itself: a headerDataChanged
    // signal would also make it measure every row again.
    void setIndicatorRow(int row) { m_indicatorRow = row; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::FontRole) {
            static const QFont title = pixelFont(QStringLiteral("ＭＳ Ｐゴシック"), 12);
            static const QFont dcacTitle = pixelFont(QStringLiteral("Arial"), 11);
            return section == 2 ? dcacTitle : title;
        }
        if (orientation == Qt::Vertical) {
            if (role == Qt::DisplayRole)
                return QString();
            if (role == Qt::DecorationRole)
                return section == m_indicatorRow ? indicator() : QVariant();
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    static QPixmap indicator()
    {
        static const QPixmap pixmap = [] {
            QPixmap pm(6, 9);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            const QPointF tip[3] = {{0, 0}, {6, 4.5}, {0, 9}};
            p.drawPolygon(tip, 3);
            return pm;
        }();
        return pixmap;
    }

    int m_indicatorRow = -1;
};


namespace {

// The row header has a fixed width. Qt would otherwise measure the header's
// sections for its width whenever rows arrive, at a cost that grows with them.
class RowHeader : public QHeaderView
{
public:
    explicit RowHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
    {
        // As the table view's own row header is.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

    QSize sizeHint() const override { return {maximumWidth(), length()}; }
    void repaintRow(int row) { updateSection(row); }
};

} // namespace

LogGrid::LogGrid(QWidget *parent) : QTableView(parent)
{
    setVerticalHeader(new RowHeader(this));
    setObjectName(QStringLiteral("DBGrid1"));
    setGeometry(3, 255, 284, 150);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setFont(pixelFont(QStringLiteral("Arial"), 12));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(148, 190, 254));
    pal.setColor(QPalette::Window, QColor(148, 190, 254));
    setPalette(pal);
    setItemDelegate(new LogCellDelegate(this));

    QHeaderView *rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(QFontMetrics(font()).height() + 3);
    rows->setMinimumWidth(12);
    rows->setMaximumWidth(12);
    rows->setIconSize(QSize(6, 9));

    horizontalHeader()->setFont(pixelFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
}

LogGrid::CellText LogGrid::fitCellText(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    const qreal natural = metrics.horizontalAdvance(text);
    if (natural <= width)
        return {text, 1.0};
    if (natural * kNarrowest <= width)
        return {text, width / natural};
    const QString shown = metrics.elidedText(text, Qt::ElideRight, width / kNarrowest);
    const qreal shownWidth = metrics.horizontalAdvance(shown);
    return {shown, shownWidth > width ? width / shownWidth : 1.0};
}

void LogGrid::setLogModel(QAbstractItemModel *model)
{
    delete m_proxy;
    m_proxy = new GridHeaderProxy(this);
    m_proxy->setSourceModel(model);
    setModel(m_proxy);
    // The column titles never show the selection, yet a row spans every
    // column, so Qt repainted all the titles whenever the selected row
    // moved; a selection model of their own leaves them alone.
    horizontalHeader()->setSelectionModel(new QItemSelectionModel(m_proxy, horizontalHeader()));
    for (int c = 0; c < 6; ++c)
        setColumnWidth(c, kColumnWidths[c]);
}

void LogGrid::showRow(int row)
{
    const int previous = m_indicatorRow;
    m_indicatorRow = row;
    if (!m_proxy)
        return;
    m_proxy->setIndicatorRow(row);
    auto *header = static_cast<RowHeader *>(verticalHeader());
    for (int r : {previous, row})
        if (r >= 0)
            header->repaintRow(r);
    if (row < 0 || row >= m_proxy->rowCount()) {
        clearSelection();
        return;
    }
    const QModelIndex index = m_proxy->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index, QAbstractItemView::EnsureVisible);
}

void LogGrid::verticalScrollbarValueChanged(int value)
{
    if (viewport()->underMouse()) {
        QTableView::verticalScrollbarValueChanged(value);
        return;
    }
    QAbstractItemModel *rows = model();
    if (rows && value == verticalScrollBar()->maximum() && rows->canFetchMore(rootIndex()))
        rows->fetchMore(rootIndex());
}
