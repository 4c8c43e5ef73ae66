/*
 * Draws what an LCD panel shows. Digits are seven-segment figures built from bevelled polygons
 * sheared to lean right. A caption is either one symbol character drawn as a picture or Greek
 * letter, or text passed through UnitText::screenText and set in a condensed face shrunk to fit
 * its box. A prefix letter can be placed so it reads as one word with a unit letter. fittedFont
 * keeps its fitted fonts in one function-static list used by every caption, picture glyph and
 * prefixBeforeUnit call, and prefixBeforeUnit computes the Placement that drawPlaced later draws,
 * with an offset.
 */
#include "panel/LcdGlyphs.h"
#include "display/UnitText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <vector>

namespace {

// Segment bits: a top, b upper right, c lower right, d bottom, e lower left,
// f upper left, g middle.
enum : unsigned { A = 1, B = 2, C = 4, D = 8, E = 16, F = 32, G = 64 };

// Returns the lit segment bits: '0' to '9' come from the table, '-' is the middle bar only, '@' is
// bottom plus both left bars, and any other character is 0, which drawSegmentDigit draws as a
// blank cell. For example, '7' gives A|B|C.
unsigned segmentsOf(QChar c)
{
    static constexpr std::array<unsigned, 10> digits = {
        A | B | C | D | E | F, B | C, A | B | G | E | D, A | B | G | C | D, F | G | B | C,
        A | F | G | C | D, A | F | G | E | D | C, A | B | C, A | B | C | D | E | F | G,
        A | B | C | D | F | G,
    };
    // The range check comes first, so the index is always 0 to 9.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return digits[c.unicode() - '0'];
    if (c == QLatin1Char('-'))
        return G;
    if (c == QLatin1Char('@'))
        return D | E | F;
    return 0;
}

// A bevelled bar between two points on one axis, as LCD segments are cut.
QPolygonF horizontalSegment(qreal x1, qreal x2, qreal y, qreal t, qreal gap)
{
    // Six points with pointed ends on the line y, half the thickness above and below; gap pulls
    // both ends inward so neighbouring segments do not touch. With x1 0, x2 10, t 4 and gap 0.5,
    // the points run (0.5,y), (2.5,y-2), (7.5,y-2), (9.5,y) and back along y+2.
    const qreal h = t / 2;
    return QPolygonF({{x1 + gap, y}, {x1 + h + gap, y - h}, {x2 - h - gap, y - h},
                      {x2 - gap, y}, {x2 - h - gap, y + h}, {x1 + h + gap, y + h}});
}

QPolygonF verticalSegment(qreal y1, qreal y2, qreal x, qreal t, qreal gap)
{
    const qreal h = t / 2;
    return QPolygonF({{x, y1 + gap}, {x + h, y1 + h + gap}, {x + h, y2 - h - gap},
                      {x, y2 - gap}, {x - h, y2 - h - gap}, {x - h, y1 + h + gap}});
}

void fitFont(QFont &font, const QString &text, qreal width)
{
    // Steps down one pixel at a time until the text is at most one pixel wider than the width, but
    // never below 6 px, so in a very narrow box the text can still overrun.
    while (font.pixelSize() > 6 && QFontMetricsF(font).horizontalAdvance(text) > width + 1)
        font.setPixelSize(font.pixelSize() - 1);
}

// The lettering face for a text, shrunk until it fits the width. Panels
// repaint the same few captions over and over, so the answers are kept.
QFont fittedFont(const QString &text, int height, bool bold, qreal width)
{
    struct Key
    {
        QString text;
        int height;
        bool bold;
        int width;
        bool operator==(const Key &) const = default;
    };
    struct Entry
    {
        Key key;
        QFont font;
    };
    // Entries are searched in order and matched on text, height, weight and width rounded to whole
    // pixels. Once 256 are held, new requests are fitted on every call and not stored.
    static std::vector<Entry> cache;
    const Key key{text, height, bold, qRound(width)};
    for (const Entry &e : cache)
        if (e.key == key)
            return e.font;
    QFont font = LcdGlyphs::letteringFont(height, bold);
    fitFont(font, text, width);
    if (cache.size() < 256)
        cache.push_back({key, font});
    return font;
}

void drawText(QPainter &p, const QRectF &rect, const QString &text, int height, bool bold)
{
    p.setFont(fittedFont(text, height, bold, rect.width()));
    p.drawText(rect, Qt::AlignCenter, text);
}

// The glyphs of a character height sit in the middle of the label's line, a
// little below centre as the letters of the font do.
QRectF glyphBox(const QRectF &rect, qreal width, qreal height)
{
    // The box is centred exactly on the rectangle's centre and may be larger than the rectangle.
    const QPointF c = rect.center();
    return QRectF(c.x() - width / 2, c.y() - height / 2, width, height);
}

void drawDegree(QPainter &p, const QRectF &rect, int height, QChar letter)
{
    // The ring radius is at least 2.5 px and otherwise 9% of the height. With height 20 the radius
    // is 2.5, the pen 1.5, the box 12.4 px tall and the letter font 15 px, with the ring in the
    // box's top-left corner and the letter in the space to its right.
    const qreal ring = qMax<qreal>(2.5, height * 0.09);
    QRectF box = glyphBox(rect, rect.width(), height * 0.62);
    p.setPen(QPen(Qt::black, qMax<qreal>(1.5, height * 0.06)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(box.left() + ring + 1, box.top() + ring + 1), ring, ring);
    QRectF letterBox(box.left() + ring * 2 + 1, box.top(), box.width() - ring * 2 - 1, box.height());
    p.setFont(fittedFont(QString(letter), qRound(height * 0.75), true, letterBox.width()));
    p.setPen(Qt::black);
    p.drawText(letterBox, Qt::AlignCenter, QString(letter));
}

void drawDiode(QPainter &p, const QRectF &rect, int height)
{
    // Limited by the width less 4 and by 55% of the height. With width 20 and height 24 the size
    // is 13.2, so the triangle spans about 5.1 px either side of the centre.
    const qreal size = qMin(rect.width() - 4, height * 0.55);
    QRectF box = glyphBox(rect, rect.width() - 2, size);
    const qreal midY = box.center().y();
    const qreal triLeft = box.center().x() - size / 2.6;
    const qreal triRight = box.center().x() + size / 2.6;
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(box.left(), midY), QPointF(box.right(), midY));
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF({{triLeft, box.top()}, {triRight, midY}, {triLeft, box.bottom()}}));
    p.setPen(QPen(Qt::black, 3));
    // The cathode bar sits one pixel past the triangle's tip, 3 px wide.
    p.drawLine(QPointF(triRight + 1, box.top()), QPointF(triRight + 1, box.bottom()));
}

