#pragma once

#include <QFontMetricsF>
#include <QString>
#include <QTableView>

class GridHeaderProxy;
class QAbstractItemModel;

// The log's grid DBGrid1: read-only, six columns with the log's titles,
// widths, alignments and fonts, the unit column drawn through the LCD glyph
// mapping, and a row indicator beside the current row.
class LogGrid : public QTableView
{
public:
    // Widths of the columns No, 時間, DC/AC, 数値, 単位, オート.
    static constexpr int kColumnWidths[6] = {39, 53, 37, 43, 36, 36};
    static constexpr int kUnitColumn = 4;

    // What a cell shows of a text wider than the cell: the whole text drawn
    // narrower (stretch < 1), down to kNarrowest of its width; beyond that,
    // its leading characters and an ellipsis. Never the trailing part alone:
    // record 116661 cut at the left would read 16661.
    struct CellText
    {
        QString text;
        qreal stretch = 1.0;
    };
    static constexpr qreal kNarrowest = 0.65;
    static CellText fitCellText(const QString &text, const QFontMetricsF &metrics, qreal width);

    explicit LogGrid(QWidget *parent = nullptr);

    // Shows the log's model (the six columns in their order).
    void setLogModel(QAbstractItemModel *model);
    // Makes `row` the selected row and brings it into view.
    void showRow(int row);
    int indicatorRow() const { return m_indicatorRow; }

protected:
    // Qt asks the X server where the pointer is at every scroll, to find the
    // item under it: a round trip each time new rows move the grid. Only a
    // pointer over the rows can be over an item, and enter and leave events
    // already say whether it is.
    void verticalScrollbarValueChanged(int value) override;

private:
    GridHeaderProxy *m_proxy = nullptr;
    int m_indicatorRow = -1;
};
