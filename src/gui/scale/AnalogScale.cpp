#include "scale/AnalogScale.h"

#include "acquisition/MeterSession.h"

#include "protocol/ReadingState.h"
#include "scale/ScalePictures.h"
#include "scale/ScaleSurface.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

// Client area inset: an outer raised and an inner lowered bevel of 1 pixel.
constexpr int kBevel = 2;

const QColor kBlue(0, 0, 255);
// Where the layout puts the caption "x100": 40 pixels from the right edge
// of the panel at its stored width.
const QPoint kCaptionPlace(278, 10);
constexpr int kCaptionRightMargin = 40;
const QColor kRed(255, 0, 0);

QFont pixelFont(std::initializer_list<QString> families, int pixels, bool bold)
{
    QFont font;
    font.setFamilies(QStringList(families));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A dot of the face: the ellipse in the 2 x 2 box at p, outlined with a pen
// of the given width and filled white. At these sizes the white inside
// covers no pixel, so the dot is a filled disc around the box's centre: the
// box's four pixels for the thin pen, a little wider for the major ticks so
// they stand out beside the band, and the band's 4-pixel pen as a 4 x 4 dot.
void drawDot(QPainter &p, ScalePoint at, const QColor &color, int penWidth)
{
    const double radius = penWidth <= 1 ? 1.0 : penWidth == 2 ? 2.0 : 0.5 + penWidth / 2.0;
    p.setBrush(color);
    p.drawEllipse(QPointF(at.x + 1.0, at.y + 1.0), radius, radius);
}

// Cuts the segment a-b to the rectangle r (Liang-Barsky). Needles at angles
// near the horizontal reach far beyond the picture; the rasteriser's fixed
// point would overflow on them, and only the part near the picture shows.
bool clipSegment(QPointF &a, QPointF &b, const QRectF &r)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const QPointF start = a;
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

} // namespace

AnalogScale::AnalogScale(const ReadingState &state, QWidget *parent)
    : QFrame(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("KD"));
    setFrameStyle(QFrame::NoFrame);
    setContentsMargins(kBevel, kBevel, kBevel, kBevel);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    resize(318, 137);

    m_KD1 = new ScaleSurface(this);
    m_KD1->setGeometry(contentsRect());

    m_Label1 = new QLabel(QStringLiteral("x100"), this);
    m_Label1->setObjectName(QStringLiteral("Label1"));
    m_Label1->move(kCaptionPlace);
    m_Label1->adjustSize();

    auto toggle = [this](const char *name, bool plus) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setPixmap(ScalePictures::magnifier(plus));
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        label->hide();
        return label;
    };
    m_KdFd = toggle("KdFd", true);
    m_KdFd->setGeometry(264, 5, 25, 25);
    m_KdSx = toggle("KdSx", false);
    m_KdSx->setGeometry(288, 5, 25, 25);

    m_CONok = new QLabel(this);
    m_CONok->setObjectName(QStringLiteral("CONok"));
    m_CONok->setPixmap(ScalePictures::dataIndicator(true));
    m_CONok->setGeometry(5, 5, 25, 24);
    m_CONok->hide();
    m_CONokN = new QLabel(this);
    m_CONokN->setObjectName(QStringLiteral("CONokN"));
    m_CONokN->setPixmap(ScalePictures::dataIndicator(false));
    m_CONokN->setGeometry(5, 5, 25, 24);

    m_oltext = new QLabel(QStringLiteral("OL !!"), this);
    m_oltext->setObjectName(QStringLiteral("oltext"));
    m_oltext->setGeometry(109, 72, 113, 49);
    m_oltext->setAlignment(Qt::AlignCenter);
    m_oltext->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_oltext->setAutoFillBackground(true);
    QPalette alarm = m_oltext->palette();
    alarm.setColor(QPalette::Window, Qt::yellow);
    alarm.setColor(QPalette::WindowText, Qt::black);
    m_oltext->setPalette(alarm);
    m_oltext->setFont(pixelFont({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                 QStringLiteral("DejaVu Sans")},
                                35, true));
    m_oltext->hide();
}

const QImage &AnalogScale::bitmap() const
{
    return m_KD1->image();
}

bool AnalogScale::ensureSurface()
{
    const QSize client = contentsRect().size();
    if (client.isEmpty())
        return false;
    if (m_KD1->geometry() != contentsRect())
        m_KD1->setGeometry(contentsRect());
    QImage &image = m_KD1->image();
    if (image.size() != client) {
        // The bitmap follows the panel so the face is never shown stretched.
        image = QImage(client, QImage::Format_RGB32);
        image.fill(Qt::white);
        m_faceDrawn = false;
        m_needle.reset();
    }
    return true;
}

