/*
 * Turns MeasurementStatistics into the plain texts of the statistics window and its clipboard
 * copy. of() builds the span column first, then either a single progress column while the whole
 * log is being rebuilt, or one column per whole-log group, with a "0" placeholder column when
 * there is none. cellsOf lays out one Figures in Row order. quantityText, extremeText and
 * durationText format the cells, and toTabSeparated joins titles and columns into lines.
 */
#include "recording/StatisticsTable.h"

#include "display/UnitText.h"
#include "recording/MeasurementStatistics.h"
#include "recording/ReadingValue.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by Row: the order and count must match the enum.
const char *const kRowTitles[StatisticsTable::RowCountOfRows] = {
    "単位", "件数", "平均", "標準偏差", "最小", "最小の行 (No)", "最大", "最大の行 (No)",
    "最初の時刻", "最後の時刻", "過負荷 (OL)", "限度外の件数", "限度外の時間", "数値なし (除外)",
};

const QString kNone = QStringLiteral("—");

// The unit text of a prefix as the log writes it; the symbol-font micro
// sign, since a "u" reads as micro only before a letter.
QString prefixText(int exponent)
{
    // Only these exponents come out of splitUnit; any other gives no prefix.
    switch (exponent) {
    case -9: return QStringLiteral("n");
    case -6: return QStringLiteral("+");
    case -3: return QStringLiteral("m");
    case 3: return QStringLiteral("k");
    case 6: return QStringLiteral("M");
    default: return QString();
    }
}

QString withUnit(const QString &number, int exponent, std::string_view base)
{
    const QString unit = UnitText::screenText(prefixText(exponent) + QString::fromUtf8(base.data(), qsizetype(base.size())));
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}

double powerOfTen(int exponent)
{
    return std::pow(10.0, exponent);
}

QString timeOfDayText(std::int64_t msOfDay)
{
    return msOfDay < 0 ? kNone : QTime::fromMSecsSinceStartOfDay(int(msOfDay)).toString(QStringLiteral("HH:mm:ss"));
}

QString clockText(std::int64_t msSinceEpoch)
{
    // The span's times are epoch milliseconds, shown as local time of day.
    return msSinceEpoch < 0 ? kNone
                            : QDateTime::fromMSecsSinceEpoch(msSinceEpoch).time().toString(QStringLiteral("HH:mm:ss"));
}

QString rowText(std::int64_t row)
{
    return row < 0 ? kNone : QString::number(row);
}

// lowExponent and highExponent bound the prefixes that quantityText may choose; tenths adds tenths
// of a second to the time beyond.
struct Column
{
    const Statistics::Figures &f;
    std::string_view base;
    int lowExponent;
    int highExponent;
    bool clockTimes;  // times on the epoch clock (the span) or of day (the log)
    bool tenths;
};

QStringList cellsOf(const QString &unit, const Column &c)
{
    const Statistics::Figures &f = c.f;
    QStringList cells;
    cells.reserve(StatisticsTable::RowCountOfRows);
    const bool values = f.count > 0;
    const auto quantity = [&](double v, int low) {
        return StatisticsTable::quantityText(v, f.step, low, c.highExponent, c.base);
    };
    // The spread may be written down to the prefix of the finest count:
    // 3.1 Ω rather than 0.0031 kΩ.
    const int stepExponent = f.step > 0.0 ? int(std::floor(std::log10(f.step) / 3.0)) * 3 : c.lowExponent;
    // With one value the mean is shown but the deviation is "—"; with only overloads every value
    // cell is "—", while the counts and times still show.
    cells << unit << QString::number(f.count) << (values ? quantity(f.mean, c.lowExponent) : kNone)
          << (f.count > 1 ? quantity(f.standardDeviation(), std::min(c.lowExponent, stepExponent)) : kNone)
          << (values ? StatisticsTable::extremeText(f.min, c.base) : kNone) << (values ? rowText(f.min.row) : kNone)
          << (values ? StatisticsTable::extremeText(f.max, c.base) : kNone) << (values ? rowText(f.max.row) : kNone)
          << (c.clockTimes ? clockText(f.firstTime) : timeOfDayText(f.firstTime))
          << (c.clockTimes ? clockText(f.lastTime) : timeOfDayText(f.lastTime)) << QString::number(f.overloads)
          << QString::number(f.beyond) << StatisticsTable::durationText(f.beyondMs, c.tenths)
          << QString::number(f.withoutNumber);
    return cells;
}

QStringList placeholderCells(const QString &text)
{
    // The given text goes in the count row and "—" in every other row.
    QStringList cells;
    for (int i = 0; i < StatisticsTable::RowCountOfRows; ++i)
        cells << (i == StatisticsTable::RowCount ? text : kNone);
    return cells;
}

} // namespace

QString StatisticsTable::rowTitle(Row row)
{
    return QString::fromUtf8(kRowTitles[row]);
}

