/*
 * Checks that FrameAssembler cuts a byte stream into family A or B frames, hands each frame that
 * passes to its hook, and keeps the same results however the bytes are split across feed calls. A
 * table of streams is run through run(), which feeds each delivery from its own copy and collects
 * the hook's frames along with the final FrameHex, PendingHex and PendingTags. Further tests bound
 * the pending text when no frame ever ends, and check that bytesToFrameEnd() never reaches past
 * the next passing frame. The FrameEncoder tests check the builder of the frames used here and its
 * hex-line reader.
 */
#include "protocol/FrameAssembler.h"
#include "protocol/FrameEncoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using Bytes = FrameEncoder::Bytes;
using Family = FrameAssembler::Family;

namespace {

// Returns whatever parseHexBytes left in out even when parsing fails; the failure is recorded as a
// nonfatal test failure naming the text.
Bytes hex(const char *text)
{
    Bytes out;
    EXPECT_TRUE(FrameEncoder::parseHexBytes(text, out)) << text;
    return out;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Frame texts are the low nibble of each byte in order: 17 27 3D 47 5D gives 7 7 D 7 D, the start
// of "77D7D8BD000040" below. In both family A frames here the high nibbles run 1 to E, one per
// byte.
const Bytes kAldaFrame = hex("17 27 3D 47 5D 68 7B 8D 90 A0 B0 C0 D4 E0");
const Bytes kAldaMinus = hex("17 28 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0");
// Family B frames here run from 0A to 0D with ASCII digits between; their text is also the low
// nibbles, so this one reads "A123456789D".
const Bytes kBremlaFrame = hex("0A 31 32 33 34 35 36 37 38 39 0D");
// Built from its text, so its bytes are 0A 31 33 39 39 39 3B 30 30 3A 0D, as
// BuildsTheFramesMetersSend checks.
const Bytes kBremlaVolts = FrameEncoder::encodeBremlaHex("A13999B00AD");

struct Outcome
{
    std::vector<std::string> frames; // FrameHex of every frame handed to the hook, in order
    // FrameHex() after the whole stream: the text of the last frame that ended, whether or not it
    // passed, as the "E5" case shows with "5".
    std::string frameHex;
    // Text of a frame still open when the stream runs out; it is capped, at fifteen characters for
    // family A in the table below.
    std::string pendingHex;
    // Compared only by length: one tag per character of pendingHex.
    std::string pendingTags;
};

// Feeds the stream in deliveries cut at the given sizes (cycled), as the
// driver's poll ticks would hand them over.
Outcome run(Family family, const Bytes &stream, const std::vector<std::size_t> &cuts)
{
    FrameAssembler assembler(family);
    Outcome out;
    assembler.setFrameHook([&](const std::string &frameHex) {
        // The hook fires after FrameHex() already holds the new frame, so the two must agree at
        // that moment.
        EXPECT_EQ(frameHex, assembler.FrameHex());
        out.frames.push_back(frameHex);
    });
    std::size_t pos = 0;
    for (std::size_t i = 0; pos < stream.size(); ++i) {
        // Cut sizes repeat from the start of cuts and the last delivery is shortened to what is
        // left, so {1u << 20} hands over the whole stream at once.
        const std::size_t n = std::min(cuts[i % cuts.size()], stream.size() - pos);
        // A private copy per delivery, so a handler keeping a pointer into the
        // driver's buffer would read garbage under the sanitizer.
        const Bytes delivery(stream.begin() + pos, stream.begin() + pos + n);
        assembler.feed(delivery.data(), delivery.size());
        pos += n;
    }
    out.frameHex = assembler.FrameHex();
    out.pendingHex = assembler.PendingHex();
    out.pendingTags = assembler.PendingTags();
    return out;
}

struct Case
{
    const char *why;
    Family family;
    Bytes stream;
    std::vector<std::string> frames;
    std::string frameHex;   // after the whole stream
    std::string pendingHex; // after the whole stream
};

std::vector<Case> cases()
{
    // Expected texts, the low nibbles of kAldaFrame, kAldaMinus and kBremlaFrame.
    const std::string a = "77D7D8BD000040";
    const std::string aMinus = "785DB1F2700040";
    const std::string b = "A123456789D";
    // Each frames list holds only frames that passed, while frameHex also takes failing ones, as
    // the tail-only cases show. In the over-long family B case 70 bytes lie from 0A to 0D and 64
    // characters are handed over: A, 1 to 9, D, then 53 of the 58 ones.
    return {
        {"family A: one frame", Family::A, kAldaFrame, {a}, a, ""},
        {"family A: started in mid-frame; the tail fails, the next frame passes", Family::A,
         join({hex("68 7B 8D 90 A0 B0 C0 D4 E0"), kAldaFrame}), {a}, a, ""},
        {"family A: only the tail of a frame", Family::A, hex("68 7B 8D 90 A0 B0 C0 D4 E0"), {}, "8BD000040", ""},
        {"family A: end of one, a whole second, start of a third in one run", Family::A,
         join({Bytes(kAldaFrame.begin() + 9, kAldaFrame.end()), kAldaMinus, Bytes(kAldaFrame.begin(), kAldaFrame.begin() + 5)}),
         {aMinus}, aMinus, "77D7D"},
        {"family A: two frames in a row, both decoded in order", Family::A, join({kAldaFrame, kAldaMinus, kAldaFrame}),
         {a, aMinus, a}, a, ""},
        {"family A: E5 right after a frame end is a frame of its own and fails", Family::A,
         join({kAldaFrame, hex("E5")}), {a}, "5", ""},
        {"family A: a lost closing byte drops both merged frames", Family::A,
         join({Bytes(kAldaFrame.begin(), kAldaFrame.end() - 1), kAldaMinus, kAldaFrame}), {a}, a, ""},
        {"family A: an extra byte drops the frame", Family::A,
         join({hex("17 27 3D 47 5D 5D 68 7B 8D 90 A0 B0 C0 D4 E0"), kAldaMinus}), {aMinus}, aMinus, ""},
        {"family A: a byte with high nibble 0 or F drops the frame", Family::A,
         join({hex("17 27 3D 47 5D 68 0B 8D 90 A0 B0 C0 D4 E0"), hex("17 27 3D 47 5D 68 7B 8D 90 A0 B0 F0 D4 E0"), kAldaFrame}),
         {a}, a, ""},
        {"family A: a lost byte drops the frame", Family::A,
         join({hex("17 27 3D 47 5D 68 8D 90 A0 B0 C0 D4 E0"), kAldaFrame}), {a}, a, ""},
        {"family B: one frame", Family::B, kBremlaFrame, {b}, b, ""},
        {"family B: started in mid-frame; 0D with no eleventh character fails", Family::B,
         join({hex("36 37 38 39 0D"), kBremlaFrame}), {b}, b, ""},
        {"family B: only the tail of a frame", Family::B, hex("36 37 38 39 0D"), {}, "6789D", ""},
        {"family B: 3D inside a frame does not end it", Family::B, hex("0A 31 3D 33 34 35 36 37 38 39 0D"),
         {"A1D3456789D"}, "A1D3456789D", ""},
        {"family B: twelve bytes with 3D eleventh pass", Family::B, hex("0A 31 32 33 34 35 36 37 38 39 3D 0D"),
         {"A123456789DD"}, "A123456789DD", ""},
        {"family B: an over-long frame that passes is handed over cut at the cap", Family::B,
         join({hex("0A 31 32 33 34 35 36 37 38 39 3D"), Bytes(58, 0x31), hex("0D")}),
         {"A123456789D" + std::string(53, '1')}, "A123456789D" + std::string(53, '1'), ""},
        {"family B: a lost 0D merges two frames into one that fails", Family::B,
         join({Bytes(kBremlaFrame.begin(), kBremlaFrame.end() - 1), kBremlaVolts, kBremlaFrame}), {b}, b, ""},
        {"family B: a short frame fails", Family::B, join({hex("0A 31 32 0D"), kBremlaVolts}),
         {"A13999B00AD"}, "A13999B00AD", ""},
        {"family B: a corrupted payload byte is not detected", Family::B, hex("0A 31 32 33 74 35 36 37 38 39 0D"),
         {b}, b, ""},
        {"family B: end of one, a whole second, start of a third in one run", Family::B,
         join({Bytes(kBremlaFrame.begin() + 8, kBremlaFrame.end()), kBremlaVolts, Bytes(kBremlaFrame.begin(), kBremlaFrame.begin() + 3)}),
         {"A13999B00AD"}, "A13999B00AD", "A12"},
        {"family B frames on the family-A handler never pass", Family::A, join({kBremlaFrame, kBremlaVolts, kBremlaFrame}),
         {}, "", "A123456789DA139"}, // capped at fifteen
        {"family A frames on the family-B handler never pass", Family::B, join({kAldaFrame, kAldaMinus}), {}, "",
         "77D7D8BD000040785DB1F2700040"},
    };
}

} // namespace

TEST(FrameAssembly, TableOfStreamsGivesTheSameFramesHoweverTheDeliveriesSplitThem)
{
    std::mt19937 rng(7);
    std::vector<std::size_t> randomCuts;
    for (int i = 0; i < 64; ++i)
        randomCuts.push_back(1 + rng() % 13);
    // Six ways to split each stream: all at once, single bytes, pieces of 2, 13 and 15, and 64
    // random sizes from 1 to 13; every split must give the same Outcome.
    const std::vector<std::vector<std::size_t>> splits = {{1u << 20}, {1}, {2}, {13}, {15}, randomCuts};

    for (const Case &c : cases()) {
        for (const auto &cuts : splits) {
            SCOPED_TRACE(std::string(c.why) + ", first delivery size " + std::to_string(cuts.front()));
            const Outcome out = run(c.family, c.stream, cuts);
            EXPECT_EQ(out.frames, c.frames);
            EXPECT_EQ(out.frameHex, c.frameHex);
            EXPECT_EQ(out.pendingHex, c.pendingHex);
            EXPECT_EQ(out.pendingTags.size(), out.pendingHex.size());
        }
    }
}

TEST(FrameAssembly, PendingTextsStayBoundedWhenNoFrameEverEnds)
{
    // A day of the wrong family: family-B bytes never have high nibble E,
    // family-A bytes are never 0D. Random bytes with neither end anywhere.
    std::mt19937 rng(11);
    // A megabyte with no byte of high nibble E and no 0D, so neither family's assembler ever sees
    // a frame end.
    Bytes noise(1 << 20);
    for (auto &b : noise) {
        do
            b = static_cast<std::uint8_t>(rng());
        while ((b >> 4) == 0x0E || b == 0x0D);
    }
    for (Family family : {Family::A, Family::B}) {
        FrameAssembler assembler(family);
        int frames = 0;
        assembler.setFrameHook([&](const std::string &) { ++frames; });
        for (std::size_t pos = 0; pos < noise.size(); pos += 12)
            assembler.feed(noise.data() + pos, 12);
        // However long the run, both pending texts stay within kMaxPendingB for either family.
        EXPECT_LE(assembler.PendingHex().size(), FrameAssembler::kMaxPendingB);
        EXPECT_LE(assembler.PendingTags().size(), FrameAssembler::kMaxPendingB);
        EXPECT_EQ(frames, 0);

        // The long run is dropped at its end, and the next frame passes as usual.
        const Bytes next = family == Family::A ? join({hex("E0"), kAldaFrame}) : join({hex("0D"), kBremlaFrame});
        assembler.feed(next.data(), next.size());
        EXPECT_EQ(frames, 1);
        // The frame after the noise comes out with its usual text, so nothing of the dropped run
        // leaks into it.
        EXPECT_EQ(assembler.FrameHex(), family == Family::A ? "77D7D8BD000040" : "A123456789D");
    }
}

// A reader may wait for bytesToFrameEnd() bytes before it looks again: at
// no point of a damaged stream may a frame that passes end sooner, and on a
// clean line it is exactly a frame from one frame end to the next.
TEST(FrameAssembly, BytesToFrameEndNeverPassesTheNextFrameEnd)
{
    // Both families get 400 frames alternating the two constants; rng() % 8 picks one of four
    // damages, leaving about half the frames intact. The rng is reseeded per family, so both see
    // the same damage choices.
    for (const Family family : {Family::A, Family::B}) {
        SCOPED_TRACE(family == Family::A ? "family A" : "family B");
        std::mt19937 rng(7);
        Bytes stream;
        for (int i = 0; i < 400; ++i) {
            Bytes frame = family == Family::A ? (i % 2 ? kAldaFrame : kAldaMinus) : (i % 2 ? kBremlaFrame : kBremlaVolts);
            // Now and then a byte lost, doubled or changed, or junk between frames.
            switch (rng() % 8) {
            case 0: frame.erase(frame.begin() + static_cast<long>(rng() % frame.size())); break;
            case 1: frame.insert(frame.begin() + static_cast<long>(rng() % frame.size()), frame[rng() % frame.size()]); break;
            case 2: frame[rng() % frame.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
            case 3: frame.insert(frame.begin(), 20, static_cast<std::uint8_t>(rng())); break;
            default: break;
            }
            stream.insert(stream.end(), frame.begin(), frame.end());
        }

        // Where frames pass: the count of bytes fed when each one ended.
        std::vector<std::size_t> ends;
        FrameAssembler probe(family);
        std::size_t fed = 0;
        // fed is raised before each one-byte feed, so ends records the byte count including the
        // byte that closed each passing frame.
        probe.setFrameHook([&](const std::string &) { ends.push_back(fed); });
        for (const std::uint8_t b : stream) {
            ++fed;
            probe.feed(&b, 1);
        }
        // Damage must still leave most frames passing: more than 200 of 400.
        ASSERT_GT(ends.size(), 200u);

        FrameAssembler assembler(family);
        std::size_t next = 0;
        for (std::size_t i = 0; i <= stream.size(); ++i) {
            // Skips ends at or before i: a frame that ended once i bytes were fed is already
            // behind the assembler.
            while (next < ends.size() && ends[next] <= i)
                ++next;
            // The hint is read before byte i is fed; it must be at least 1 and reach no further
            // than the next passing end, e.g. with that end at 30 and i at 25 a hint of at most 5.
            const std::size_t hint = assembler.bytesToFrameEnd();
            ASSERT_GE(hint, 1u);
            if (next < ends.size())
                ASSERT_LE(hint, ends[next] - i) << "after " << i << " bytes";
            if (i < stream.size())
                assembler.feed(&stream[i], 1);
        }
    }

    // On a clean stream the hint is the frame length left: 14 on a fresh family A assembler, 9
    // after 5 bytes, and 14 again after a whole frame.
    FrameAssembler a(Family::A);
    EXPECT_EQ(a.bytesToFrameEnd(), 14u);
    a.feed(kAldaFrame.data(), 5);
    EXPECT_EQ(a.bytesToFrameEnd(), 9u);
    a.feed(kAldaFrame.data() + 5, kAldaFrame.size() - 5);
    EXPECT_EQ(a.bytesToFrameEnd(), 14u);
    FrameAssembler b(Family::B);
    EXPECT_EQ(b.bytesToFrameEnd(), 11u);
    b.feed(kBremlaFrame.data(), kBremlaFrame.size());
    EXPECT_EQ(b.bytesToFrameEnd(), 11u);
    // After a whole frame and the first 10 bytes of a second one, only 1 byte remains.
    b.feed(kBremlaFrame.data(), 10);
    EXPECT_EQ(b.bytesToFrameEnd(), 1u); // its eleventh byte may be the CR
}

TEST(FrameEncoder, BuildsTheFramesMetersSend)
{
    // Designated initializers must follow the member order of AldaDisplay; fields left out keep
    // their defaults.
    EXPECT_EQ(FrameEncoder::encodeAlda(
                  {.digits = "1234", .minus = true, .point = 1, .dc = true, .autoRange = true, .volt = true}),
              kAldaMinus);

    const FrameEncoder::AldaDisplay overload{
        .digits = " 0L ", .point = 2, .autoRange = true, .rs232 = false, .mega = true, .ohm = true};
    // " 0L " with point 2, mega and ohm must give exactly this 14-byte frame.
    EXPECT_EQ(FrameEncoder::encodeAlda(overload), hex("12 20 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0"));

    // Raw segments replace the character; the L pattern on another digit stays a pattern.
    FrameEncoder::AldaDisplay raw = overload;
    raw.segments = {-1, FrameEncoder::segmentsOf('L'), -1, FrameEncoder::SegG};
    const Bytes rawFrame = FrameEncoder::encodeAlda(raw);
    // Characters 3 to 8 of the text are the low nibbles of the fourth to ninth bytes, the only
    // ones compared after the segment override.
    EXPECT_EQ(FrameEncoder::frameHexOf(rawFrame).substr(3, 6), "68E802");

    const FrameEncoder::AldaDisplay every{.ac = true, .micro = true, .nano = true, .kilo = true, .diode = true,
                                          .milli = true, .percent = true, .mega = true, .fm = true, .farad = true,
                                          .ohm = true, .rec = true, .hold = true, .ampere = true, .volt = true,
                                          .hertz = true, .battery = true, .celsius = true};
    // From character 9 on, the low nibbles of bytes 10 to 14; with every flag set they read FFFF1.
    EXPECT_EQ(FrameEncoder::frameHexOf(FrameEncoder::encodeAlda(every)).substr(9), "FFFF1");

    const Bytes v = FrameEncoder::encodeBremla({.range = 1, .digits = "3999", .function = 'B', .option2 = 0xA});
    EXPECT_EQ(FrameEncoder::frameHexOf(v), "A13999B00AD");
    // Inner nibbles go out as 0x30 plus the nibble between 0A and 0D: B becomes 3B, A becomes 3A.
    EXPECT_EQ(v, hex("0A 31 33 39 39 39 3B 30 30 3A 0D"));
    EXPECT_EQ(FrameEncoder::encodeBremlaHex("A123456789D"), kBremlaFrame);
    // Only the last byte of a family-B frame may be 0D.
    for (const char *text : {"ADDDDDDDDDD", "AFFFFFFFFFD", "A000000000D"}) {
        const Bytes f = FrameEncoder::encodeBremlaHex(text);
        EXPECT_EQ(FrameEncoder::frameHexOf(f), text);
        // Because inner nibbles get high nibble 3, the inner D's of "ADDDDDDDDDD" become 3D and
        // 0x0D appears once, at the end.
        EXPECT_EQ(std::count(f.begin(), f.end(), 0x0D), 1) << text;
    }
}

TEST(FrameEncoder, ReadsHexByteLines)
{
    Bytes out;
    // Tokens separated by spaces or tabs, in either case, with an optional 0x prefix.
    EXPECT_TRUE(FrameEncoder::parseHexBytes(" 0a 31\t0x3D ff ", out));
    EXPECT_EQ(out, (Bytes{0x0A, 0x31, 0x3D, 0xFF}));
    // An empty line parses to no bytes, replacing the four bytes out held before.
    EXPECT_TRUE(FrameEncoder::parseHexBytes("", out));
    EXPECT_TRUE(out.empty());
    // Rejected: a non-hex digit, three digits in one token, a bare 0x, a comma separator and
    // letters only.
    for (const char *bad : {"0g", "123", "0x", "1,2", "zz"})
        EXPECT_FALSE(FrameEncoder::parseHexBytes(bad, out)) << bad;
}
