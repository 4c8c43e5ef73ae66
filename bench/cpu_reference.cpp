// A fixed piece of work every 50 ms, and the CPU time it took each second.
// On a shared host the same work can cost several times more in one second
// than in the next; run beside a measured program, on the same processor,
// it shows how fast the machine was second by second.
//
//   cpu-reference SECONDS
//
// Prints one line: the CPU milliseconds of each second, separated by spaces.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

} // namespace

int main(int argc, char *argv[])
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    volatile double sink = 0;
    std::vector<double> perSecond;
    double last = cpuMs();
    auto next = std::chrono::steady_clock::now();
    for (int s = 0; s < seconds; ++s) {
        for (int tick = 0; tick < 20; ++tick) {
            for (int i = 0; i < 200000; ++i)
                sink = sink + i * 0.5;
            next += std::chrono::milliseconds(50);
            std::this_thread::sleep_until(next);
        }
        const double now = cpuMs();
        perSecond.push_back(now - last);
        last = now;
    }
    for (double ms : perSecond)
        std::printf("%.2f ", ms);
    std::printf("\n");
    return 0;
}
