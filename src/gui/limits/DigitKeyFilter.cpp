/*
 * Filters key presses and input-method commits on a field so that only characters accepted by
 * MeasurementLog::RecordSITimeKeyPress are typed. Returning true swallows a key; everything else
 * goes on to QObject's default handling.
 */
#include "limits/DigitKeyFilter.h"

#include "recording/MeasurementLog.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

DigitKeyFilter::DigitKeyFilter(QObject *parent)
    : QObject(parent)
{
}

DigitKeyFilter *DigitKeyFilter::install(QObject *field)
{
    auto *filter = new DigitKeyFilter(field);
    field->installEventFilter(filter);
    return filter;
}

bool DigitKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Checked before the key code, so the paste shortcut is swallowed whatever it would type.
        if (key->matches(QKeySequence::Paste))
            return true;
        switch (key->key()) {
        case Qt::Key_Delete:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // These keys pass without the character check below, even though their text may be a
            // control character.
            return QObject::eventFilter(watched, event);
        default:
            break;
        }
        const QString text = key->text();
        // One refused character swallows the whole key press; a key with empty text passes.
        for (const QChar c : text)
            if (!MeasurementLog::RecordSITimeKeyPress(c))
                return true;
    } else if (event->type() == QEvent::InputMethod) {
        auto *im = static_cast<QInputMethodEvent *>(event);
        QString kept;
        for (const QChar c : im->commitString())
            if (MeasurementLog::RecordSITimeKeyPress(c))
                kept += c;
        // The commit is rewritten only when something was dropped, and it keeps the original
        // replacement range.
        if (kept != im->commitString())
            im->setCommitString(kept, im->replacementStart(), im->replacementLength());
    }
    return QObject::eventFilter(watched, event);
}
