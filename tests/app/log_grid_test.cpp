// The log grid draws its cells itself, keeping each text's layout; the
// picture must be the one the style's own item painting gives.
#include "app/LogGrid.h"
#include "display/LcdGlyphs.h"

#include <QApplication>
#include <QImage>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <gtest/gtest.h>

namespace {

// The style's painting, with the grid's one change: units shown as the LCD
// shows them, in its lettering.
class StyleCells : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == LogGrid::kUnitColumn) {
            option->text = LcdGlyphs::unitScreenText(option->text);
            option->font = LcdGlyphs::letteringFont(12, false);
        }
    }
};

// What a cell shows, read from its pixels: its background (a corner pixel)
// and its text's ink (how much, and where its middle is).
struct CellLook
{
    QRgb background;
    double ink;
    QPointF middle;
};

CellLook lookOf(const QImage &image, const QRect &cell)
{
    const QRect inside = cell.adjusted(1, 1, -2, -2);
    CellLook look{image.pixel(inside.topLeft()), 0, {}};
    const int ground = qGray(look.background);
    double sx = 0, sy = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const double w = std::abs(qGray(image.pixel(x, y)) - ground);
            look.ink += w;
            sx += w * x;
            sy += w * y;
        }
    if (look.ink > 0)
        look.middle = {sx / look.ink, sy / look.ink};
    return look;
}

} // namespace

TEST(LogGrid, CellsLookAsTheStyleDrawsThem)
{
    QStandardItemModel model(0, 6);
    const char *rows[][6] = {
        {"1", "12:00:01", "DC", "3.302", "k*", "AUTO"},
        {"2", "12:00:02", "AC", "-0.015", "mV", ""},
        {"3", "12:00:02", "", " 0L ", "M*", "AUTO"},
        {"4", "12:00:03", "DC", "49.90", "Hz", "AUTO"},
        {"5", "12:00:03", "", "31.2", "~C", ""},
        {"10000", "23:59:59", "DC", "-3.999", "uA", "AUTO"},
    };
    for (const auto &row : rows) {
        QList<QStandardItem *> items;
        for (int c = 0; c < 6; ++c) {
            auto *item = new QStandardItem(QString::fromUtf8(row[c]));
            const bool right = c == 0 || c == 3 || c == 4;
            item->setTextAlignment((right ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter);
            items << item;
        }
        model.appendRow(items);
    }
    LogGrid grid;
    grid.setLogModel(&model);
    grid.show();
    grid.showRow(2); // one row selected, with the current cell
    grid.setFocus(); // and the focus frame the current cell then gets

    const QImage ours = grid.viewport()->grab().toImage();
    grid.setItemDelegate(new StyleCells(&grid));
    const QImage styles = grid.viewport()->grab().toImage();
    ASSERT_EQ(ours.size(), styles.size());
    // The same texts in the same places on the same grounds; the glyphs may
    // sit a fraction of a pixel apart, which their soft edges show.
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c) {
            const QRect cell = grid.visualRect(grid.model()->index(r, c));
            ASSERT_FALSE(cell.isEmpty());
            const CellLook a = lookOf(ours, cell), b = lookOf(styles, cell);
            SCOPED_TRACE(testing::Message() << "row " << r << ", column " << c);
            EXPECT_EQ(a.background, b.background);
            EXPECT_NEAR(a.ink, b.ink, 0.1 * b.ink + 1);
            EXPECT_NEAR(a.middle.x(), b.middle.x(), 1.0);
            EXPECT_NEAR(a.middle.y(), b.middle.y(), 1.0);
        }
}
