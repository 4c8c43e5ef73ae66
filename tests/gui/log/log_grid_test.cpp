// The log grid draws its cells itself, keeping each text's layout; the
// picture must be the one the style's own item painting gives.
#include "log/LogGrid.h"
#include "panel/LcdGlyphs.h"

#include <QApplication>
#include <QImage>
#include <QPaintEngine>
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

// A text wider than its cell: the whole text, narrower, while it can be read;
// past that its leading characters and an ellipsis. Never its tail alone.
TEST(LogGrid, TextsWiderThanTheCellKeepTheirLeadingCharacters)
{
    LogGrid grid;
    const QFontMetricsF metrics(grid.font());
    const QString ellipsis(QChar(0x2026));
    const struct
    {
        const char *text;
        double widthShare; // the room, as a share of the text's own width
        bool whole;
    } cases[] = {
        {"99999", 1.0, true},         // fits as it is
        {"116661", 0.9, true},        // a little narrower
        {"1234567", 0.7, true},       // as narrow as it gets
        {"10000000", 0.66, true},
        {"123456789012", 0.4, false}, // too long to squeeze: leading digits
        {"2147483647", 0.2, false},
        {"-3.999", 0.5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        const qreal room = metrics.horizontalAdvance(text) * c.widthShare;
        const LogGrid::CellText fit = LogGrid::fitCellText(text, metrics, room);
        EXPECT_LE(metrics.horizontalAdvance(fit.text) * fit.stretch, room + 0.01);
        EXPECT_GE(fit.stretch, LogGrid::kNarrowest);
        EXPECT_LE(fit.stretch, 1.0);
        if (c.whole) {
            EXPECT_EQ(fit.text, text);
            EXPECT_NEAR(fit.stretch, std::min(1.0, c.widthShare), 0.001);
        } else {
            ASSERT_TRUE(fit.text.endsWith(ellipsis)) << fit.text.toStdString();
            const QString kept = fit.text.chopped(1);
            EXPECT_TRUE(text.startsWith(kept)) << fit.text.toStdString();
            EXPECT_LT(kept.size(), text.size());
        }
    }
}

namespace {

// A paint device that keeps the texts drawn on it, each with the span it
// covers on the device: where a cell's text went, whatever its pixels.
class TextRecorder : public QPaintDevice
{
public:
    struct Drawn
    {
        QString text;
        double left;
        double right;
        double y;
    };

    explicit TextRecorder(QSize size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const std::vector<Drawn> &texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & QPaintEngine::DirtyTransform)
                m_transform = state.transform();
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            const QPointF at = m_transform.map(p);
            const double width = item.width() * m_transform.m11();
            texts.push_back({item.text(), at.x(), at.x() + width, at.y()});
        }
        Type type() const override { return QPaintEngine::User; }

        std::vector<Drawn> texts;

    private:
        QTransform m_transform;
    };

    QSize m_size;
    mutable Engine m_engine;
};

} // namespace

// Record numbers past 99999 in the 39 pixel "No" column: the digits that
// used to fall off at the left edge (116661 read as 16661) stay in the cell,
// and five digits stay where the style puts them.
TEST(LogGrid, LongRecordNumbersStayWholeInTheirCell)
{
    QStandardItemModel model(0, 6);
    const struct
    {
        const char *no;
        const char *shown; // what the cell says; "…" ends a shortened one
    } rows[] = {
        {"9999", "9999"}, {"99999", "99999"}, {"100000", "100000"}, {"116661", "116661"},
        {"1234567", "1234567"}, {"10000000", "10000000"}, {"2147483647", "…"},
    };
    for (const auto &row : rows) {
        QList<QStandardItem *> items;
        for (const char *text : {row.no, "12:00:01", "DC", "1.234", "V", "AUTO"}) {
            auto *item = new QStandardItem(QString::fromLatin1(text));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items << item;
        }
        model.appendRow(items);
    }
    LogGrid grid;
    grid.resize(284, 200);
    grid.setLogModel(&model);
    grid.show();
    ASSERT_EQ(grid.columnWidth(0), 39);
    TextRecorder recorder(grid.viewport()->size());
    grid.viewport()->render(&recorder);

    const QRect firstCell = grid.visualRect(grid.model()->index(0, 0));
    for (int r = 0; r < model.rowCount(); ++r) {
        SCOPED_TRACE(rows[r].no);
        const QRect cell = grid.visualRect(grid.model()->index(r, 0));
        ASSERT_FALSE(cell.isEmpty());
        std::vector<TextRecorder::Drawn> inCell;
        for (const TextRecorder::Drawn &d : recorder.texts())
            if (d.y > cell.top() && d.y <= cell.bottom() + 1 && d.left < cell.right() && d.right > cell.left())
                inCell.push_back(d);
        ASSERT_EQ(inCell.size(), 1u);
        const TextRecorder::Drawn &d = inCell.front();
        const QString shown = QString::fromUtf8(rows[r].shown);
        if (shown == QStringLiteral("…")) {
            EXPECT_TRUE(d.text.endsWith(shown)) << d.text.toStdString();
            EXPECT_TRUE(QString::fromLatin1(rows[r].no).startsWith(d.text.chopped(1))) << d.text.toStdString();
        } else {
            EXPECT_EQ(d.text, shown);
        }
        // Nothing of it beyond the cell's edges, where the cell would cut it.
        EXPECT_GE(d.left, cell.left());
        EXPECT_LE(d.right, cell.right() + 1.0);
        // Right-aligned as the column is.
        EXPECT_GT(d.right, firstCell.right() - 8.0);
    }
}
