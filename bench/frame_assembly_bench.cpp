#include "acquisition/DemoSequence.h"
#include "acquisition/FrameAssembler.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using Family = FrameAssembler::Family;

// A captured-like stream: the demonstration sequence over and over, with the
// odd lost or flipped byte a real line shows (one in a thousand).
std::vector<std::uint8_t> capturedStream(Family family, std::size_t size)
{
    std::vector<std::uint8_t> stream;
    std::mt19937 rng(5);
    for (std::uint32_t round = 1; stream.size() < size; ++round) {
        const auto frames = family == Family::A ? DemoSequence::familyA(round) : DemoSequence::familyB(round);
        for (const auto &f : frames) {
            for (std::uint8_t b : f) {
                const unsigned roll = rng() % 1000;
                if (roll == 0)
                    continue;
                stream.push_back(roll == 1 ? static_cast<std::uint8_t>(b ^ (1u << (rng() % 8))) : b);
            }
        }
    }
    stream.resize(size);
    return stream;
}

// state.range(0): family (0 = A, 1 = B); state.range(1): bytes per delivery
// (12 is one 50 ms poll at 2400 bit/s, 2048 a full receive buffer).
void BM_FrameAssembly(benchmark::State &state)
{
    const Family family = state.range(0) == 0 ? Family::A : Family::B;
    const auto delivery = static_cast<std::size_t>(state.range(1));
    const auto stream = capturedStream(family, 1 << 20);
    FrameAssembler assembler(family);
    std::size_t frames = 0;
    assembler.setFrameHook([&frames](const std::string &hex) {
        benchmark::DoNotOptimize(hex.data());
        ++frames;
    });
    for (auto _ : state) {
        for (std::size_t pos = 0; pos < stream.size(); pos += delivery)
            assembler.feed(stream.data() + pos, std::min(delivery, stream.size() - pos));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.SetLabel(family == Family::A ? "family A" : "family B");
}

BENCHMARK(BM_FrameAssembly)->ArgsProduct({{0, 1}, {12, 2048}})->Unit(benchmark::kMillisecond);

} // namespace
