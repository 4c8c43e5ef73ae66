/*
 * Holds the chart's paging state. Each command clamps the page against the page count from P and
 * rewrites the label. Only last turns following on; first, previous and next turn it off, and
 * followToLastPage leaves following and the buttons as they are.
 */
#include "recording/ChartPager.h"

#include "base/IntegerText.h"

#include <algorithm>

ChartPager::PageSizeInput ChartPager::readPageSizeText(const QString &text)
{
    PageSizeInput input;
    const std::optional<int> value = parseInt32(text.toStdString());
    if (!value) {
        input.kind = PageSizeInput::NotANumber;
    } else if (*value >= MinPointsPerPage && *value < PointsPerPageLimit) {
        input.kind = PageSizeInput::Accepted;
        input.value = *value;
    } else if (*value >= PointsPerPageLimit) {
        input.kind = PageSizeInput::TooLarge;
        input.message = QStringLiteral("100000000以上は入力できません");
        input.replacement = QStringLiteral("100000000");
    } else {
        input.kind = PageSizeInput::TooSmall;
        input.message = QStringLiteral("10以下は入力できません");
        input.replacement = QStringLiteral("10");
    }
    return input;
}

std::int64_t ChartPager::pageCount(std::int64_t points, int pointsPerPage)
{
    // Rounds up and keeps at least one page: 250 points at 100 per page give 3, and no points give
    // 1. A page size below 1 counts as 1.
    const std::int64_t n = std::max(pointsPerPage, 1);
    return std::max<std::int64_t>(1, (points + n - 1) / n);
}

void ChartPager::setPage(std::int64_t page, std::int64_t points)
{
    m_page = std::clamp<std::int64_t>(page, 1, pageCount(points));
}

void ChartPager::setPointsPerPage(int pointsPerPage, std::int64_t points)
{
    m_pointsPerPage = pointsPerPage;
    const std::int64_t pages = pageCount(points);
    // Only moves the page back; a page still in range stays where it is.
    if (pages < m_page)
        m_page = pages;
}

void ChartPager::first(std::int64_t points)
{
    m_buttons = {false, false, true, true};
    setPage(1, points);
    m_label = m_page;
    m_follow = false;
}

void ChartPager::previous(std::int64_t points)
{
    // On page 1 only the buttons are reset.
    if (m_page == 1) {
        m_buttons = {false, false, true, true};
    } else {
        setPage(m_page - 1, points);
        m_buttons.BtNext = true;
        m_buttons.BTlast = true;
    }
    m_label = m_page;
    m_follow = false;
}

void ChartPager::next(std::int64_t points)
{
    // On the last page only next and last are disabled; either way, first and previous end up
    // enabled.
    if (m_page == pageCount(points)) {
        m_buttons.BtNext = false;
        m_buttons.BTlast = false;
    } else {
        setPage(m_page + 1, points);
    }
    m_buttons.BtFirst = true;
    m_buttons.BTPrevious = true;
    m_label = m_page;
    m_follow = false;
}

void ChartPager::last(std::int64_t points)
{
    m_buttons = {true, true, false, false};
    setPage(pageCount(points), points);
    m_label = m_page;
    m_follow = true;
}

std::int64_t ChartPager::followToLastPage(std::int64_t points)
{
    setPage(pageCount(points), points);
    m_label = m_page;
    return m_page;
}