void drawBattery(QPainter &p, const QRectF &rect, int height)
{
    // An upright cell with its terminal at the top and two charge bars.
    const qreal w = qMin(rect.width() - 2, height * 0.3);
    const qreal h = height * 0.62;
    QRectF body = glyphBox(rect, w, h);
    // The top moves down 3 px to make room for the terminal drawn in the 3 px above the body.
    body.setTop(body.top() + 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(body);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(body.center().x() - w / 4, body.top() - 3, w / 2, 3));
    const qreal inset = 3;
    // Room is shared as three insets and three bar heights. Only two bars are drawn, from the
    // bottom up, so the top third stays empty.
    const qreal bar = (body.height() - inset * 3) / 3;
    p.drawRect(QRectF(body.left() + inset, body.bottom() - inset - bar, body.width() - 2 * inset, bar));
    p.drawRect(QRectF(body.left() + inset, body.bottom() - 2 * inset - 2 * bar, body.width() - 2 * inset, bar));
}

void drawHold(QPainter &p, const QRectF &rect, int height)
{
    // A boxed H: the reading is frozen.
    const qreal w = rect.width() - 2;
    // Capping the height at the width plus 2 keeps the frame close to square in tall labels.
    QRectF box = glyphBox(rect, w, qMin<qreal>(w + 2, height * 0.55));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(box.adjusted(1, 1, -1, -1));
    // The letter's height is 4 px less than the box's so it stays inside the 2 px frame.
    p.setFont(fittedFont(QStringLiteral("H"), qRound(box.height() - 4), true, box.width()));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("H"));
}

void drawRecord(QPainter &p, const QRectF &rect, int height)
{
    // A ring around a dot, the usual recording mark.
    const qreal d = qMin(rect.width() - 3, height * 0.45);
    QRectF ring = glyphBox(rect, d, d);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 2));
    p.drawEllipse(ring);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    // Insetting 28% on each side leaves a dot 44% of the ring's diameter.
    p.drawEllipse(ring.adjusted(d * 0.28, d * 0.28, -d * 0.28, -d * 0.28));
}

