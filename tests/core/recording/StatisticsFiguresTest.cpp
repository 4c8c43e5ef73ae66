// The statistics engine: values read from the log's texts, the figures of
// a table of readings worked out by hand, and the combination of stretches
// figured apart against one pass over all of them.
#include "recording/ReadingValue.h"
#include "recording/StatisticsFigures.h"
#include "recording/StatisticsTable.h"
#include "store/LogTable.h"

#include "StatisticsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using ReadingValue::Value;
using Statistics::Figures;
using Statistics::LogFigures;
using Statistics::SpanFigures;

namespace {

constexpr std::int64_t kSecond = 1000;

std::int64_t at(int h, int m, int s)
{
    return ((h * 60 + m) * 60 + s) * kSecond;
}

} // namespace

TEST(ReadingValue, ValueTextsWithTheirPrefixes)
{
    struct Case
    {
        const char *value;
        const char *unit;
        Value::Kind kind;
        double real;
        double step;
        bool negative;
    };
    const Value::Kind N = Value::Kind::Number, OL = Value::Kind::Overload, X = Value::Kind::NoNumber;
    const Case cases[] = {
        {"1.234", "V", N, 1.234, 1e-3, false},
        {"-12.34", "mV", N, -12.34e-3, 1e-5, true},
        {"3.281", "k*", N, 3281.0, 1.0, false},       // exactly 3281 ohms
        {"39.99", "M*", N, 39.99e6, 1e4, false},
        {"123", "uA", N, 123e-6, 1e-6, false},         // the meter's "u"
        {"1.5", "+F", N, 1.5e-6, 1e-7, false},         // the symbol font's micro sign
        {"47.0", "nF", N, 47e-9, 1e-10, false},
        {"0012", "Hz", N, 12.0, 1.0, false},           // leading zeros as family B sends them
        {"1.2.3.4", "V", N, 123.4, 0.1, false},        // the rightmost point counts
        {" 25", "#", N, 25.0, 1.0, false},             // a blank position
        {"-0.000", "V", N, 0.0, 1e-3, true},
        {"0.L", "M*", OL, 0.0, 0.0, false},             // family A's overload
        {"-.0L.", "V", OL, 0.0, 0.0, true},             // family B's, negative
        {"", "V", X, 0.0, 0.0, false},                  // a blank display
        {"   ", "V", X, 0.0, 0.0, false},
        {".", "V", X, 0.0, 0.0, false},                 // a point and no digit
        {"-", "V", X, 0.0, 0.0, false},
        {"1A2", "V", X, 0.0, 0.0, false},               // a hexadecimal letter
        {"12-3", "V", X, 0.0, 0.0, false},              // a sign after digits
        {"--1", "V", X, 0.0, 0.0, false},
        {"1234567890123456789", "V", X, 0.0, 0.0, false}, // more digits than a meter has
    };
    for (const Case &c : cases) {
        const Value v = ReadingValue::parse(c.value, ReadingValue::splitUnit(c.unit));
        EXPECT_EQ(v.kind, c.kind) << c.value << " " << c.unit;
        EXPECT_EQ(v.negative, c.negative) << c.value;
        if (c.kind == N) {
            EXPECT_DOUBLE_EQ(v.real, c.real) << c.value << " " << c.unit;
            EXPECT_DOUBLE_EQ(v.step, c.step) << c.value << " " << c.unit;
        }
    }
}

