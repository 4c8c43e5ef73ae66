/*
 * Preloaded into sigrok-cli so that its serial layer accepts a
 * pseudo-terminal as a serial port, and so that the test driving it can tell
 * when it has dealt with every byte fed to it.
 *
 * A pty has no modem lines: TIOCMGET/TIOCMSET/TIOCMBIS/TIOCMBIC fail with
 * ENOTTY, and the serial layer gives up on the port. Here they succeed on a
 * pty and act on lines kept per device.
 *
 * A pty forces CS8 and clears PARENB whatever is asked, and the serial layer
 * reads the settings back after setting them: a 7O1 or 7N2 line then fails
 * to open. Here the character size and parity asked for are remembered per
 * device and shown again when the settings are read back. The bytes still
 * pass as 8 bits, so frames for a 7-bit line must keep bit 7 clear.
 *
 * With SIGROK_PTY_SHIM_PROGRESS naming a file of at least 4096 bytes, the
 * shim keeps there (pty_shim_progress.h) the bytes read from ptys, the same
 * count at the moment the reading thread next goes back to wait in poll() -
 * by then every frame in those bytes has been decoded and its output line
 * written - the flushes, and the line as last set. Standard output is made
 * line-buffered, so that output line is in the pipe by then.
 */
#define _GNU_SOURCE
#include "pty_shim_progress.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

/* The kernel's termios2 (asm/termbits.h clashes with termios.h). Every
 * termios layout has c_cflag as its third field. */
struct kernel_termios2 {
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};
#define SHIM_TCGETS2 _IOR('T', 0x2A, struct kernel_termios2)
#define SHIM_TCSETS2 _IOW('T', 0x2B, struct kernel_termios2)
#define SHIM_TCSETSW2 _IOW('T', 0x2C, struct kernel_termios2)
#define SHIM_TCSETSF2 _IOW('T', 0x2D, struct kernel_termios2)

#ifndef BOTHER
#define BOTHER 0010000
#endif

/* What the pty drops from c_cflag. */
#define KEPT_CFLAG (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB)

struct line_state {
    dev_t device;
    int modem;
    int has_cflag;
    tcflag_t cflag;
};

enum { MAX_LINES = 64 };
static struct line_state lines[MAX_LINES];
static pthread_mutex_t lines_lock = PTHREAD_MUTEX_INITIALIZER;

static struct sigrok_pty_shim_progress *progress;
static _Atomic pid_t reader_tid;

static int (*real_ioctl)(int, unsigned long, ...);
static int (*real_tcsetattr)(int, int, const struct termios *);
static int (*real_tcgetattr)(int, struct termios *);
static ssize_t (*real_read)(int, void *, size_t);
static ssize_t (*real_write)(int, const void *, size_t);
static int (*real_poll)(struct pollfd *, nfds_t, int);
static int (*real_tcflush)(int, int);

