#pragma once

#include "files/FileDialogs.h"

#include <QAbstractFileIconProvider>

class QFileDialog;
class QWidget;

// Icons and type names from the file's name alone. Qt's default provider
// reads a file to guess its type; opening and closing the log table's file
// that way is needless work on a table held open, and reading some files
// under /proc never ends.
class NameOnlyIconProvider : public QAbstractFileIconProvider
{
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;
};

// The real dialogs (QFileDialog), over `parent`.
class QtFileDialogs : public FileDialogs
{
public:
    explicit QtFileDialogs(QWidget *parent = nullptr);

    QString getSaveFileName(const QString &filter, const QString &defaultSuffix) override;
    QString getOpenFileName(const QString &filter) override;

    // What every dialog of the program gets: Qt's own, looking at names only.
    void configure(QFileDialog &dialog);

private:
    QWidget *m_parent;
    NameOnlyIconProvider m_icons;
};
