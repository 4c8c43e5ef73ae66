/*
 * QtFileDialogs turns each request into a modal QFileDialog, runs it with exec, and returns the
 * first selected path, or an empty string when the dialog is closed without being accepted.
 */
#include "files/FileDialogs.h"

#include <QFileDialog>

QString QtFileDialogs::getSaveFileName(QWidget *parent, const QString &filter, const QString &defaultSuffix)
{
    QFileDialog dialog(parent, QStringLiteral("名前を付けて保存"), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // Clearing DontConfirmOverwrite makes the dialog ask before replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.selectFile(QString());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty string rather than failing when the list is empty.
    return dialog.selectedFiles().value(0);
}

QString QtFileDialogs::getOpenFileName(QWidget *parent, const QString &filter)
{
    QFileDialog dialog(parent, QStringLiteral("開く"), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}
