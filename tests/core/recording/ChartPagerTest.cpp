/*
 * Checks three pieces of the chart's recording side. ChartPager turns a point count and a
 * points-per-page size into a 1-based page, a label, four button states and a follow-last-page
 * flag. ChartData holds two series, 0 and 1, each starting with one sample point after a clear,
 * and stores their values once while both series receive the same ones. ChartPageView loads one
 * page of a ChartData series as plot points, thinning large pages to each run's extremes. Its
 * append returns updates that the local applied() helper replays onto an earlier load.
 */
#include "recording/ChartData.h"
#include "recording/ChartPageView.h"
#include "recording/ChartPager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Buttons = ChartPager::Buttons;

// Expected pages are the ceiling of points over points-per-page, never below 1: 201 at 100 gives
// 3, 0 gives 1, and 10000000 at 99999999 gives 1.
TEST(ChartPager, PageCountIsCeilingAndAtLeastOne)
{
    struct Case { std::int64_t points; int perPage; std::int64_t pages; };
    const Case cases[] = {
        {0, 100, 1}, {1, 100, 1}, {100, 100, 1}, {101, 100, 2}, {200, 100, 2}, {201, 100, 3},
        {10, 10, 1}, {11, 10, 2}, {10000000, 100, 100000}, {10000001, 100, 100001},
        {10000000, 99999999, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChartPager::pageCount(c.points, c.perPage), c.pages) << c.points << "/" << c.perPage;
}

// The paging commands one after another over 350 points (4 pages of 100):
// page, label, enabled buttons and following after each.
TEST(ChartPager, PagingCommandsInSequence)
{
    enum Command { First, Previous, Next, Last };
    struct Step { Command command; std::int64_t page; Buttons buttons; bool follow; };
    // Buttons are listed as First, Previous, Next, Last. The first Next lands on page 2, so a
    // fresh pager sits on page 1 while still following. Only Last turns following on, and every
    // other command turns it off.
    const Step steps[] = {
        {Next, 2, {true, true, true, true}, false},
        {Next, 3, {true, true, true, true}, false},
        {Next, 4, {true, true, true, true}, false},
        // Next on the last page: no move, Next and Last disabled.
        {Next, 4, {true, true, false, false}, false},
        {Previous, 3, {true, true, true, true}, false},
        {First, 1, {false, false, true, true}, false},
        // Previous on page 1: no move, First and Previous stay disabled.
        {Previous, 1, {false, false, true, true}, false},
        {Next, 2, {true, true, true, true}, false},
        {Last, 4, {true, true, false, false}, true},
        {Previous, 3, {true, true, true, true}, false},
        {Last, 4, {true, true, false, false}, true},
        {First, 1, {false, false, true, true}, false},
    };
    ChartPager pager;
    const std::int64_t points = 350;
    EXPECT_TRUE(pager.followLastPage());
    for (const Step &s : steps) {
        switch (s.command) {
        case First: pager.first(points); break;
        case Previous: pager.previous(points); break;
        case Next: pager.next(points); break;
        case Last: pager.last(points); break;
        }
        SCOPED_TRACE(testing::Message() << "command " << s.command << " to page " << s.page);
        EXPECT_EQ(pager.page(), s.page);
        EXPECT_EQ(pager.label(), s.page);
        EXPECT_EQ(pager.buttons(), s.buttons);
        EXPECT_EQ(pager.followLastPage(), s.follow);
        // The page start follows from the page, for example page 4 at 100 per page starts at point
        // 300.
        EXPECT_EQ(pager.pageStart(), (s.page - 1) * 100);
    }
}

TEST(ChartPager, SetPageClamps)
{
    ChartPager pager;
    // setPage clamps to 1 through pageCount: 99 with 350 points becomes 4, and with 0 points the
    // single page makes any request page 1.
    pager.setPage(0, 350);
    EXPECT_EQ(pager.page(), 1);
    pager.setPage(-7, 350);
    EXPECT_EQ(pager.page(), 1);
    pager.setPage(3, 350);
    EXPECT_EQ(pager.page(), 3);
    pager.setPage(99, 350);
    EXPECT_EQ(pager.page(), 4);
    pager.setPage(2, 0);
    EXPECT_EQ(pager.page(), 1);
}

// After a clear the page stays where it was, beyond the one page left;
// the next command brings it back within the pages.
TEST(ChartPager, CommandsFromAPageBeyondThePoints)
{
    ChartPager pager;
    pager.setPage(4, 350);
    // One point leaves a single page, so Next from page 4 clamps down to page 1 instead of moving
    // to page 5.
    pager.next(1);
    EXPECT_EQ(pager.page(), 1);
    pager.setPage(4, 350);
    pager.previous(1);
    EXPECT_EQ(pager.page(), 1);
}

TEST(ChartPager, LargerPagesMoveThePageButNotTheLabel)
{
    ChartPager pager;
    pager.last(1000); // page 10 of 10
    ASSERT_EQ(pager.page(), 10);
    // 1000 points at 300 a page give ceil(1000/300) = 4 pages, so page 10 clamps to 4 while the
    // label keeps 10; the start is (4-1)*300 = 900.
    pager.setPointsPerPage(300, 1000); // 4 pages
    EXPECT_EQ(pager.page(), 4);
    EXPECT_EQ(pager.label(), 10);
    EXPECT_EQ(pager.pageStart(), 900);
    pager.setPointsPerPage(10, 1000); // more pages: the page stays
    EXPECT_EQ(pager.page(), 4);
    // At 10 per page there are 100 pages; followToLastPage returns that last page and updates the
    // label to it.
    EXPECT_EQ(pager.followToLastPage(1000), 100);
    EXPECT_EQ(pager.label(), 100);
}

// Accepted sizes run from 10 to 99999999. Anything below 10 is TooSmall with replacement "10", and
// from 100000000 up to the int limit it is TooLarge with replacement "100000000". Empty text,
// non-digits, and 2147483648, which is past the int range, are NotANumber with no replacement.
TEST(ChartPager, PageSizeTexts)
{
    using Kind = ChartPager::PageSizeInput::Kind;
    struct Case { const char *text; Kind kind; int value; const char *replacement; };
    const Case cases[] = {
        {"100", Kind::Accepted, 100, ""},
        {"10", Kind::Accepted, 10, ""},
        {"99999999", Kind::Accepted, 99999999, ""},
        {"9", Kind::TooSmall, 0, "10"},
        {"5", Kind::TooSmall, 0, "10"},
        {"0", Kind::TooSmall, 0, "10"},
        {"100000000", Kind::TooLarge, 0, "100000000"},
        {"2147483647", Kind::TooLarge, 0, "100000000"},
        {"", Kind::NotANumber, 0, ""},
        {"2147483648", Kind::NotANumber, 0, ""},
        {"1x", Kind::NotANumber, 0, ""},
    };
    for (const Case &c : cases) {
        const ChartPager::PageSizeInput in = ChartPager::readPageSizeText(QString::fromUtf8(c.text));
        SCOPED_TRACE(c.text);
        EXPECT_EQ(in.kind, c.kind);
        // The value is only meaningful for accepted text, so it is compared only then.
        if (c.kind == Kind::Accepted)
            EXPECT_EQ(in.value, c.value);
        EXPECT_EQ(in.replacement, QString::fromUtf8(c.replacement));
    }
    // The messages for the two out-of-range kinds are compared as exact text.
    EXPECT_EQ(ChartPager::readPageSizeText(QStringLiteral("5")).message, QStringLiteral("10以下は入力できません"));
    EXPECT_EQ(ChartPager::readPageSizeText(QStringLiteral("100000000")).message,
              QStringLiteral("100000000以上は入力できません"));
}

TEST(ChartData, ClearedSeriesHoldOneSamplePoint)
{
    ChartData data;
    data.append(0, 5.0f);
    data.append(1, 5.0f);
    // After clear, each series holds one sample point, so the first append goes to index 1 and the
    // count becomes 2.
    data.clear(0.0f);
    EXPECT_EQ(data.count(0), 1);
    EXPECT_EQ(data.count(1), 1);
    data.append(1, 42.0f);
    EXPECT_EQ(data.count(1), 2);
    EXPECT_EQ(data.value(1, 1), 42.0f);
}

// The tail gives both series the same values, one after the other: they
// are stored once, across chunk boundaries, and read back exactly.
TEST(ChartData, BothSeriesShareTheirValues)
{
    ChartData data;
    const std::int64_t n = 200000;
    for (std::int64_t i = 0; i < n; ++i) {
        const float v = static_cast<float>(i % 8001 - 4000);
        data.append(1, v);
        data.append(0, v);
    }
    EXPECT_TRUE(data.shared());
    // Counts are n+1 because of the sample point every series starts with.
    EXPECT_EQ(data.count(0), n + 1);
    EXPECT_EQ(data.count(1), n + 1);
    // Four bytes a point and a little: not two copies.
    EXPECT_LT(data.memoryBytes(), static_cast<std::size_t>(n) * 4 + 300000);

    std::vector<float> out(100000);
    const std::int64_t from = 65500; // straddles a chunk boundary
    data.copy(0, from, static_cast<std::int64_t>(out.size()), out.data());
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], static_cast<float>((from - 1 + static_cast<std::int64_t>(i)) % 8001 - 4000)) << i;
}

