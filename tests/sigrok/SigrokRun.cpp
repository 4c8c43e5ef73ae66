/*
 * Runs one sigrok-cli process over a pseudo-terminal and collects what it shows for each frame fed
 * to it. A Session owns a temporary folder, a progress file mapped shared with the preloaded shim,
 * the pty master and slave, and the child with its stdout pipe and stderr file; its destructor
 * kills the child before releasing the rest. runSigrok sets up a session, waits until sigrok-cli
 * reads the port, and feeds warm-up frames until it shows a line. It then writes each frame only
 * after the shim's idle count covers every earlier byte, so the output lines can be split per
 * frame. probeDriver starts a scan instead and records the line set, the bytes sent and the
 * serialcomm stated in sigrok-cli's messages.
 */
#include "SigrokRun.h"

#include "pty_shim_progress.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace sigrokcheck {

namespace {

using Clock = std::chrono::steady_clock;

// True only for a non-empty string of ASCII letters, digits and characters from allowedExtra;
// safeName("uni-t-ut61e-ser", "-_") passes, while "a:b" fails because ':' is not an extra.
bool safeName(const std::string &s, std::string_view allowedExtra)
{
    if (s.empty())
        return false;
    return std::all_of(s.begin(), s.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || allowedExtra.find(c) != std::string_view::npos;
    });
}

