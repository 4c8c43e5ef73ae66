#pragma once

#include "recording/Limits.h"
#include "recording/ReadingValue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LogRowView;

// The figures of a stretch of readings, kept reading by reading in constant
// time: the count, Welford's running mean and sum of squares for the spread,
// the extremes with where they were, overloads and readings without a
// number counted apart, and the readings beyond the limits with the time
// from each of them to the next reading.
//
// That time counts only while readings keep arriving: an interval longer
// than kGapFloorMs and longer than three times the interval before it (the
// first interval has none before it) is a gap, a meter that stopped
// sending, and counts nothing; so does the interval across a lost link and
// across the end of an opened table's rows (breakInterval).
namespace Statistics {

// The shortest interval between readings that can be a gap.
inline constexpr std::int64_t kGapFloorMs = 2000;
// Whether `ms` after an interval of `previousMs` (-1: none) is a gap.
bool isGap(std::int64_t ms, std::int64_t previousMs);

// An extreme as the meter showed it, and the log row that holds it.
struct Extreme
{
    double real = 0.0;     // in the base unit
    int exponent = 0;      // the prefix it was shown with (-6: micro)
    int decimals = 0;      // digits after the point as shown
    std::int64_t row = -1; // the row's number ("No"); -1: the log did not take the reading
};

struct Figures
{
    std::uint64_t count = 0;   // readings with a value: the mean, spread and extremes are theirs
    double mean = 0.0;
    double m2 = 0.0;           // sum of squared differences from the mean
    Extreme min;
    Extreme max;
    double step = 0.0;         // the finest count of a value seen (0: none yet)
    std::uint64_t overloads = 0;
    std::uint64_t withoutNumber = 0;
    std::uint64_t beyond = 0;  // readings beyond an active limit, overloads included
    std::int64_t beyondMs = 0; // from each of them to the next reading with a number
    // Of the readings with a number or an overload, on the clock of the
    // stretch (milliseconds); -1 before the first.
    std::int64_t firstTime = -1;
    std::int64_t lastTime = -1;

    // A value; the first of equal extremes keeps its place.
    void addValue(const ReadingValue::Value &value, int exponent, std::int64_t row);
    void noteTime(std::int64_t time);
    // A reading with a value or an overload, at `time` (-1: unknown).
    void addReading(const ReadingValue::Value &value, int exponent, std::int64_t row, bool beyondLimits,
                    std::int64_t time);
    // The figures of the readings that followed these (Chan's combination
    // of two running means and sums of squares).
    void merge(const Figures &later);
    // The sample standard deviation (n - 1); 0 below two values.
    double standardDeviation() const;
};

// The readings since the last change of unit or range: the span of the
// panel's 最小 and 最大. Every reading the meter sends counts, logged or not;
// the time is that of its arrival.
class SpanFigures
{
public:
    // A change of unit or decimal point: the reading that made it is the
    // first of the new span. A change between AC and DC starts it too.
    void restart();
    // The link was lost: an interval beyond a limit ends here.
    void breakInterval() { m_lastBeyond = false; }
    // A reading with a number (or an overload); `number` is its display
    // count, which the limits are in; `timeMs` is on a clock of the caller's;
    // `row` is the log row made of it, -1 for none.
    void addReading(std::string_view valueText, std::string_view unitText, std::string_view modeText,
                    float number, const Limits::Settings &limits, std::int64_t timeMs, std::int64_t row);
    // A frame whose digits form no number (a blank display).
    void addWithoutNumber();

    const Figures &figures() const { return m_figures; }
    const std::string &unitText() const { return m_unit; }
    const std::string &modeText() const { return m_mode; }
    bool empty() const { return m_figures.count == 0 && m_figures.overloads == 0 && m_figures.withoutNumber == 0; }

private:
    Figures m_figures;
    std::string m_unit;
    std::string m_mode;
    bool m_lastBeyond = false;
    std::int64_t m_lastIntervalMs = -1;
};

// The rows of the log, one group per unit (and AC or DC) seen, in the order
// they first appear. Rows come in log order; two stretches of the log,
// figured apart, combine into the figures of both (append), so the rows of
// a table file read on another thread and those logged meanwhile make up
// what reading all of them in one pass gives. A row's time is the time of
// day it holds (milliseconds since midnight); an interval that runs past
// midnight counts up to the next day's time.
class LogFigures
{
public:
    struct Group
    {
        std::string mode;  // "AC", "DC" or empty
        std::string base;  // the unit without prefix, in the log's characters
        Figures figures;
    };

    void addRow(const LogRowView &row, const Limits::Settings &limits);
    // The rows of `later` follow these in the log.
    void append(const LogFigures &later);
    void clear() { *this = LogFigures(); }
    // The rows end here (an opened table's rows, a lost link): the interval
    // from the last of them to whatever follows is no time beyond.
    void breakInterval() { m_last.beyond = false; }

    const std::vector<Group> &groups() const { return m_groups; }
    std::uint64_t rows() const { return m_rows; }

private:
    // A row with a number or an overload, for the intervals beyond a limit:
    // the last one, and the first (which ends what the rows before left open).
    struct Mark
    {
        bool set = false;
        int group = -1;
        std::int64_t time = -1; // -1: the row's time was unreadable
        bool beyond = false;
    };
    int groupOf(std::string_view mode, std::string_view base);
    void closeInterval(const Mark &to);

    std::vector<Group> m_groups;
    int m_lastGroup = -1;
    Mark m_first;
    Mark m_last;
    std::int64_t m_lastIntervalMs = -1; // between the last two marks with times
    bool m_hasInterval = false;         // some interval lies between marks of these rows
    std::uint64_t m_rows = 0;
};

} // namespace Statistics