void AnalogScale::connectTo(MeterSession &session)
{
    connect(&session, &MeterSession::dataIndicatorOn, this, [this] { setDataIndicator(true); });
    connect(&session, &MeterSession::setAlarmVisible, this, &AnalogScale::setAlarmVisible);
    connect(&session, &MeterSession::KDrun, this, &AnalogScale::KDrun);
    connect(&session, &MeterSession::KDsetup, this, &AnalogScale::KDsetup);
}

void AnalogScale::KDsetup()
{
    if (!ensureSurface())
        return;
    drawFace();
    m_KD1->update();
}

void AnalogScale::drawFace()
{
    QImage &image = m_KD1->image();
    m_faceDrawn = true;
    // A fresh face has no needle to erase.
    m_needle.reset();

    const ScaleGeometry g(width(), height());
    const bool frequency = m_state.FrequencyMode;
    const QFont labelFont = scaleLabelFont();
    placeCaption(g, frequency, labelFont);
    if (!g.valid()) {
        image.fill(Qt::white);
        return;
    }

    // A meter that switches between frequency and the other functions has
    // the face drawn anew at every switch; the two faces are kept.
    const FaceKey key{image.size(), frequency, m_state.UpperLimit, m_state.SetMaxB, m_state.LowerLimit,
                      m_state.SetMinB};
    for (const auto &[known, face] : m_faces) {
        if (known == key && face.format() == image.format()) {
            image = face;
            return;
        }
    }
    image.fill(Qt::white);
    drawFaceDots(image, g, frequency, labelFont);
    if (m_faces.size() >= kKeptFaces)
        m_faces.erase(m_faces.begin());
    m_faces.emplace_back(key, image.copy());
}

void AnalogScale::drawFaceDots(QImage &image, const ScaleGeometry &g, bool frequency, const QFont &labelFont)
{
    const int n = ScaleGeometry::divisions(frequency);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setFont(labelFont);
    p.setBackground(Qt::white);
    p.setBackgroundMode(Qt::OpaqueMode);

    for (int i = 0; i <= n; ++i) {
        int penWidth = 1;
        QColor color = kBlue;
        if (i % 10 == 0) {
            penWidth = 2;
            color = kRed;
            if (const auto label = ScaleGeometry::label(i, frequency)) {
                const ScalePoint at = g.labelPoint(i, frequency);
                p.setPen(Qt::black);
                p.drawText(QRect(at.x, at.y, 200, 100), Qt::AlignLeft | Qt::AlignTop,
                           QString::fromLatin1(label->text));
                p.setPen(Qt::NoPen);
            }
        }
        drawDot(p, g.tickPoint(i, frequency), color, penWidth);
    }

    // The band always maps -4000..+4000 counts onto the whole arc.
    for (int i = 0; i <= ScaleGeometry::kBandSteps; ++i) {
        const bool beyond = ScaleGeometry::bandStepBeyondLimit(i, m_state.UpperLimit, m_state.SetMaxB,
                                                               m_state.LowerLimit, m_state.SetMinB);
        drawDot(p, g.bandPoint(i), beyond ? kRed : kBlue, 4);
    }
}

QFont AnalogScale::scaleLabelFont()
{
    // The labels' offsets were made for a narrow 11-pixel face; a condensed
    // one keeps "40" inside the picture at the right end.
    QFont font = pixelFont({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans Condensed"),
                            QStringLiteral("DejaVu Sans")},
                           11, false);
    font.setStretch(QFont::SemiCondensed);
    return font;
}

