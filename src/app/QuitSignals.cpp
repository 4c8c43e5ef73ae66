/*
 * Keeps the pipe at file scope because a signal handler can reach no object. The handler writes
 * one byte per signal, and the notifier on the read end calls readPipe from the event loop.
 */
#include "QuitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};
int g_pipe[2] = {-1, -1};

extern "C" void onQuitSignal(int signal)
{
    // Saved and restored so the interrupted code never sees errno changed by the write.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a request to quit: nothing is lost.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    // A second object finds the pipe already open and stays invalid. Both ends are non-blocking,
    // so neither the handler's write nor readPipe's loop can block.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupts, instead of letting them fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    // The default actions come back before the pipe closes, so no handler writes to a closed
    // descriptor.
    for (const int signal : kSignals)
        ::signal(signal, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void QuitSignals::readPipe()
{
    unsigned char number = 0;
    int last = 0;
    // Reads every pending byte and reports only the last signal. Signal numbers are never 0, so 0
    // means nothing was read.
    while (::read(g_pipe[0], &number, 1) == 1)
        last = number;
    if (last != 0)
        emit received(last);
}
