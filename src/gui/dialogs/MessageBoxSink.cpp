/*
 * Shows the program's messages and questions as modal Qt message boxes, parented to the active
 * window and titled with a fixed program name. askChoice builds its box by hand so that its
 * buttons get Japanese labels.
 */
#include "dialogs/MessageBoxSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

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
    // activeWindow is null when no window of the application is active; the box then has no
    // parent.
    QMessageBox::information(QApplication::activeWindow(), boxTitle(), text, QMessageBox::Ok);
}

// The same box as showMessage: both are information boxes with only OK.
void MessageBoxSink::showInformation(const QString &text)
{
    QMessageBox::information(QApplication::activeWindow(), boxTitle(), text, QMessageBox::Ok);
}

void MessageBoxSink::showError(const QString &text)
{
    QMessageBox::critical(QApplication::activeWindow(), boxTitle(), text, QMessageBox::Ok);
}

bool MessageBoxSink::askYesNo(const QString &text, bool defaultYes)
{
    // Only a Yes answer returns true; any other way of closing the box gives false.
    return QMessageBox::question(QApplication::activeWindow(), boxTitle(), text,
                                 QMessageBox::Yes | QMessageBox::No, defaultYes ? QMessageBox::Yes : QMessageBox::No)
           == QMessageBox::Yes;
}

MessageSink::Answer MessageBoxSink::askChoice(const QString &text, Buttons buttons, Answer defaultAnswer)
{
    QMessageBox box(QMessageBox::Question, boxTitle(), text, QMessageBox::NoButton, QApplication::activeWindow());
    // SaveDiscardCancel gets the Save and Discard roles; any other Buttons value gets Yes and No.
    const bool save = buttons == Buttons::SaveDiscardCancel;
    QPushButton *yes = box.addButton(save ? QMessageBox::Save : QMessageBox::Yes);
    QPushButton *no = box.addButton(save ? QMessageBox::Discard : QMessageBox::No);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    if (save) {
        yes->setText(QStringLiteral("保存"));
        no->setText(QStringLiteral("破棄"));
    } else {
        yes->setText(QStringLiteral("はい"));
        no->setText(QStringLiteral("いいえ"));
    }
    cancel->setText(QStringLiteral("キャンセル"));
    // A defaultAnswer other than Yes or No makes Cancel the default.
    box.setDefaultButton(defaultAnswer == Answer::Yes ? yes : defaultAnswer == Answer::No ? no : cancel);
    // Escape and the title bar's close box: nothing happens.
    box.setEscapeButton(cancel);
    box.exec();
    // Compared against the button objects because the buttons were added by hand; Escape reports
    // cancel, so it falls through to Cancel.
    if (box.clickedButton() == yes)
        return Answer::Yes;
    if (box.clickedButton() == no)
        return Answer::No;
    return Answer::Cancel;
}
