#pragma once

// The engine locks a file with POSIX record locks, which belong to the
// process and vanish when the process closes *any* descriptor of that file:
// a file dialog that peeks into the table, or a probe of a save target,
// would silently hand the table to the next program. Locks of the open file
// description stay with the engine's own descriptor and still conflict with
// every other program's record locks, so the engine's fcntl is redirected
// to them.
//
// Call before opening a connection; the redirection is set up once, for
// every connection of the process.
void useOpenFileLocks();