TEST(ReadingValue, UnitsAndTimesOfDay)
{
    struct UnitCase
    {
        const char *text, *prefix, *base;
        int exponent;
    };
    const UnitCase units[] = {
        {"mV", "m", "V", -3}, {"k*", "k", "*", 3},   {"MRPM", "M", "RPM", 6}, {"uA", "u", "A", -6},
        {"nF", "n", "F", -9}, {"m", "", "m", 0},     {"M", "", "M", 0},       {"#", "", "#", 0},
        {"Hz", "", "Hz", 0},  {"kHz", "k", "Hz", 3}, {"", "", "", 0},         {"%", "", "%", 0},
    };
    for (const UnitCase &u : units) {
        const ReadingValue::Unit split = ReadingValue::splitUnit(u.text);
        EXPECT_EQ(split.prefix, u.prefix) << u.text;
        EXPECT_EQ(split.base, u.base) << u.text;
        EXPECT_EQ(split.exponent, u.exponent) << u.text;
    }
    EXPECT_EQ(ReadingValue::timeOfDayMs("00:00:00"), 0);
    EXPECT_EQ(ReadingValue::timeOfDayMs("10:11:12"), at(10, 11, 12));
    EXPECT_EQ(ReadingValue::timeOfDayMs("23:59:59"), at(23, 59, 59));
    for (const char *bad : {"24:00:00", "9:00:00", "10:60:00", "10:11", "ab:cd:ef", "10:11:12.5", ""})
        EXPECT_EQ(ReadingValue::timeOfDayMs(bad), -1) << bad;
}

namespace {

// A row of the log for the table below.
struct Row
{
    const char *time;
    const char *mode;
    const char *value;
    double nval;
    const char *unit;
    int limitsOn = -1; // 1: upper limit 1001 switched on before this row, 0: switched off
};

LogRowView view(const Row &r, int no)
{
    return LogRowView{no, r.time, r.mode, r.value, r.nval, r.unit, "AUTO"};
}

const Figures &group(const LogFigures &log, const std::string &mode, const std::string &base)
{
    for (const LogFigures::Group &g : log.groups())
        if (g.mode == mode && g.base == base)
            return g.figures;
    ADD_FAILURE() << "no group " << mode << " " << base;
    static const Figures none;
    return none;
}

} // namespace

