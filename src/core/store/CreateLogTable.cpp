/*
 * Runs the create command through LogTable::createFile, printing the reason to stderr with status
 * 1 on failure, else the file's absolute path with status 0.
 */
#include "store/CreateLogTable.h"

#include "store/LogTable.h"

#include <QFileInfo>

#include <cstdio>

int createLogTableCommand(const QString &path)
{
    QString error;
    if (!LogTable::createFile(path, &error)) {
        std::fprintf(stderr, "dmmlink: cannot create the log table: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("created log table %s\n", QFileInfo(path).absoluteFilePath().toLocal8Bit().constData());
    return 0;
}
