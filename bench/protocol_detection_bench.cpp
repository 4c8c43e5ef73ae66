// Detection of every passive protocol, and no verdict from noise.
//
// Time to verdict is line time: a meter's random frames, back to back or one
// every PACE ms, each byte taking its bit times at the line setting (start,
// data, parity and stop bits). The reader joins at a random byte of a random
// frame, and each protocol and line setting runs over SEEDS starting points;
// printed are the median, the 95th percentile and the worst time, and how
// many runs gave no verdict or a wrong one within a minute of line time.
//
// Soak: random bytes at each line setting (bit 7 clear on 7-bit lines) for
// SOAK_SECONDS of wall time per setting, and once heard by every protocol (a
// file's bytes have no line); printed are the bytes, the line time they stand
// for and the verdicts given (every one is wrong).
//
// protocol-detection-bench [SEEDS] [PACE_MS] [SOAK_SECONDS]   (500, 250 and 10)

#include "acquisition/Detector.h"
#include "protocol/FamilyProtocol.h"
#include "protocol/FrameEncoder.h"
#include "protocol/ProtocolRegistry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes randomFrame(const Protocol &p, std::mt19937 &rng)
{
    if (const FamilyProtocol *family = FamilyProtocol::asFamily(&p)) {
        if (family->family() == FrameAssembler::Family::A) {
            FrameEncoder::AldaDisplay d;
            d.digits = std::to_string(1000 + rng() % 9000);
            d.point = int(rng() % 4);
            d.minus = rng() % 2;
            d.volt = true;
            d.dc = true;
            return FrameEncoder::encodeAlda(d);
        }
        FrameEncoder::BremlaDisplay d;
        d.range = int(rng() % 8);
        d.digits = std::to_string(1000 + rng() % 9000);
        d.status = int(rng() % 16);
        return FrameEncoder::encodeBremla(d);
    }
    return ProtocolRegistry::instance().encoder(p.id())->randomFrame(rng);
}

double bitsPerByte(const LineSettings &line)
{
    return 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
}

struct Outcome
{
    bool verdict = false;
    bool right = false;
    double ms = 0;
};

Outcome timeToVerdict(const Protocol &p, const LineSettings &line, double paceMs, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    const double byteMs = 1000.0 * bitsPerByte(line) / line.baud;
    Detector detector;
    detector.setLine(line);
    // Joined at a random byte of the first frame: the bytes before are lost.
    Bytes frame = randomFrame(p, rng);
    std::size_t from = rng() % frame.size();
    const double joined = double(from) * byteMs;
    double frameStart = 0;
    while (frameStart < 60000.0) {
        for (std::size_t i = from; i < frame.size(); ++i) {
            const double t = frameStart + double(i + 1) * byteMs;
            detector.feed(&frame[i], 1, std::int64_t(t));
            if (const Protocol *v = detector.verdict()) {
                return {true, v == &p || (v->frameSize() == p.frameSize() && v->valid(frame)), t - joined};
            }
        }
        frameStart += std::max(paceMs, double(frame.size()) * byteMs);
        frame = randomFrame(p, rng);
        from = 0;
    }
    return {};
}

void timing(std::uint32_t seeds, double paceMs)
{
    std::printf("time to verdict, %s, %u random starting points each\n",
                paceMs > 0 ? (std::to_string(int(paceMs)) + " ms a frame").c_str() : "frames back to back", seeds);
    std::printf("%-14s %-10s %9s %9s %9s %5s %5s\n", "protocol", "line", "median", "p95", "worst", "none", "wrong");
    double worstOfAll = 0;
    for (const Protocol *p : Detector::passiveProtocols()) {
        if (!FamilyProtocol::asFamily(p) && !ProtocolRegistry::instance().encoder(p->id()))
            continue;
        for (const LineSettings &line : p->lines()) {
            std::vector<double> ms;
            int none = 0, wrong = 0;
            for (std::uint32_t s = 1; s <= seeds; ++s) {
                const Outcome o = timeToVerdict(*p, line, paceMs, s);
                if (!o.verdict)
                    ++none;
                else if (!o.right)
                    ++wrong;
                else
                    ms.push_back(o.ms);
            }
            std::sort(ms.begin(), ms.end());
            const auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::size_t(q * double(ms.size() - 1))]; };
            std::printf("%-14s %-10s %7.0fms %7.0fms %7.0fms %5d %5d\n", std::string(p->id()).c_str(),
                        line.text().c_str(), at(0.5), at(0.95), ms.empty() ? 0.0 : ms.back(), none, wrong);
            if (!ms.empty())
                worstOfAll = std::max(worstOfAll, ms.back());
        }
    }
    std::printf("worst of all: %.0f ms\n\n", worstOfAll);
}

void soak(double seconds)
{
    std::printf("random bytes, %.0f s of wall time per line setting\n", seconds);
    std::printf("%-12s %12s %12s %9s\n", "line", "bytes", "line time", "verdicts");
    const auto cycle = Detector::lineCycle(Detector::passiveProtocols());
    for (std::size_t k = 0; k <= cycle.size(); ++k) {
        const bool anyLine = k == cycle.size();
        Detector detector;
        LineSettings line = anyLine ? LineSettings{} : cycle[k];
        if (!anyLine)
            detector.setLine(line);
        const std::uint8_t mask = !anyLine && line.dataBits == 7 ? 0x7F : 0xFF;
        std::mt19937_64 rng(1000 + k);
        Bytes chunk(1 << 16);
        std::uint64_t bytes = 0;
        int verdicts = 0;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
            for (std::size_t i = 0; i < chunk.size(); i += 8) {
                const std::uint64_t r = rng();
                for (int j = 0; j < 8; ++j)
                    chunk[i + std::size_t(j)] = std::uint8_t(r >> (8 * j)) & mask;
            }
            detector.feed(chunk.data(), chunk.size());
            bytes += chunk.size();
            if (detector.verdict()) {
                std::printf("  wrong verdict %s at %s\n", std::string(detector.verdict()->id()).c_str(),
                            anyLine ? "any line" : line.text().c_str());
                ++verdicts;
                detector.reset();
            }
        }
        // Line time at the setting's own rate; for "any line", at 2400 8N1.
        const double lineHours = double(bytes) * bitsPerByte(line) / line.baud / 3600.0;
        std::printf("%-12s %12llu %10.1f h %9d\n", anyLine ? "any line" : line.text().c_str(),
                    static_cast<unsigned long long>(bytes), lineHours, verdicts);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const auto seeds = std::uint32_t(argc > 1 ? std::atoi(argv[1]) : 500);
    const double pace = argc > 2 ? std::atof(argv[2]) : 250.0;
    const double soakSeconds = argc > 3 ? std::atof(argv[3]) : 10.0;
    timing(seeds, 0);
    if (pace > 0)
        timing(seeds, pace);
    if (soakSeconds > 0)
        soak(soakSeconds);
    return 0;
}