// Given different values for the same position, each series keeps its own.
TEST(ChartData, DifferentValuesSplitTheSeries)
{
    ChartData data;
    // Series 0 gets the same first ten values that series 1 already has, so the data stays shared.
    for (int i = 0; i < 70000; ++i)
        data.append(1, static_cast<float>(i));
    for (int i = 0; i < 10; ++i)
        data.append(0, static_cast<float>(i));
    EXPECT_TRUE(data.shared());
    // Index 11 of series 1 holds 10, so -1 at the same position splits the series. Series 0 then
    // counts 1 + 10 + 1 = 12 points, and series 1 keeps all 70000 of its values.
    data.append(0, -1.0f);
    EXPECT_FALSE(data.shared());
    EXPECT_EQ(data.count(0), 12);
    EXPECT_EQ(data.value(0, 11), -1.0f);
    EXPECT_EQ(data.value(0, 10), 9.0f);
    EXPECT_EQ(data.value(1, 11), 10.0f);
    EXPECT_EQ(data.value(1, 70000), 69999.0f);
    data.append(1, 7.0f);
    EXPECT_EQ(data.value(1, 70001), 7.0f);
    // A clear makes the two series shared again.
    data.clear();
    EXPECT_TRUE(data.shared());
}

} // namespace

namespace {

// Replays an update as a plot would: a replacing update first drops every tail point keyed at or
// after u.from, then the update's points are appended.
std::vector<ChartPageView::Point> applied(std::vector<ChartPageView::Point> points, const ChartPageView::Update &u)
{
    if (u.replace)
        while (!points.empty() && points.back().key >= u.from)
            points.pop_back();
    points.insert(points.end(), u.points, u.points + u.count);
    return points;
}

TEST(ChartPageView, SmallPagesArePlottedPointByPoint)
{
    ChartData data;
    for (int i = 1; i < 250; ++i)
        data.append(0, float(i * 3));
    ChartPageView view;
    // The loop fills indices 1 to 249, and a page starting at 200 reaches only to 249, which gives
    // 50 points with the first at key 200 and value 200*3 = 600. A page starting at 300 is past
    // the data and comes back empty.
    const auto points = view.load(data, 0, 200, 100);
    ASSERT_EQ(points.size(), 50u);
    EXPECT_EQ(points.front(), (ChartPageView::Point{200, 600}));
    EXPECT_EQ(points.back(), (ChartPageView::Point{249, 747}));
    EXPECT_EQ(view.load(data, 0, 300, 100).size(), 0u);
}

// A page of a million points: runs keep each stretch's extremes in order,
// and readings appended one by one give what a fresh load gives.
TEST(ChartPageView, LargePagesKeepEachRunsExtremes)
{
    ChartData data;
    auto value = [](std::int64_t i) { return float((i * 7919) % 8001 - 4000); };
    for (std::int64_t i = 1; i < 250000; ++i)
        data.append(0, value(i));
    ChartPageView view;
    // The data holds 250000 points, counting the sample point, on a million-point page. Each run
    // keeps at most two points, its minimum and maximum, so the count is bounded by twice
    // MaxBuckets and the keys rise strictly.
    auto points = view.load(data, 0, 0, 1000000);
    const std::int64_t run = view.runLength();
    EXPECT_EQ(run, 245);
    EXPECT_LE(points.size(), std::size_t(2 * ChartPageView::MaxBuckets));
    for (std::size_t i = 1; i < points.size(); ++i)
        ASSERT_LT(points[i - 1].key, points[i].key);
    // Run 3 holds its lowest and highest value.
    float lo = 1e9f, hi = -1e9f;
    // Run 3 covers indices 735 to 979 at a run length of 245.
    for (std::int64_t i = 3 * run; i < 4 * run; ++i) {
        lo = std::min(lo, data.value(0, i));
        hi = std::max(hi, data.value(0, i));
    }
    int found = 0;
    for (const auto &p : points)
        if (p.key >= 3 * run && p.key < 4 * run)
            found += (p.value == lo) + (p.value == hi);
    EXPECT_EQ(found, 2);

    // Appending 1000 readings one at a time and applying each update must reproduce exactly what a
    // fresh load of the grown data returns.
    for (std::int64_t i = 250000; i < 251000; ++i) {
        data.append(0, value(i));
        points = applied(points, view.append(i, value(i)));
    }
    ChartPageView fresh;
    EXPECT_EQ(points, fresh.load(data, 0, 0, 1000000));
}

} // namespace
