// meter-sim: plays a multimeter on a pseudo-terminal, so dmmlink, its tests
// and any other program can be pointed at it without hardware.

#include "acquisition/DemoSequence.h"
#include "protocol/FrameEncoder.h"
#include "acquisition/MismatchedLine.h"
#include "acquisition/PacedLine.h"
#include "base/OptionRules.h"
#include "base/WriteAll.h"
#include "model_frames.h"
#include "protocol/ProtocolRegistry.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

// A result of 0 counts below as an unknown speed, and the bytes then pass through unchanged.
std::uint32_t readerLineSpeed(int master); // reader_speed.cpp: needs the kernel's termios2

namespace {

using Bytes = FrameEncoder::Bytes;

// Set only by the signal handler; every waiting loop checks it, so a signal ends the program
// between steps.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

// Filled only by parseArguments. After parsing, at least one of family and encoder is set.
struct Settings
{
    std::optional<FrameAssembler::Family> family;
    // A model of the protocols beyond the two families (null: a family).
    const MeterModel *model = nullptr;
    // Set only for a model outside the two families; such a model is played through its protocol's
    // encoder.
    const ProtocolEncoder *encoder = nullptr;
    bool random = false;
    long frames = 0; // 0: no limit
    bool toStdout = false;
    // The model's own line speed replaces this default, and --baud, parsed later, replaces both.
    long baud = 2400;
    bool baudGiven = false;
    std::string link;
    std::string replay;
    bool loop = false;
    double drop = 0.0;
    double corrupt = 0.0;
    // Number of bytes handed to the line at a time; leftover bytes carry over into the next frame.
    long burst = 1;
    bool waitReader = false;
    bool speedCheck = false;
    long intervalMs = -1; // -1: 250 ms for the demonstration, back to back for a replay
    long repeat = 1;
    unsigned long seed = 0;
    bool seedGiven = false;
};

const char kUsage[] =
    "Usage: meter-sim --family a|b [OPTIONS]\n"
    "       meter-sim --model ID [OPTIONS]\n"
    "Plays a multimeter of protocol family a or b, or any model dmmlink knows\n"
    "(dmmlink --list-models), on a pseudo-terminal and prints the device path on\n"
    "its first line.\n"
    "\n"
    "  --family a|b      the protocol family\n"
    "  --model ID        the meter model, at its own line speed; a meter that\n"
    "                    answers only when asked sends one frame per request\n"
    "  --random          random readings over every function, range and flag\n"
    "                    instead of the demonstration\n"
    "  --frames N        end after N frames\n"
    "  --stdout          write the bytes to standard output instead of a\n"
    "                    pseudo-terminal, unpaced (an asked meter answers as if\n"
    "                    asked for every frame)\n"
    "  --baud N          line speed that paces the bytes, ten bit times each (2400)\n"
    "  --link PATH       also make PATH a symbolic link to the device, removed at exit\n"
    "  --replay FILE     play the frames of FILE (one frame per line, bytes in\n"
    "                    hexadecimal separated by blanks; blank lines and lines\n"
    "                    starting with # are skipped) instead of the demonstration\n"
    "  --loop            start again at the end instead of exiting\n"
    "  --drop P          drop each byte with probability P (0 to 1)\n"
    "  --corrupt P       flip one random bit of each byte with probability P\n"
    "  --burst N         put the bytes on the line N at a time (1)\n"
    "  --repeat N        send each frame N times in a row, as a meter sends its\n"
    "                    display many times between two changes (1)\n"
    "  --interval MS     time from the start of one frame to the start of the next,\n"
    "                    at least the frame's own line time (250 for the\n"
    "                    demonstration, 0 = back to back for a replay)\n"
    "  --wait-reader     hold the first byte until a program has opened the device,\n"
    "                    then wait half a second more\n"
    "  --speed-check     a reader that set another line speed than --baud gets\n"
    "                    the bytes garbled, as a UART at its speed would\n"
    "  --seed N          seed of the drift, drop and corrupt choices\n"
    "  -h, --help        show this text\n"
    "  --version         show the version\n"
    "\n"
    "An option takes its value as the next argument or after '=' (--baud=9600);\n"
    "each option may be given once.\n";

[[noreturn]] void usageError(const std::string &message)
{
    std::fprintf(stderr, "meter-sim: %s (try --help)\n", message.c_str());
    // Exit code 2 is for usage errors. Runtime failures exit with 1, and normal ends, including
    // --help, with 0.
    std::exit(2);
}

long parseLong(const QString &option, const QString &text, long min, long max)
{
    bool ok = false;
    const long v = text.toLong(&ok);
    // For example, "--burst 0" fails its minimum of 1, and "12x" fails the conversion.
    if (!ok || v < min || v > max)
        usageError(QStringLiteral("%1 needs a whole number from %2 to %3, not '%4'")
                       .arg(option).arg(min).arg(max).arg(text).toStdString());
    return v;
}

double parseProbability(const QString &option, const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Written as a negated range test, so a NaN, which compares false both ways, is refused too.
    if (!ok || !(v >= 0.0 && v <= 1.0))
        usageError(QStringLiteral("%1 needs a probability from 0 to 1, not '%2'").arg(option, text).toStdString());
    return v;
}

Settings parseArguments(int argc, char **argv)
{
    QStringList arguments;
    // argv[0] is included, since the list begins with the program's name.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption family(QStringLiteral("family"), QString(), QStringLiteral("a|b"));
    const QCommandLineOption baud(QStringLiteral("baud"), QString(), QStringLiteral("N"));
    const QCommandLineOption link(QStringLiteral("link"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption replay(QStringLiteral("replay"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption loop(QStringLiteral("loop"));
    const QCommandLineOption drop(QStringLiteral("drop"), QString(), QStringLiteral("P"));
    const QCommandLineOption corrupt(QStringLiteral("corrupt"), QString(), QStringLiteral("P"));
    const QCommandLineOption burst(QStringLiteral("burst"), QString(), QStringLiteral("N"));
    const QCommandLineOption repeat(QStringLiteral("repeat"), QString(), QStringLiteral("N"));
    const QCommandLineOption interval(QStringLiteral("interval"), QString(), QStringLiteral("MS"));
    const QCommandLineOption waitReader(QStringLiteral("wait-reader"));
    const QCommandLineOption speedCheck(QStringLiteral("speed-check"));
    const QCommandLineOption seed(QStringLiteral("seed"), QString(), QStringLiteral("N"));
    const QCommandLineOption model(QStringLiteral("model"), QString(), QStringLiteral("ID"));
    const QCommandLineOption random(QStringLiteral("random"));
    const QCommandLineOption frames(QStringLiteral("frames"), QString(), QStringLiteral("N"));
    const QCommandLineOption toStdout(QStringLiteral("stdout"));

    QCommandLineParser parser;
    const QString error = parseOptions(parser, arguments,
                                       {help, version, family, baud, link, replay, loop, drop, corrupt, burst, repeat,
                                        interval, waitReader, speedCheck, seed, model, random, frames, toStdout});
    // A non-empty text is a parsing error and is reported as a usage error.
    if (!error.isEmpty())
        usageError(error.toStdString());
    // Help and version are handled before any other check, so "--help" wins even next to a bad
    // option.
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        std::exit(0);
    }
    if (parser.isSet(version)) {
        std::fputs("meter-sim " DMMLINK_VERSION "\n", stdout);
        std::exit(0);
    }
    if (!parser.positionalArguments().isEmpty())
        usageError("unexpected argument '" + parser.positionalArguments().first().toStdString() + "'");

    Settings s;
    // Upper-case A and B are accepted as well.
    if (parser.isSet(family)) {
        const QString f = parser.value(family);
        if (f == QLatin1String("a") || f == QLatin1String("A"))
            s.family = FrameAssembler::Family::A;
        else if (f == QLatin1String("b") || f == QLatin1String("B"))
            s.family = FrameAssembler::Family::B;
        else
            usageError("--family needs a or b, not '" + f.toStdString() + "'");
    }
    if (parser.isSet(model)) {
        if (parser.isSet(family))
            usageError("--family and --model exclude each other");
        const std::string name = parser.value(model).toStdString();
        const ProtocolRegistry &registry = ProtocolRegistry::instance();
        s.model = registry.model(name);
        if (!s.model)
            usageError("no model '" + name + "' (dmmlink --list-models lists them)");
        // The model's line speed is taken here; an explicit --baud below can still override it.
        s.baud = registry.line(*s.model).baud;
        // The two family protocols are played by family. Any other protocol needs an encoder from
        // the registry, and a null one is rejected just below.
        if (s.model->protocol == "family-a")
            s.family = FrameAssembler::Family::A;
        else if (s.model->protocol == "family-b")
            s.family = FrameAssembler::Family::B;
        else
            s.encoder = registry.encoder(s.model->protocol);
        if (!s.family && !s.encoder)
            usageError("model '" + name + "' has no encoder to play it");
    }
    s.random = parser.isSet(random);
    if (parser.isSet(frames))
        s.frames = parseLong(QStringLiteral("--frames"), parser.value(frames), 1, 0x7fffffffL);
    s.toStdout = parser.isSet(toStdout);
    if (parser.isSet(baud)) {
        s.baud = parseLong(QStringLiteral("--baud"), parser.value(baud), 50, 4000000);
        s.baudGiven = true;
    }
    if (parser.isSet(link)) {
        s.link = parser.value(link).toLocal8Bit().toStdString();
        // "--link=" with nothing after it gives an empty path and is refused.
        if (s.link.empty())
            usageError("--link needs a path");
    }
    if (parser.isSet(replay)) {
        s.replay = parser.value(replay).toLocal8Bit().toStdString();
        if (s.replay.empty())
            usageError("--replay needs a file");
    }
    s.loop = parser.isSet(loop);
    if (parser.isSet(drop))
        s.drop = parseProbability(QStringLiteral("--drop"), parser.value(drop));
    if (parser.isSet(corrupt))
        s.corrupt = parseProbability(QStringLiteral("--corrupt"), parser.value(corrupt));
    if (parser.isSet(burst))
        s.burst = parseLong(QStringLiteral("--burst"), parser.value(burst), 1, 65536);
    if (parser.isSet(repeat))
        s.repeat = parseLong(QStringLiteral("--repeat"), parser.value(repeat), 1, 1000);
    if (parser.isSet(interval))
        s.intervalMs = parseLong(QStringLiteral("--interval"), parser.value(interval), 0, 3600000);
    s.waitReader = parser.isSet(waitReader);
    s.speedCheck = parser.isSet(speedCheck);
    if (parser.isSet(seed)) {
        s.seed = static_cast<unsigned long>(parseLong(QStringLiteral("--seed"), parser.value(seed), 0, 0x7fffffffL));
        s.seedGiven = true;
    }
    // Either --family or --model must have produced something to play.
    if (!s.family && !s.encoder)
        usageError("--family a|b or --model ID is required");
    if (s.random && !s.replay.empty())
        usageError("--random and --replay exclude each other");
    // Standard output has no device to link, wait on or read a speed from.
    if (s.toStdout && (!s.link.empty() || s.waitReader || s.speedCheck))
        usageError("--stdout has no device for --link, --wait-reader or --speed-check");
    return s;
}

// Any problem ends the program with code 1. The number counts every line, skipped ones too, so the
// message points at the right line of the file.
std::vector<Bytes> readReplay(const std::string &path)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "meter-sim: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        std::exit(1);
    }
    std::vector<Bytes> frames;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Leading blanks, tabs and carriage returns are skipped; a line of nothing else counts as
        // blank.
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        Bytes frame;
        if (!FrameEncoder::parseHexBytes(line, frame)) {
            std::fprintf(stderr, "meter-sim: %s:%d: not bytes in hexadecimal: %s\n", path.c_str(), number, line.c_str());
            std::exit(1);
        }
        frames.push_back(std::move(frame));
    }
    // A file of only comments and blank lines is refused.
    if (frames.empty()) {
        std::fprintf(stderr, "meter-sim: %s holds no frames\n", path.c_str());
        std::exit(1);
    }
    return frames;
}

// Maps only the standard rates; any other, such as 14400, gives 0, and openPty then leaves the
// terminal's speed alone.
speed_t termiosSpeed(long baud)
{
    switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

// Folds whole seconds out of the nanoseconds. For example, tv_nsec 700000000 plus 500000000 gives
// 1200000000, so tv_sec goes up by 1 and tv_nsec becomes 200000000.
timespec addNanoseconds(timespec t, long long ns)
{
    ns += t.tv_nsec;
    t.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    t.tv_nsec = static_cast<long>(ns % 1000000000LL);
    return t;
}

timespec now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

// Sleeps until the deadline; false if a signal asked us to stop.
bool sleepUntil(const timespec &deadline)
{
    // An interrupted sleep is resumed toward the same absolute deadline unless the stop flag is
    // set.
    while (!g_stop) {
        const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        if (rc == 0)
            return !g_stop;
        // Any other error ends the wait at once.
        if (rc != EINTR)
            return !g_stop;
    }
    return false;
}

bool sleepFor(long long ns)
{
    return sleepUntil(addNanoseconds(now(), ns));
}

// A reader holds the device open when the master no longer reports a hang-up.
// The slave was opened and closed once at start-up, so before that first
// reader the master reports one too.
bool readerPresent(int master)
{
    // A zero timeout only samples the state and never waits.
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return false;
    return !(p.revents & POLLHUP);
}

// The real clock: CLOCK_MONOTONIC and absolute-deadline sleeps that a
// stop signal cuts short.
class MonotonicClock : public PacedLine::Clock
{
public:
    PacedLine::Nanoseconds now() override
    {
        const timespec t = ::now();
        // Nanoseconds since the monotonic clock's start.
        return t.tv_sec * 1000000000LL + t.tv_nsec;
    }
    bool sleepUntil(PacedLine::Nanoseconds deadline) override
    {
        timespec t{};
        // Splits the nanosecond count back into seconds and a remainder.
        t.tv_sec = static_cast<time_t>(deadline / 1000000000LL);
        t.tv_nsec = static_cast<long>(deadline % 1000000000LL);
        return ::sleepUntil(t);
    }
};

// Owns the master descriptor, the optional symbolic link, the paced line and the wrong-speed
// state. openPty must succeed before waitForReader, play or answer, since they all use the master.
// The destructor removes the link before closing the master.
class Simulator
{
public:
    explicit Simulator(const Settings &s)
        : m_settings(s)
        , m_rng(s.seedGiven ? s.seed : static_cast<unsigned long>(std::random_device{}()))
    {
    }

    ~Simulator()
    {
        // Only a link this object created, because m_linked is set after symlink succeeded.
        if (!m_linked.empty())
            ::unlink(m_linked.c_str());
        if (m_master >= 0)
            ::close(m_master);
    }

    bool openPty()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // errno reports whichever of the three calls failed first.
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            std::fprintf(stderr, "meter-sim: no pseudo-terminal: %s\n", std::strerror(errno));
            return false;
        }
        // ptsname's text is copied into a std::string at once.
        m_slave = ::ptsname(m_master);

        // Raw line, as a meter's bytes would arrive: set through the master,
        // it applies to the slave before any reader opens it.
        termios t{};
        if (::tcgetattr(m_master, &t) == 0) {
            ::cfmakeraw(&t);
            // For a non-standard rate the terminal keeps its speed; the pacing still uses the
            // --baud value.
            if (const speed_t sp = termiosSpeed(m_settings.baud)) {
                ::cfsetispeed(&t, sp);
                ::cfsetospeed(&t, sp);
            }
            ::tcsetattr(m_master, TCSANOW, &t);
        }
        // Opening and closing the slave once makes the master report a
        // hang-up for as long as nobody holds it open (see readerPresent).
        const int slave = ::open(m_slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave >= 0)
            ::close(slave);
        // Bytes nobody reads are lost, as on a real line: never block on them.
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

        if (!m_settings.link.empty()) {
            struct stat st {};
            // lstat inspects the link itself, not the file it points to.
            if (::lstat(m_settings.link.c_str(), &st) == 0) {
                if (!S_ISLNK(st.st_mode)) {
                    std::fprintf(stderr, "meter-sim: %s exists and is not a symbolic link; left alone\n",
                                 m_settings.link.c_str());
                    // A regular file or a directory at that path is never replaced.
                    return false;
                }
                ::unlink(m_settings.link.c_str()); // a link left by an earlier run
            }
            if (::symlink(m_slave.c_str(), m_settings.link.c_str()) != 0) {
                std::fprintf(stderr, "meter-sim: cannot create %s: %s\n", m_settings.link.c_str(), std::strerror(errno));
                return false;
            }
            m_linked = m_settings.link;
        }
        return true;
    }