// Mixed units and prefixes, overloads, a range change (volts to millivolts),
// the upper limit switched on and off mid-run, a row without a number.
TEST(LogFigures, TableOfRowsWithKnownFigures)
{
    const Row rows[] = {
        {"10:00:00", "DC", "1.000", 1000, "V"},
        {"10:00:01", "DC", "1.002", 1002, "V"},
        {"10:00:02", "DC", "0.998", 998, "V"},
        {"10:00:03", "DC", "0.L", 4001, "V"},        // overload: counted apart
        {"10:00:04", "DC", "1.000", 1000, "V"},
        {"10:00:05", "DC", "1000.0", 10000, "mV"},   // range change: the same volt
        {"10:00:06", "DC", "999.0", 9990, "mV", 1},  // limit on: 9990 counts > 1000
        {"10:00:08", "DC", "1001.0", 10010, "mV"},   // beyond; 2 s after the last
        {"10:00:09", "DC", "", 0, "V"},              // no number: skipped, closes nothing
        {"10:00:11", "", "3.300", 3300, "k*"},       // beyond; 3 s for the volts
        {"10:00:12", "", "3.310", 3310, "k*"},       // beyond; 1 s
        {"10:00:14", "", "0.L", 4001, "k*"},         // overload beyond; 2 s
        {"10:00:15", "", "3.290", 3290, "k*", 0},    // limit off; 1 s for the overload
        {"10:00:16", "AC", "1.000", 1000, "V"},
    };
    Limits::Settings limits;
    LogFigures log;
    int no = 0;
    for (const Row &r : rows) {
        if (r.limitsOn >= 0) {
            limits.upperActive = r.limitsOn == 1;
            limits.upper = 1000.0f; // entered as 1001
        }
        log.addRow(view(r, ++no), limits);
    }

    ASSERT_EQ(log.groups().size(), 3u);
    EXPECT_EQ(log.rows(), 14u);
    const Figures &volts = group(log, "DC", "V");
    EXPECT_EQ(volts.count, 7u);
    EXPECT_NEAR(volts.mean, 1.0, 1e-12);
    EXPECT_NEAR(volts.standardDeviation(), std::sqrt(1e-5 / 6.0), 1e-12);
    EXPECT_DOUBLE_EQ(volts.min.real, 0.998);
    EXPECT_EQ(volts.min.row, 3);
    EXPECT_DOUBLE_EQ(volts.max.real, 1.002);
    EXPECT_EQ(volts.max.row, 2);
    EXPECT_EQ(volts.overloads, 1u);
    EXPECT_EQ(volts.withoutNumber, 1u);
    EXPECT_EQ(volts.beyond, 2u);
    EXPECT_EQ(volts.beyondMs, 5 * kSecond);
    EXPECT_EQ(volts.firstTime, at(10, 0, 0));
    EXPECT_EQ(volts.lastTime, at(10, 0, 8));
    EXPECT_DOUBLE_EQ(volts.step, 1e-4); // 0.1 mV, the finest count seen

    const Figures &ohms = group(log, "", "*");
    EXPECT_EQ(ohms.count, 3u);
    EXPECT_NEAR(ohms.mean, 3300.0, 1e-9);
    EXPECT_NEAR(ohms.standardDeviation(), 10.0, 1e-9);
    EXPECT_DOUBLE_EQ(ohms.min.real, 3290.0);
    EXPECT_EQ(ohms.min.row, 13);
    EXPECT_EQ(ohms.max.row, 11);
    EXPECT_EQ(ohms.overloads, 1u);
    EXPECT_EQ(ohms.beyond, 3u);
    EXPECT_EQ(ohms.beyondMs, 4 * kSecond);
    EXPECT_EQ(ohms.firstTime, at(10, 0, 11));
    EXPECT_EQ(ohms.lastTime, at(10, 0, 15));

    const Figures &acVolts = group(log, "AC", "V");
    EXPECT_EQ(acVolts.count, 1u);
    EXPECT_EQ(acVolts.standardDeviation(), 0.0);
    EXPECT_EQ(acVolts.beyond, 0u);

    // As the window writes them: the prefix the readings showed, one digit
    // finer than the finest count.
    EXPECT_EQ(StatisticsTable::quantityText(ohms.mean, ohms.step, 3, 3, "*"), QStringLiteral("3.3000 kΩ"));
    EXPECT_EQ(StatisticsTable::extremeText(ohms.min, "*"), QStringLiteral("3.290 kΩ"));
    EXPECT_EQ(StatisticsTable::extremeText(volts.max, "V"), QStringLiteral("1.002 V"));
    EXPECT_EQ(StatisticsTable::quantityText(volts.standardDeviation(), volts.step, -3, 0, "V"),
              QStringLiteral("1.29 mV"));
    EXPECT_EQ(StatisticsTable::durationText(volts.beyondMs, false), QStringLiteral("0:00:05"));
}

TEST(LogFigures, TimeBeyondALimitRunsPastMidnight)
{
    Limits::Settings limits{100.0f, -4002.0f, true, false};
    LogFigures log;
    log.addRow(view({"23:59:56", "DC", "0.050", 50, "V"}, 1), limits);  // readings every 2 s or so
    log.addRow(view({"23:59:58", "DC", "0.500", 500, "V"}, 2), limits);
    log.addRow(view({"00:00:01", "DC", "0.050", 50, "V"}, 3), limits);
    log.addRow(view({"bad", "DC", "0.600", 600, "V"}, 4), limits);   // unreadable time: no interval
    log.addRow(view({"00:00:09", "DC", "0.600", 600, "V"}, 5), limits);
    const Figures &f = log.groups().front().figures;
    EXPECT_EQ(f.beyond, 3u);
    EXPECT_EQ(f.beyondMs, 3 * kSecond);
    EXPECT_EQ(f.firstTime, at(23, 59, 56));
    EXPECT_EQ(f.lastTime, at(0, 0, 9));
}

