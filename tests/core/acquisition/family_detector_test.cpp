// Family detection from the bytes alone, and the UART model that lets the
// meter simulator garble bytes read at the wrong line speed.
#include "acquisition/DemoSequence.h"
#include "acquisition/FamilyDetector.h"
#include "protocol/FrameEncoder.h"
#include "acquisition/MismatchedLine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using Bytes = FrameEncoder::Bytes;
using Family = FrameAssembler::Family;

namespace {

// What meter-sim's --drop and --corrupt do to a stream, from a seed.
Bytes noisy(const std::vector<Bytes> &frames, double drop, double corrupt, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> bit(0, 7);
    Bytes out;
    for (const Bytes &frame : frames)
        for (std::uint8_t byte : frame) {
            if (chance(rng) < drop)
                continue;
            if (chance(rng) < corrupt)
                byte ^= std::uint8_t(1u << bit(rng));
            out.push_back(byte);
        }
    return out;
}

void feedInChunks(FamilyDetector &detector, const Bytes &bytes, std::size_t chunk)
{
    for (std::size_t at = 0; at < bytes.size() && !detector.verdict(); at += chunk)
        detector.feed(bytes.data() + at, std::min(chunk, bytes.size() - at));
}

Bytes randomBytes(std::size_t count, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(count);
    for (auto &b : out)
        b = std::uint8_t(rng());
    return out;
}

} // namespace

TEST(FamilyDetector, NamesTheFamilyOfEveryDemonstrationStream)
{
    // Every frame kind the simulator sends is in its demonstrations; the
    // noise is meter-sim's, and the chunk sizes are how deliveries may cut
    // the stream (--burst, the driver's tick).
    struct Case
    {
        Family family;
        double drop, corrupt;
        std::size_t chunk;
    };
    const Case cases[] = {
        {Family::A, 0, 0, 1},       {Family::A, 0, 0, 4096},     {Family::B, 0, 0, 1},       {Family::B, 0, 0, 4096},
        {Family::A, 0.02, 0, 7},    {Family::B, 0.02, 0, 7},     {Family::A, 0, 0.02, 13},   {Family::B, 0, 0.02, 13},
        {Family::A, 0.05, 0.05, 3}, {Family::B, 0.05, 0.05, 3},
    };
    for (const Case &c : cases) {
        for (std::uint32_t seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(testing::Message() << (c.family == Family::A ? "A" : "B") << " drop " << c.drop << " corrupt "
                                            << c.corrupt << " chunk " << c.chunk << " seed " << seed);
            const std::vector<Bytes> frames = DemoSequence::of(c.family, seed);
            FamilyDetector detector;
            feedInChunks(detector, noisy(frames, c.drop, c.corrupt, seed), c.chunk);
            ASSERT_EQ(detector.verdict(), c.family);
            if (c.drop == 0 && c.corrupt == 0) {
                // Clean: the second frame's last byte decides.
                EXPECT_EQ(detector.bytesToVerdict(), frames[0].size() + frames[1].size());
            } else {
                // Noisy: still within the first dozen frames.
                EXPECT_LE(detector.bytesToVerdict(), 12 * frames[0].size());
            }
        }
    }
}

TEST(FamilyDetector, EachFamilyIsNamedInTheOthersTrafficAfterNoise)
{
    // The window's question: the chosen family sees nothing, does the other
    // pass? A stream that starts with garbage and the other family's frames.
    for (Family family : {Family::A, Family::B}) {
        FamilyDetector detector;
        const Bytes garbage = randomBytes(600, 7);
        detector.feed(garbage.data(), garbage.size());
        EXPECT_FALSE(detector.verdict());
        for (const Bytes &frame : DemoSequence::of(family))
            detector.feed(frame.data(), frame.size());
        EXPECT_EQ(detector.verdict(), family);
        EXPECT_EQ(detector.leaning(), family);
        EXPECT_EQ(family == Family::A ? detector.framesB() : detector.framesA(), 0);
    }
}

