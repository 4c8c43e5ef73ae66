/*
 * Measures the frame assembler's throughput on 1 MiB of captured-like bytes for each family and
 * delivery size. The stream is built once, before timing, then fed in fixed-size slices. Each
 * frame the assembler hands to its hook is counted and kept from being optimized away, and that
 * count becomes a frame rate.
 */
#include "protocol/FrameAssembler.h"

#include "CapturedStream.h"

#include <benchmark/benchmark.h>

namespace {

using Family = FrameAssembler::Family;

// The first `size` bytes of a captured-like stream.
std::vector<std::uint8_t> capturedStream(Family family, std::size_t size)
{
    std::vector<std::uint8_t> stream;
    CapturedStream source(family);
    while (stream.size() < size)
        source.appendRound(stream);
    // Whole rounds usually overshoot the size, so the trim may end the stream partway through a
    // frame.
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
        // The last slice can be shorter: at 12 bytes a delivery, 1048576 bytes leave 4 for the
        // final feed.
        for (std::size_t pos = 0; pos < stream.size(); pos += delivery)
            assembler.feed(stream.data() + pos, std::min(delivery, stream.size() - pos));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    // The frame count adds up over all iterations, and kIsRate divides it by the elapsed time,
    // giving frames per second.
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.SetLabel(family == Family::A ? "family A" : "family B");
}

// Crosses both families with both delivery sizes, making four runs.
BENCHMARK(BM_FrameAssembly)->ArgsProduct({{0, 1}, {12, 2048}})->Unit(benchmark::kMillisecond);

} // namespace