// Tries each PATH entry in order, or a fixed default list when PATH is unset, and returns the
// first dir/name this process may execute; empty entries are skipped rather than taken as the
// current folder, and no match gives an empty string.
std::string executableOnPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        // The last entry has no ':', so npos is clamped to the size; for "/a:/b" this gives end 2
        // then end 5, and start becomes 6, which ends the loop.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        std::string candidate = dirs.substr(start, end - start);
        if (!candidate.empty()) {
            candidate += '/';
            candidate += name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

// Everything one run owns; the destructor undoes it all, sigrok-cli first.
class Session
{
public:
    // The child is killed and reaped before its pty and pipes close; the folder's files are
    // unlinked before the folder, because rmdir only removes an empty folder.
    ~Session()
    {
        stopChild();
        if (m_progress)
            ::munmap(m_progress, sizeof(sigrok_pty_shim_progress));
        // The write end of sigrok-cli's standard input is closed only here, so its input stays
        // open and silent for the whole session.
        for (int fd : {m_master, m_slave, m_stdout, m_stdin})
            if (fd >= 0)
                ::close(fd);
        for (const std::string &file : m_files)
            ::unlink(file.c_str());
        if (!m_dir.empty())
            ::rmdir(m_dir.c_str());
    }

    // `tail`: sigrok-cli's arguments after the device.
    std::string setUp(const RunOptions &options, const std::vector<std::string> &tail)
    {
        // These go into sigrok-cli's option string, where ':' separates
        // options: only plain names pass.
        if (!safeName(options.driver, "-_"))
            return "not a driver name: " + options.driver;
        // An empty serialcomm is accepted and leaves the driver's default line.
        if (!options.serialcomm.empty() && !safeName(options.serialcomm, "/=._-"))
            return "not a serialcomm value: " + options.serialcomm;
        const std::string cli = sigrokCliPath();
        if (cli.empty())
            return "sigrok-cli is not installed";
        // The shim is preloaded into the child later; if it is missing, setup fails here, before
        // anything is created.
        if (::access(SIGROK_PTY_SHIM_PATH, R_OK) != 0)
            return std::string("the pty shim is missing: ") + SIGROK_PTY_SHIM_PATH;

        // The link's folder must be absolute and free of ':' too.
        const char *tmp = std::getenv("TMPDIR");
        // TMPDIR is used only when it is absolute and plain, because the folder name ends up
        // inside the conn option.
        std::string base = (tmp && *tmp == '/' && safeName(tmp, "/._-")) ? tmp : "/tmp";
        std::string pattern = base + "/dmm-sigrok-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so afterwards pattern holds the created folder's
        // name.
        if (!::mkdtemp(pattern.data()))
            return "cannot make a temporary folder in " + base + ": " + std::strerror(errno);
        // Set at once, so the destructor removes the folder even if a later step fails.
        m_dir = pattern;

        const std::string progressFile = m_dir + "/progress";
        // O_EXCL in the fresh folder. The child's shim maps this same file MAP_SHARED, so the
        // counters it bumps are visible here.
        int fd = ::open(progressFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return "cannot make " + progressFile + ": " + std::strerror(errno);
        // Recorded right after creation, so the file is unlinked whatever fails later.
        m_files.push_back(progressFile);
        // The shim wants a file of at least 4096 bytes; extending it zero-fills, so every counter
        // starts at zero.
        const bool sized = ::ftruncate(fd, 4096) == 0;
        void *map = sized ? ::mmap(nullptr, sizeof(sigrok_pty_shim_progress), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                          : MAP_FAILED;
        ::close(fd);
        if (map == MAP_FAILED)
            return "cannot map " + progressFile;
        m_progress = static_cast<sigrok_pty_shim_progress *>(map);

        // The master is made non-blocking below, so takeSent and write return at once instead of
        // blocking on an empty or full line.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        const char *slaveName = ::ptsname(m_master);
        if (!slaveName)
            return "no name for the pseudo-terminal";
        // Held open for the whole run: sigrok-cli closes and reopens the port
        // between finding the meter and acquiring, and what waits in the line
        // must survive that, as on a real port.
        m_slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_slave < 0)
            return std::string("cannot open ") + slaveName;
        termios raw{};
        ::tcgetattr(m_slave, &raw);
        ::cfmakeraw(&raw); // no echo of the frames back as if sigrok-cli had sent them
        ::tcsetattr(m_slave, TCSANOW, &raw);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

        // sigrok's serial layer wants /sys/class/tty/<name> for a port named
        // /dev/<name>. /sys/class/tty is three levels deep, so this name
        // resolves to the same link from /dev and from there.
        const std::string link = m_dir + "/tty";
        // Only the link in the private folder names the slave; sigrok-cli is given a path that
        // reaches it.
        if (::symlink(slaveName, link.c_str()) != 0)
            return "cannot link " + link;
        m_files.push_back(link);
        // With m_dir "/tmp/dmm-sigrok-ab12cd", conn is "/dev/../../../tmp/dmm-sigrok-ab12cd/tty".
        // From /dev, the three ".." stop at "/". Taken as the name after /dev/ under
        // /sys/class/tty, they climb to "/" as well.
        const std::string conn = "/dev/../../.." + link;

        const std::string stderrFile = m_dir + "/messages";
        // Listed before spawn opens it, so the destructor unlinks it even when spawn fails after
        // creating it.
        m_files.push_back(stderrFile);
        m_stderrFile = stderrFile;

        // For example
        // "uni-t-ut61e-ser:conn=/dev/../../../tmp/dmm-sigrok-ab12cd/tty:serialcomm=2400/8n1".
        std::string device = options.driver + ":conn=" + conn;
        if (!options.serialcomm.empty())
            device += ":serialcomm=" + options.serialcomm;
        std::vector<std::string> args = {cli, "-d", device};
        args.insert(args.end(), tail.begin(), tail.end());
        return spawn(cli, args, progressFile);
    }

    // Valid only once setUp has mapped the progress file; each caller here uses it after a
    // successful setUp.
    sigrok_pty_shim_progress &progress() { return *m_progress; }
    int master() const { return m_master; }

    // Non-empty when sigrok-cli has gone.
    std::string childGone()
    {
        // Reaps without blocking. Once reaped, m_pid becomes -1, so later calls and stopChild do
        // not touch that pid again.
        if (m_pid <= 0)
            return "sigrok-cli is not running";
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == 0)
            return {};
        m_pid = -1;
        if (r < 0)
            return "sigrok-cli is gone";
        if (WIFEXITED(status))
            return "sigrok-cli exited with status " + std::to_string(WEXITSTATUS(status));
        return "sigrok-cli was killed by signal " + std::to_string(WTERMSIG(status));
    }

    // Waits until `condition` holds; empty, or why not.
    std::string waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout,
                        const std::string &what)
    {
        // The condition is polled and may have side effects; runSigrok uses it to feed frames. It
        // is checked once more after the child is gone or time runs out, so a condition met during
        // the last sleep still counts as success.
        const auto end = Clock::now() + timeout;
        auto pause = std::chrono::microseconds(50);
        while (!condition()) {
            if (std::string gone = childGone(); !gone.empty())
                return condition() ? std::string() : gone + " while waiting for " + what;
            if (Clock::now() > end)
                return condition() ? std::string() : "timed out waiting for " + what;
            std::this_thread::sleep_for(pause);
            // The sleep doubles from 50 µs up to a 2 ms cap: 50, 100, 200, 400, 800, 1600, 2000,
            // 2000 µs and so on.
            pause = std::min(pause * 2, std::chrono::microseconds(2000));
        }
        return {};
    }

    // The complete lines sigrok-cli has written so far.
    std::vector<std::string> takeLines()
    {
        char buffer[4096];
        for (;;) {
            // The pipe is non-blocking, so the loop drains everything buffered and stops on EAGAIN
            // or end of file.
            const ssize_t n = ::read(m_stdout, buffer, sizeof buffer);
            if (n > 0) {
                m_pending.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        std::vector<std::string> lines;
        std::size_t start = 0;
        // Only complete lines are returned; with m_pending "a\nb" it returns {"a"} and keeps "b"
        // for the next call.
        for (std::size_t nl; (nl = m_pending.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(m_pending.substr(start, nl - start));
        m_pending.erase(0, start);
        return lines;
    }

    // Bytes sigrok-cli has sent to the meter since the last call.
    Bytes takeSent()
    {
        Bytes sent;
        std::uint8_t buffer[256];
        for (;;) {
            // Drains the non-blocking master until it would block. m_received totals every byte,
            // so it can be compared with the shim's bytes_written.
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                sent.insert(sent.end(), buffer, buffer + n);
                m_received += static_cast<std::uint64_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        return sent;
    }

    // Bytes takeSent() has had so far.
    std::uint64_t received() const { return m_received; }

    // Writes all the bytes or returns false. EAGAIN means the pty buffer is full, so it sleeps 200
    // µs and retries; any other error, or a zero-byte write, gives up.
    bool write(const Bytes &bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            } else {
                return false;
            }
        }
        return true;
    }

    // Reads the whole stderr file but keeps only its tail: once the text passes 16384 bytes it is
    // cut to the last 8192, so the result never exceeds 16384 bytes.
    std::string messages()
    {
        std::string text;
        if (FILE *f = std::fopen(m_stderrFile.c_str(), "rb")) {
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
                text.append(buffer, n);
                if (text.size() > 16384)
                    text.erase(0, text.size() - 8192);
            }
            std::fclose(f);
        }
        return text;
    }

    // SIGKILL, then a blocking wait retried on EINTR, so the child has really ended before its
    // files are read or removed.
    void stopChild()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
        }
    }

private:
    std::string spawn(const std::string &program, const std::vector<std::string> &args,
                      const std::string &progressFile)
    {
        // Everything the child needs is built before fork(): between fork and
        // exec only async-signal-safe calls.
        std::vector<std::string> env;
        // Any inherited LD_PRELOAD, LC_ALL or progress variable is dropped and one of each is
        // appended, so the child sees exactly the shim and settings chosen here.
        for (char **e = environ; *e; ++e) {
            const std::string_view entry(*e);
            if (entry.starts_with("LD_PRELOAD=") || entry.starts_with("LC_ALL=")
                || entry.starts_with(SIGROK_PTY_SHIM_PROGRESS_ENV "="))
                continue;
            env.emplace_back(entry);
        }
        env.push_back(std::string("LD_PRELOAD=") + SIGROK_PTY_SHIM_PATH);
        env.push_back(std::string(SIGROK_PTY_SHIM_PROGRESS_ENV "=") + progressFile);
        env.push_back("LC_ALL=C"); // a decimal point, whatever the user's locale
        std::vector<char *> argv, envp;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string &e : env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);

        // Every descriptor is O_CLOEXEC. dup2 onto 0, 1 and 2 gives copies without that flag, so
        // only those survive exec, and the pty master and slave do not reach sigrok-cli.
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return "pipe failed";
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return "pipe failed";
        }
        const int err = ::open(m_stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err < 0) {
            for (int fd : {in[0], in[1], out[0], out[1]})
                ::close(fd);
            return "cannot make " + m_stderrFile;
        }
        // Taken before fork. If this process died before prctl took effect, the child's parent
        // differs and it exits instead of running orphaned.
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            // Standard input stays open and silent: sigrok-cli stops
            // acquiring at the first key or at its end.
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err, 2);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err);
        // The child's ends were already closed above, so a failed fork only has to release the two
        // parent ends.
        if (pid < 0) {
            ::close(in[1]);
            ::close(out[0]);
            return "fork failed";
        }
        m_pid = pid;
        m_stdin = in[1];
        m_stdout = out[0];
        ::fcntl(m_stdout, F_SETFL, ::fcntl(m_stdout, F_GETFL) | O_NONBLOCK);
        return {};
    }

    std::string m_dir;
    // Every file made in m_dir; the destructor unlinks them so the folder can be removed.
    std::vector<std::string> m_files;
    std::string m_stderrFile;
    // Shared with the shim in the child; null until setUp maps it.
    sigrok_pty_shim_progress *m_progress = nullptr;
    int m_master = -1;
    // Held open by this process so queued bytes survive sigrok-cli closing and reopening the port.
    int m_slave = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    pid_t m_pid = -1;
    // Stdout bytes after the last newline, kept for the next takeLines.
    std::string m_pending;
    std::uint64_t m_received = 0;
};

