#include "panel/LcdPanel.h"

#include "panel/LcdGlyphs.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <optional>
#include <span>
#include <utility>

namespace {

enum class Kind { Digit, Sign, Point, Glyph, Arial };

struct ElementLayout
{
    LcdElement element;
    Kind kind;
    int left, top, width, height;
    int fontHeight;
    bool bold;
    bool opaque;
    const char *caption;
};

// Positions in the panel's client coordinates, as the meter's LCD is laid out.
constexpr ElementLayout kElements[] = {
    {LcdElement::LcdFH, Kind::Sign, 5, 20, 26, 112, 100, false, false, "-"},
    {LcdElement::LcdDa, Kind::Digit, 40, 20, 38, 112, 100, false, false, "3"},
    {LcdElement::LcdDb, Kind::Digit, 88, 20, 38, 112, 100, false, false, "9"},
    {LcdElement::LcdDc, Kind::Digit, 136, 20, 38, 112, 100, false, false, "9"},
    {LcdElement::LcdDd, Kind::Digit, 184, 20, 38, 112, 100, false, false, "9"},
    {LcdElement::LcdP1, Kind::Point, 79, 105, 7, 8, 0, false, false, ""},
    {LcdElement::LcdP2, Kind::Point, 127, 105, 7, 8, 0, false, false, ""},
    {LcdElement::LcdP3, Kind::Point, 176, 105, 7, 8, 0, false, false, ""},
    {LcdElement::LcdAuto, Kind::Glyph, 8, 11, 59, 21, 19, true, false, "AUTO"},
    {LcdElement::LCDRS, Kind::Glyph, 70, 11, 30, 21, 19, true, true, "RS"},
    {LcdElement::LCD232C, Kind::Arial, 98, 15, 34, 16, 14, true, true, "232C"},
    {LcdElement::LcdAC, Kind::Glyph, 6, 38, 32, 23, 21, true, false, "AC"},
    {LcdElement::LcdDc1, Kind::Glyph, 5, 38, 33, 23, 21, true, false, "DC"},
    {LcdElement::LCDBF, Kind::Glyph, 136, 8, 21, 27, 24, false, false, "%"},
    {LcdElement::LCDHold, Kind::Glyph, 160, -2, 19, 39, 35, false, false, "\""},
    {LcdElement::LCDRec, Kind::Glyph, 184, 3, 19, 36, 32, false, false, "!"},
    {LcdElement::LCDBATT, Kind::Glyph, 208, 0, 12, 39, 35, false, false, "$"},
    {LcdElement::LcdRPM, Kind::Glyph, 230, 11, 47, 21, 19, true, false, "RPM"},
    {LcdElement::LCDTRMST, Kind::Glyph, 230, 10, 14, 21, 19, true, false, "T"},
    {LcdElement::LCDTRMS, Kind::Glyph, 241, 16, 31, 14, 12, true, false, "RMS"},
    {LcdElement::LCDBT, Kind::Glyph, 232, 33, 11, 39, 35, false, false, "("},
    {LcdElement::LCDCS, Kind::Glyph, 248, 33, 24, 36, 32, false, false, "#"},
    {LcdElement::LCDFS, Kind::Glyph, 248, 33, 23, 36, 32, false, false, "?"},
    {LcdElement::LCDDI, Kind::Glyph, 248, 33, 31, 32, 29, false, false, ")"},
    {LcdElement::LCDFm, Kind::Glyph, 248, 31, 25, 36, 32, false, false, "&"},
    {LcdElement::LCDM1, Kind::Glyph, 230, 57, 20, 27, 24, false, false, "M"},
    {LcdElement::LCDk, Kind::Glyph, 238, 55, 14, 30, 27, false, false, "k"},
    {LcdElement::LCDHz, Kind::Glyph, 248, 58, 29, 27, 24, false, false, "Hz"},
    {LcdElement::LCDohm, Kind::Glyph, 256, 54, 19, 32, 29, false, false, "*"},
    {LcdElement::LCDu, Kind::Glyph, 240, 75, 16, 36, 32, false, false, "+"},
    {LcdElement::Lcdm, Kind::Glyph, 232, 81, 20, 27, 24, false, false, "m"},
    {LcdElement::LCDn, Kind::Glyph, 240, 82, 13, 27, 24, false, false, "n"},
    {LcdElement::LcdV, Kind::Glyph, 256, 83, 16, 27, 24, false, false, "V"},
    {LcdElement::LCDA, Kind::Glyph, 256, 82, 16, 27, 24, false, false, "A"},
    {LcdElement::LCDF, Kind::Glyph, 256, 82, 15, 27, 24, false, false, "F"},
};
static_assert(std::size(kElements) == kLcdElementCount);

// The two lines of units beside the digits: a prefix and a unit letter of
// one line make one word ("kΩ", "MHz"; "µF", "nF", "mV").
constexpr LcdElement kUpperPrefixes[] = {LcdElement::LCDM1, LcdElement::LCDk};
constexpr LcdElement kUpperUnits[] = {LcdElement::LCDohm, LcdElement::LCDHz};
constexpr LcdElement kLowerPrefixes[] = {LcdElement::LCDu, LcdElement::Lcdm, LcdElement::LCDn};
constexpr LcdElement kLowerUnits[] = {LcdElement::LcdV, LcdElement::LCDA, LcdElement::LCDF};
struct UnitLine
{
    std::span<const LcdElement> prefixes;
    std::span<const LcdElement> units;
};
constexpr UnitLine kUnitLines[] = {{kUpperPrefixes, kUpperUnits}, {kLowerPrefixes, kLowerUnits}};

// Where a digit's segments sit inside its 38 x 112 label: the bottom bar
// level with the decimal points, the top clear of the annunciator row.
const QRectF kDigitCell(2, 18, 33, 75);
// A narrower label keeps the margins: the same face, narrower.
QRectF digitCell(int labelWidth)
{
    return QRectF(kDigitCell.left(), kDigitCell.top(), labelWidth - 5, kDigitCell.height());
}

// A five-digit display: the same five positions between the sign and the
// units, each a little narrower, the points in the gaps between them.
constexpr int kFiveLeft = 34;
constexpr int kFivePitch = 38;
constexpr int kFiveWidth = 31;
QRect fiveDigitRect(int i)
{
    return QRect(kFiveLeft + i * kFivePitch, 20, kFiveWidth, 112);
}
QRect fiveDigitPointRect(int afterDigit)
{
    return QRect(kFiveLeft + (afterDigit - 1) * kFivePitch + kFiveWidth, 105, 7, 8);
}
// The fifth digit's own label and the point after the fourth; both hidden on
// a four-digit display.
constexpr ElementLayout kFifthDigit = {LcdElement::LcdDd, Kind::Digit, 186, 20, 31, 112, 100, false, false, ""};
constexpr ElementLayout kFourthPoint = {LcdElement::LcdP3, Kind::Point, 179, 105, 7, 8, 0, false, false, ""};
// The sign shares the digits' height and bar thickness.
const QRectF kSignCell(-3, 18, 33, 75);

} // namespace

