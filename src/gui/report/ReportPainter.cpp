#include "report/ReportPainter.h"

#include "files/ReportLayout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace ReportPainter {
namespace {

using namespace ReportLayout;

QFont reportFont(Face face)
{
    QFont font;
    // The report names Windows faces; fall back to faces with the same
    // metrics, then to whatever fontconfig offers for the script.
    if (face == Face::Arial)
        font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                          QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK JP")});
    else
        font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                          QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                          QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(10.0);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

class PageCanvas
{
public:
    explicit PageCanvas(QPainter &painter)
        : m_painter(painter)
        , m_dotsPerMm(painter.device()->logicalDpiY() / 25.4)
        , m_arial(reportFont(Face::Arial), painter.device())
        , m_gothic(reportFont(Face::Gothic), painter.device())
    {
    }

    // A left-aligned label that grows with its text, on an opaque white
    // background, with its box's top-left corner at (left, top) in mm.
    void label(const QString &text, double leftMm, double topMm, Face face)
    {
        if (text.isEmpty())
            return;
        m_painter.setFont(face == Face::Arial ? m_arial : m_gothic);
        const QFontMetricsF metrics(m_painter.font(), m_painter.device());
        const QRectF box(leftMm * m_dotsPerMm, topMm * m_dotsPerMm, metrics.horizontalAdvance(text),
                         metrics.height());
        m_painter.fillRect(box, Qt::white);
        m_painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
    }

    // A fixed-size box with its text centred; a text wider than the box
    // still prints in full rather than being cut.
    void centredLabel(const QString &text, double leftMm, double topMm, double widthMm, double heightMm)
    {
        m_painter.setFont(m_arial);
        const QRectF box(leftMm * m_dotsPerMm, topMm * m_dotsPerMm, widthMm * m_dotsPerMm, heightMm * m_dotsPerMm);
        m_painter.fillRect(box, Qt::white);
        m_painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
    }

private:
    QPainter &m_painter;
    double m_dotsPerMm;
    QFont m_arial;
    QFont m_gothic;
};

} // namespace

QString fieldText(const LogRow &row, int column)
{
    switch (column) {
    case 0: return QString::number(row.no);
    case 1: return row.time;
    case 2: return row.dcac;
    case 3: return row.value;
    case 4: return row.unit;
    case 5: return row.autoText;
    }
    return {};
}

void paintPage(QPainter &painter, int pageIndex, const std::vector<LogRow> &rows)
{
    Q_UNUSED(pageIndex); // every page looks alike: the bands carry no page number
    painter.save();
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PageCanvas canvas(painter);

    canvas.centredLabel(QString::fromUtf8(TitleText), (PrintableWidthMm - TitleWidthMm) / 2, TitleTopMm,
                        TitleWidthMm, TitleHeightMm);

    const double headingTop = PageHeaderHeightMm + ColumnHeaderTopMm;
    for (const Label &heading : ColumnHeadings)
        canvas.label(QString::fromUtf8(heading.text), heading.leftMm, headingTop, heading.face);

    const int bands = std::min<int>(int(rows.size()), rowsPerPage());
    for (int slot = 0; slot < bands; ++slot) {
        const double top = detailTopMm(slot) + DetailTopMm;
        for (int column = 0; column < 6; ++column)
            canvas.label(fieldText(rows[slot], column), DetailFieldLeftMm[column], top, Face::Arial);
    }

    canvas.label(QString::fromUtf8(FooterText), FooterLeftMm, FooterBandTopMm + FooterTopMm, Face::Arial);
    painter.restore();
}

} // namespace ReportPainter
