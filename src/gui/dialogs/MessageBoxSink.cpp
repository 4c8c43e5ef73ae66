#include "dialogs/MessageBoxSink.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// The program's name, whatever the binary is called; the window's own
// title names the meter model and is empty for some models.
QString boxTitle()
{
    return QStringLiteral("dmmlink");
}

} // namespace

void MessageBoxSink::showMessage(const QString &text)
{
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
    return QMessageBox::question(QApplication::activeWindow(), boxTitle(), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}
