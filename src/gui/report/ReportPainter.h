#pragma once

#include "store/LogTable.h"

#include <vector>

class QPainter;

// Draws one page of the printed log: page header, column header, the page's
// detail bands and the page footer. The painter's origin is the top-left
// corner of the printable area (as QPainter on a QPrinter gives it); sizes
// follow the paint device's resolution, so the same page comes out alike on a
// printer, a PDF file or a preview image.
namespace ReportPainter {

// `rows` are the rows of this page, in order (at most rowsPerPage()).
void paintPage(QPainter &painter, int pageIndex, const std::vector<LogRow> &rows);

// The six texts a row prints, left to right ("Nval" is never printed).
QString fieldText(const LogRow &row, int column);

} // namespace ReportPainter