// One label of the panel drawn with the symbol font's glyphs. Its caption
// is the text it shows, as on the original panel; setting the same caption
// again costs nothing.
class GlyphLabel : public QWidget
{
public:
    GlyphLabel(const ElementLayout &layout, QWidget *parent)
        : QWidget(parent), m_layout(layout), m_text(QString::fromLatin1(layout.caption))
    {
        setObjectName(QString::fromLatin1(lcdElementName(layout.element).data(),
                                          lcdElementName(layout.element).size()));
        setGeometry(layout.left, layout.top, layout.width, layout.height);
        if (layout.kind == Kind::Arial) {
            QFont font(QStringLiteral("Arial"));
            font.setPixelSize(layout.fontHeight);
            font.setBold(layout.bold);
            setFont(font);
        }
    }

    const ElementLayout &layout() const { return m_layout; }
    const QString &text() const { return m_text; }

    // Set while this label is a unit's prefix shown before the unit letter
    // (the placement is in the panel's coordinates): the label grows to
    // hold the glyph where the word puts it. Nothing draws it alone again,
    // in its stored place.
    void setPlacement(const std::optional<LcdGlyphs::Placement> &placement)
    {
        QRect bounds(m_layout.left, m_layout.top, m_layout.width, m_layout.height);
        if (placement)
            bounds |= placement->ink.toAlignedRect().adjusted(-1, -1, 1, 1);
        m_placement = placement;
        m_picture = QPixmap();
        if (geometry() != bounds)
            setGeometry(bounds);
        update();
    }
    // A digit moved or narrowed for a five-digit display.
    void setCell(const QRect &bounds)
    {
        if (geometry() == bounds)
            return;
        setGeometry(bounds);
        m_picture = QPixmap();
        update();
    }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        update(inkRect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Neighbours overlap, so a label is painted again whenever a digit
        // beside it changes; the picture of its caption is kept and reused.
        const qreal ratio = devicePixelRatioF();
        if (m_picture.isNull() || m_pictureText != m_text || m_picture.devicePixelRatio() != ratio) {
            // Digits share their pictures: there are a dozen of them, and a
            // reading changes two or three digits.
            const bool shared = m_layout.kind == Kind::Digit || m_layout.kind == Kind::Sign;
            const QString key = shared ? QStringLiteral("dmm-lcd/%1/%2x%3/%4/%5")
                                             .arg(int(m_layout.kind))
                                             .arg(width())
                                             .arg(height())
                                             .arg(ratio)
                                             .arg(m_text)
                                       : QString();
            if (!shared || !QPixmapCache::find(key, &m_picture)) {
                m_picture = QPixmap((QSizeF(size()) * ratio).toSize());
                m_picture.setDevicePixelRatio(ratio);
                m_picture.fill(m_layout.opaque ? LcdPanel::panelColor() : QColor(Qt::transparent));
                QPainter painter(&m_picture);
                drawCaption(painter);
                painter.end();
                if (shared)
                    QPixmapCache::insert(key, m_picture);
            }
            m_pictureText = m_text;
        }
        QPainter p(this);
        p.drawPixmap(0, 0, m_picture);
    }

private:
    // Where the caption can put ink: a digit's segments leave the top and
    // bottom of its tall label clear, and a digit changes with every reading.
    QRect inkRect() const
    {
        switch (m_layout.kind) {
        case Kind::Digit:
            return digitCell(width()).toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
        case Kind::Sign:
            return kSignCell.toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
        default:
            return rect();
        }
    }

