#pragma once

#include "base/Progress.h"

#include <QString>

class QWidget;

// Logs at least this long get a progress dialog.
inline constexpr int LongLogRows = 50000;

// A long operation's progress as a modal dialog over `parent`, for logs of
// at least LongLogRows rows: a bar with a cancel button for work that counts
// its rows, a busy dialog and a wait cursor for work that cannot. The event
// loop keeps running meanwhile, so the window goes on painting and logging.
// The dialog goes when the returned function is destroyed.
Progress progressDialog(QWidget *parent, const QString &label);
