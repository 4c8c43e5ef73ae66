// Frames per second through frame assembly, decoder and common tail, with a
// hooks object that records every outside call (kind and argument), as the
// tests do but without building texts.

#include "acquisition/MeterSession.h"
#include "protocol/FrameEncoder.h"
#include "protocol/MeterDecoder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Stands in for the tail's outside calls and records each one as a kind code from 0 to 14 with one
// integer argument, so a benchmark pays for recording a call but not for building texts.
class CountingHooks : public TailHooks
{
public:
    struct Call
    {
        std::uint8_t kind;
        int argument;
    };

    // Reserving 65,536 entries fixes the capacity that record compares against, so the vector is
    // cleared at that size and never grows during the timed loop.
    CountingHooks() { calls.reserve(1 << 16); }

    void dataIndicatorOn() override { record(0, 0); }
    void beep() override { record(1, 0); }
    void setAlarmVisible(bool shown) override { record(2, shown); }
    void ShowSeries(int index) override { record(3, index); }
    void BtNewClick() override { record(4, 0); }
    void displayChanged() override { record(5, 0); }
    void KDrun(int position) override { record(6, position); }
    void KDsetup() override { record(7, 1); }
    void INDataToTable() override { record(8, 0); }
    void setBarPosition(int position) override { record(9, position); }
    // The reading is truncated toward zero, so 3.9 is recorded as 3 and -3.9 as -3.
    void appendSeries1(double value) override { record(10, static_cast<int>(value)); }
    int followLastPage() override
    {
        record(11, 0);
        // Every call answers 1 to the tail, besides recording kind 11.
        return 1;
    }
    void appendSeries2(double value) override { record(12, static_cast<int>(value)); }
    void setLeftAxisRange(double minimum, double) override { record(13, static_cast<int>(minimum)); }
    // Only the length of the hex text is kept, not its characters.
    void traceFrame(const std::string &frameHex) override { record(14, static_cast<int>(frameHex.size())); }

    std::vector<Call> calls;

private:
    void record(std::uint8_t kind, int argument)
    {
        // Bounded like a real consumer: drop the oldest batch, keep the capacity.
        if (calls.size() == calls.capacity())
            calls.clear();
        calls.push_back({kind, argument});
    }
};

// A varied capture: every digit, point, sign, unit family, overloads and
// blank positions, so the benchmark walks the decoder's branches.
FrameEncoder::Bytes aldaStream()
{
    FrameEncoder::Bytes stream;
    // The fields use different moduli (10, 3, 4, 5, 2, 7, 16), so the 256 frames mix them in many
    // combinations. For example, i = 4 gives "-567" with no minus flag, point 0, DC, auto range,
    // kilo and no volt.
    const char *digits[] = {"3999", "0123", " 123", "1234", "-567", "0L  ", " 0L ", "   5", "8888", "  12"};
    for (int i = 0; i < 256; ++i) {
        const FrameEncoder::Bytes frame = FrameEncoder::encodeAlda({.digits = digits[i % 10],
                                                                    .minus = i % 3 == 0,
                                                                    .point = i % 4,
                                                                    .ac = i % 5 == 0,
                                                                    .dc = i % 5 != 0,
                                                                    .autoRange = i % 2 == 0,
                                                                    .kilo = i % 7 == 4,
                                                                    .milli = i % 7 == 1,
                                                                    .ohm = i % 7 == 3,
                                                                    .volt = i % 7 < 3,
                                                                    .hertz = i % 16 == 5,
                                                                    .celsius = i % 16 == 9});
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

FrameEncoder::Bytes bremlaStream()
{
    FrameEncoder::Bytes stream;
    const char functions[] = "BD9F3245167";
    const char *digits[] = {"3999", "0123", "0012", "1234", "0000", "9876", "0400", "2000"};
    for (int i = 0; i < 256; ++i) {
        // The status bits combine 1 when i % 13 == 0, 4 when i % 3 == 0 and 8 when i % 5 == 0, so
        // i = 15 gives 12. option2 is 0xA for odd i and 0x6 for even i. The function index i % 11
        // never reaches the string's terminator.
        const FrameEncoder::Bytes frame = FrameEncoder::encodeBremla(
            {.range = i % 9,
             .digits = digits[i % 8],
             .function = functions[i % 11],
             .status = (i % 13 == 0 ? 1 : 0) | (i % 3 == 0 ? 4 : 0) | (i % 5 == 0 ? 8 : 0),
             .option1 = i % 17 == 0 ? 1 : 0,
             .option2 = (i % 2 ? 0x8 : 0x4) | 0x2});
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

void runStream(benchmark::State &state, FrameAssembler::Family family, const FrameEncoder::Bytes &stream)
{
    CountingHooks hooks;
    MeterSession session(hooks);
    session.setFamily(family);
    // Deliveries of 32 bytes, as a poll tick would hand them over.
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += 32) {
            // The last slice is shorter when the stream length is not a multiple of 32; with 10
            // bytes left, 10 are delivered.
            const std::size_t size = std::min<std::size_t>(32, stream.size() - at);
            session.receive(stream.data() + at, size);
        }
        // Reading the latest decoded value keeps the compiler from dropping the delivery loop.
        benchmark::DoNotOptimize(session.decoded().reading().ReadingNumber);
    }
    // Every frame of the capture must reach the decoder, or the rate means nothing.
    const auto frames = static_cast<std::int64_t>(session.framesDecoded());
    // The session lives across all iterations and each stream holds 256 frames, so the decoded
    // count must equal 256 for each iteration.
    if (frames != static_cast<std::int64_t>(state.iterations()) * 256)
        state.SkipWithError("frames lost in assembly");
    state.SetItemsProcessed(frames);
    // kIsRate divides the frame count by the elapsed time, giving frames per second.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_AldaAssemblyDecodeTail(benchmark::State &state)
{
    // Being static, the stream is encoded once, outside any timed loop, and reused on every run of
    // this benchmark.
    static const FrameEncoder::Bytes stream = aldaStream();
    runStream(state, FrameAssembler::Family::A, stream);
}

void BM_BremlaAssemblyDecodeTail(benchmark::State &state)
{
    static const FrameEncoder::Bytes stream = bremlaStream();
    runStream(state, FrameAssembler::Family::B, stream);
}

} // namespace

BENCHMARK(BM_AldaAssemblyDecodeTail);
BENCHMARK(BM_BremlaAssemblyDecodeTail);