    void drawCaption(QPainter &p) const
    {
        switch (m_layout.kind) {
        case Kind::Digit:
            if (!m_text.isEmpty())
                LcdGlyphs::drawSegmentDigit(p, digitCell(width()), m_text.at(0));
            break;
        case Kind::Sign:
            if (!m_text.isEmpty())
                LcdGlyphs::drawSegmentDigit(p, kSignCell, m_text.at(0));
            break;
        case Kind::Arial:
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setPen(Qt::black);
            p.setFont(font());
            p.drawText(rect(), Qt::AlignCenter, m_text);
            break;
        case Kind::Glyph:
            if (m_placement)
                LcdGlyphs::drawPlaced(p, *m_placement, m_text, -QPointF(pos()));
            else
                LcdGlyphs::drawCaption(p, QRectF(rect()), m_text, m_layout.fontHeight, m_layout.bold);
            break;
        case Kind::Point:
            break;
        }
    }

    const ElementLayout &m_layout;
    std::optional<LcdGlyphs::Placement> m_placement;
    QString m_text;
    QPixmap m_picture;
    QString m_pictureText;
};

namespace {

// A decimal point: a small square drawn with a wide pen, i.e. solid black.
class PointShape : public QWidget
{
public:
    PointShape(const ElementLayout &layout, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QString::fromLatin1(lcdElementName(layout.element).data(),
                                          lcdElementName(layout.element).size()));
        setGeometry(layout.left, layout.top, layout.width, layout.height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 1, width() - 1, height() - 2), Qt::black);
    }
};

} // namespace

const QColor &LcdPanel::panelColor()
{
    static const QColor color(0x91, 0xBC, 0xFD);
    return color;
}

LcdPanel::LcdPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Panel1"));
    setGeometry(3, 31, 283, 129);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, panelColor());
    setPalette(pal);

    for (const ElementLayout &layout : kElements) {
        QWidget *w = nullptr;
        if (layout.kind == Kind::Point) {
            w = new PointShape(layout, this);
        } else {
            auto *label = new GlyphLabel(layout, this);
            m_labels[static_cast<std::size_t>(layout.element)] = label;
            w = label;
        }
        m_elements[static_cast<std::size_t>(layout.element)] = w;
    }
    m_fifthDigit = new GlyphLabel(kFifthDigit, this);
    m_fifthDigit->setObjectName(QStringLiteral("LcdDe"));
    m_fifthDigit->setText(QString());
    m_fifthDigit->hide();
    m_fourthPoint = new PointShape(kFourthPoint, this);
    m_fourthPoint->setObjectName(QStringLiteral("LcdP4"));
    m_fourthPoint->hide();
    render(LcdState());
}

