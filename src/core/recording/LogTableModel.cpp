/*
 * Shows an open LogTable as a Qt table model of six columns, reading rows on demand in windows of
 * WindowRows rows. The row count is cached in m_rowCount and changes only through rowAppended or
 * reload, which the owner must call when the table grows or changes. rowAt keeps up to
 * CachedWindows windows in most-recently-used order, so moving back and forth over nearby rows
 * reads the table once per window.
 */
#include "recording/LogTableModel.h"

#include <algorithm>
#include <climits>

namespace {

int clampedCount(const LogTable *table)
{
    if (!table || !table->isOpen())
        return 0;
    // A closed or missing table counts as empty, and counts above INT_MAX are clamped because Qt
    // rows are int.
    return static_cast<int>(std::clamp<std::int64_t>(table->count(), 0, INT_MAX));
}

} // namespace

LogTableModel::LogTableModel(LogTable *table, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
{
    m_rowCount = clampedCount(m_table);
    m_currentRow = m_rowCount > 0 ? 0 : -1;
}

void LogTableModel::setTable(LogTable *table)
{
    m_table = table;
    reload();
}

int LogTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int LogTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LogTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    // Alignment is answered without reading the row; only the display role reads through rowAt.
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case ColumnNo:
        case ColumnValue:
        case ColumnUnit:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
        }
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    const LogRow *row = rowAt(index.row());
    if (!row)
        return QVariant();
    switch (index.column()) {
    case ColumnNo: return QString::number(row->no);
    case ColumnTime: return row->time;
    case ColumnDcAc: return row->dcac;
    case ColumnValue: return row->value;
    case ColumnUnit: return row->unit;
    case ColumnAuto: return row->autoText;
    default: return QVariant();
    }
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case ColumnNo: return QStringLiteral("No");
        case ColumnTime: return QStringLiteral("時間");
        case ColumnDcAc: return QStringLiteral("DC/AC");
        case ColumnValue: return QStringLiteral("数値");
        case ColumnUnit: return QStringLiteral("単位");
        case ColumnAuto: return QStringLiteral("オート");
        default: return QVariant();
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags LogTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void LogTableModel::rowAppended()
{
    const int count = clampedCount(m_table);
    // A shrinking count cannot be expressed as an insertion, so the model resets instead.
    if (count < m_rowCount) {
        reload();
        return;
    }
    if (count > m_rowCount) {
        beginInsertRows(QModelIndex(), m_rowCount, count - 1);
        m_rowCount = count;
        endInsertRows();
    }
    // The current row follows the newest row and is signalled only when it actually moves.
    if (m_rowCount > 0 && m_currentRow != m_rowCount - 1) {
        m_currentRow = m_rowCount - 1;
        emit currentRowChanged(m_currentRow);
    }
}

void LogTableModel::reload()
{
    beginResetModel();
    dropCache();
    m_rowCount = clampedCount(m_table);
    endResetModel();
    // The current row goes back to the first row, or -1 when the table is empty, and is signalled
    // even when unchanged.
    m_currentRow = m_rowCount > 0 ? 0 : -1;
    emit currentRowChanged(m_currentRow);
}

int LogTableModel::cachedRows() const
{
    int rows = 0;
    for (const Window &w : m_windows)
        rows += int(w.rows.size());
    return rows;
}

void LogTableModel::dropCache()
{
    m_windows.clear();
}

const LogRow *LogTableModel::rowAt(int row) const
{
    if (!m_table || !m_table->isOpen() || row < 0 || row >= m_rowCount)
        return nullptr;
    // The window start is the row rounded down to a multiple of WindowRows, so each row belongs to
    // exactly one window.
    const std::int64_t first = std::int64_t(row) / WindowRows * WindowRows;
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [first](const Window &w) { return w.first == first; });
    if (it == m_windows.end()) {
        Window w;
        w.first = first;
        if (!m_table->readRows(first, WindowRows, w.rows))
            return nullptr;
        m_windows.push_front(std::move(w));
        // New windows go to the front, and the back one, the least recently used, is dropped once
        // more than CachedWindows are held.
        if (int(m_windows.size()) > CachedWindows)
            m_windows.pop_back();
        it = m_windows.begin();
    } else if (it != m_windows.begin()) {
        // splice moves the list node without copying rows, keeping the windows in
        // most-recently-used order.
        m_windows.splice(m_windows.begin(), m_windows, it);
        it = m_windows.begin();
    }
    Window &w = *it;
    const std::int64_t offset = row - first;
    if (offset >= std::int64_t(w.rows.size())) {
        // The window was read before the newest rows arrived: read only them.
        std::vector<LogRow> tail;
        // A failed read returns nullptr, and data then shows nothing for that cell. The returned
        // pointer lasts only until this window grows or leaves the cache.
        if (!m_table->readRows(first + w.rows.size(), int(WindowRows - w.rows.size()), tail))
            return nullptr;
        std::move(tail.begin(), tail.end(), std::back_inserter(w.rows));
        if (offset >= std::int64_t(w.rows.size()))
            return nullptr;
    }
    return &w.rows[offset];
}
