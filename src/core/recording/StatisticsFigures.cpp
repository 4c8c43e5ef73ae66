/*
 * Keeps running figures for stretches of meter readings. Figures gathers one stretch in constant
 * time per reading: a Welford mean and sum of squares, extremes, overload and no-number counts,
 * and the time spent beyond the limits. SpanFigures parses each incoming reading's text, starts
 * again when AC and DC swap, and measures intervals on the caller's clock. LogFigures sorts log
 * rows into one Figures per mode and base unit, and keeps first and last marks so an interval
 * beyond a limit is charged across group boundaries. append joins two stretches figured apart by
 * closing the interval between them and merging group by group.
 */
#include "recording/StatisticsFigures.h"

#include "store/LogTable.h"

#include <cmath>

namespace Statistics {

namespace {

constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

} // namespace

// Example: after 500 ms, 2500 ms is a gap (over 2000 and over 1500); 1800 ms never is; with no
// previous interval, any interval over 2000 ms is one.
bool isGap(std::int64_t ms, std::int64_t previousMs)
{
    return ms > kGapFloorMs && (previousMs < 0 || ms > 3 * previousMs);
}

void Figures::addValue(const ReadingValue::Value &value, int exponent, std::int64_t row)
{
    // Welford's update: delta uses the old mean, the m2 term the new one. Values 1 then 3 give
    // mean 2 and m2 0 + 2 × 1 = 2, a deviation of √2.
    ++count;
    const double delta = value.real - mean;
    mean += delta / double(count);
    m2 += delta * (value.real - mean);
    const Extreme here{value.real, exponent, value.decimals, row};
    // Strictly beyond: the first of equal extremes is where it occurred.
    if (count == 1 || value.real < min.real)
        min = here;
    if (count == 1 || value.real > max.real)
        max = here;
    // 0 stands for none yet, so the first value's step is always taken; after that, the smallest
    // one seen stays.
    if (step == 0.0 || value.step < step)
        step = value.step;
}

void Figures::noteTime(std::int64_t time)
{
    // An unknown time leaves firstTime and lastTime on the known ones.
    if (time < 0)
        return;
    if (firstTime < 0)
        firstTime = time;
    lastTime = time;
}

void Figures::addReading(const ReadingValue::Value &value, int exponent, std::int64_t row, bool beyondLimits,
                         std::int64_t time)
{
    // Both callers shown return before this on NoNumber, so the else branch here only ever sees
    // overloads.
    if (value.kind == ReadingValue::Value::Kind::Number)
        addValue(value, exponent, row);
    else
        ++overloads;
    if (beyondLimits)
        ++beyond;
    noteTime(time);
}

// Chan's combination. Example: values 1 and 3 (count 2, mean 2, m2 2) merged with 5 (count 1, mean
// 5, m2 0): n = 3, delta 3, mean 3, m2 = 2 + 0 + 9 × 2/3 = 8, as 1, 3, 5 give in one pass.
void Figures::merge(const Figures &later)
{
    if (later.count > 0) {
        if (count == 0) {
            count = later.count;
            mean = later.mean;
            m2 = later.m2;
            min = later.min;
            max = later.max;
        } else {
            const double n = double(count) + double(later.count);
            const double delta = later.mean - mean;
            mean += delta * (double(later.count) / n);
            m2 += later.m2 + delta * delta * (double(count) * double(later.count) / n);
            count += later.count;
            // Strict comparisons keep the earlier stretch's extreme on ties, as addValue does.
            if (later.min.real < min.real)
                min = later.min;
            if (later.max.real > max.real)
                max = later.max;
        }
        if (step == 0.0 || (later.step != 0.0 && later.step < step))
            step = later.step;
    }
    overloads += later.overloads;
    withoutNumber += later.withoutNumber;
    beyond += later.beyond;
    beyondMs += later.beyondMs;
    // The earlier stretch's first time stands unless it had none; the later stretch's last time
    // wins when it has one.
    if (firstTime < 0)
        firstTime = later.firstTime;
    if (later.lastTime >= 0)
        lastTime = later.lastTime;
}

double Figures::standardDeviation() const
{
    if (count < 2)
        return 0.0;
    // m2 may round to slightly below zero; max keeps the square root defined.
    return std::sqrt(std::max(m2, 0.0) / double(count - 1));
}

// ---------------------------------------------------------------- span

void SpanFigures::restart()
{
    // The unit and mode texts are kept; the next reading sets them.
    m_figures = Figures();
    m_lastBeyond = false;
    m_lastIntervalMs = -1;
}

void SpanFigures::addReading(std::string_view valueText, std::string_view unitText, std::string_view modeText,
                             float number, const Limits::Settings &limits, std::int64_t timeMs, std::int64_t row)
{
    const ReadingValue::Unit unit = ReadingValue::splitUnit(unitText);
    const ReadingValue::Value value = ReadingValue::parse(valueText, unit);
    // A blank display touches neither the unit, the mode nor the interval clock.
    if (value.kind == ReadingValue::Value::Kind::NoNumber) {
        addWithoutNumber();
        return;
    }
    // The unit and mode shown are the latest reading's; assigned only when
    // they change, so a steady stream copies nothing.
    if (m_unit != unitText)
        m_unit.assign(unitText);

    // AC and DC in one unit are different quantities: never one span.
    if (!empty() && m_mode != modeText)
        restart();
    // Assigned after the restart check, so that check compares against the previous reading's
    // mode.
    if (m_mode != modeText)
        m_mode.assign(modeText);
    // The first reading of a span has no lastTime and starts no interval; a clock going backwards
    // is skipped too.
    if (m_figures.lastTime >= 0 && timeMs >= m_figures.lastTime) {
        const std::int64_t ms = timeMs - m_figures.lastTime;
        // The interval is charged to the previous reading. Example: intervals of 500 ms then 3000
        // ms; the second is a gap and adds nothing, but it becomes the interval the next one is
        // compared with.
        if (m_lastBeyond && !isGap(ms, m_lastIntervalMs))
            m_figures.beyondMs += ms;
        m_lastIntervalMs = ms;
    }
    // The limits compare display counts, not the value in the base unit.
    const bool beyond = Limits::isBeyond(limits, number);
    m_figures.addReading(value, unit.exponent, row, beyond, timeMs);
    m_lastBeyond = beyond;
}

void SpanFigures::addWithoutNumber()
{
    ++m_figures.withoutNumber;
}

// ---------------------------------------------------------------- the log

int LogFigures::groupOf(std::string_view mode, std::string_view base)
{
    // Rows of one unit come in runs: the last group is nearly always it.
    if (m_lastGroup >= 0) {
        // Groups are only ever appended, so a stored index stays valid.
        const Group &g = m_groups[std::size_t(m_lastGroup)];
        if (g.base == base && g.mode == mode)
            return m_lastGroup;
    }
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].base == base && m_groups[i].mode == mode) {
            m_lastGroup = int(i);
            return m_lastGroup;
        }
    }
    // A new mode and unit pair gets its group at the end, keeping first-appearance order.
    m_groups.push_back(Group{std::string(mode), std::string(base), Figures()});
    m_lastGroup = int(m_groups.size() - 1);
    return m_lastGroup;
}