void LcdPanel::layOutDigits(bool five)
{
    m_fiveDigits = five;
    const std::size_t first = static_cast<std::size_t>(LcdElement::LcdDa);
    const std::size_t firstPoint = static_cast<std::size_t>(LcdElement::LcdP1);
    for (std::size_t i = 0; i < 4; ++i) {
        const ElementLayout &l = kElements[first + i];
        m_labels[first + i]->setCell(five ? fiveDigitRect(int(i)) : QRect(l.left, l.top, l.width, l.height));
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const ElementLayout &l = kElements[firstPoint + i];
        m_elements[firstPoint + i]->setGeometry(five ? fiveDigitPointRect(int(i) + 1)
                                                     : QRect(l.left, l.top, l.width, l.height));
    }
    m_fifthDigit->setCell(fiveDigitRect(4));
    m_fourthPoint->setGeometry(fiveDigitPointRect(4));
}

void LcdPanel::placeUnitPrefixes()
{
    auto shown = [this](std::span<const LcdElement> elements) -> GlyphLabel * {
        for (LcdElement e : elements)
            if (!m_elements[static_cast<std::size_t>(e)]->isHidden())
                return m_labels[static_cast<std::size_t>(e)];
        return nullptr;
    };
    for (std::size_t line = 0; line < std::size(kUnitLines); ++line) {
        GlyphLabel *prefix = shown(kUnitLines[line].prefixes);
        GlyphLabel *unit = prefix ? shown(kUnitLines[line].units) : nullptr;
        const std::pair<GlyphLabel *, GlyphLabel *> word{prefix, unit};
        if (word == m_unitWords[line])
            continue;
        // The prefix that stood in this line before is drawn alone again.
        if (m_unitWords[line].first && m_unitWords[line].first != prefix)
            m_unitWords[line].first->setPlacement(std::nullopt);
        m_unitWords[line] = word;
        if (!prefix)
            continue;
        std::optional<LcdGlyphs::Placement> placement;
        if (unit) {
            const ElementLayout &u = unit->layout();
            placement = LcdGlyphs::prefixBeforeUnit(prefix->text(), unit->text(),
                                                    QRectF(u.left, u.top, u.width, u.height), u.fontHeight, u.bold);
        }
        prefix->setPlacement(placement);
    }
}

QString LcdPanel::caption(LcdElement e) const
{
    const GlyphLabel *label = m_labels[static_cast<std::size_t>(e)];
    return label ? label->text() : QString();
}

void LcdPanel::render(const LcdState &state)
{
    bool changed = false;
    for (std::size_t i = 0; i < kLcdElementCount; ++i) {
        QWidget *w = m_elements[i];
        // Only a change of visibility reaches the widget, so a steady display costs nothing.
        const bool shown = state.visible[i];
        if (w->isHidden() == shown) {
            w->setVisible(shown);
            changed = true;
        }
    }
    if (changed)
        placeUnitPrefixes();
    // Only a meter that shows five digits moves them; the four-digit panel
    // stays exactly as laid out.
    const bool five = !state.fifthDigit.empty();
    if (five != m_fiveDigits)
        layOutDigits(five);
    const std::size_t first = static_cast<std::size_t>(LcdElement::LcdDa);
    for (std::size_t i = 0; i < state.digits.size(); ++i) {
        const std::string &digit = state.digits[i];
        m_labels[first + i]->setText(QString::fromLatin1(digit.data(), qsizetype(digit.size())));
    }
    m_fifthDigit->setText(QString::fromLatin1(state.fifthDigit.data(), qsizetype(state.fifthDigit.size())));
    if (m_fifthDigit->isHidden() == five)
        m_fifthDigit->setVisible(five);
    const bool fourthPoint = five && state.fourthPoint;
    if (m_fourthPoint->isHidden() == fourthPoint)
        m_fourthPoint->setVisible(fourthPoint);
}

QWidget *LcdPanel::fifthDigit() const
{
    return m_fifthDigit;
}

QString LcdPanel::fifthCaption() const
{
    return m_fifthDigit->text();
}
