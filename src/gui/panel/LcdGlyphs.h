#pragma once

#include <QChar>
#include <QFont>
#include <QRectF>
#include <QPointF>
#include <QString>

#include <optional>

class QPainter;

// The meter's LCD symbol font, drawn by the program itself. Captions and unit
// texts are stored in the font's characters ("*" ohm, "#" degrees Celsius,
// "@" the overload L, ...); these functions turn them into pictures on the
// panel and into readable text everywhere else. Stored data keeps the
// original characters.
class LcdGlyphs
{
public:
    // What a stored unit text reads as on the screen: "k*" -> "kΩ",
    // "uA" -> "µA", "#" -> "°C", "?" -> "°F", "+" -> "µ". Letters pass unchanged.
    static QString unitScreenText(const QString &stored);

    // One seven-segment position in `cell`: "0"-"9", "-" (middle bar) or "@"
    // (the overload L); anything else leaves the cell blank.
    static void drawSegmentDigit(QPainter &painter, const QRectF &cell, QChar c);

    // A caption of the symbol font in `rect` (the label's rectangle) at the
    // given character height: symbols as pictures, letters as LCD lettering.
    static void drawCaption(QPainter &painter, const QRectF &rect, const QString &caption,
                            int fontHeight, bool bold);

    // A glyph set at a given place rather than centred in its label: the
    // face, where its baseline starts, and the box its ink can cover (in the
    // coordinates the placement was made for).
    struct Placement
    {
        QFont font;
        QPointF origin;
        QRectF ink;
    };
    // A unit's prefix shown before its unit letter ("µF", "nF", "kΩ"), as
    // the face sets the two letters in a word: the face, size and weight of
    // the unit letter as drawCaption draws it alone in unitRect, on its
    // baseline, with the face's own spacing (and kerning) between the two.
    // Nothing for captions that are pictures rather than letters.
    static std::optional<Placement> prefixBeforeUnit(const QString &prefixCaption, const QString &unitCaption,
                                                     const QRectF &unitRect, int unitFontHeight, bool bold);
    // Draws a caption at a placement; `offset` moves the placement's
    // coordinates into the painter's.
    static void drawPlaced(QPainter &painter, const Placement &placement, const QString &caption,
                           const QPointF &offset);

    // The lettering face at a character height in pixels.
    static QFont letteringFont(int pixelHeight, bool bold);

    // True for a single character that the font draws as a picture.
    static bool isSymbol(QChar c);
};