    const std::string &device() const { return m_slave; }

    bool waitForReader()
    {
        // Checks every 20 ms until a reader appears or a stop signal arrives.
        while (!g_stop && !readerPresent(m_master))
            sleepFor(20000000LL);
        // The reader's connect purges the queues; let it finish first.
        return sleepFor(500000000LL);
    }

    // Plays the frames once; false if asked to stop.
    bool play(const std::vector<Bytes> &frames, long intervalMs)
    {
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        std::uniform_int_distribution<int> bitPick(0, 7);
        // One line for every round of --loop: the next round starts when the
        // last frame's interval is over.
        if (!m_line) {
            // deliver is the line's way out to the master.
            m_line.emplace(m_settings.baud, m_clock,
                           [this](const std::uint8_t *data, std::size_t size) { deliver(data, size); });
        }
        PacedLine &line = *m_line;
        Bytes pending;
        for (const Bytes &frame : frames) {
            // The interval is measured from the moment the line is free for this frame.
            const PacedLine::Nanoseconds frameStart = line.lineFree();
            for (std::uint8_t byte : frame) {
                // Drop is decided before corrupt, so a dropped byte is never corrupted. Random
                // numbers are drawn only for a probability above 0.
                if (m_settings.drop > 0.0 && chance(m_rng) < m_settings.drop)
                    continue;
                if (m_settings.corrupt > 0.0 && chance(m_rng) < m_settings.corrupt)
                    byte ^= static_cast<std::uint8_t>(1u << bitPick(m_rng));
                pending.push_back(byte);
                // pending is not cleared between frames. With a burst of 3 and two 4-byte frames,
                // sends go out after bytes 3 and 6, and the last 2 go out after the loop.
                if (static_cast<long>(pending.size()) >= m_settings.burst) {
                    if (!line.send(pending.data(), pending.size()))
                        return false;
                    pending.clear();
                }
            }
            // An interval of 0, used when answering and when replaying back to back, sends frames
            // with no rest between them.
            if (intervalMs > 0) {
                // The line rests between frames: a reader at the wrong
                // speed finishes the character it was reading.
                if (m_mismatch) {
                    line.flush();
                    rest();
                }
                // For example, with 250 ms the line stays quiet until frameStart + 250000000 ns.
                line.quietUntil(frameStart + intervalMs * 1000000LL);
            }
            if (g_stop)
                return false;
        }
        // A burst cut short by the end of the frames still goes out.
        const bool sent = pending.empty() || line.send(pending.data(), pending.size());
        // Makes sure everything handed to the line has gone out.
        line.flush();
        return sent;
    }

