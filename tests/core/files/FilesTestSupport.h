#pragma once

#include "files/FileDialogs.h"
#include "store/LogTable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Rows numbered 1..n with plausible readings.
std::vector<LogRow> sampleRows(int n);

// Runs a program and returns its standard output; empty on failure.
QString runTool(const QString &program, const QStringList &arguments);

// Answers the file dialogs with prepared names and records what was asked.
class ScriptedFileDialogs : public FileDialogs
{
public:
    QString getSaveFileName(const QString &filter, const QString &defaultSuffix) override
    {
        saveFilter = filter;
        saveSuffix = defaultSuffix;
        return saveAnswer;
    }
    QString getOpenFileName(const QString &filter) override
    {
        openFilter = filter;
        return openAnswer;
    }

    QString saveAnswer;
    QString openAnswer;
    QString saveFilter;
    QString saveSuffix;
    QString openFilter;
};
