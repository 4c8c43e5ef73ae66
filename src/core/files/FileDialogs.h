#pragma once

#include <QString>

// The file dialogs of the data file commands, behind an interface so tests
// can answer them without a modal dialog. An empty result means cancelled.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;

    // A save dialog that starts with an empty file name, appends
    // `defaultSuffix` to a name without one and asks before replacing a file.
    virtual QString getSaveFileName(const QString &filter, const QString &defaultSuffix) = 0;
    virtual QString getOpenFileName(const QString &filter) = 0;
};