void drawBolt(QPainter &p, const QRectF &rect, int height)
{
    const qreal w = rect.width() - 2;
    QRectF b = glyphBox(rect, w, height * 0.6);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    // The zigzag's two middle steps are offset 2 px above and below the centre line, so the bolt's
    // halves overlap by 4 px.
    p.drawPolygon(QPolygonF({{b.left() + w * 0.65, b.top()}, {b.left(), b.center().y() + 2},
                             {b.center().x(), b.center().y() + 2}, {b.left() + w * 0.3, b.bottom()},
                             {b.right(), b.center().y() - 2}, {b.center().x(), b.center().y() - 2}}));
}

void drawPulse(QPainter &p, const QRectF &rect, int height)
{
    // A square wave: the pulse (duty) function.
    QRectF b = glyphBox(rect, rect.width() - 3, height * 0.42);
    QPainterPath path;
    // The path is low for the first quarter, high for the second, low for the third and high for
    // the last.
    const qreal step = b.width() / 4;
    path.moveTo(b.left(), b.bottom());
    path.lineTo(b.left() + step, b.bottom());
    path.lineTo(b.left() + step, b.top());
    path.lineTo(b.left() + 2 * step, b.top());
    path.lineTo(b.left() + 2 * step, b.bottom());
    path.lineTo(b.left() + 3 * step, b.bottom());
    path.lineTo(b.left() + 3 * step, b.top());
    path.lineTo(b.right(), b.top());
    p.setBrush(Qt::NoBrush);
    // The square cap and mitre join keep the wave's corners sharp.
    p.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(path);
}

} // namespace

QString LcdGlyphs::unitScreenText(const QString &stored)
{
    return UnitText::screenText(stored);
}

bool LcdGlyphs::isSymbol(QChar c)
{
    // These ten characters are the ones drawCaption replaces with a picture or a Greek letter when
    // one stands alone as a caption.
    switch (c.unicode()) {
    case '*': case '#': case '?': case '+': case ')': case '$':
    case '"': case '!': case '(': case '&':
        return true;
    default:
        return false;
    }
}

QFont LcdGlyphs::letteringFont(int pixelHeight, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setStyleHint(QFont::SansSerif);
    font.setStretch(QFont::Condensed);
    // Never below 6 px, the same floor fitFont keeps.
    font.setPixelSize(qMax(6, pixelHeight));
    font.setBold(bold);
    return font;
}

void LcdGlyphs::drawSegmentDigit(QPainter &painter, const QRectF &cell, QChar c)
{
    const unsigned on = segmentsOf(c);
    if (!on)
        return;
    const qreal w = cell.width();
    const qreal h = cell.height();
    // Example: a cell 20 by 36 gives stroke 4.6, gap 0.6 (its minimum), slant 2.4, left 2.3, right
    // 15.3, top 2.3, mid 18 and bottom 33.7; the slant is taken off the right so the lean stays
    // inside the cell.
    const qreal t = qMax<qreal>(2, w * 0.23);
    const qreal gap = qMax<qreal>(0.6, t * 0.12);
    const qreal slant = w * 0.12; // the digits lean right like a meter's
    const qreal left = t / 2, right = w - t / 2 - slant;
    const qreal top = t / 2, mid = h / 2, bottom = h - t / 2;

    std::array<std::pair<unsigned, QPolygonF>, 7> segments = {{
        {A, horizontalSegment(left, right, top, t, gap)},
        {B, verticalSegment(top, mid, right, t, gap)},
        {C, verticalSegment(mid, bottom, right, t, gap)},
        {D, horizontalSegment(left, right, bottom, t, gap)},
        {E, verticalSegment(mid, bottom, left, t, gap)},
        {F, verticalSegment(top, mid, left, t, gap)},
        {G, horizontalSegment(left, right, mid, t, gap)},
    }};

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (auto &[bit, polygon] : segments) {
        if (!(on & bit))
            continue;
        // A point shifts right by the full slant at the top and by none at the bottom, then moves
        // into the cell. Polygons are transformed in place, which works because each one is used
        // once.
        for (QPointF &pt : polygon)
            pt = QPointF(cell.left() + pt.x() + slant * (1 - pt.y() / h), cell.top() + pt.y());
        painter.drawPolygon(polygon);
    }
    painter.restore();
}

