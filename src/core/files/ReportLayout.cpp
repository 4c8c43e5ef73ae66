#include "files/ReportLayout.h"

#include <algorithm>

namespace ReportLayout {

int rowsPerPage()
{
    // A band is placed while it still fits above the footer; the tolerance
    // keeps a band that fits exactly from being pushed over by rounding.
    constexpr double tolerance = 1e-9;
    int n = 0;
    while (FirstDetailTopMm + (n + 1) * DetailHeightMm <= FooterBandTopMm + tolerance)
        ++n;
    return n;
}

int pageCount(std::int64_t rows)
{
    if (rows <= 0)
        return 0;
    const std::int64_t perPage = rowsPerPage();
    return int((rows + perPage - 1) / perPage);
}

std::int64_t firstRowOfPage(int page)
{
    return std::int64_t(page) * rowsPerPage();
}

int rowsOnPage(int page, std::int64_t rows)
{
    if (page < 0)
        return 0;
    const std::int64_t left = rows - firstRowOfPage(page);
    return int(std::clamp<std::int64_t>(left, 0, rowsPerPage()));
}

double detailTopMm(int slot)
{
    return FirstDetailTopMm + slot * DetailHeightMm;
}

} // namespace ReportLayout
