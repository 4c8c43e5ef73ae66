#pragma once

#include <cstdint>
#include <vector>

class ChartData;

// What the plot is given for one page. A page of up to MaxBuckets points is
// handed over point by point. A larger page (the page size goes up to
// 99,999,999) is cut into at most MaxBuckets runs of equal length, and each
// run gives its lowest and its highest point, in their order: the drawing
// at any width of the chart looks the same, while the plot never holds more
// than 2 × MaxBuckets points and a reading costs the same on any page.
class ChartPageView
{
public:
    static constexpr std::int64_t MaxBuckets = 4096;

    struct Point
    {
        double key;
        double value;
        bool operator==(const Point &) const = default;
    };

    // What an appended reading changes: the points from `from` on (the
    // last run's, when it grows) are replaced by `points`.
    struct Update
    {
        bool replace = false;
        double from = 0;
        Point points[2]{};
        int count = 0;
    };

    // The points of `series` for the page of `perPage` points from `start`.
    std::vector<Point> load(const ChartData &data, int series, std::int64_t start, int perPage);
    // A point appended at `index`, on the loaded page.
    Update append(std::int64_t index, float value);

    std::int64_t runLength() const { return m_run; }

private:
    struct Run
    {
        std::int64_t number = -1;
        std::int64_t minIndex = 0;
        std::int64_t maxIndex = 0;
        float minValue = 0;
        float maxValue = 0;
        void start(std::int64_t run, std::int64_t index, float value);
        void add(std::int64_t index, float value);
        int extremes(Point *out) const;
    };

    std::int64_t m_start = 0;
    std::int64_t m_run = 1;
    Run m_last;
};