    // A meter that answers only when asked: each frame goes out after the
    // next request the reader sends (bytes ending in the request's last
    // byte), never before. False if asked to stop.
    bool answer(const std::vector<Bytes> &frames, std::uint8_t requestEnd)
    {
        for (const Bytes &frame : frames) {
            // Requests are counted by their last byte, so one read holding two requests lets two
            // frames out.
            while (m_requests == 0) {
                if (g_stop)
                    return false;
                pollfd p{m_master, POLLIN, 0};
                // The 50 ms timeout lets the stop flag be seen while no request comes.
                const int n = ::poll(&p, 1, 50);
                if (n > 0 && (p.revents & POLLIN)) {
                    std::uint8_t buffer[256];
                    const ssize_t got = ::read(m_master, buffer, sizeof buffer);
                    // A failed read returns -1, and the loop then does not run.
                    for (ssize_t i = 0; i < got; ++i)
                        m_requests += buffer[i] == requestEnd;
                } else if (n > 0) {
                    // Nobody holds the device: the master only says so.
                    sleepFor(20000000LL);
                }
            }
            // Unanswered requests carry over to the next frame and the next round.
            --m_requests;
            // A zero interval sends the frame at once, paced only by the line speed.
            if (!play({frame}, 0))
                return false;
        }
        return true;
    }

