// Arbitrary bytes through the assembly and decoder of every meter protocol.
// The first byte picks the protocol, the second how deliveries are cut (or
// that the bytes go straight into valid() and decode() as one frame). Beyond
// the sanitizers' checks: the same frames however the bytes are cut, every
// frame valid and readable, a reading a display can hold, the encoder able
// to say it again, and the window never past one frame.

#include "protocol/DisplayDigits.h"
#include "protocol/ProtocolRegistry.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#define FUZZ_CHECK(condition)                                                                                   \
    do {                                                                                                        \
        if (!(condition))                                                                                       \
            __builtin_trap();                                                                                   \
    } while (false)

namespace {

using Bytes = std::vector<std::uint8_t>;

bool sameValue(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

void checkReading(const MeterReading &r, int depth = 0)
{
    FUZZ_CHECK(r.display.size() <= 8);
    FUZZ_CHECK(r.digitCount == 4 || r.digitCount == 5);
    FUZZ_CHECK(r.countRange >= 2000 && r.countRange <= 99999);
    FUZZ_CHECK(std::abs(r.counts) <= (r.digitCount == 5 ? 99999 : 9999));
    FUZZ_CHECK(r.point >= 0 && r.point <= r.digitCount);
    FUZZ_CHECK(r.prefix >= -12 && r.prefix <= 9 && r.prefix % 3 == 0);
    FUZZ_CHECK(r.unit.size() <= 4);
    if (r.has(MeterReading::Overload)) {
        FUZZ_CHECK(std::isinf(r.value));
    } else if (const double shown = display_digits::numberOf(r.display); !std::isnan(shown)) {
        // The number is the one the display shows.
        FUZZ_CHECK(sameValue(r.value, shown));
    }
    FUZZ_CHECK(r.secondary.size() <= 3 && (depth == 0 || r.secondary.empty()));
    for (const MeterReading &other : r.secondary)
        checkReading(other, depth + 1);
}

void checkFrame(const Protocol &protocol, const ProtocolEncoder *encoder, std::span<const std::uint8_t> frame)
{
    FUZZ_CHECK(frame.size() == protocol.frameSize());
    FUZZ_CHECK(protocol.valid(frame));
    MeterReading r;
    FUZZ_CHECK(protocol.decode(frame, r));
    checkReading(r);
    if (encoder) {
        Bytes again;
        FUZZ_CHECK(encoder->encode(r, again));
        MeterReading second;
        FUZZ_CHECK(protocol.decode(again, second));
        FUZZ_CHECK(second.display == r.display && sameValue(second.value, r.value) && second.flags == r.flags
                   && second.unit == r.unit && second.prefix == r.prefix && second.quantity == r.quantity);
    }
}

struct Run
{
    std::unique_ptr<FrameSync> sync;
    std::vector<Bytes> frames;
    std::size_t fed = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    ProtocolRegistry &registry = ProtocolRegistry::instance();
    static const std::vector<const Protocol *> protocols = registry.protocols();
    const Protocol &protocol = *protocols[data[0] % protocols.size()];
    const ProtocolEncoder *encoder = registry.encoder(protocol.id());
    const std::uint8_t mode = data[1];
    data += 2;
    size -= 2;

    if (mode == 0xFF) {
        // Straight in: one frame of the protocol's size, whatever it holds.
        if (size < protocol.frameSize())
            return 0;
        const std::span<const std::uint8_t> frame(data, protocol.frameSize());
        MeterReading r;
        const bool decoded = protocol.decode(frame, r);
        FUZZ_CHECK(!decoded || protocol.valid(frame));
        if (protocol.valid(frame))
            checkFrame(protocol, encoder, frame);
        return 0;
    }

    const std::size_t chunk = mode % 31 + 1;
    Run whole, split;
    for (Run *run : {&whole, &split}) {
        run->sync = protocol.makeFrameSync();
        run->sync->setFrameHook([run, &protocol, encoder](std::span<const std::uint8_t> f) {
            checkFrame(protocol, encoder, f);
            run->frames.emplace_back(f.begin(), f.end());
        });
    }
    whole.sync->feed(data, size);
    for (std::size_t at = 0; at < size; at += chunk) {
        // Each delivery in a buffer of its own: a kept pointer into an
        // earlier one would show under the sanitizer.
        const Bytes delivery(data + at, data + std::min(size, at + chunk));
        split.sync->feed(delivery.data(), delivery.size());
        const std::size_t toEnd = split.sync->bytesToFrameEnd();
        FUZZ_CHECK(toEnd >= 1 && toEnd <= protocol.frameSize());
    }
    FUZZ_CHECK(whole.frames == split.frames);
    for (const Run *run : {&whole, &split}) {
        // Every byte was framed, thrown away, or waits in a window of at
        // most one frame.
        const std::uint64_t framed = run->frames.size() * protocol.frameSize();
        FUZZ_CHECK(run->sync->bytesDiscarded() + framed <= size);
        FUZZ_CHECK(size - run->sync->bytesDiscarded() - framed <= protocol.frameSize());
    }
    return 0;
}
