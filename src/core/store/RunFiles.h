#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

// Run files: where the rows of a run wait, committed, until the run ends.
// One per running program, in the user's state directory; a normal end
// deletes it, so one found unheld at start-up belongs to a run that crashed
// or was killed, and its rows are offered for saving.
namespace RunFiles {

// $XDG_STATE_HOME/dmmlink, by default ~/.local/state/dmmlink.
QString directory();

// A new, empty run file in directory() (made on the way, mode 0700), its
// path; empty, with the reason in *error, when it cannot be made.
QString newPath(QString *error);

// What a run file records about its run, besides its rows.
struct Run
{
    QString path;
    std::int64_t rows = 0;
    QDateTime started;    // the first row committed
    QDateTime updated;    // the last commit
    QString table;        // the log table the run was logging into
};

// A file among the run files that is none this program could read: moved
// to directory()/damaged, where it can be examined and is never offered.
struct Damaged
{
    QString path;   // where it is now
    QString reason;
};

// The run files in directory() that no running program holds and that hold
// rows, oldest first. Empty ones left by a program that is gone are deleted;
// damaged ones are moved aside and listed in *damaged.
QList<Run> unsaved(QList<Damaged> *damaged = nullptr);

// How a look at a run file went.
enum class Look { Good, Held, Damaged };
// Looks at a run file without writing to it or to anything beside it and
// without following a symbolic link: a regular file of the engine in WAL
// mode, not held by a running program, whose check passes and whose rows
// table is the log's. Fills *run on Good, *reason otherwise.
Look examine(const QString &path, Run *run, QString *reason);

// Deletes a run file with the engine's files beside it.
bool remove(const QString &path);

} // namespace RunFiles