    // Lets the reader take the last bytes before the line goes away.
    void linger() { sleepFor(500000000LL); }

private:
    // The master is non-blocking, so errors and short writes are ignored.
    void write(const std::uint8_t *data, std::size_t size)
    {
        // Bytes nobody reads, or a full queue: gone, as on a wire.
        const ssize_t n = ::write(m_master, data, size);
        (void)n;
    }

    // With --speed-check, a reader at another speed than the line's gets
    // what its UART would make of the bytes.
    void deliver(const std::uint8_t *data, std::size_t size)
    {
        if (m_settings.speedCheck) {
            // Asked on every delivery, so a reader that changes its speed mid-run is noticed.
            const std::uint32_t reader = readerLineSpeed(m_master);
            if (reader != 0 && long(reader) != m_settings.baud) {
                // When the reader moves from one wrong speed to another, the old state is flushed
                // before a new one starts.
                if (m_mismatch && m_mismatchReader != reader)
                    rest();
                if (!m_mismatch) {
                    m_mismatch.emplace(m_settings.baud, long(reader));
                    m_mismatchReader = reader;
                }
                const std::vector<std::uint8_t> received = m_mismatch->send(data, size);
                write(received.data(), received.size());
                return;
            }
            // When the reader is back at the line's speed, whatever the wrong-speed state held
            // goes out before the clean bytes.
            if (m_mismatch)
                rest();
        }
        write(data, size);
    }

