/*
 * Points the engine's default VFS fcntl at a wrapper that turns record-lock set, wait and query
 * calls into open-file-description lock calls, falling back to the plain call when those fail with
 * EINVAL.
 */
#include "store/LogLock.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <mutex>

namespace {

extern "C" int fcntlOnOpenFile(int fd, int op, ...)
{
    va_list args;
    va_start(args, op);
    void *arg = va_arg(args, void *);
    va_end(args);
    const int ofdOp = op == F_SETLK ? F_OFD_SETLK : op == F_SETLKW ? F_OFD_SETLKW : op == F_GETLK ? F_OFD_GETLK : 0;
    if (ofdOp != 0) {
        auto *lock = static_cast<struct flock *>(arg);
        struct flock ofd = *lock;
        // Open-file-description locks demand an l_pid of zero, so it is cleared on a copy.
        ofd.l_pid = 0;
        const int rc = ::fcntl(fd, ofdOp, &ofd);
        if (rc == 0 || errno != EINVAL) {
            if (op == F_GETLK && rc == 0)
                *lock = ofd;
            return rc;
        }
        // A kernel or file system without such locks: the engine's own kind.
    }
    return ::fcntl(fd, op, arg);
}

} // namespace

void useOpenFileLocks()
{
    static std::once_flag once;
    // call_once keeps concurrent first opens from swapping the call twice, and initialising first
    // makes the default VFS findable.
    std::call_once(once, [] {
        sqlite3_initialize();
        sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
        if (vfs && vfs->iVersion >= 3 && vfs->xSetSystemCall)
            vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&fcntlOnOpenFile));
    });
}
