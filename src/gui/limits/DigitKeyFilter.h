#pragma once

#include <QObject>

// The key filter of the number fields RecordSITime and Maxrecord: a typed
// character reaches the field only when it is a digit or backspace. Keys
// that type nothing (arrows, Delete, Home, ...) pass; characters committed
// by an input method are filtered the same way, and the paste shortcut,
// which types a control character on the original system, is discarded.
class DigitKeyFilter : public QObject
{
    Q_OBJECT
public:
    explicit DigitKeyFilter(QObject *parent = nullptr);

    // Installs a filter on `field`, owned by it.
    static DigitKeyFilter *install(QObject *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
