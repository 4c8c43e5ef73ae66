#pragma once
/* What the pty shim tells the test that drives sigrok-cli, in a file both
 * map. Shared by C (the shim, preloaded into sigrok-cli) and C++ (the test).
 * Every field is written by the shim only. */
#include <stdint.h>

#ifdef __cplusplus
#include <atomic>
#define SHIM_ATOMIC(t) std::atomic<t>
#else
#include <stdatomic.h>
#define SHIM_ATOMIC(t) _Atomic t
#endif

#define SIGROK_PTY_SHIM_PROGRESS_ENV "SIGROK_PTY_SHIM_PROGRESS"

struct sigrok_pty_shim_progress {
    /* 1 once the shim has mapped the file (it was preloaded). */
    SHIM_ATOMIC(uint64_t) shim_loaded;
    /* read() calls on a pty, whatever they returned: the program has
     * started to read the line, so whatever flush it does first is done. */
    SHIM_ATOMIC(uint64_t) read_calls;
    /* Bytes the program has read from ptys. */
    SHIM_ATOMIC(uint64_t) bytes_read;
    /* bytes_read when the thread that reads them last went to wait in
     * poll(): every byte up to there has been dealt with, its output
     * written. */
    SHIM_ATOMIC(uint64_t) idle_bytes;
    /* tcflush() calls on a pty: bytes waiting then were thrown away. */
    SHIM_ATOMIC(uint64_t) flushes;
    /* The line as last set on a pty: c_cflag with what the pty dropped,
     * the speed in bit/s, and the modem lines (TIOCM_DTR, TIOCM_RTS). */
    SHIM_ATOMIC(uint64_t) line_cflag;
    SHIM_ATOMIC(uint64_t) line_baud;
    SHIM_ATOMIC(uint64_t) modem_lines;
    /* How many times the line was set. */
    SHIM_ATOMIC(uint64_t) line_sets;
    /* Bytes the program has written to ptys (requests to the meter). */
    SHIM_ATOMIC(uint64_t) bytes_written;
};
