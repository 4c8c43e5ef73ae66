// The default assembly over every protocol: frames out of garbage, split
// deliveries, truncated frames and a window that never grows.

#include "ProtocolTestSupport.h"

#include "protocol/MoreProtocols.h"
#include "protocol/ProtocolRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <random>

using namespace protocol_test;

namespace {

bool secondBatch(const Protocol *p)
{
    const auto &more = moreProtocols();
    return std::find(more.begin(), more.end(), p) != more.end();
}

std::vector<const Protocol *> encodedProtocols()
{
    std::vector<const Protocol *> all;
    for (const Protocol *p : ProtocolRegistry::instance().protocols()) {
        // The second batch's formats have their own assembly tests: not all
        // of them end a frame with a fixed terminator, as these expect.
        if (ProtocolRegistry::instance().encoder(p->id()) && !secondBatch(p))
            all.push_back(p);
    }
    return all;
}

TEST(FixedFrameSync, FindsEveryFrameBetweenGarbageAndTruncatedFrames)
{
    for (const Protocol *protocol : encodedProtocols()) {
        SCOPED_TRACE(std::string(protocol->id()));
        const ProtocolEncoder &encoder = *ProtocolRegistry::instance().encoder(protocol->id());
        std::mt19937 rng(7);
        // For a meter that answers when asked, each answer follows a
        // request, and the session forgets a partial answer when it asks
        // again: without that, a multi-packet answer cut short would leave
        // the window a packet out of step.
        const bool asked = !protocol->request().empty();
        std::vector<Bytes> segments;
        std::vector<Bytes> sent;
        for (int i = 0; i < 200; ++i) {
            Bytes segment;
            // Before each frame: nothing, random bytes without the frame's
            // last byte (they cannot end a frame), or a frame cut short.
            const int before = static_cast<int>(rng() % 3);
            if (before == 1) {
                const std::uint8_t last = static_cast<std::uint8_t>(protocol->frameEnd().back());
                for (int k = static_cast<int>(rng() % 40); k > 0; --k) {
                    const std::uint8_t b = static_cast<std::uint8_t>(rng());
                    segment.push_back(b == last ? 0x00 : b);
                }
            } else if (before == 2) {
                const Bytes cut = encoder.randomFrame(rng);
                segment.insert(segment.end(), cut.begin(), cut.begin() + static_cast<long>(rng() % (cut.size() - 1)));
                if (asked) {
                    segments.push_back(std::move(segment));
                    segment.clear();
                }
            }
            const Bytes frame = encoder.randomFrame(rng);
            sent.push_back(frame);
            segment.insert(segment.end(), frame.begin(), frame.end());
            segments.push_back(std::move(segment));
        }
        for (std::size_t chunk : {std::size_t(1), std::size_t(5), std::size_t(64)}) {
            auto sync = protocol->makeFrameSync();
            std::vector<Bytes> got;
            sync->setFrameHook([&got](std::span<const std::uint8_t> f) { got.emplace_back(f.begin(), f.end()); });
            for (const Bytes &segment : segments) {
                if (asked)
                    sync->reset();
                for (std::size_t at = 0; at < segment.size(); at += chunk)
                    sync->feed(segment.data() + at, std::min(chunk, segment.size() - at));
            }
            // A truncated frame can only cost the frame it runs into (when
            // the two together pass the test); all else arrives, in order,
            // and nothing arrives that was never sent.
            std::size_t matched = 0, at = 0;
            for (const Bytes &f : got) {
                while (at < sent.size() && sent[at] != f)
                    ++at;
                if (at < sent.size()) {
                    ++matched;
                    ++at;
                }
            }
            EXPECT_EQ(matched, got.size()) << "chunk " << chunk << ": a frame that was never sent";
            EXPECT_GE(matched, sent.size() * 9 / 10) << "chunk " << chunk;
        }
    }
}

TEST(FixedFrameSync, CleanStreamLosesNothingAndDiscardsNothing)
{
    for (const Protocol *protocol : encodedProtocols()) {
        SCOPED_TRACE(std::string(protocol->id()));
        const ProtocolEncoder &encoder = *ProtocolRegistry::instance().encoder(protocol->id());
        std::mt19937 rng(11);
        Bytes stream;
        std::vector<Bytes> sent;
        for (int i = 0; i < 300; ++i) {
            sent.push_back(encoder.randomFrame(rng));
            stream.insert(stream.end(), sent.back().begin(), sent.back().end());
        }
        auto sync = protocol->makeFrameSync();
        std::vector<Bytes> got;
        sync->setFrameHook([&got](std::span<const std::uint8_t> f) { got.emplace_back(f.begin(), f.end()); });
        for (std::size_t at = 0; at < stream.size(); at += 3)
            sync->feed(stream.data() + at, std::min<std::size_t>(3, stream.size() - at));
        EXPECT_EQ(got, sent);
        EXPECT_EQ(sync->bytesDiscarded(), 0u);
        EXPECT_EQ(sync->bytesToFrameEnd(), protocol->frameSize());
    }
}

TEST(FixedFrameSync, GarbageNeverMakesAFrameAndEveryByteIsAccounted)
{
    for (const Protocol *protocol : encodedProtocols()) {
        SCOPED_TRACE(std::string(protocol->id()));
        std::mt19937 rng(3);
        Bytes stream(100000);
        for (std::uint8_t &b : stream)
            b = static_cast<std::uint8_t>(rng());
        auto sync = protocol->makeFrameSync();
        std::size_t frames = 0;
        sync->setFrameHook([&](std::span<const std::uint8_t> f) {
            ++frames;
            MeterReading r;
            // Whatever passes the test must decode: nothing invented, nothing dropped later.
            EXPECT_TRUE(protocol->decode(f, r));
        });
        sync->feed(stream.data(), stream.size());
        // The window holds at most one frame; all else was thrown away or framed.
        EXPECT_GE(sync->bytesDiscarded() + frames * protocol->frameSize() + protocol->frameSize(), stream.size());
        EXPECT_LE(frames, 2u) << "random bytes passing this often means the test is too weak";
        EXPECT_GE(sync->bytesToFrameEnd(), 1u);
        EXPECT_LE(sync->bytesToFrameEnd(), protocol->frameSize());
    }
}

TEST(FixedFrameSync, ResetForgetsAPartialFrame)
{
    const Protocol &protocol = *ProtocolRegistry::instance().protocol("ut71x");
    const Bytes frame = bytesOf("123451121\r\n");
    ASSERT_TRUE(protocol.valid(frame));
    auto sync = protocol.makeFrameSync();
    int frames = 0;
    sync->setFrameHook([&](std::span<const std::uint8_t>) { ++frames; });
    sync->feed(frame.data(), 6);
    EXPECT_EQ(sync->bytesToFrameEnd(), 5u);
    sync->reset();
    sync->feed(frame.data() + 6, frame.size() - 6);
    EXPECT_EQ(frames, 0);
    sync->feed(frame.data(), frame.size());
    EXPECT_EQ(frames, 1);
}

} // namespace