static void resolve(void)
{
    if (real_ioctl)
        return;
    real_tcsetattr = (int (*)(int, int, const struct termios *))dlsym(RTLD_NEXT, "tcsetattr");
    real_tcgetattr = (int (*)(int, struct termios *))dlsym(RTLD_NEXT, "tcgetattr");
    real_read = (ssize_t(*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
    real_write = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    real_poll = (int (*)(struct pollfd *, nfds_t, int))dlsym(RTLD_NEXT, "poll");
    real_tcflush = (int (*)(int, int))dlsym(RTLD_NEXT, "tcflush");
    real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
}

__attribute__((constructor)) static void shim_init(void)
{
    resolve();
    setvbuf(stdout, NULL, _IOLBF, 0);
    const char *path = getenv("SIGROK_PTY_SHIM_PROGRESS");
    if (!path || !*path)
        return;
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    void *map = mmap(NULL, sizeof(struct sigrok_pty_shim_progress), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map != MAP_FAILED) {
        progress = map;
        atomic_store(&progress->shim_loaded, 1);
    }
}

/* The device of a pty slave (Unix98 majors 136-143), or 0. */
static dev_t pty_device(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return 0;
    unsigned int m = major(st.st_rdev);
    return (m >= 136 && m <= 143) ? st.st_rdev : 0;
}

/* Call with lines_lock held. */
static struct line_state *line_for(dev_t device)
{
    struct line_state *free_slot = NULL;
    for (int i = 0; i < MAX_LINES; ++i) {
        if (lines[i].device == device)
            return &lines[i];
        if (!lines[i].device && !free_slot)
            free_slot = &lines[i];
    }
    if (!free_slot)
        free_slot = &lines[0];
    memset(free_slot, 0, sizeof *free_slot);
    free_slot->device = device;
    /* As a serial port is after open(): DTR and RTS raised. */
    free_slot->modem = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
    return free_slot;
}

static uint64_t baud_of(tcflag_t cflag, speed_t other_speed)
{
    static const struct { speed_t code; uint32_t baud; } speeds[] = {
        { B50, 50 }, { B75, 75 }, { B110, 110 }, { B134, 134 }, { B150, 150 }, { B200, 200 },
        { B300, 300 }, { B600, 600 }, { B1200, 1200 }, { B1800, 1800 }, { B2400, 2400 },
        { B4800, 4800 }, { B9600, 9600 }, { B19200, 19200 }, { B38400, 38400 },
        { B57600, 57600 }, { B115200, 115200 }, { B230400, 230400 }, { B460800, 460800 },
        { B500000, 500000 }, { B576000, 576000 }, { B921600, 921600 }, { B1000000, 1000000 },
    };
    const speed_t code = cflag & CBAUD;
    if (code == BOTHER)
        return other_speed;
    for (size_t i = 0; i < sizeof speeds / sizeof speeds[0]; ++i)
        if (speeds[i].code == code)
            return speeds[i].baud;
    return 0;
}

/* other_speed: c_ospeed of a termios2, used when cflag says BOTHER. */
static void remember_cflag(int fd, tcflag_t cflag, speed_t other_speed)
{
    dev_t device = pty_device(fd);
    if (!device)
        return;
    pthread_mutex_lock(&lines_lock);
    struct line_state *line = line_for(device);
    line->has_cflag = 1;
    line->cflag = cflag & KEPT_CFLAG;
    pthread_mutex_unlock(&lines_lock);
    if (progress) {
        atomic_store(&progress->line_cflag, cflag);
        atomic_store(&progress->line_baud, baud_of(cflag, other_speed));
        atomic_fetch_add(&progress->line_sets, 1);
    }
}

static void restore_cflag(int fd, tcflag_t *cflag)
{
    dev_t device = pty_device(fd);
    if (!device)
        return;
    pthread_mutex_lock(&lines_lock);
    struct line_state *line = line_for(device);
    if (line->has_cflag)
        *cflag = (*cflag & ~(tcflag_t)KEPT_CFLAG) | line->cflag;
    pthread_mutex_unlock(&lines_lock);
}

static int modem_ioctl(int fd, unsigned long request, int *bits)
{
    dev_t device = pty_device(fd);
    if (!device || !bits) {
        errno = ENOTTY;
        return -1;
    }
    pthread_mutex_lock(&lines_lock);
    struct line_state *line = line_for(device);
    switch (request) {
    case TIOCMGET: *bits = line->modem; break;
    case TIOCMSET: line->modem = *bits; break;
    case TIOCMBIS: line->modem |= *bits; break;
    case TIOCMBIC: line->modem &= ~*bits; break;
    }
    if (progress)
        atomic_store(&progress->modem_lines, (uint64_t)line->modem);
    pthread_mutex_unlock(&lines_lock);
    return 0;
}

int ioctl(int fd, unsigned long request, ...)
{
    resolve();
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);

    int result = real_ioctl(fd, request, arg);
    const int saved = errno;
    switch (request) {
    case TIOCMGET:
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
        if (result != 0 && (saved == ENOTTY || saved == EINVAL))
            return modem_ioctl(fd, request, (int *)arg);
        break;
    case TCSETS:
    case TCSETSW:
    case TCSETSF:
        if (result == 0 && arg)
            remember_cflag(fd, ((const tcflag_t *)arg)[2], 0);
        break;
    case SHIM_TCSETS2:
    case SHIM_TCSETSW2:
    case SHIM_TCSETSF2:
        if (result == 0 && arg)
            remember_cflag(fd, ((const struct kernel_termios2 *)arg)->c_cflag,
                           ((const struct kernel_termios2 *)arg)->c_ospeed);
        break;
    case TCFLSH:
        if (result == 0 && progress && pty_device(fd))
            atomic_fetch_add(&progress->flushes, 1);
        break;
    case TCGETS:
    case SHIM_TCGETS2:
        if (result == 0 && arg)
            restore_cflag(fd, &((tcflag_t *)arg)[2]);
        break;
    }
    errno = saved;
    return result;
}

/* The C library reads the settings back after setting them and fails with
 * EINVAL on a pty, whose kernel driver dropped the character size and parity.
 * That failure, and only that, is taken as success. */
int tcsetattr(int fd, int action, const struct termios *t)
{
    resolve();
    int result = real_tcsetattr(fd, action, t);
    int saved = errno;
    if (result != 0 && saved == EINVAL && t && pty_device(fd)) {
        struct termios now;
        if (real_tcgetattr(fd, &now) == 0 && now.c_iflag == t->c_iflag && now.c_oflag == t->c_oflag
            && now.c_lflag == t->c_lflag && cfgetispeed(&now) == cfgetispeed(t)
            && cfgetospeed(&now) == cfgetospeed(t)
            && (now.c_cflag & ~(tcflag_t)KEPT_CFLAG) == (t->c_cflag & ~(tcflag_t)KEPT_CFLAG)) {
            result = 0;
            saved = 0;
        }
    }
    if (result == 0 && t)
        remember_cflag(fd, t->c_cflag, 0);
    errno = saved;
    return result;
}

int tcflush(int fd, int queue)
{
    resolve();
    int result = real_tcflush(fd, queue);
    const int saved = errno;
    if (result == 0 && progress && pty_device(fd))
        atomic_fetch_add(&progress->flushes, 1);
    errno = saved;
    return result;
}

int tcgetattr(int fd, struct termios *t)
{
    resolve();
    int result = real_tcgetattr(fd, t);
    const int saved = errno;
    if (result == 0 && t)
        restore_cflag(fd, &t->c_cflag);
    errno = saved;
    return result;
}

ssize_t read(int fd, void *buffer, size_t size)
{
    resolve();
    ssize_t n = real_read(fd, buffer, size);
    if (progress) {
        const int saved = errno;
        if (pty_device(fd)) {
            atomic_fetch_add(&progress->read_calls, 1);
            if (n > 0) {
                atomic_store(&reader_tid, (pid_t)syscall(SYS_gettid));
                atomic_fetch_add(&progress->bytes_read, (uint64_t)n);
            }
        }
        errno = saved;
    }
    return n;
}

ssize_t write(int fd, const void *buffer, size_t size)
{
    resolve();
    ssize_t n = real_write(fd, buffer, size);
    if (n > 0 && progress) {
        const int saved = errno;
        if (pty_device(fd))
            atomic_fetch_add(&progress->bytes_written, (uint64_t)n);
        errno = saved;
    }
    return n;
}

int poll(struct pollfd *fds, nfds_t count, int timeout)
{
    resolve();
    if (progress) {
        pid_t reader = atomic_load(&reader_tid);
        if (reader && reader == (pid_t)syscall(SYS_gettid)) {
            atomic_store(&progress->idle_bytes, atomic_load(&progress->bytes_read));
        }
    }
    return real_poll(fds, count, timeout);
}
