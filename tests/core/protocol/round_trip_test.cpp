// Encoder and decoder against each other over random frames of every
// protocol: every random frame is valid and decodes; the frame the encoder
// builds from that reading decodes to the same reading.

#include "ProtocolTestSupport.h"

#include "protocol/MoreProtocols.h"
#include "protocol/ProtocolRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <random>
#include <set>

using namespace protocol_test;

namespace {

// Compares every field a protocol can carry, recursing into the secondary readings, so a round
// trip that loses or alters any of them fails.
bool sameReading(const MeterReading &a, const MeterReading &b)
{
    // NaN never equals itself, so two NaNs count as the same value; the sign-bit check is there
    // because -0.0 == 0.0 holds, and a decoded -0 must come back as -0.
    const bool sameValue = (std::isnan(a.value) && std::isnan(b.value))
        || (a.value == b.value && std::signbit(a.value) == std::signbit(b.value));
    if (!sameValue || a.display != b.display || a.prefix != b.prefix || a.unit != b.unit || a.quantity != b.quantity
        || a.flags != b.flags || a.digitCount != b.digitCount || a.countRange != b.countRange || a.counts != b.counts
        || a.point != b.point || a.secondary.size() != b.secondary.size())
        return false;
    // Sizes were already compared above, so indexing b.secondary with a's indices stays in range;
    // secondaries are matched pairwise in order.
    for (std::size_t i = 0; i < a.secondary.size(); ++i) {
        if (!sameReading(a.secondary[i], b.secondary[i]))
            return false;
    }
    return true;
}

TEST(RoundTrip, RandomFramesDecodeAndEncodeBackToTheSameReading)
{
    const auto &secondBatch = moreProtocols();
    for (const Protocol *protocol : ProtocolRegistry::instance().protocols()) {
        const ProtocolEncoder *encoder = ProtocolRegistry::instance().encoder(protocol->id());
        // The second batch's writers are held to their own coverage in
        // their own tests.
        if (!encoder || std::find(secondBatch.begin(), secondBatch.end(), protocol) != secondBatch.end())
            continue;
        SCOPED_TRACE(std::string(protocol->id()));
        // Only the first line setting decides the 7-bit check.
        const bool sevenBit = protocol->lines().front().dataBits == 7;
        // A fixed seed makes a failing frame repeat on every run.
        std::mt19937 rng(42);
        std::set<std::string> units;
        std::set<int> prefixes;
        std::uint32_t flagsSeen = 0;
        int overloads = 0, negativeZeros = 0;
        // Each protocol gets 5000 frames; the sets and counters gather what the generator produced
        // for the coverage checks after the loop.
        for (int i = 0; i < 5000; ++i) {
            const Bytes frame = encoder->randomFrame(rng);
            ASSERT_EQ(frame.size(), protocol->frameSize());
            if (sevenBit) {
                for (std::uint8_t b : frame)
                    ASSERT_EQ(b & 0x80, 0) << "bit 7 on a 7-bit line";
            }
            MeterReading first;
            ASSERT_TRUE(protocol->decode(frame, first));
            units.insert(first.unit);
            prefixes.insert(first.prefix);
            flagsSeen |= first.flags;
            overloads += first.has(MeterReading::Overload);
            negativeZeros += first.value == 0.0 && std::signbit(first.value);

            Bytes again;
            // The encoder must accept every reading its own protocol's decoder produced.
            ASSERT_TRUE(encoder->encode(first, again)) << describe(first);
            MeterReading second;
            ASSERT_TRUE(protocol->decode(again, second));
            ASSERT_TRUE(sameReading(first, second)) << describe(first) << "\n" << describe(second);
        }
        // The generator covers the protocol, not a corner of it.
        EXPECT_GE(units.size(), 4u);
        EXPECT_GE(prefixes.size(), 3u);
        EXPECT_GT(overloads, 50);
        EXPECT_GT(negativeZeros, 10);
        EXPECT_NE(flagsSeen & MeterReading::Overload, 0u);
    }
}

TEST(RoundTrip, EncoderRefusesWhatTheProtocolCannotSay)
{
    MeterReading r;
    r.display = "1.234";
    r.value = 1.234;
    r.unit = "V";
    r.quantity = MeterReading::Quantity::Voltage;
    r.prefix = 9; // gigavolts: no protocol has them
    for (const Protocol *protocol : ProtocolRegistry::instance().protocols()) {
        const ProtocolEncoder *encoder = ProtocolRegistry::instance().encoder(protocol->id());
        if (!encoder)
            continue;
        // The frame is filled beforehand so the check below can tell whether a refusing encoder
        // wrote to it.
        Bytes frame{1, 2, 3};
        EXPECT_FALSE(encoder->encode(r, frame)) << protocol->id();
        EXPECT_EQ(frame, (Bytes{1, 2, 3})) << "a refused reading leaves the frame alone";
    }
}

} // namespace