void LogFigures::closeInterval(const Mark &to)
{
    // Needs an earlier row with a number and readable times on both ends.
    if (!m_last.set || m_last.time < 0 || to.time < 0)
        return;
    std::int64_t ms = to.time - m_last.time;
    // Example: 23:59:59 is 86 399 000 ms and 00:00:01 is 1000 ms; the difference plus one day is
    // 2000 ms.
    if (ms < 0)
        ms += kDayMs; // past midnight
    // The time goes to the group of the earlier row, the one that was beyond the limit.
    if (m_last.beyond && !isGap(ms, m_lastIntervalMs))
        m_groups[std::size_t(m_last.group)].figures.beyondMs += ms;
    m_lastIntervalMs = ms;
    m_hasInterval = true;
}

void LogFigures::addRow(const LogRowView &row, const Limits::Settings &limits)
{
    // Every row counts here, including rows without a number, which then stop before any mark or
    // interval.
    ++m_rows;
    const ReadingValue::Unit unit = ReadingValue::splitUnit(row.unit);
    const int group = groupOf(row.dcac, unit.base);
    Figures &f = m_groups[std::size_t(group)].figures;
    const ReadingValue::Value value = ReadingValue::parse(row.value, unit);
    if (value.kind == ReadingValue::Value::Kind::NoNumber) {
        ++f.withoutNumber;
        return;
    }
    const Mark mark{true, group, ReadingValue::timeOfDayMs(row.time),
                    Limits::isBeyond(limits, static_cast<float>(row.nval))};
    closeInterval(mark);
    // Only the first such row sets m_first; append uses it to close the interval the earlier rows
    // left open.
    if (!m_first.set)
        m_first = mark;
    m_last = mark;
    f.addReading(value, unit.exponent, row.no, mark.beyond, mark.time);
}

void LogFigures::append(const LogFigures &later)
{
    // The first row with a number of `later` is the next reading after the
    // last of these.
    if (later.m_first.set)
        closeInterval(later.m_first);
    // place maps each group index of `later` to the matching or newly made group here.
    std::vector<int> place(later.m_groups.size());
    for (std::size_t i = 0; i < later.m_groups.size(); ++i) {
        const Group &g = later.m_groups[i];
        place[i] = groupOf(g.mode, g.base);
        m_groups[std::size_t(place[i])].figures.merge(g.figures);
    }
    const auto moved = [&place](Mark mark) {
        mark.group = place[std::size_t(mark.group)];
        return mark;
    };
    // Marks taken from `later` get their group renumbered through place.
    if (!m_first.set && later.m_first.set)
        m_first = moved(later.m_first);
    if (later.m_last.set)
        m_last = moved(later.m_last);
    // Otherwise the interval closeInterval just measured stays the latest.
    if (later.m_hasInterval) {
        m_lastIntervalMs = later.m_lastIntervalMs;
        m_hasInterval = true;
    }
    m_rows += later.m_rows;
}

} // namespace Statistics
