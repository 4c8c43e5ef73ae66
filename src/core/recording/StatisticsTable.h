#pragma once

#include "recording/StatisticsFigures.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string_view>
#include <vector>

class MeasurementStatistics;

// The statistics as the window "統計" shows them and the copy button puts
// them on the clipboard: one row per figure, one column for the span since
// the last change of unit or range, then one column of the whole log per
// unit seen. Plain texts, so the window only draws them.
struct StatisticsTable
{
    enum Row {
        RowUnit,
        RowCount,
        RowMean,
        RowDeviation,
        RowMinimum,
        RowMinimumNo,
        RowMaximum,
        RowMaximumNo,
        RowFirstTime,
        RowLastTime,
        RowOverloads,
        RowBeyond,
        RowBeyondTime,
        RowWithoutNumber,
        RowCountOfRows
    };
    static QString rowTitle(Row row);

    QStringList columnTitles;
    std::vector<QStringList> columns; // each RowCountOfRows texts
    // What the whole-log columns stand for while they are not figures:
    // progress of the rebuild, or why it failed; empty otherwise.
    QString wholeLogNote;
    // How much of the table file the rebuild has read, while it reads.
    int rebuildPercent = 0;

    // Tab-separated, a line per figure under a line of column titles, for
    // a spreadsheet; CR LF line ends as the text export has.
    QString toTabSeparated() const;

    static StatisticsTable of(const MeasurementStatistics &statistics);

    // What the window writes for a figure (public for the tests).
    // A quantity in the base unit with the prefix chosen from its size
    // within the prefixes [lowExponent, highExponent], and one decimal more
    // than the finest count `step`: "3.2813 kΩ".
    static QString quantityText(double real, double step, int lowExponent, int highExponent, std::string_view base);
    // An extreme as the meter showed it: "3.281 kΩ".
    static QString extremeText(const Statistics::Extreme &extreme, std::string_view base);
    // "H:MM:SS", with tenths when asked.
    static QString durationText(std::int64_t ms, bool tenths);
    // The unit and mode of a column: "kΩ", "V DC".
    static QString unitTitle(std::string_view unitText, std::string_view mode);
};