// The readings since the last change of unit or range, every one counted
// with the time it arrived: the change starts the span again with the
// reading that made it, the limits count from when they were switched on.
TEST(SpanFigures, RangeChangeLimitsOverloadsAndBlankFrames)
{
    SpanFigures span;
    Limits::Settings limits;
    const std::int64_t t0 = 1'700'000'000'000;
    span.restart();
    span.addReading("12.34", "V", "DC", 1234, limits, t0, 1);
    span.addReading("12.40", "V", "DC", 1240, limits, t0 + 250, -1);
    // The range changes: a new span from this reading on.
    span.restart();
    span.addReading("123.5", "mV", "DC", 1235, limits, t0 + 500, 2);
    EXPECT_EQ(span.figures().count, 1u);
    limits.upperActive = true;
    limits.upper = 1239.0f; // entered as 1240
    span.addReading("124.0", "mV", "DC", 1240, limits, t0 + 750, -1);   // beyond
    span.addWithoutNumber();                                           // a blank frame
    span.addReading("124.2", "mV", "DC", 1242, limits, t0 + 1500, 3);  // beyond, 750 ms on
    span.addReading("0L", "mV", "DC", 4001, limits, t0 + 1600, 4);     // overload beyond, 100 ms
    span.addReading("123.1", "mV", "DC", 1231, limits, t0 + 2000, 5);  // inside, 400 ms
    span.addReading("123.1", "mV", "DC", 1231, limits, t0 + 2250, -1); // the same, not logged

    const Figures &f = span.figures();
    EXPECT_EQ(span.unitText(), "mV");
    EXPECT_EQ(f.count, 5u);
    const double values[] = {0.1235, 0.1240, 0.1242, 0.1231, 0.1231};
    double mean = 0;
    for (double v : values)
        mean += v / 5;
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    EXPECT_NEAR(f.mean, mean, 1e-15);
    EXPECT_NEAR(f.standardDeviation(), std::sqrt(squares / 4), 1e-15);
    EXPECT_DOUBLE_EQ(f.min.real, 0.1231);
    EXPECT_EQ(f.min.row, 5); // the first of two equal readings
    EXPECT_DOUBLE_EQ(f.max.real, 0.1242);
    EXPECT_EQ(f.max.row, 3);
    EXPECT_EQ(f.overloads, 1u);
    EXPECT_EQ(f.withoutNumber, 1u);
    EXPECT_EQ(f.beyond, 3u);
    EXPECT_EQ(f.beyondMs, 750 + 100 + 400);
    EXPECT_EQ(f.firstTime, t0 + 500);
    EXPECT_EQ(f.lastTime, t0 + 2250);
    EXPECT_EQ(StatisticsTable::durationText(f.beyondMs, true), QStringLiteral("0:00:01.2"));
    EXPECT_EQ(StatisticsTable::quantityText(f.mean, f.step, -3, -3, "V"), QStringLiteral("123.58 mV"));
}

// DC V, then AC V, then DC V with the same unit and point: the span starts
// afresh at each change, never one span mixing AC and DC.
TEST(SpanFigures, AnACOrDCChangeStartsTheSpanAfresh)
{
    SpanFigures span;
    const Limits::Settings limits;
    const std::int64_t t0 = 1'700'000'000'000;
    span.addReading("1.000", "V", "DC", 1000, limits, t0, 1);
    span.addReading("1.002", "V", "DC", 1002, limits, t0 + 250, 2);
    span.addReading("5.000", "V", "AC", 5000, limits, t0 + 500, 3);
    EXPECT_EQ(span.modeText(), "AC");
    EXPECT_EQ(span.figures().count, 1u);
    EXPECT_DOUBLE_EQ(span.figures().mean, 5.0);
    EXPECT_EQ(span.figures().firstTime, t0 + 500);
    span.addReading("5.002", "V", "AC", 5002, limits, t0 + 750, 4);
    span.addReading("1.001", "V", "DC", 1001, limits, t0 + 1000, 5);
    EXPECT_EQ(span.modeText(), "DC");
    EXPECT_EQ(span.figures().count, 1u);
    EXPECT_DOUBLE_EQ(span.figures().mean, 1.001);
    EXPECT_EQ(span.figures().min.row, 5);
}

