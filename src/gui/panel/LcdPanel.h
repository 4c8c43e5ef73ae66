#pragma once

#include "protocol/LcdState.h"

#include <QFrame>

#include <array>
#include <utility>

class GlyphLabel;

// The mimic LCD panel "Panel1": the sign, four digits (five, narrower, for a
// meter that shows five), three points (four) and the annunciators of the meter's display, each a child widget named after its
// control and placed where the meter's LCD has it. Renders an LcdState;
// setting the same state again repaints nothing.
class LcdPanel : public QFrame
{
public:
    explicit LcdPanel(QWidget *parent = nullptr);

    void render(const LcdState &state);

    QWidget *element(LcdElement e) const { return m_elements[static_cast<std::size_t>(e)]; }
    // The symbol-font caption of a label element (empty for the points).
    QString caption(LcdElement e) const;
    // The fifth digit ("LcdDe", shown on a five-digit display only) and the
    // point after the fourth ("LcdP4").
    QString fifthCaption() const;
    QWidget *fifthDigit() const;
    QWidget *fourthPoint() const { return m_fourthPoint; }

    static const QColor &panelColor();

private:
    // A prefix shown with a unit letter of its line is set before it as in
    // a word, in the letter's face; alone, it is drawn in its own label.
    void placeUnitPrefixes();
    void layOutDigits(bool five);

    std::array<QWidget *, kLcdElementCount> m_elements{};
    // The label elements (null for the three points).
    std::array<GlyphLabel *, kLcdElementCount> m_labels{};
    // The prefix and unit labels each line of units shows as a word.
    std::array<std::pair<GlyphLabel *, GlyphLabel *>, 2> m_unitWords{};
    GlyphLabel *m_fifthDigit = nullptr;
    QWidget *m_fourthPoint = nullptr;
    bool m_fiveDigits = false;
};
