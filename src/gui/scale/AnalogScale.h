#pragma once

#include "display/ScaleGeometry.h"

#include <QFrame>
#include <QImage>
#include <QRect>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class MeterSession;
class QLabel;
class ScaleSurface;
struct ReadingState;

// The analog scale panel KD: a moving-pointer meter beside the LCD panel.
// KD1 inside it holds the bitmap with the face (tick dots, labels, the limit
// band) and the needle. KDsetup draws the face, KDrun moves the needle; the
// needle is drawn into the same bitmap, so a frame costs two short lines and
// never a redraw of the face.
//
// The panel also carries the data indicator pictures CONok/CONokN, the alarm
// panel oltext, the caption "x100" and the two (hidden) toggles of the
// enlarged view. Limits and the frequency mode are read from the decoder's
// state on every call.
class AnalogScale : public QFrame
{
public:
    explicit AnalogScale(const ReadingState &state, QWidget *parent = nullptr);

    // Takes the scale's steps of each reading's tail from the session: the
    // data indicator, the alarm panel, the needle and the face.
    void connectTo(MeterSession &session);

    // Redraws the whole face at the panel's current size; the needle is gone
    // until the next KDrun.
    void KDsetup();
    // Erases the previous needle and draws the one for this scale position
    // (400 = zero; 0..800 the normal arc, -100..900 in the frequency mode).
    void KDrun(int position);
    // Either toggle image: opens or closes the enlarged view.
    void KdFdClick();
    // Keeps the toggle images at the panel's right edge.
    void KDResize();

    // CONok shown (readings arriving) or CONokN shown.
    void setDataIndicator(bool dataArriving);
    bool dataIndicatorShown() const;
    // The hint of both pictures: the link's state and what to do, in a line.
    void setDataIndicatorHint(const QString &hint);
    QString dataIndicatorHint() const;
    // The "OL !!" panel.
    void setAlarmVisible(bool visible);
    bool alarmVisible() const;

    // Called with false when the enlarged view opens (the trend chart hides)
    // and with true when it closes.
    void setChartVisibilityHandler(std::function<void(bool)> handler)
    {
        m_chartVisibility = std::move(handler);
    }
    bool enlarged() const { return m_enlarged; }

    // The drawing surface as it stands (for tests, screenshots and printing).
    const QImage &bitmap() const;
    // The needle as last drawn, in bitmap pixels; nothing after a face redraw.
    std::optional<ScaleNeedle> needle() const { return m_needle; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool ensureSurface();
    void drawFace();
    void drawFaceDots(QImage &image, const ScaleGeometry &g, bool frequency, const QFont &labelFont);
    static QFont scaleLabelFont();
    void placeCaption(const ScaleGeometry &g, bool frequencyMode, const QFont &labelFont);
    void drawNeedleLine(const ScaleNeedle &needle, const QColor &color);

    const ReadingState &m_state;
    ScaleSurface *m_KD1 = nullptr;
    QLabel *m_Label1 = nullptr;
    QLabel *m_KdFd = nullptr;
    QLabel *m_KdSx = nullptr;
    QLabel *m_CONok = nullptr;
    QLabel *m_CONokN = nullptr;
    QString m_dataIndicatorHint;
    QLabel *m_oltext = nullptr;

    std::optional<ScaleNeedle> m_needle;
    // Position of the last KDrun, so a resize can put the needle back.
    std::optional<int> m_lastPosition;
    bool m_faceDrawn = false;

    // Faces drawn before, by what they show.
    struct FaceKey
    {
        QSize size;
        bool frequency;
        float upper;
        bool upperActive;
        float lower;
        bool lowerActive;
        bool operator==(const FaceKey &) const = default;
    };
    static constexpr std::size_t kKeptFaces = 2;
    std::vector<std::pair<FaceKey, QImage>> m_faces;
    bool m_enlarged = false;
    QRect m_savedBounds;
    std::function<void(bool)> m_chartVisibility;
};