    // Writes what the wrong-speed state yields when the line goes idle, then drops it, so the next
    // mismatch starts fresh.
    void rest()
    {
        if (!m_mismatch)
            return;
        const std::vector<std::uint8_t> received = m_mismatch->idle();
        write(received.data(), received.size());
        m_mismatch.reset();
    }

    // Present only while a reader sits at a speed other than the line's.
    std::optional<MismatchedLine> m_mismatch;
    std::uint32_t m_mismatchReader = 0;
    // Requests seen but not yet answered.
    long m_requests = 0;

    Settings m_settings;
    std::mt19937 m_rng;
    MonotonicClock m_clock;
    std::optional<PacedLine> m_line;
    int m_master = -1;
    std::string m_slave;
    std::string m_linked;
};

} // namespace

int main(int argc, char **argv)
{
    // Invalid arguments end the program here, before signals or devices are touched.
    const Settings settings = parseArguments(argc, argv);

    // The flags stay zero, so the handler only sets g_stop and the loops check it.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Ignored, so a closed standard output makes the write fail with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    const bool replay = !settings.replay.empty();
    std::vector<Bytes> frames;
    if (replay)
        frames = readReplay(settings.replay);
    // Without --interval, a replay runs back to back and the other sources use 250 ms.
    const long intervalMs = settings.intervalMs >= 0 ? settings.intervalMs : (replay ? 0 : 250);
    // An empty request means the meter sends unasked; otherwise each frame waits for the request's
    // last byte.
    const std::vector<std::uint8_t> request = settings.encoder ? settings.encoder->protocol().request()
                                                               : std::vector<std::uint8_t>();

    // Seeds the random frames and numbers the demonstration rounds; it goes up by one each round.
    std::uint32_t round = settings.seedGiven ? static_cast<std::uint32_t>(settings.seed) : static_cast<std::uint32_t>(std::time(nullptr));
    // Separate from the simulator's generator, so frame choice and drop or corrupt choices do not
    // disturb each other.
    std::mt19937 rng(round);
    // The frames of one round: the file, random ones, or the demonstration.
    auto nextRound = [&]() -> std::vector<Bytes> {
        std::vector<Bytes> next;
        if (replay)
            next = frames;
        else if (settings.random && settings.encoder)
            next = randomFrames(*settings.encoder, rng, 100);
        else if (settings.random)
            next = randomFamilyFrames(*settings.family, rng, 100);
        else if (settings.encoder)
            next = modelDemonstration(*settings.encoder, round);
        else
            next = DemoSequence::of(*settings.family, round);
        ++round;
        std::vector<Bytes> repeated;
        for (const Bytes &frame : next)
            repeated.insert(repeated.end(), static_cast<std::size_t>(settings.repeat), frame);
        return repeated;
    };
    long remaining = settings.frames;
    // Cuts a round to what --frames leaves; false once nothing is left.
    auto limit = [&](std::vector<Bytes> &round) {
        if (settings.frames == 0)
            return true;
        if (static_cast<long>(round.size()) > remaining)
            round.resize(static_cast<std::size_t>(remaining));
        remaining -= static_cast<long>(round.size());
        return !round.empty();
    };
    // With --frames the rounds go on until that many have been played.
    auto more = [&] { return settings.frames ? remaining > 0 : settings.loop; };

    if (settings.toStdout) {
        // do-while: at least one round is always played.
        do {
            std::vector<Bytes> round = nextRound();
            if (!limit(round))
                break;
            for (const Bytes &frame : round) {
                const WriteAllResult w = writeAll(STDOUT_FILENO, frame.data(), frame.size(), EPIPE);
                if (w.error != 0) {
                    std::fprintf(stderr, "meter-sim: cannot write standard output: %s\n",
                                 errnoText(w.error).toLocal8Bit().constData());
                    return 1;
                }
            }
        } while (more() && !g_stop);
        return 0;
    }

    Simulator sim(settings);
    if (!sim.openPty())
        return 1;
    // The device path goes out first and is flushed at once, so a parent reading the pipe sees it
    // straight away.
    std::printf("%s\n", sim.device().c_str());
    std::fflush(stdout);

    // A stop signal during the wait ends the program normally.
    if (settings.waitReader && !sim.waitForReader())
        return 0;

    do {
        std::vector<Bytes> round = nextRound();
        if (!limit(round))
            break;
        const bool played = request.empty() ? sim.play(round, intervalMs) : sim.answer(round, request.back());
        // A stop signal ends the program at once, without the linger.
        if (!played)
            return 0;
    } while (more() && !g_stop);

    // After a normal end the reader gets half a second to take the last bytes before the master
    // closes.
    if (!g_stop)
        sim.linger();
    return 0;
}
