/*
 * Shows the program's messages as modal Qt message boxes over the active window, titled with the
 * application's display name.
 */
#include "MessageBoxSink.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QString boxTitle()
{
    return QApplication::applicationDisplayName();
}

} // namespace

void MessageBoxSink::showMessage(const QString &text)
{
    // Plain messages and information use the same information box.
    QMessageBox::information(QApplication::activeWindow(), boxTitle(), text, QMessageBox::Ok);
}

void MessageBoxSink::showInformation(const QString &text)
{
    QMessageBox::information(QApplication::activeWindow(), boxTitle(), text, QMessageBox::Ok);
}

void MessageBoxSink::showError(const QString &text)
{
    QMessageBox::critical(QApplication::activeWindow(), boxTitle(), text, QMessageBox::Ok);
}

bool MessageBoxSink::askYesNo(const QString &text)
{
    // No is the default button, so the result is true only when the user picks Yes.
    return QMessageBox::question(QApplication::activeWindow(), boxTitle(), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}