ObservedLine observedLine(const sigrok_pty_shim_progress &p)
{
    ObservedLine line;
    // A zero line_sets means the shim has not seen the line set, so the defaults stay (baud 0,
    // parity '?').
    if (p.line_sets.load() == 0)
        return line;
    const auto cflag = static_cast<tcflag_t>(p.line_cflag.load());
    line.baud = static_cast<int>(p.line_baud.load());
    switch (cflag & CSIZE) {
    case CS5: line.dataBits = 5; break;
    case CS6: line.dataBits = 6; break;
    case CS7: line.dataBits = 7; break;
    // CS8 and any other value count as 8 bits.
    default: line.dataBits = 8; break;
    }
    if (!(cflag & PARENB))
        line.parity = 'N';
    else if (cflag & CMSPAR)
        line.parity = (cflag & PARODD) ? 'M' : 'S';
    else
        line.parity = (cflag & PARODD) ? 'O' : 'E';
    line.stopBits = (cflag & CSTOPB) ? 2 : 1;
    const auto modem = p.modem_lines.load();
    line.dtr = (modem & TIOCM_DTR) != 0;
    line.rts = (modem & TIOCM_RTS) != 0;
    return line;
}

// Splits what sigrok-cli sent into whole requests; the rest is unexpected.
// `partial` carries the start of a request split across reads.
std::size_t countRequests(const Bytes &request, Bytes &partial, const Bytes &sent, Bytes &unexpected)
{
    // partial is always a proper prefix of request, so request[partial.size()] stays in range. For
    // request "AB", sent "AAB": the first A starts partial; the second A breaks it, so "A" goes to
    // unexpected and the byte starts a new partial; B completes it, count 1. With an empty request
    // every byte is unexpected.
    std::size_t count = 0;
    for (std::uint8_t b : sent) {
        if (!request.empty() && b == request[partial.size()]) {
            partial.push_back(b);
            if (partial.size() == request.size()) {
                ++count;
                partial.clear();
            }
            continue;
        }
        unexpected.insert(unexpected.end(), partial.begin(), partial.end());
        partial.clear();
        if (!request.empty() && b == request[0]) {
            partial.push_back(b);
            if (partial.size() == request.size()) {
                ++count;
                partial.clear();
            }
        } else {
            unexpected.push_back(b);
        }
    }
    return count;
}

} // namespace

