// A second program for the table tests: opens a log table in a process of
// its own, so the tests see the file lock and a crash as another program
// would.
//   logtable-probe open PATH        exit 0 when the table opens, else 3 and
//                                   the engine's message on standard output
//   logtable-probe hold PATH ROWS   opens, appends ROWS rows, commits them to
//                                   the run file, prints "ready" and the run
//                                   file's path, and waits to be killed
//   logtable-probe copy PATH ROWS TARGET   opens, appends ROWS rows, prints
//                                   "copying" and copies the table to
//                                   TARGET (to be killed in the middle)
#include "store/LogTable.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    LogTable table;
    if (!table.open(QString::fromLocal8Bit(argv[2]))) {
        std::printf("%s\n", table.lastError().toUtf8().constData());
        return 3;
    }
    if (mode == "open")
        return 0;
    if ((mode != "hold" && mode != "copy") || argc < 4 || (mode == "copy" && argc < 5))
        return 2;
    const long rows = std::stol(argv[3]);
    for (long i = 0; i < rows; ++i) {
        const std::string value = std::to_string(i);
        if (!table.appendRow(LogRowView{std::int32_t(i + 1), "12:00:00", "DC", value, double(i), "mV", "AUTO"})) {
            std::printf("%s\n", table.lastError().toUtf8().constData());
            return 4;
        }
    }
    if (mode == "copy") {
        std::printf("copying\n");
        std::fflush(stdout);
        return table.copyTo(QString::fromLocal8Bit(argv[4])) ? 0 : 4;
    }
    if (!table.flush()) {
        std::printf("%s\n", table.lastError().toUtf8().constData());
        return 4;
    }
    std::printf("ready %s\n", table.runFileName().toUtf8().constData());
    std::fflush(stdout);
    for (;;)
        ::pause();
}