TEST(FamilyDetector, TenMinutesOfRandomBytesGiveNoVerdict)
{
    // Ten minutes at 2400 bit/s. The decoders' own family-B test passes
    // such noise a few times in that while (a carriage return, then one
    // chance in 256), which is why it is no evidence here.
    constexpr std::size_t kTenMinutes = 240 * 600;
    int looseB = 0;
    for (std::uint32_t seed : {11u, 12u, 13u}) {
        const Bytes noise = randomBytes(kTenMinutes, seed);
        FamilyDetector detector;
        detector.feed(noise.data(), noise.size());
        EXPECT_FALSE(detector.verdict()) << seed;
        EXPECT_FALSE(detector.leaning()) << seed;

        FrameAssembler plainB(Family::B);
        plainB.setFrameHook([&](const std::string &) { ++looseB; });
        plainB.feed(noise.data(), noise.size());
    }
    EXPECT_GT(looseB, 0);
}

TEST(FamilyDetector, LeaningDecidesShortInputAndResetForgetsHalfFrames)
{
    FamilyDetector detector;
    const Bytes one = DemoSequence::of(Family::B)[0];
    detector.feed(one.data(), one.size());
    EXPECT_FALSE(detector.verdict());
    EXPECT_EQ(detector.leaning(), Family::B);

    // A frame cut by a reset does not count when its rest arrives.
    detector.reset();
    const Bytes a = DemoSequence::of(Family::A)[0];
    detector.feed(a.data(), 7);
    detector.reset();
    detector.feed(a.data() + 7, a.size() - 7);
    EXPECT_EQ(detector.framesA(), 0);
    EXPECT_FALSE(detector.leaning());
}

TEST(FamilyDetector, BytesReadAtTheWrongSpeedFrameAsNeither)
{
    struct Case
    {
        long sender, receiver;
        bool decodes;
    };
    const Case cases[] = {{2400, 2400, true}, {19200, 19200, true}, {19200, 2400, false}, {2400, 19200, false}};
    for (Family family : {Family::A, Family::B}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.sender << " read at " << c.receiver);
            MismatchedLine line(c.sender, c.receiver);
            FamilyDetector detector;
            for (const Bytes &frame : DemoSequence::of(family)) {
                // Frames with rests between them, as the demonstration plays.
                Bytes received = line.send(frame.data(), frame.size());
                const Bytes tail = line.idle();
                received.insert(received.end(), tail.begin(), tail.end());
                detector.feed(received.data(), received.size());
            }
            if (c.decodes) {
                EXPECT_EQ(detector.verdict(), family);
            } else {
                EXPECT_FALSE(detector.verdict());
                EXPECT_GT(detector.bytes(), 0u);
            }
        }
    }
}

TEST(MismatchedLine, SamplesEachCharacterAsAUartAtItsOwnSpeed)
{
    // Worked by hand: start bit, eight data bits least significant first,
    // stop bit, each sampled mid-bit from the falling edge on.
    struct Case
    {
        long sender, receiver;
        Bytes sent, received;
        bool rest;
    };
    const Case cases[] = {
        // Twice as fast: the start bit is read twice, so 0xFF loses its lowest bit.
        {1200, 2400, {0xFF}, {0xFE}, false},
        // Resynchronising on the next falling edge inside the same character.
        {2400, 4800, {0x0F}, {0xFE, 0x80}, false},
        // Half as fast: every other bit, then the resting line.
        {2400, 1200, {0x00}, {0xF8}, true},
        // A space where the stop bit should be (the third byte's last data
        // bit): a framing error, delivered as 0 rather than the 0x20 read.
        {3600, 1200, {0x00, 0x00, 0x00}, {0x00}, false},
    };
    for (const Case &c : cases) {
        MismatchedLine line(c.sender, c.receiver);
        Bytes got = line.send(c.sent.data(), c.sent.size());
        if (c.rest) {
            const Bytes tail = line.idle();
            got.insert(got.end(), tail.begin(), tail.end());
        }
        EXPECT_EQ(got, c.received) << c.sender << " read at " << c.receiver;
    }

    // The same speed passes every byte unchanged, in any pieces.
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = std::uint8_t(i);
    MismatchedLine same(19200, 19200);
    Bytes got = same.send(all.data(), 100);
    const Bytes rest = same.send(all.data() + 100, 156);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, all);
}
