// CPU per frame through each meter protocol's assembly and decoder: a
// stream of random frames (every function, range and flag), cut into
// deliveries as a 50 ms poll of the line would deliver them, each frame
// decoded in the assembly's hook as the session does.

#include "protocol/ProtocolRegistry.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

void BM_ProtocolFrame(benchmark::State &state)
{
    const std::vector<const Protocol *> protocols = ProtocolRegistry::instance().protocols();
    const Protocol &protocol = *protocols.at(static_cast<std::size_t>(state.range(0)));
    const ProtocolEncoder &encoder = *ProtocolRegistry::instance().encoder(protocol.id());
    std::mt19937 rng(1);
    std::vector<std::uint8_t> stream;
    const int frameCount = 4096;
    for (int i = 0; i < frameCount; ++i) {
        const auto frame = encoder.randomFrame(rng);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // Bytes a 50 ms poll brings at the protocol's usual line speed (at
    // least one).
    const LineSettings line = protocol.lines().front();
    const std::size_t delivery = std::max<std::size_t>(1, static_cast<std::size_t>(line.baud) / 10 / 20);

    auto sync = protocol.makeFrameSync();
    MeterReading reading;
    std::int64_t decoded = 0;
    sync->setFrameHook([&](std::span<const std::uint8_t> frame) {
        decoded += protocol.decode(frame, reading);
        benchmark::DoNotOptimize(reading.value);
    });
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += delivery)
            sync->feed(stream.data() + at, std::min(delivery, stream.size() - at));
    }
    if (decoded != static_cast<std::int64_t>(state.iterations()) * frameCount)
        state.SkipWithError("a frame was lost");
    state.SetItemsProcessed(decoded);
    state.SetLabel(std::string(protocol.id()) + ", " + std::to_string(delivery) + " B/delivery");
}

BENCHMARK(BM_ProtocolFrame)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

} // namespace
