// Family detection against meter-sim's streams and against noise.
//
// Time to a verdict is line time, the way meter-sim paces its demonstration
// at 2400 bit/s: a frame every 250 ms, ten bit times a byte, a dropped byte
// taking no time, a corrupted one flipping one bit. The reader joins at a
// random point of the stream (mid-frame, as a real connect does), and each
// case runs over many seeds; printed are the median, the 95th percentile and
// the worst time to the verdict, and how many verdicts were wrong or missing
// after a minute of line time.
//
// Noise: random bytes, ten minutes of line at a time (144,000 bytes at
// 2400 bit/s, 1,152,000 at 19200), and meter-sim's streams read at the wrong
// speed through the UART model; any verdict there is wrong.
//
// detection-bench [SEEDS] [NOISE_WINDOWS]   (200 and 60)

#include "acquisition/DemoSequence.h"
#include "acquisition/FamilyDetector.h"
#include "acquisition/MismatchedLine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using Bytes = FrameEncoder::Bytes;
using Family = FrameAssembler::Family;

namespace {

constexpr double kByteMs = 10.0 * 1000.0 / 2400.0;
constexpr double kFrameIntervalMs = 250.0;
constexpr double kGiveUpMs = 60000.0;

struct Outcome
{
    bool verdict = false;
    bool right = false;
    double ms = 0;
};

// One reader joining a looping demonstration at a random moment.
Outcome timeToVerdict(Family family, double drop, double corrupt, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> bit(0, 7);
    std::uint32_t round = seed;
    std::vector<Bytes> frames = DemoSequence::of(family, round);
    std::size_t frame = std::uniform_int_distribution<std::size_t>(0, frames.size() - 1)(rng);
    // The reader opens the port at a moment within the frame's slot; a byte
    // already on its way then is lost with those before it.
    const double joined = std::uniform_real_distribution<double>(0.0, kFrameIntervalMs)(rng);

    FamilyDetector detector;
    double frameStart = 0;
    while (frameStart < kGiveUpMs) {
        double t = frameStart;
        for (std::size_t i = 0; i < frames[frame].size(); ++i) {
            std::uint8_t byte = frames[frame][i];
            if (chance(rng) < drop)
                continue;
            if (chance(rng) < corrupt)
                byte ^= std::uint8_t(1u << bit(rng));
            const double started = t;
            t += kByteMs;
            if (started < joined)
                continue;
            detector.feed(&byte, 1);
            if (const auto v = detector.verdict())
                return {true, *v == family, t - joined};
        }
        frameStart += kFrameIntervalMs;
        if (++frame == frames.size()) {
            frame = 0;
            frames = DemoSequence::of(family, ++round);
        }
    }
    return {};
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// Verdicts in `windows` runs of `bytes` random bytes each.
int verdictsInNoise(std::size_t bytes, int windows, std::uint32_t seedBase)
{
    int verdicts = 0;
    for (int w = 0; w < windows; ++w) {
        std::mt19937 rng(seedBase + std::uint32_t(w));
        Bytes noise(bytes);
        for (auto &b : noise)
            b = std::uint8_t(rng());
        FamilyDetector detector;
        detector.feed(noise.data(), noise.size());
        verdicts += detector.verdict().has_value();
    }
    return verdicts;
}

// Verdicts on ten minutes of a meter-sim stream read at the wrong speed.
int verdictsAtTheWrongSpeed(Family family, long sender, long receiver, int windows)
{
    int verdicts = 0;
    // Ten minutes of frames, one every 250 ms, with rests between them.
    const int framesPerWindow = 4 * 600;
    for (int w = 0; w < windows; ++w) {
        MismatchedLine line(sender, receiver);
        FamilyDetector detector;
        std::uint32_t round = std::uint32_t(w + 1);
        int sent = 0;
        while (sent < framesPerWindow) {
            for (const Bytes &frame : DemoSequence::of(family, round)) {
                Bytes received = line.send(frame.data(), frame.size());
                const Bytes tail = line.idle();
                received.insert(received.end(), tail.begin(), tail.end());
                detector.feed(received.data(), received.size());
                if (++sent == framesPerWindow)
                    break;
            }
            ++round;
        }
        verdicts += detector.verdict().has_value();
    }
    return verdicts;
}

} // namespace

int main(int argc, char *argv[])
{
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int windows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;

    std::printf("time to a verdict, line time at 2400 bit/s, %d readers joining at random moments\n", seeds);
    std::printf("%-8s %-22s %9s %9s %9s %7s %7s\n", "family", "noise", "median", "95%", "worst", "wrong", "none");
    struct Case
    {
        Family family;
        const char *noise;
        double drop, corrupt;
    };
    const Case cases[] = {
        {Family::A, "clean", 0, 0},          {Family::B, "clean", 0, 0},
        {Family::A, "--drop 0.02", 0.02, 0}, {Family::B, "--drop 0.02", 0.02, 0},
        {Family::A, "--corrupt 0.02", 0, 0.02}, {Family::B, "--corrupt 0.02", 0, 0.02},
        {Family::A, "--drop/--corrupt 0.05", 0.05, 0.05}, {Family::B, "--drop/--corrupt 0.05", 0.05, 0.05},
    };
    for (const Case &c : cases) {
        std::vector<double> times;
        int wrong = 0;
        int none = 0;
        for (int s = 1; s <= seeds; ++s) {
            const Outcome o = timeToVerdict(c.family, c.drop, c.corrupt, std::uint32_t(s));
            if (!o.verdict)
                ++none;
            else if (!o.right)
                ++wrong;
            else
                times.push_back(o.ms);
        }
        std::printf("%-8s %-22s %7.0f ms %6.0f ms %6.0f ms %7d %7d\n", c.family == Family::A ? "A" : "B", c.noise,
                    percentile(times, 0.5), percentile(times, 0.95), times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()),
                    wrong, none);
    }

    std::printf("\nwrong verdicts in noise, ten minutes of line per run\n");
    std::printf("  random bytes at 2400 bit/s:  %d in %d runs (%d minutes)\n",
                verdictsInNoise(240 * 600, windows, 1000), windows, windows * 10);
    std::printf("  random bytes at 19200 bit/s: %d in %d runs (%d minutes)\n",
                verdictsInNoise(1920 * 600, windows / 6 + 1, 5000), windows / 6 + 1, (windows / 6 + 1) * 10);
    for (Family family : {Family::A, Family::B}) {
        const int runs = windows / 6 + 1;
        std::printf("  family %c sent at 19200, read at 2400: %d in %d runs; sent at 2400, read at 19200: %d in %d runs\n",
                    family == Family::A ? 'A' : 'B', verdictsAtTheWrongSpeed(family, 19200, 2400, runs), runs,
                    verdictsAtTheWrongSpeed(family, 2400, 19200, runs), runs);
    }
    return 0;
}
