// Detection of any passive protocol from the bytes alone, at the line
// setting in use, and the move to the next setting when nothing frames.
#include "acquisition/Detector.h"
#include "acquisition/MismatchedLine.h"
#include "protocol/FamilyProtocol.h"
#include "protocol/FrameEncoder.h"
#include "protocol/ProtocolRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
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

// A meter's stream: `count` frames back to back, the reader joining at a
// random byte of the first.
Bytes streamOf(const Protocol &p, std::mt19937 &rng, int count, std::vector<Bytes> *frames = nullptr)
{
    Bytes out;
    for (int i = 0; i < count; ++i) {
        Bytes f = randomFrame(p, rng);
        if (frames)
            frames->push_back(f);
        out.insert(out.end(), f.begin(), f.end());
    }
    const std::size_t skip = rng() % p.frameSize();
    return Bytes(out.begin() + std::ptrdiff_t(skip), out.end());
}

std::size_t indexOf(const Protocol *p)
{
    const auto all = ProtocolRegistry::instance().protocols();
    return std::size_t(std::find(all.begin(), all.end(), p) - all.begin());
}

// A verdict for another protocol is right only when that one comes first in
// the registry and takes every frame of the stream as its own: the bytes
// cannot tell them apart.
bool indistinguishable(const Protocol &named, const Protocol &sent, const std::vector<Bytes> &frames)
{
    if (indexOf(&named) >= indexOf(&sent) || named.frameSize() != sent.frameSize())
        return false;
    return std::all_of(frames.begin(), frames.end(), [&](const Bytes &f) { return named.valid(f); });
}

double bitsPerByte(const LineSettings &line)
{
    return 1 + line.dataBits + (line.parity == 'N' ? 0 : 1) + line.stopBits;
}

} // namespace

TEST(Detector, ListensOnlyWithThePassiveProtocolsOfTheLine)
{
    const auto passive = Detector::passiveProtocols();
    ASSERT_FALSE(passive.empty());
    for (const Protocol *p : passive)
        EXPECT_TRUE(p->request().empty()) << p->id();
    for (const Protocol *p : ProtocolRegistry::instance().protocols())
        if (!p->request().empty())
            EXPECT_EQ(std::count(passive.begin(), passive.end(), p), 0) << p->id();

    Detector detector;
    for (const LineSettings &line : Detector::lineCycle(passive)) {
        detector.setLine(line);
        const auto at = detector.listening();
        ASSERT_FALSE(at.empty()) << line.text();
        for (const Protocol *p : passive) {
            const auto lines = p->lines();
            const bool uses = std::any_of(lines.begin(), lines.end(),
                                          [&](const LineSettings &l) { return Detector::sameFraming(l, line); });
            EXPECT_EQ(std::count(at.begin(), at.end(), p), uses ? 1 : 0) << p->id() << " at " << line.text();
        }
    }
}

TEST(Detector, FindsEveryPassiveProtocolAtEachOfItsLinesFromMidFrame)
{
    std::set<std::string> ambiguous;
    for (const Protocol *p : Detector::passiveProtocols()) {
        for (const LineSettings &line : p->lines()) {
            for (std::uint32_t seed = 1; seed <= 30; ++seed) {
                SCOPED_TRACE(std::string(p->id()) + " at " + line.text() + " seed " + std::to_string(seed));
                std::mt19937 rng(seed);
                std::vector<Bytes> frames;
                const Bytes stream = streamOf(*p, rng, 12, &frames);
                // At its line, and with no line (a file), where every
                // protocol listens.
                for (const bool anyLine : {false, true}) {
                    Detector detector;
                    if (anyLine)
                        detector.setAnyLine();
                    else
                        detector.setLine(line);
                    const std::size_t chunk = 1 + seed % 9;
                    for (std::size_t at = 0; at < stream.size() && !detector.verdict(); at += chunk)
                        detector.feed(stream.data() + at, std::min(chunk, stream.size() - at));
                    const char *where = anyLine ? "no line" : "its line";
                    ASSERT_NE(detector.verdict(), nullptr) << where;
                    if (detector.verdict() != p) {
                        EXPECT_TRUE(indistinguishable(*detector.verdict(), *p, frames))
                            << "named " << detector.verdict()->id() << " at " << where;
                        ambiguous.insert(std::string(p->id()) + " as " + std::string(detector.verdict()->id()));
                    }
                    // Never past the first frames: the verdict needs only a few.
                    EXPECT_LE(detector.bytesToVerdict(), 5 * p->frameSize()) << where;
                }
            }
        }
    }
    for (const std::string &a : ambiguous)
        std::printf("indistinguishable: %s\n", a.c_str());
}

