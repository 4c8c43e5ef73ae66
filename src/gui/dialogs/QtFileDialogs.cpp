/*
 * Opens Qt's own save and open dialogs over the given parent. Each dialog is set up by configure
 * with an icon provider that judges files by name only.
 */
#include "dialogs/QtFileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMimeDatabase>
#include <QStyle>

QIcon NameOnlyIconProvider::icon(IconType type) const
{
    // Only two icons, chosen by kind, so no file is read to pick one.
    return QApplication::style()->standardIcon(type == Folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

QIcon NameOnlyIconProvider::icon(const QFileInfo &info) const
{
    return icon(info.isDir() ? Folder : File);
}

QString NameOnlyIconProvider::type(const QFileInfo &info) const
{
    if (info.isDir())
        return QStringLiteral("フォルダー");
    // By the name alone: guessing from the contents would open the file.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    // isDefault means the extension matched no type, so the generic ファイル is shown.
    return mime.isDefault() ? QStringLiteral("ファイル") : mime.comment();
}

QtFileDialogs::QtFileDialogs(QWidget *parent)
    : m_parent(parent)
{
}

void QtFileDialogs::configure(QFileDialog &dialog)
{
    // Qt's own dialog, so no other toolkit's looks into the files either.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The provider is a member, so it lives as long as this object; the dialogs here are locals of
    // its methods.
    dialog.setIconProvider(&m_icons);
}

QString QtFileDialogs::getSaveFileName(const QString &filter, const QString &defaultSuffix)
{
    QFileDialog dialog(m_parent, QStringLiteral("名前を付けて保存"), QString(), filter);
    configure(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // Saving over an existing file asks first.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // The name field starts empty.
    dialog.selectFile(QString());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty string when nothing was selected, the same result as a cancel.
    return dialog.selectedFiles().value(0);
}

QString QtFileDialogs::getOpenFileName(const QString &filter)
{
    QFileDialog dialog(m_parent, QStringLiteral("開く"), QString(), filter);
    configure(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}
