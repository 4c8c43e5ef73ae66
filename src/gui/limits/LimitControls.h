#pragma once

#include "recording/Limits.h"

#include <QObject>

class QCheckBox;
class QLineEdit;
class QWidget;

// The limit entry on Panel3: the fields Setmax and SetMin with their check
// boxes SetMaxB ("上限設定") and SetMinB ("下限設定"). Every change of a
// field's text (each keystroke) and every click of a check box sets the
// limit and asks for the analog scale's face, so the alarm and the scale's
// red band always agree with what the fields show.
class LimitControls : public QObject
{
    Q_OBJECT
public:
    // Creates the four controls on `panel`.
    explicit LimitControls(QWidget *panel);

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
    const Limits::Settings &settings() const { return m_settings; }

signals:
    // The limits as the fields and boxes now set them.
    void limitsChanged(const Limits::Settings &settings);
    // After a change: the scale's face is to be drawn again (KDsetup).
    void faceChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void limitExit(QLineEdit *field, QCheckBox *box, float &limit, bool &active);

    Limits::Settings m_settings;
    QLineEdit *m_Setmax = nullptr;
    QLineEdit *m_SetMin = nullptr;
    QCheckBox *m_SetMaxB = nullptr;
    QCheckBox *m_SetMinB = nullptr;
};
