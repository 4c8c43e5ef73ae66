#pragma once

#include "store/LogTable.h"

#include <QString>

#include <functional>

// Reads the rows of a table file that a LogTable holds open, on any thread,
// through a connection of its own: the LogTable's connection never leaves
// its thread. The table file is held for this process and never written
// while it is open, so this connection reads it as a file that cannot
// change (the engine's "immutable" open: no lock, which the held file would
// refuse). Should the file not hold the rows it held when opened (a file
// replaced under its name, or one whose last writes wait in a write-ahead
// log), the read fails rather than give figures of other rows.
namespace LogFileReader {

enum class Result { Done, Stopped, Failed };

// Calls `row` for each row in table order until it returns false
// (Stopped). The row's texts live until the call returns.
Result read(const LogTable::FileRows &source, const std::function<bool(const LogRowView &)> &row,
            QString *error);

} // namespace LogFileReader
