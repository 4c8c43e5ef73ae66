#pragma once

#include <cstdint>

// The printed log's banded layout, in millimetres, and the page breaking that
// follows from it. Pure numbers, so the pagination can be checked without a
// printer and the painter only has to place what this decides.
namespace ReportLayout {

// Paper A4 portrait with 10 mm margins all round.
inline constexpr double PaperWidthMm = 210.0;
inline constexpr double PaperHeightMm = 297.0;
inline constexpr double MarginMm = 10.0;
inline constexpr double PrintableWidthMm = PaperWidthMm - 2 * MarginMm;   // 190
inline constexpr double PrintableHeightMm = PaperHeightMm - 2 * MarginMm; // 277

inline constexpr double PageHeaderHeightMm = 10.58;
inline constexpr double ColumnHeaderHeightMm = 10.58;
inline constexpr double DetailHeightMm = 6.61;
inline constexpr double PageFooterHeightMm = 10.58;

// Title label: a fixed-width box centred across the page header.
inline constexpr double TitleTopMm = 2.12;
inline constexpr double TitleWidthMm = 35.45;
inline constexpr double TitleHeightMm = 4.50;

inline constexpr double ColumnHeaderTopMm = 4.23;
inline constexpr double DetailTopMm = 2.12;
inline constexpr double FooterLeftMm = 8.47;
inline constexpr double FooterTopMm = 4.23;

enum class Face { Arial, Gothic };

struct Label
{
    const char *text; // UTF-8
    double leftMm;
    Face face;
};

inline constexpr Label ColumnHeadings[6] = {
    {"No", 8.47, Face::Arial},
    {"時間 ", 33.87, Face::Gothic},
    {"DC/AC", 64.29, Face::Arial},
    {"数値", 99.48, Face::Gothic},
    {"単位", 132.29, Face::Gothic},
    {"オート/マニュアル", 154.52, Face::Gothic},
};

// Left edges of the detail fields No, Time, DC/AC, Value, Unit, AUTO.
inline constexpr double DetailFieldLeftMm[6] = {8.47, 33.87, 65.62, 99.48, 131.23, 162.98};

inline constexpr const char *TitleText = "The Data Print Title";
inline constexpr const char *FooterText = "The Data Print Foot";

// Top of the page footer: it sits at the bottom of the printable area.
inline constexpr double FooterBandTopMm = PrintableHeightMm - PageFooterHeightMm;
// Top of the first detail band on every page.
inline constexpr double FirstDetailTopMm = PageHeaderHeightMm + ColumnHeaderHeightMm;

// Detail bands that fit between the column header and the page footer.
int rowsPerPage();
// Pages for a log of `rows` rows; an empty log prints no page at all.
int pageCount(std::int64_t rows);
// First row (0-based) printed on `page` and how many rows that page holds.
std::int64_t firstRowOfPage(int page);
int rowsOnPage(int page, std::int64_t rows);
// Top of the detail band of the `slot`-th row on a page.
double detailTopMm(int slot);

} // namespace ReportLayout
