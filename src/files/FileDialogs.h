#pragma once

#include <QString>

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

// The real dialogs (QFileDialog).
class QtFileDialogs : public FileDialogs
{
public:
    QString getSaveFileName(QWidget *parent, const QString &filter, const QString &defaultSuffix) override;
    QString getOpenFileName(QWidget *parent, const QString &filter) override;
};
