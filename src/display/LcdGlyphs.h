#pragma once

#include <QChar>
#include <QFont>
#include <QRectF>
#include <QString>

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

    // The lettering face at a character height in pixels.
    static QFont letteringFont(int pixelHeight, bool bold);

    // True for a single character that the font draws as a picture.
    static bool isSymbol(QChar c);
};