QString StatisticsTable::quantityText(double real, double step, int lowExponent, int highExponent,
                                      std::string_view base)
{
    // Units that take no prefix keep exponent 0.
    int exponent = 0;
    if (ReadingValue::takesPrefix(base)) {
        const int low = std::max(-9, std::min(lowExponent, highExponent));
        const int high = std::min(6, std::max(lowExponent, highExponent));
        // Zero has no magnitude and takes the largest allowed prefix. Example: 0.5 with bounds 0
        // and 3 floors to −3 and is clamped up to 0.
        exponent = real == 0.0 ? high : int(std::floor(std::log10(std::fabs(real)) / 3.0)) * 3;
        exponent = std::clamp(exponent, low, high);
    }
    const double scale = powerOfTen(exponent);
    // One digit finer than the finest count shown, but no finer than a
    // millionth of the unit shown.
    int decimals = 1;
    if (step > 0.0)
        decimals = std::max(0, int(std::ceil(-std::log10(step / scale) - 1e-6))) + 1;
    decimals = std::min(decimals, 7);
    return withUnit(QString::number(real / scale, 'f', decimals), exponent, base);
}

QString StatisticsTable::extremeText(const Statistics::Extreme &extreme, std::string_view base)
{
    // The meter's own prefix and decimals, so the extreme reads as it was shown.
    return withUnit(QString::number(extreme.real / powerOfTen(extreme.exponent), 'f', extreme.decimals),
                    extreme.exponent, base);
}

QString StatisticsTable::durationText(std::int64_t ms, bool tenths)
{
    // Example: 3 723 450 ms is 3723 s, "1:02:03", with tenths ".4"; the hours do not wrap at 24.
    const std::int64_t seconds = ms / 1000;
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(seconds / 3600)
                       .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (tenths)
        text += QStringLiteral(".%1").arg(ms % 1000 / 100);
    return text;
}

QString StatisticsTable::unitTitle(std::string_view unitText, std::string_view mode)
{
    QString title = UnitText::screenText(QString::fromUtf8(unitText.data(), qsizetype(unitText.size())));
    if (title.isEmpty())
        title = QStringLiteral("(単位なし)");
    if (!mode.empty())
        title += QLatin1Char(' ') + QString::fromUtf8(mode.data(), qsizetype(mode.size()));
    return title;
}

QString StatisticsTable::toTabSeparated() const
{
    QString text;
    // CR LF line ends; the first line begins with an empty cell above the row titles.
    const auto line = [&text](const QStringList &fields) {
        text += fields.join(QLatin1Char('\t'));
        text += QLatin1String("\r\n");
    };
    line(QStringList{QString()} + columnTitles);
    for (int r = 0; r < RowCountOfRows; ++r) {
        QStringList fields{rowTitle(Row(r))};
        // value() gives an empty text for a column that is short of rows.
        for (const QStringList &column : columns)
            fields << column.value(r);
        line(fields);
    }
    if (!wholeLogNote.isEmpty())
        line({wholeLogNote});
    return text;
}

StatisticsTable StatisticsTable::of(const MeasurementStatistics &statistics)
{
    StatisticsTable table;

    const Statistics::SpanFigures &span = statistics.span();
    table.columnTitles << QStringLiteral("単位・レンジ変更以降");
    if (span.empty()) {
        table.columns.push_back(placeholderCells(QStringLiteral("0")));
    } else {
        const ReadingValue::Unit unit = ReadingValue::splitUnit(span.unitText());
        // Both prefix bounds are the span unit's own, and the span's times are epoch-clock times.
        table.columns.push_back(cellsOf(unitTitle(span.unitText(), span.modeText()),
                                        Column{span.figures(), unit.base, unit.exponent, unit.exponent, true, true}));
    }

    const QString wholeLog = QStringLiteral("記録全体");
    if (statistics.rebuilding()) {
        // The rebuild's thread counts on: one reading of it, so the cell,
        // the note and the bar show the same rows.
        const std::int64_t done = statistics.rebuildDone();
        // A total of 0 would divide by zero; example: 250 of 1000 rows gives 25 %.
        const std::int64_t total = std::max<std::int64_t>(statistics.rebuildTotal(), 1);
        table.rebuildPercent = int(done * 100 / total);
        table.columnTitles << wholeLog;
        table.columns.push_back(placeholderCells(QStringLiteral("集計中 %1%").arg(table.rebuildPercent)));
        table.wholeLogNote = QStringLiteral("記録全体を集計中: %1 / %2 行")
                                 .arg(done)
                                 .arg(statistics.rebuildTotal());
        return table;
    }
    // A failed rebuild still lets the whole-log columns follow, with the note saying why they hold
    // only this run's rows.
    if (!statistics.rebuildError().isEmpty())
        table.wholeLogNote = QStringLiteral("記録表のファイルの行を集計できません。記録全体はこの実行で記録した行だけです: %1")
                                 .arg(statistics.rebuildError());

    // Read once into a local, so every column comes from the same figures.
    const Statistics::LogFigures log = statistics.wholeLog();
    for (const Statistics::LogFigures::Group &g : log.groups()) {
        // The mean may use any prefix between those of the two extremes, for example between milli
        // (−3) and none (0).
        const int low = std::min(g.figures.min.exponent, g.figures.max.exponent);
        const int high = std::max(g.figures.min.exponent, g.figures.max.exponent);
        table.columnTitles << wholeLog;
        table.columns.push_back(
            cellsOf(unitTitle(g.base, g.mode), Column{g.figures, g.base, low, high, false, false}));
    }
    if (log.groups().empty()) {
        table.columnTitles << wholeLog;
        table.columns.push_back(placeholderCells(QStringLiteral("0")));
    }
    return table;
}
