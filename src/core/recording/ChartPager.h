#pragma once

#include <QString>

#include <cstdint>

// The trend chart's paging: the points per page, the current page, the
// page label (the caption of Bt10), whether the chart follows its last page
// as readings arrive, and which paging buttons are enabled. Every command
// takes P, the number of points of the series on show, because the page
// count follows it.
class ChartPager
{
public:
    static constexpr int DefaultPointsPerPage = 100;
    static constexpr int MinPointsPerPage = 10;
    static constexpr int PointsPerPageLimit = 100000000; // first refused value

    struct Buttons
    {
        bool BtFirst = true;
        bool BTPrevious = true;
        bool BtNext = true;
        bool BTlast = true;
        bool operator==(const Buttons &) const = default;
    };

    // What a text of Maxrecord means for the page size.
    struct PageSizeInput
    {
        enum Kind { Accepted, TooLarge, TooSmall, NotANumber };
        Kind kind = NotANumber;
        int value = 0;         // the page size when accepted
        QString message;       // for TooLarge and TooSmall
        QString replacement;   // the text the field gets instead
    };
    static PageSizeInput readPageSizeText(const QString &text);

    static std::int64_t pageCount(std::int64_t points, int pointsPerPage);
    std::int64_t pageCount(std::int64_t points) const { return pageCount(points, m_pointsPerPage); }

    int pointsPerPage() const { return m_pointsPerPage; }
    std::int64_t page() const { return m_page; }
    // Index of the first point of the current page.
    std::int64_t pageStart() const { return (m_page - 1) * m_pointsPerPage; }
    std::int64_t label() const { return m_label; }
    bool followLastPage() const { return m_follow; }
    void setFollowLastPage(bool on) { m_follow = on; }
    const Buttons &buttons() const { return m_buttons; }

    // Clamps to 1 .. number of pages.
    void setPage(std::int64_t page, std::int64_t points);
    // A new page size from Maxrecord; moves the page back when there are now
    // fewer pages than the page number. The label is left as it was.
    void setPointsPerPage(int pointsPerPage, std::int64_t points);

    void first(std::int64_t points);
    void previous(std::int64_t points);
    void next(std::int64_t points);
    void last(std::int64_t points);
    // A reading while following: to the last page, label rewritten.
    std::int64_t followToLastPage(std::int64_t points);

private:
    int m_pointsPerPage = DefaultPointsPerPage;
    std::int64_t m_page = 1;
    std::int64_t m_label = 1;
    bool m_follow = true;
    Buttons m_buttons;
};
