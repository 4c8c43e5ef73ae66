#pragma once

#include <QObject>

#include <functional>

class QCheckBox;
class QLineEdit;
class QWidget;
struct ReadingState;

// The limit entry on Panel3: the fields Setmax and SetMin with their check
// boxes SetMaxB ("上限設定") and SetMinB ("下限設定"). Every change of a
// field's text (each keystroke) and every click of a check box sets the
// limit in the reading state and has the analog scale redrawn, so the alarm
// and the scale's red band always agree with what the fields show.
class LimitControls : public QObject
{
public:
    // Creates the four controls on `panel`. `KDsetup` redraws the scale's face.
    LimitControls(QWidget *panel, ReadingState &state, std::function<void(int)> KDsetup);

    // Change handlers of Setmax/SetMaxB and SetMin/SetMinB.
    void SetmaxExit();
    void SetMinExit();
    // Key filter of both fields: a character that may not be typed is set to
    // the null character (discarded).
    static void SetmaxKeyPress(QChar &key);

    QLineEdit *Setmax() const { return m_Setmax; }
    QLineEdit *SetMin() const { return m_SetMin; }
    QCheckBox *SetMaxB() const { return m_SetMaxB; }
    QCheckBox *SetMinB() const { return m_SetMinB; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void limitExit(QLineEdit *field, QCheckBox *box, float &limit, bool &active);

    ReadingState &m_state;
    std::function<void(int)> m_KDsetup;
    QLineEdit *m_Setmax = nullptr;
    QLineEdit *m_SetMin = nullptr;
    QCheckBox *m_SetMaxB = nullptr;
    QCheckBox *m_SetMinB = nullptr;
};
