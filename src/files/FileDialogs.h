#pragma once

#include <QAbstractFileIconProvider>
#include <QString>

class QFileDialog;
class QWidget;

// The file dialogs of the data file commands, behind an interface so tests
// can answer them without a modal dialog. An empty result means cancelled.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;

    // A save dialog that starts with an empty file name, appends
    // `defaultSuffix` to a name without one and asks before replacing a file.
    virtual QString getSaveFileName(QWidget *parent, const QString &filter, const QString &defaultSuffix) = 0;
    virtual QString getOpenFileName(QWidget *parent, const QString &filter) = 0;
};

// Icons and type names from the file's name alone. Qt's default provider
// reads a file to guess its type; opening and closing the log table's file
// that way would cost this process its lock on it, and reading some files
// under /proc never ends.
class NameOnlyIconProvider : public QAbstractFileIconProvider
{
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;
};

// The real dialogs (QFileDialog).
class QtFileDialogs : public FileDialogs
{
public:
    QString getSaveFileName(QWidget *parent, const QString &filter, const QString &defaultSuffix) override;
    QString getOpenFileName(QWidget *parent, const QString &filter) override;

    // What every dialog of the program gets: Qt's own, looking at names only.
    void configure(QFileDialog &dialog);

private:
    NameOnlyIconProvider m_icons;
};