TEST(Detector, RandomBytesGiveNoVerdictAtAnyLineSetting)
{
    // Two megabytes per setting: hours of the slower lines. A 7-bit line
    // never delivers bit 7.
    constexpr std::size_t kBytes = 2 << 20;
    const auto cycle = Detector::lineCycle(Detector::passiveProtocols());
    for (std::size_t k = 0; k <= cycle.size(); ++k) {
        const bool anyLine = k == cycle.size();
        SCOPED_TRACE(anyLine ? std::string("any line") : cycle[k].text());
        std::mt19937 rng(std::uint32_t(100 + k));
        const std::uint8_t mask = !anyLine && cycle[k].dataBits == 7 ? 0x7F : 0xFF;
        Bytes noise(kBytes);
        for (std::uint8_t &b : noise)
            b = std::uint8_t(rng()) & mask;
        Detector detector;
        if (!anyLine)
            detector.setLine(cycle[k]);
        for (std::size_t at = 0; at < noise.size(); at += 4096)
            detector.feed(noise.data() + at, std::min<std::size_t>(4096, noise.size() - at));
        EXPECT_EQ(detector.verdict(), nullptr) << detector.verdict()->id();
        EXPECT_EQ(detector.bytes(), kBytes);
    }
}

TEST(Detector, AWrongLineSettingIsGivenUpAndTheCycleVisitsEverySetting)
{
    const auto cycle = Detector::lineCycle(Detector::passiveProtocols());
    ASSERT_GE(cycle.size(), 3u);
    // Distinct settings, each visited once before the cycle closes.
    for (std::size_t i = 0; i < cycle.size(); ++i)
        for (std::size_t j = i + 1; j < cycle.size(); ++j)
            EXPECT_FALSE(Detector::sameFraming(cycle[i], cycle[j]));
    Detector detector;
    detector.setLine(cycle.front());
    std::vector<LineSettings> seen{cycle.front()};
    for (std::size_t i = 1; i < cycle.size(); ++i) {
        detector.setLine(detector.nextLine());
        seen.push_back(*detector.line());
    }
    EXPECT_EQ(seen, cycle);
    EXPECT_TRUE(Detector::sameFraming(detector.nextLine(), cycle.front()));

    // An fs9922 meter at 2400 bit/s read at 19200: garbled bytes, timed by
    // the reader's line, and never a verdict. The setting is given up after
    // the trial time, not before.
    const Protocol *fs = ProtocolRegistry::instance().protocol("fs9922");
    ASSERT_NE(fs, nullptr);
    std::mt19937 rng(7);
    const Bytes sent = streamOf(*fs, rng, 400);
    MismatchedLine uart(2400, 19200);
    const Bytes read = uart.send(sent.data(), sent.size());
    ASSERT_GT(read.size(), 100u);
    const LineSettings wrong{19200, 8, 'N', 1};
    detector.setLine(wrong);
    // The garbled bytes arrive at the sender's pace.
    const double msPerReadByte = 1000.0 * 10 / 2400 * double(sent.size()) / double(read.size());
    std::int64_t gaveUpAt = -1;
    for (std::size_t i = 0; i < read.size(); ++i) {
        const auto now = std::int64_t(double(i) * msPerReadByte);
        detector.feed(&read[i], 1, now);
        ASSERT_EQ(detector.verdict(), nullptr);
        if (detector.hopeless(now)) {
            gaveUpAt = now;
            break;
        }
    }
    EXPECT_GE(gaveUpAt, Detector::kTrialMs);
    EXPECT_LE(gaveUpAt, 2 * Detector::kTrialMs);

    // At its own setting the same meter is named before the trial ends.
    detector.setLine(fs->lines().front());
    const double msPerByte = 1000.0 * bitsPerByte(fs->lines().front()) / 2400;
    for (std::size_t i = 0; i < sent.size() && !detector.verdict(); ++i) {
        const auto now = std::int64_t(double(i) * msPerByte);
        detector.feed(&sent[i], 1, now);
        EXPECT_FALSE(detector.hopeless(now));
    }
    EXPECT_EQ(detector.verdict(), fs);
}

TEST(Detector, AFrameOfAnotherProtocolAcrossARunStartsItAgain)
{
    // fs9922 frames with one es519xx frame spliced between them (any line:
    // both listen): the run of fs9922 before the splice no longer counts, and
    // es519xx never reaches its own.
    const Protocol *fs = ProtocolRegistry::instance().protocol("fs9922");
    const Protocol *es = ProtocolRegistry::instance().protocol("es519xx");
    ASSERT_TRUE(fs && es);
    std::mt19937 rng(3);
    Bytes stream;
    const auto append = [&](const Protocol &p) {
        const Bytes f = randomFrame(p, rng);
        stream.insert(stream.end(), f.begin(), f.end());
    };
    append(*fs);
    append(*fs);
    const std::size_t splice = stream.size();
    append(*es);
    append(*fs);
    Detector detector;
    detector.feed(stream.data(), stream.size());
    EXPECT_EQ(detector.verdict(), nullptr) << "after " << splice << " bytes";
    append(*fs);
    append(*fs);
    detector.feed(stream.data() + stream.size() - 2 * fs->frameSize(), 2 * fs->frameSize());
    EXPECT_EQ(detector.verdict(), fs);
}