void AnalogScale::placeCaption(const ScaleGeometry &g, bool frequencyMode, const QFont &labelFont)
{
    // The face drawn for this size may have a label where the caption sits
    // (the "0" at some widths): ScaleGeometry finds it a clear place, in
    // bitmap pixels. The air to the sides keeps it from reading as one word
    // with a label ("0x100").
    m_Label1->adjustSize();
    const QFontMetrics metrics(labelFont);
    std::vector<ScaleBox> taken = g.faceBoxes(frequencyMode, [&](const char *text) {
        return ScaleSize{metrics.horizontalAdvance(QLatin1String(text)), metrics.height()};
    });
    const QPoint origin = contentsRect().topLeft();
    for (const QWidget *picture : {static_cast<QWidget *>(m_CONok), static_cast<QWidget *>(m_oltext)}) {
        const QRect r = picture->geometry().translated(-origin);
        taken.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    const QSize surface = contentsRect().size();
    const std::optional<ScalePoint> place = ScaleGeometry::captionPlace(
        {kCaptionPlace.x() - origin.x(), kCaptionPlace.y() - origin.y()},
        {width() - kCaptionRightMargin - origin.x(), kCaptionPlace.y() - origin.y()},
        {m_Label1->width(), m_Label1->height()}, {0, 0, surface.width(), surface.height()}, std::move(taken),
        {6, 2});
    if (place)
        m_Label1->move(place->x + origin.x(), place->y + origin.y());
    m_Label1->setVisible(place.has_value());
}

void AnalogScale::KDrun(int position)
{
    if (!ensureSurface())
        return;
    if (!m_faceDrawn)
        drawFace();
    m_lastPosition = position;

    const ScaleGeometry g(width(), height());
    if (!g.valid())
        return;
    // A steady reading leaves the needle where it is.
    const std::optional<ScaleNeedle> needle = g.needle(position, m_state.FrequencyMode);
    if (needle == m_needle)
        return;
    // The previous needle is painted over in the panel colour; the new one
    // never crosses the ticks, labels or band, so nothing else needs restoring.
    if (m_needle)
        drawNeedleLine(*m_needle, palette().color(QPalette::Window));
    m_needle = needle;
    if (m_needle)
        drawNeedleLine(*m_needle, Qt::black);
}

void AnalogScale::drawNeedleLine(const ScaleNeedle &needle, const QColor &color)
{
    QImage &image = m_KD1->image();
    QPointF a(needle.tip.x, needle.tip.y);
    QPointF b(needle.base.x, needle.base.y);
    // Only a needle lying almost flat has far-away ends; cutting them off a
    // good way outside the picture leaves the visible pixels as they were.
    constexpr double kFar = 30000.0;
    if (std::abs(a.x()) > kFar || std::abs(a.y()) > kFar || std::abs(b.x()) > kFar || std::abs(b.y()) > kFar) {
        const QRectF around = QRectF(image.rect()).adjusted(-16, -16, 16, 16);
        if (!clipSegment(a, b, around))
            return;
    }
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawLine(a, b);
    }
    const QRect dirty = QRectF(a, b).normalized().toAlignedRect().adjusted(-2, -2, 2, 2) & image.rect();
    if (!dirty.isEmpty())
        m_KD1->update(dirty);
}

void AnalogScale::KdFdClick()
{
    if (m_enlarged) {
        m_KdSx->hide();
        m_KdFd->show();
        m_enlarged = false;
        setGeometry(m_savedBounds);
        if (m_chartVisibility)
            m_chartVisibility(true);
        return;
    }
    m_KdFd->hide();
    m_KdSx->show();
    m_savedBounds = geometry();
    m_enlarged = true;
    const QRect outer = window()->frameGeometry();
    setGeometry(2, 28, outer.width() - 12, outer.height() - 80);
    raise();
    if (m_chartVisibility)
        m_chartVisibility(false);
}

void AnalogScale::KDResize()
{
    m_KdFd->move(width() - 30, 5);
    m_KdSx->move(width() - 30, 5);
}

void AnalogScale::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_KD1->setGeometry(contentsRect());
    KDResize();
    // Redraw the face for the new size right away (rather than stretching the
    // old one) and put the needle back where it was.
    if (m_faceDrawn && event->size() != event->oldSize()) {
        KDsetup();
        if (m_lastPosition)
            KDrun(*m_lastPosition);
    }
}

void AnalogScale::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    // Outer bevel raised, inner bevel lowered.
    p.setPen(light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    const QRect in = r.adjusted(1, 1, -1, -1);
    p.setPen(dark);
    p.drawLine(in.topLeft(), in.topRight());
    p.drawLine(in.topLeft(), in.bottomLeft());
    p.setPen(light);
    p.drawLine(in.bottomLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomRight());
}

bool AnalogScale::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_KdFd || watched == m_KdSx) && event->type() == QEvent::MouseButtonRelease) {
        KdFdClick();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void AnalogScale::setDataIndicator(bool dataArriving)
{
    // Only touch the pictures on a change: this runs on every frame.
    if (m_CONok->isHidden() == dataArriving) {
        m_CONok->setVisible(dataArriving);
        m_CONokN->setVisible(!dataArriving);
    }
}

bool AnalogScale::dataIndicatorShown() const
{
    return !m_CONok->isHidden();
}

void AnalogScale::setDataIndicatorHint(const QString &hint)
{
    if (hint == m_dataIndicatorHint)
        return;
    m_dataIndicatorHint = hint;
    // As rich text, Qt wraps a tooltip into lines a person reads; as plain
    // text the summary and its advice were one line a screen wide.
    const QString tip = hint.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(hint.toHtmlEscaped());
    m_CONok->setToolTip(tip);
    m_CONokN->setToolTip(tip);
}

QString AnalogScale::dataIndicatorHint() const
{
    return m_dataIndicatorHint;
}

void AnalogScale::setAlarmVisible(bool visible)
{
    if (m_oltext->isHidden() == visible)
        m_oltext->setVisible(visible);
}

bool AnalogScale::alarmVisible() const
{
    return !m_oltext->isHidden();
}
