/*
 * Turns a page of ChartData values into plot points. load fixes the run length, builds the page
 * and keeps the last run open in m_last. append then grows that run or starts the next one, so
 * load must come first and appended indices must lie on the loaded page.
 */
#include "recording/ChartPageView.h"

#include "recording/ChartData.h"

#include <algorithm>

void ChartPageView::Run::start(std::int64_t run, std::int64_t index, float value)
{
    number = run;
    minIndex = maxIndex = index;
    minValue = maxValue = value;
}

void ChartPageView::Run::add(std::int64_t index, float value)
{
    if (value < minValue) {
        minValue = value;
        minIndex = index;
    }
    if (value > maxValue) {
        maxValue = value;
        maxIndex = index;
    }
}

int ChartPageView::Run::extremes(Point *out) const
{
    // A single-value or flat run gives one point: add moves an extreme only on a strictly lower or
    // higher value, so ties keep the earliest index.
    if (minIndex == maxIndex) {
        out[0] = {double(minIndex), double(minValue)};
        return 1;
    }
    const bool minFirst = minIndex < maxIndex;
    out[0] = minFirst ? Point{double(minIndex), double(minValue)} : Point{double(maxIndex), double(maxValue)};
    out[1] = minFirst ? Point{double(maxIndex), double(maxValue)} : Point{double(minIndex), double(minValue)};
    return 2;
}

std::vector<ChartPageView::Point> ChartPageView::load(const ChartData &data, int series, std::int64_t start,
                                                      int perPage)
{
    m_start = start;
    // Rounded up so the runs never exceed MaxBuckets: 10,000 points give runs of 3, and any page
    // up to 4096 points gives 1.
    m_run = std::max<std::int64_t>(1, (perPage + MaxBuckets - 1) / MaxBuckets);
    m_last = Run();
    const std::int64_t n = std::clamp<std::int64_t>(data.count(series) - start, 0, perPage);
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(m_run == 1 ? n : 2 * ((n + m_run - 1) / m_run)));

    // Blocks bound the buffer for pages of up to 99,999,999 points.
    constexpr std::int64_t Block = 65536;
    std::vector<float> values(static_cast<std::size_t>(std::min(n, Block)));
    Point out[2];
    for (std::int64_t done = 0; done < n; done += Block) {
        const std::int64_t len = std::min(Block, n - done);
        data.copy(series, start + done, len, values.data());
        for (std::int64_t i = 0; i < len; ++i) {
            const std::int64_t index = start + done + i;
            const float v = values[static_cast<std::size_t>(i)];
            if (m_run == 1) {
                points.push_back({double(index), double(v)});
                continue;
            }
            const std::int64_t run = (index - start) / m_run;
            if (run != m_last.number) {
                // Number -1 means no run is open yet, so nothing is emitted.
                if (m_last.number >= 0)
                    points.insert(points.end(), out, out + m_last.extremes(out));
                m_last.start(run, index, v);
            } else {
                m_last.add(index, v);
            }
        }
    }
    if (m_run > 1 && m_last.number >= 0)
        points.insert(points.end(), out, out + m_last.extremes(out));
    return points;
}

ChartPageView::Update ChartPageView::append(std::int64_t index, float value)
{
    Update update;
    if (m_run == 1) {
        update.points[0] = {double(index), double(value)};
        update.count = 1;
        return update;
    }
    const std::int64_t run = (index - m_start) / m_run;
    if (run == m_last.number) {
        m_last.add(index, value);
        update.replace = true;
        // The run's first index, where its earlier extremes start.
        update.from = double(m_start + run * m_run);
    } else {
        // A new run's points are added after the earlier ones, so replace stays false.
        m_last.start(run, index, value);
    }
    update.count = m_last.extremes(update.points);
    return update;
}