void LcdGlyphs::drawCaption(QPainter &painter, const QRectF &rect, const QString &caption,
                            int fontHeight, bool bold)
{
    // An empty caption draws nothing and leaves the painter untouched.
    if (caption.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::black);
    // Only a caption that is one symbol character becomes a picture: '*' is Ω, '+' is µ, '#' and
    // '?' are degrees C and F, then diode, battery, hold, record, bolt and pulse. Longer captions
    // containing these characters are drawn as text.
    if (caption.size() == 1 && isSymbol(caption.at(0))) {
        switch (caption.at(0).unicode()) {
        // Ω and µ are letters of a unit: the weight of the letters beside them.
        case '*': drawText(painter, rect, QString(QChar(0x03A9)), fontHeight, bold); break;
        case '+': drawText(painter, rect, QString(QChar(0x00B5)), fontHeight, bold); break;
        case '#': drawDegree(painter, rect, fontHeight, QLatin1Char('C')); break;
        case '?': drawDegree(painter, rect, fontHeight, QLatin1Char('F')); break;
        case ')': drawDiode(painter, rect, fontHeight); break;
        case '$': drawBattery(painter, rect, fontHeight); break;
        case '"': drawHold(painter, rect, fontHeight); break;
        case '!': drawRecord(painter, rect, fontHeight); break;
        case '(': drawBolt(painter, rect, fontHeight); break;
        case '&': drawPulse(painter, rect, fontHeight); break;
        }
    } else {
        drawText(painter, rect, unitScreenText(caption), fontHeight, bold);
    }
    painter.restore();
}

namespace {

// The letters a caption stands for when it is set in a unit's word: "µ" for
// the symbol "+", "Ω" for "*", letters as they are; nothing for a picture.
QString unitLetters(const QString &caption)
{
    // A lone '*' or '+' gives its Greek letter; a lone picture symbol gives an empty string.
    if (caption.size() == 1 && LcdGlyphs::isSymbol(caption.at(0))) {
        const bool letter = caption.at(0) == QLatin1Char('*') || caption.at(0) == QLatin1Char('+');
        return letter ? LcdGlyphs::unitScreenText(caption) : QString();
    }
    return LcdGlyphs::unitScreenText(caption);
}

} // namespace

std::optional<LcdGlyphs::Placement> LcdGlyphs::prefixBeforeUnit(const QString &prefixCaption,
                                                                const QString &unitCaption, const QRectF &unitRect,
                                                                int unitFontHeight, bool bold)
{
    const QString prefix = unitLetters(prefixCaption);
    const QString unit = unitLetters(unitCaption);
    // Nothing is placed when either caption has no letters, such as a picture symbol or an empty
    // caption.
    if (prefix.isEmpty() || unit.isEmpty())
        return std::nullopt;
    // The unit letter where drawCaption centres it in its label: the text
    // formatting's own box gives its line's left end and top.
    const QFont font = fittedFont(unit, unitFontHeight, bold, unitRect.width());
    // fittedFont is called as drawCaption's text path calls it, so the metrics match the font the
    // unit was drawn with, and a cached entry is usually found.
    const QFontMetricsF metrics(font);
    const QRectF unitLine = metrics.boundingRect(unitRect, Qt::AlignCenter, unit);
    // The prefix's advance in the word, kerning with the unit included.
    const qreal advance = metrics.horizontalAdvance(prefix + unit) - metrics.horizontalAdvance(unit);
    // The origin is a baseline point: the unit's top plus the ascent, moved left by the prefix's
    // advance. With the unit line at left 30 and an advance of 7, the prefix starts at x 23.
    const QPointF origin(unitLine.left() - advance, unitLine.top() + metrics.ascent());
    // The rectangle is the prefix's bounding box moved from its own baseline origin to where it is
    // drawn.
    return Placement{font, origin, metrics.boundingRect(prefix).translated(origin)};
}

void LcdGlyphs::drawPlaced(QPainter &painter, const Placement &placement, const QString &caption,
                           const QPointF &offset)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::black);
    painter.setFont(placement.font);
    // Text is drawn at a baseline point, matching how the origin was computed; a picture caption
    // gives no letters and so draws nothing.
    painter.drawText(placement.origin + offset, unitLetters(caption));
    painter.restore();
}