std::string sigrokCliPath()
{
    return executableOnPath("sigrok-cli");
}

std::string ObservedLine::text() const
{
    // Baud 19200, 7 bits, 'O', 1 stop bit gives "19200 7O1".
    return std::to_string(baud) + ' ' + std::to_string(dataBits) + parity + std::to_string(stopBits);
}

// {0x30, 0x0d} gives "30 0d": two lowercase digits per byte, single spaces between.
std::string hex(const Bytes &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes) {
        if (!s.empty())
            s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

RunResult runSigrok(const RunOptions &options, const std::vector<Bytes> &frames)
{
    RunResult result;
    Session session;
    // Kills the child before reading its messages, so the stderr file is complete; the line
    // recorded is the last one the shim saw.
    auto fail = [&](const std::string &why) {
        result.ok = false;
        result.error = why;
        result.line = observedLine(session.progress());
        session.stopChild();
        result.messages = session.messages();
        return result;
    };

    if (options.warmup.empty()) {
        result.error = "no warm-up frame";
        return result;
    }
    // A failed setUp returns before any progress wait, with whatever sigrok-cli wrote to its
    // stderr.
    if (std::string error = session.setUp(options, {"-O", "analog", "--continuous"}); !error.empty()) {
        result.error = error;
        result.messages = session.messages();
        return result;
    }
    auto &progress = session.progress();
    const auto step = options.stepTimeout;
    const bool asked = !options.request.empty();

    // Nothing is written before sigrok-cli reads the line: the flush it
    // does on opening is then behind it, and every byte written from here
    // on is read in the end, which the counting below relies on.
    if (std::string e = session.waitFor([&] { return progress.shim_loaded.load() && progress.read_calls.load() > 0; },
                                        step, "sigrok-cli to open the port");
        !e.empty())
        return fail(e + " (is the driver name right, and the shim loaded?)");
    // Baseline for flushed(): any later flush means sigrok-cli discarded line input, which would
    // lose fed bytes and break the counting.
    const std::uint64_t flushes = progress.flushes.load();
    // Read now so the 7-bit check below uses the line sigrok-cli actually set.
    result.line = observedLine(progress);

    // The pty still carries 8 bits, so a byte such as 0xB0, with 0x80 set, would reach sigrok-cli,
    // which a real 7-bit wire could not deliver.
    if (result.line.dataBits == 7) {
        auto eightBit = [](const Bytes &f) { return std::any_of(f.begin(), f.end(), [](std::uint8_t b) { return b & 0x80; }); };
        if (eightBit(options.warmup))
            return fail("the warm-up frame has bit 7 set on a 7-bit line: " + hex(options.warmup));
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (eightBit(frames[i]))
                return fail("frame " + std::to_string(i) + " has bit 7 set on a 7-bit line: " + hex(frames[i]));
    }

    // Total bytes fed, compared with the shim's bytes_read and idle_bytes.
    std::uint64_t written = 0;
    Bytes partialRequest;
    std::size_t pendingRequests = 0;
    // Whole requests add to pendingRequests; stray bytes go into result.unexpectedFromSigrok.
    auto collectSent = [&] {
        pendingRequests += countRequests(options.request, partialRequest, session.takeSent(), result.unexpectedFromSigrok);
    };
    auto feed = [&](const Bytes &frame) {
        if (!session.write(frame))
            return false;
        written += frame.size();
        return true;
    };
    auto flushed = [&] { return progress.flushes.load() != flushes; };

    // Warm-up: a frame each time sigrok-cli has read the last one (or has
    // asked), until it shows a reading: it has then found the meter and
    // acquires.
    std::vector<std::string> warmupLines;
    if (std::string e = session.waitFor(
            [&] {
                if (flushed())
                    return true;
                collectSent();
                // On the first poll bytes_read and written are both 0, so a self-sending meter
                // gets its first frame at once. An asked meter gets one frame per batch of
                // requests seen.
                const bool due = asked ? pendingRequests > 0 : progress.bytes_read.load() >= written;
                if (due) {
                    if (asked)
                        pendingRequests = 0;
                    if (!feed(options.warmup))
                        return true;
                }
                for (std::string &l : session.takeLines())
                    warmupLines.push_back(std::move(l));
                return !warmupLines.empty();
            },
            step, "sigrok-cli to show the warm-up frame");
        !e.empty())
        return fail(e + "; it has read " + std::to_string(progress.bytes_read.load()) + " of "
                    + std::to_string(written) + " bytes");
    // A flush also ends the warm-up wait early, and is reported here.
    if (flushed())
        return fail("sigrok-cli flushed the line after it began to read it");

    // Let it deal with every warm-up frame still in the line, and drop what
    // it shows for them.
    if (std::string e = session.waitFor([&] { return progress.idle_bytes.load() >= written; }, step,
                                        "sigrok-cli to read the warm-up frames");
        !e.empty())
        return fail(e);
    // Drops lines shown for the warm-up frames still queued.
    session.takeLines();

    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (asked) {
            if (std::string e = session.waitFor(
                    [&] {
                        collectSent();
                        return pendingRequests > 0;
                    },
                    step, "a request before frame " + std::to_string(i));
                !e.empty())
                return fail(e);
            // Requests repeated while waiting collapse into one answer.
            pendingRequests = 0;
            ++result.requestsAnswered;
        } else {
            // A self-sending meter takes no request, but whatever sigrok-cli sent is still drained
            // into unexpectedFromSigrok.
            collectSent();
        }
        if (!feed(frames[i]))
            return fail("cannot write frame " + std::to_string(i));
        // Waits until idle_bytes covers this frame too. A flush also stops the wait, so it is
        // reported rather than left to time out.
        if (std::string e = session.waitFor([&] { return progress.idle_bytes.load() >= written || flushed(); },
                                            step, "sigrok-cli to read frame " + std::to_string(i));
            !e.empty())
            return fail(e);
        if (flushed())
            return fail("sigrok-cli flushed the line at frame " + std::to_string(i));
        // The child's stdout is line-buffered and its reader is back in poll, so the lines in the
        // pipe belong to this frame; an empty vector means it rejected the frame.
        result.frames.push_back(session.takeLines());
    }
    // Waits until the bytes received from the master reach the shim's count of bytes written to
    // ptys, so the request count and unexpectedFromSigrok are complete.
    if (std::string e = session.waitFor(
            [&] {
                collectSent();
                return session.received() >= progress.bytes_written.load();
            },
            step, "what sigrok-cli sent");
        !e.empty())
        return fail(e);
    // Read again, because sigrok-cli may have set the line again after the first read.
    result.line = observedLine(progress);
    session.stopChild();
    result.messages = session.messages();
    result.ok = true;
    return result;
}