// Time beyond a limit counts only while readings keep arriving: an interval
// longer than 2 s and than three times the one before it is a meter that
// stopped sending (a disconnect), and counts nothing.
TEST(SpanFigures, TimeBeyondCountsOnlyWhileReadingsArrive)
{
    SpanFigures span;
    const Limits::Settings limits{1000.0f, -4002.0f, true, false};
    const std::int64_t t0 = 1'700'000'000'000;
    span.addReading("1.200", "V", "DC", 1200, limits, t0, -1);            // beyond
    span.addReading("1.200", "V", "DC", 1200, limits, t0 + 500, -1);      // beyond: 500 ms
    span.addReading("0.500", "V", "DC", 500, limits, t0 + 28'500, -1);    // 28 s without a reading
    EXPECT_EQ(span.figures().beyondMs, 500);
    // A meter that reads slowly keeps its intervals.
    span.addReading("1.200", "V", "DC", 1200, limits, t0 + 30'000, -1);   // 1.5 s
    span.addReading("1.200", "V", "DC", 1200, limits, t0 + 33'000, -1);   // 3 s after 1.5 s
    span.addReading("1.200", "V", "DC", 1200, limits, t0 + 36'000, -1);   // 3 s
    EXPECT_EQ(span.figures().beyondMs, 500 + 3000 + 3000);
    // A lost link ends the interval open at that moment, however short.
    span.breakInterval();
    span.addReading("1.200", "V", "DC", 1200, limits, t0 + 36'500, -1);
    EXPECT_EQ(span.figures().beyondMs, 500 + 3000 + 3000);
    EXPECT_EQ(span.figures().beyond, 6u);
}

// The same for the log's rows, by their times of day.
TEST(LogFigures, TimeBeyondStopsAtAGapInTheRows)
{
    Limits::Settings limits{1000.0f, -4002.0f, true, false};
    LogFigures log;
    int no = 0;
    for (const Row &r : {Row{"10:00:00", "DC", "1.200", 1200, "V"}, Row{"10:00:01", "DC", "1.200", 1200, "V"},
                         Row{"10:00:29", "DC", "0.500", 500, "V"},   // 28 s of a disconnected meter
                         Row{"10:10:00", "DC", "1.200", 1200, "V"},  // beyond, then nothing for an hour
                         Row{"11:10:00", "DC", "1.200", 1200, "V"}, Row{"11:10:01", "DC", "0.500", 500, "V"}})
        log.addRow(view(r, ++no), limits);
    EXPECT_EQ(log.groups().front().figures.beyondMs, 2 * kSecond);
}

// Stretches figured apart and put together (as the table file's rows read in
// the background and the rows logged meanwhile are) give what one pass over
// every row gives, wherever the log is cut.
TEST(LogFigures, StretchesPutTogetherAgreeWithOnePass)
{
    const auto rows = randomRows(200000, 7);
    const Limits::Settings limits{1500.0f, -2500.0f, true, true};
    const auto add = [&](LogFigures &log, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            log.addRow(LogRowView{int(i + 1), rows[i][0], rows[i][1], rows[i][2], numberOf(rows[i][2]), rows[i][3], ""},
                       limits);
    };
    LogFigures whole;
    add(whole, 0, rows.size());
    EXPECT_GT(whole.groups().size(), 10u);

    for (const std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(777), std::size_t(100000),
                                  rows.size() - 1, rows.size()}) {
        SCOPED_TRACE(cut);
        LogFigures first, second;
        add(first, 0, cut);
        add(second, cut, rows.size());
        first.append(second);
        expectSameFigures(whole, first);
    }
    // Many small stretches, as a log read in chunks.
    LogFigures chunked;
    for (std::size_t from = 0; from < rows.size(); from += 4999) {
        LogFigures part;
        add(part, from, std::min(rows.size(), from + 4999));
        chunked.append(part);
    }
    expectSameFigures(whole, chunked);
}
