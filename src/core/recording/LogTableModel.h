#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <list>
#include <vector>

#include "store/LogTable.h"

// The grid DBGrid1's view of the log table: six read-only columns ("Nval"
// is not shown). Rows are read from the table in windows on demand and a
// few windows are kept, so a log of millions of rows costs the grid a few
// hundred rows of memory. An append is announced for the one new row; the
// table is never counted or read again for it.
class LogTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColumnNo, ColumnTime, ColumnDcAc, ColumnValue, ColumnUnit, ColumnAuto, ColumnCount };
    static constexpr int WindowRows = 128;
    static constexpr int CachedWindows = 8;

    explicit LogTableModel(LogTable *table = nullptr, QObject *parent = nullptr);

    // Shows another table (or the same one after it was reopened).
    void setTable(LogTable *table);
    LogTable *table() const { return m_table; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The table's current row: after an append, the new one. -1 when empty.
    int currentRow() const { return m_currentRow; }
    // Rows held in the window cache (bounded by WindowRows * CachedWindows).
    int cachedRows() const;

public slots:
    // One row was appended at the end of the table.
    void rowAppended();
    // The table was emptied or its contents changed wholesale: start again.
    void reload();

signals:
    // The current row moved (to the new row after an append); the view
    // selects it and scrolls to it.
    void currentRowChanged(int row);

private:
    struct Window
    {
        std::int64_t first = 0;
        std::vector<LogRow> rows;
    };
    const LogRow *rowAt(int row) const;
    void dropCache();

    LogTable *m_table = nullptr;
    int m_rowCount = 0;
    int m_currentRow = -1;
    // Most recently used first.
    mutable std::list<Window> m_windows;
};