ProbeResult probeDriver(const std::string &driver, std::chrono::milliseconds timeout)
{
    ProbeResult result;
    Session session;
    RunOptions options;
    options.driver = driver;
    // Scans at log level 5, which makes the driver log its serialcomm to standard error, where it
    // is parsed below.
    if (std::string error = session.setUp(options, {"--scan", "-l", "5"}); !error.empty()) {
        result.error = error;
        return result;
    }
    auto &progress = session.progress();
    // Once it reads, the line is set and any request is sent.
    const std::string e = session.waitFor(
        [&] { return progress.shim_loaded.load() && progress.read_calls.load() > 0; }, timeout,
        "sigrok-cli to read the port");
    // Taken even when the wait failed, so a timeout still reports any line that was set.
    result.line = observedLine(progress);
    // What it wrote reaches this side a moment later.
    const std::string e2 = e.empty() ? session.waitFor(
        [&] {
            Bytes more = session.takeSent();
            result.sent.insert(result.sent.end(), more.begin(), more.end());
            return session.received() >= progress.bytes_written.load();
        },
        timeout, "what sigrok-cli sent") : std::string();
    // Killed before its messages are read, so the stderr file is complete.
    session.stopChild();
    result.messages = session.messages();
    const std::string marker = "Parsing parameters from \"";
    // The first occurrence wins: text containing Parsing parameters from "19200/7o1/rts=0/dtr=1"
    // gives serialcomm "19200/7o1/rts=0/dtr=1"; a missing closing quote leaves it empty.
    if (const std::size_t at = result.messages.find(marker); at != std::string::npos) {
        const std::size_t start = at + marker.size();
        const std::size_t end = result.messages.find('"', start);
        if (end != std::string::npos)
            result.serialcomm = result.messages.substr(start, end - start);
    }
    // Success needs both waits and a stated serialcomm. When both waits fail, the first one's
    // error is reported.
    result.ok = e.empty() && e2.empty() && !result.serialcomm.empty();
    if (!e.empty() || !e2.empty())
        result.error = e.empty() ? e2 : e;
    else if (result.serialcomm.empty())
        result.error = "sigrok-cli did not say which line it sets";
    return result;
}

} // namespace sigrokcheck
