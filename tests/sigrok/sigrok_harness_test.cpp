// The cross-check harness itself: sigrok-cli reads hand-built frames of two
// protocols through a pseudo-terminal, each frame's reading lands on that
// frame, and both sides' readings come to one comparable form.
//
// The frames follow the chips' public descriptions:
// - FS9922-DMM4: sign, four digits, space, point position ('0' none, '1'
//   d.ddd, '2' dd.dd, '4' ddd.d), four status bytes (SB1 AUTO 0x20, DC 0x10,
//   AC 0x08, REL 0x04, HOLD 0x02; SB2 MAX 0x20, MIN 0x10, n 0x02; SB3 µ 0x80,
//   m 0x40, k 0x20, M 0x10, beep 0x08, diode 0x04, % 0x02; SB4 V 0x80,
//   A 0x40, Ω 0x20, hFE 0x10, Hz 0x08, F 0x04, °C 0x02, °F 0x01), the bar,
//   CR LF; "?0:?" in the digits is overload.
// - ES51922 (UT61E): range, five digits, function, status (judge 8, sign 4,
//   battery 2, overload 1), option bytes 1-4 (REL 2, MIN 4, MAX 8 in the
//   first; DC 8, AC 4, AUTO 2 in the third; HOLD 2 in the fourth), CR LF,
//   every byte but CR LF carrying 0x30 in its high bits.

#include "Normalized.h"
#include "SigrokRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace sigrokcheck;

namespace {

// Copies the string's characters as bytes, with no terminator added; Metex frames are built from
// it whole, and the two other frame builders start from it.
Bytes text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// FS9922: sign+digits ("+1234"), point ('0'..'4'), SB1..SB4.
Bytes fs9922(const std::string &value, char point, std::uint8_t sb1, std::uint8_t sb2, std::uint8_t sb3,
             std::uint8_t sb4)
{
    // The value's characters go first, then a space and the point character; ("+1234", '1')
    // displays as 1.234.
    Bytes b = text(value);
    b.push_back(' ');
    b.push_back(static_cast<std::uint8_t>(point));
    // The 0x00 is the bar byte; with a five-character value and CR LF the frame is 14 bytes long.
    b.insert(b.end(), {sb1, sb2, sb3, sb4, 0x00, '\r', '\n'});
    return b;
}

// ES51922: the twelve bytes before CR LF, as text.
Bytes es51922(const std::string &twelve)
{
    // Nothing is added before CR LF, so the caller must give exactly twelve bytes, each already
    // carrying 0x30. In "012345;000:0" the range is '0', the digits 12345, the function ';', the
    // status '0', and the third option byte ':' is 0x30|8|2, which is DC and AUTO.
    Bytes b = text(twelve);
    b.push_back('\r');
    b.push_back('\n');
    return b;
}

// Digits holds a mantissa and a power of ten as text, so 1.234 V is "1234e-3" with unit "V"; the
// tests below use "OL" for overload and an empty string for a NaN reading.
Normalized expect(std::string digits, std::string unit, bool ac, bool dc, std::set<std::string> flags)
{
    Normalized n;
    n.digits = std::move(digits);
    n.unit = std::move(unit);
    n.ac = ac;
    n.dc = dc;
    n.flags = std::move(flags);
    return n;
}

// One frame's bytes and the single reading sigrok-cli is expected to show for it.
struct Case
{
    Bytes frame;
    Normalized shown;
};

// The do/while(0) makes the macro a single statement; when no sigrok-cli path is found the test is
// skipped, not failed.
#define SKIP_WITHOUT_SIGROK()                                                                                  \
    do {                                                                                                       \
        if (sigrokCliPath().empty())                                                                           \
            GTEST_SKIP() << "sigrok-cli is not installed (scripts/install-deps.sh installs it)";               \
    } while (0)

// Runs the cases' frames through sigrok-cli and checks each frame's reading.
RunResult runCases(const RunOptions &options, const std::vector<Case> &cases)
{
    // run.frames[i] holds the lines sigrok-cli printed for frame i, so each case must yield
    // exactly one line that fromSigrokLine parses into its expected reading.
    std::vector<Bytes> frames;
    for (const Case &c : cases)
        frames.push_back(c.frame);
    RunResult run = runSigrok(options, frames);
    // EXPECT rather than ASSERT, so the per-frame checks still run and report; the run goes back
    // to the caller, which checks the line settings.
    EXPECT_TRUE(run.ok) << run.error << "\n" << run.messages;
    EXPECT_EQ(run.frames.size(), cases.size());
    // Bounded by the shorter list, so a run that lost frames is reported once by the size check
    // above and never indexed past its end.
    for (std::size_t i = 0; i < std::min(run.frames.size(), cases.size()); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + " [" + hex(cases[i].frame) + "]");
        EXPECT_EQ(run.frames[i].size(), 1u);
        // An empty frame has already failed the size check; skipping it avoids reading [0] of an
        // empty list.
        if (run.frames[i].empty())
            continue;
        const auto n = fromSigrokLine(run.frames[i][0]);
        EXPECT_TRUE(n.has_value()) << run.frames[i][0];
        if (n)
            EXPECT_EQ(*n, cases[i].shown) << "sigrok-cli: " << run.frames[i][0] << "\nexpected: " << cases[i].shown.text();
    }
    return run;
}

} // namespace

TEST(SigrokHarness, fs9922FramesReadEachAsItsOwnReading)
{
    SKIP_WITHOUT_SIGROK();
    // Traced: "-0042" with point '2' is -00.42, with SB1 0x10 DC, SB3 0x40 m and SB4 0x80 V, so
    // -0.42 mV is "-42e-5" V. "+0123" with '4' is 012.3; SB1 0x0a is AC plus HOLD, SB2 0x20 MAX,
    // SB3 m and SB4 A, giving "123e-4" A. The hFE frame (SB4 0x10) shows no unit.
    const std::vector<Case> cases = {
        {fs9922("+1234", '1', 0x30, 0, 0, 0x80), expect("1234e-3", "V", false, true, {"AUTO"})},
        {fs9922("-0042", '2', 0x10, 0, 0x40, 0x80), expect("-42e-5", "V", false, true, {})},
        {fs9922("+?0:?", '1', 0x20, 0, 0x10, 0x20), expect("OL", "\u03a9", false, false, {"AUTO"})},
        {fs9922("+0123", '4', 0x0a, 0x20, 0x40, 0x40), expect("123e-4", "A", true, false, {"HOLD", "MAX"})},
        // sigrok-cli adds DC to a diode reading.
        {fs9922("+0512", '1', 0x00, 0, 0x04, 0x80), expect("512e-3", "V", false, true, {"DIODE"})},
        {fs9922("+1000", '2', 0x20, 0x02, 0, 0x04), expect("1000e-11", "F", false, false, {"AUTO"})},
        {fs9922("+0025", '0', 0x00, 0, 0, 0x02), expect("25e0", "\u00b0C", false, false, {})},
        {fs9922("+0500", '4', 0x00, 0, 0x02, 0), expect("500e-1", "%", false, false, {})},
        {fs9922("+0123", '0', 0x00, 0, 0, 0x10), expect("123e0", "", false, false, {})},
        {fs9922("+2000", '1', 0x14, 0x10, 0x20, 0x20), expect("2000e0", "\u03a9", false, true, {"REL", "MIN"})},
        // Again the first: a repeated frame is read again, not merged.
        {fs9922("+1234", '1', 0x30, 0, 0, 0x80), expect("1234e-3", "V", false, true, {"AUTO"})},
    };
    RunOptions options;
    options.driver = "uni-t-ut61b-ser";
    // The warmup is a valid zero-volt frame of the same protocol, distinct from every case.
    options.warmup = fs9922("+0000", '1', 0x30, 0, 0, 0x80);
    const RunResult run = runCases(options, cases);
    // 2400 baud, 8 data bits, no parity, one stop bit.
    EXPECT_EQ(run.line.text(), "2400 8N1");
    // No request was configured for this meter, so any byte sigrok-cli wrote to the line lands
    // here.
    EXPECT_TRUE(run.unexpectedFromSigrok.empty()) << "a passive meter is never sent anything: "
                                                  << hex(run.unexpectedFromSigrok);
}

TEST(SigrokHarness, es51922FramesOnASevenBitLine)
{
    SKIP_WITHOUT_SIGROK();
    // Range '0' gives four decimals and '1' three, so "112345" with the sign bit (status '4')
    // reads -12.345 V, "-12345e-3"; status '1' is overload, shown as "OL" with the unit and
    // coupling kept.
    const std::vector<Case> cases = {
        {es51922("012345;000:0"), expect("12345e-4", "V", false, true, {"AUTO"})},
        {es51922("112345;400:0"), expect("-12345e-3", "V", false, true, {"AUTO"})},
        {es51922("000000;100:0"), expect("OL", "V", false, true, {"AUTO"})},
        {es51922("012345?00060"), expect("12345e-6", "A", true, false, {"AUTO"})},
        {es51922("212345300020"), expect("12345e0", "\u03a9", false, false, {"AUTO"})},
        {es51922("012345600020"), expect("12345e-12", "F", false, false, {"AUTO"})},
        {es51922("012345200000"), expect("12345e-2", "Hz", false, false, {})},
        {es51922("000500280000"), expect("500e-1", "%", false, false, {})},
        {es51922("005120100080"), expect("5120e-4", "V", false, true, {"DIODE"})},
        {es51922("012345;020:2"), expect("12345e-4", "V", false, true, {"AUTO", "REL", "HOLD"})},
        {es51922("012345;0<0:0"), expect("12345e-4", "V", false, true, {"AUTO", "MIN", "MAX"})},
        // A shown "-0.0000": sigrok-cli drops the sign of a zero.
        {es51922("000000;400:0"), expect("0e-4", "V", false, true, {"AUTO"})},
    };
    RunOptions options;
    options.driver = "uni-t-ut61e-ser";
    // A zero-volt DC AUTO frame.
    options.warmup = es51922("000000;000:0");
    const RunResult run = runCases(options, cases);
    // The driver says 19200/7o1, but this sigrok-cli swaps odd and even
    // parity when it sets the line: the description's 7O1 is the truth.
    EXPECT_EQ(run.line.text(), "19200 7E1");
    // RTS low and DTR high, as the line stood when the frames were read.
    EXPECT_FALSE(run.line.rts);
    EXPECT_TRUE(run.line.dtr);
}

// Metex 14-byte frames ("DC -1.234   V" CR) come only when asked with 'D':
// each answers one request. sigrok-cli keeps the frame's decimals as if the
// unit had no prefix, so it shows "1.234 KOhm" as 1.234000 kΩ and rounds
// "123.4 mA" to 0.1 A; matchResolution brings our readings to that.
TEST(SigrokHarness, askedMeterAnswersEachRequestWithTheNextFrame)
{
    SKIP_WITHOUT_SIGROK();
    const std::vector<Case> cases = {
        {text("DC -1.234   V\r"), expect("-1234e-3", "V", false, true, {})},
        {text("AC  12.34   V\r"), expect("1234e-2", "V", true, false, {})},
        {text("OH  1.234KOhm\r"), expect("1234000e-3", "\u03a9", false, false, {})},
        {text("OH    .OL MOhm\r"), expect("OL", "\u03a9", false, false, {})},
        {text("DC  123.4  mA\r"), expect("1e-1", "A", false, true, {})},
        {text("CA  1.234   nF\r"), expect("0e-3", "F", false, false, {})},
    };
    RunOptions options;
    options.driver = "metex-m3640d";
    // Each 'D' from sigrok-cli is answered with the next frame; the test name and the request
    // count below rely on frames going out only in answer.
    options.request = text("D");
    options.warmup = text("DC  0.000   V\r");
    const RunResult run = runCases(options, cases);
    // One answered request per case: every frame went out in reply to its own request.
    EXPECT_EQ(run.requestsAnswered, cases.size());
    EXPECT_TRUE(run.unexpectedFromSigrok.empty()) << hex(run.unexpectedFromSigrok);
    // 1200 baud, 7 data bits, no parity, two stop bits.
    EXPECT_EQ(run.line.text(), "1200 7N2");

    // The same displays as a decoder would fill them.
    auto reading = [](std::string display, int prefix, std::string unit, std::uint32_t flags) {
        MeterReading r;
        r.display = std::move(display);
        r.prefix = prefix;
        r.unit = std::move(unit);
        r.flags = flags;
        return r;
    };
    using R = MeterReading;
    // One reading per frame, in case order; prefix is the unit prefix's power of ten, 3 for kilo
    // and -9 for nano.
    const std::vector<std::vector<Normalized>> ours = {
        {fromReading(reading("-1.234", 0, "V", R::Dc))},
        {fromReading(reading("12.34", 0, "V", R::Ac))},
        {fromReading(reading("1.234", 3, "\u03a9", 0))},
        {fromReading(reading(".OL", 6, "\u03a9", R::Overload))},
        {fromReading(reading("123.4", -3, "A", R::Dc))},
        {fromReading(reading("1.234", -9, "F", 0))},
    };
    std::vector<Bytes> frames;
    for (const Case &c : cases)
        frames.push_back(c.frame);
    // Called for each frame with its index, its bytes and both lists, which it may change before
    // they are compared; here it brings each of ours to sigrok-cli's resolution, pair by pair up
    // to the shorter list.
    const Adjust resolution = [](std::size_t, std::span<const std::uint8_t>, std::vector<Normalized> &mine,
                                 std::vector<Normalized> &theirs) {
        for (std::size_t k = 0; k < std::min(mine.size(), theirs.size()); ++k)
            matchResolution(mine[k], theirs[k]);
    };
    // Unadjusted, three frames differ: kΩ ("1234e0" against "1234000e-3"), mA ("1234e-4" against
    // "1e-1") and nF ("1234e-12" against "0e-3"); the volt and overload frames already agree.
    EXPECT_EQ(compareFrames(frames, ours, run.frames).size(), 3u);
    const auto messages = compareFrames(frames, ours, run.frames, resolution);
    // gtest streams the message only when the check fails, so front() is reached only on a
    // non-empty list.
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The size of a real cross-check, in one sigrok-cli run: every frame's
// reading lands on it, none lost or shifted. The frames' readings follow from
// their bytes (ES51922 voltage ranges 2.2000 V .. 1000.0 V and 220.00 mV).
TEST(SigrokHarness, twoThousandFramesInOneRun)
{
    SKIP_WITHOUT_SIGROK();
    // Fixed seed: the same 2100 frames every run, so any failure can be repeated.
    std::mt19937 random(2314);
    // Indexed by the range byte: range 0 is 2.2000 V with four decimals (e-4), up to range 3 at
    // 1000.0 V (e-1); range 4 is 220.00 mV, which is 0.22000 V, hence e-5.
    const int exponents[] = {-4, -3, -2, -1, -5};
    std::vector<Bytes> frames;
    std::vector<std::vector<Normalized>> expected;
    for (int i = 0; i < 2100; ++i) {
        const int range = static_cast<int>(random() % 5);
        std::string digits;
        for (int d = 0; d < 5; ++d)
            digits += static_cast<char>('0' + random() % 10);
        // Frames 0, 7, 14 and so on show zero, so at least 300 frames test the zero-sign rule
        // below, whatever the random digits.
        if (i % 7 == 0)
            digits = "00000";
        const bool negative = random() % 2;
        const int coupling = static_cast<int>(random() % 3); // none, DC, AC
        const bool autoRange = random() % 2, hold = random() % 2, rel = random() % 2, min = random() % 2,
                   max = random() % 2;
        std::string f;
        f += static_cast<char>('0' + range);
        f += digits;
        f += ';';
        // Only the sign bit is used in the status byte; with no overload, every frame has a
        // numeric reading.
        f += static_cast<char>('0' | (negative ? 4 : 0));
        // First option byte over the 0x30 base: MAX 8, MIN 4, REL 2.
        f += static_cast<char>('0' | (max ? 8 : 0) | (min ? 4 : 0) | (rel ? 2 : 0));
        f += '0';
        // Third option byte: coupling 1 sets DC (8), coupling 2 sets AC (4), 0 sets neither; AUTO
        // adds 2. The function byte is always ';', the voltage function.
        f += static_cast<char>('0' | (coupling == 1 ? 8 : 0) | (coupling == 2 ? 4 : 0) | (autoRange ? 2 : 0));
        // Fourth option byte: HOLD is 2.
        f += static_cast<char>('0' | (hold ? 2 : 0));
        frames.push_back(es51922(f));

        // Leading zeros go but trailing ones stay, keeping the range's exponent: "04200" on range
        // 1 becomes "4200e-3", and "00000" becomes "0".
        const std::size_t first = digits.find_first_not_of('0');
        const std::string mantissa = first == std::string::npos ? "0" : digits.substr(first);
        // sigrok-cli shows no sign on zero.
        const std::string sign = negative && mantissa != "0" ? "-" : "";
        std::set<std::string> flags;
        // Each option that is on contributes its word; flags is a std::set, so the order in which
        // sigrok-cli prints them does not matter.
        for (auto [on, word] : {std::pair{autoRange, "AUTO"}, {hold, "HOLD"}, {rel, "REL"}, {min, "MIN"}, {max, "MAX"}})
            if (on)
                flags.insert(word);
        // AC only for coupling 2 and DC only for coupling 1; the unit is always V.
        expected.push_back({expect(sign + mantissa + "e" + std::to_string(exponents[range]), "V", coupling == 2,
                                   coupling == 1, flags)});
    }
    RunOptions options;
    options.driver = "uni-t-ut61e-ser";
    options.warmup = es51922("000000;000:0");
    // runSigrok directly rather than runCases, so the 2100 frames are judged by compareFrames'
    // list of messages instead of one gtest failure per frame.
    const RunResult run = runSigrok(options, frames);
    // A failed run stops the test before anything is compared.
    ASSERT_TRUE(run.ok) << run.error << "\n" << run.messages;
    const auto messages = compareFrames(frames, expected, run.frames);
    EXPECT_TRUE(messages.empty()) << messages.size() << " frames differ, the first: " << messages.front();
}

// A rate outside the termios table goes through the kernel's termios2; the
// shim sees it there, and the pty takes any rate.
TEST(SigrokHarness, serialcommOverridesTheDriversLineIncludingOddRates)
{
    SKIP_WITHOUT_SIGROK();
    RunOptions options;
    options.driver = "uni-t-ut61e-ser";
    // Fields are baud, data bits with parity and stop bits, then rts and dtr; 19230 is not a
    // standard rate, and this string replaces the driver's own line settings.
    options.serialcomm = "19230/7n2/rts=1/dtr=0";
    options.warmup = es51922("000000;000:0");
    const RunResult run = runCases(options, {{es51922("012345;000:0"), expect("12345e-4", "V", false, true, {"AUTO"})}});
    // The requested 7N2 at the odd rate, RTS high and DTR low, all as the line recorded them.
    EXPECT_EQ(run.line.text(), "19230 7N2");
    EXPECT_TRUE(run.line.rts);
    EXPECT_FALSE(run.line.dtr);
}

TEST(SigrokHarness, aFrameSigrokRejectsShowsNoReadingAndTheNextStillLands)
{
    SKIP_WITHOUT_SIGROK();
    RunOptions options;
    options.driver = "uni-t-ut61b-ser";
    options.warmup = fs9922("+0000", '1', 0x30, 0, 0, 0x80);
    // The middle frame sets both V (0x80) and A (0x40) in SB4, so sigrok-cli shows no reading for
    // it.
    const std::vector<Bytes> frames = {
        fs9922("+1111", '1', 0x30, 0, 0, 0x80),
        fs9922("+2222", '1', 0x30, 0, 0, 0xc0),   // volt and ampere at once: invalid
        fs9922("+3333", '1', 0x30, 0, 0, 0x80),
    };
    const RunResult run = runSigrok(options, frames);
    ASSERT_TRUE(run.ok) << run.error << "\n" << run.messages;
    // Still three frame slots: the rejected frame keeps its place, so the third reading does not
    // shift onto index 1.
    ASSERT_EQ(run.frames.size(), 3u);
    ASSERT_EQ(run.frames[0].size(), 1u);
    EXPECT_EQ(fromSigrokLine(run.frames[0][0])->digits, "1111e-3");
    // The streamed [0] is evaluated only on failure, when that list is non-empty.
    EXPECT_TRUE(run.frames[1].empty()) << run.frames[1][0];
    ASSERT_EQ(run.frames[2].size(), 1u);
    EXPECT_EQ(fromSigrokLine(run.frames[2][0])->digits, "3333e-3");
}

TEST(SigrokHarness, eightBitFrameOnASevenBitLineIsRefused)
{
    SKIP_WITHOUT_SIGROK();
    RunOptions options;
    options.driver = "uni-t-ut61e-ser";
    options.warmup = es51922("000000;000:0");
    Bytes frame = es51922("012345;000:0");
    // Index 3 is the third digit byte (range at 0, digits at 1 to 5); setting bit 7 makes it a
    // byte a 7-bit line cannot carry.
    frame[3] |= 0x80;
    const RunResult run = runSigrok(options, {frame});
    // The frame is refused as a whole: the run is not ok, its error names bit 7, and there are no
    // frame results.
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.error.find("bit 7"), std::string::npos) << run.error;
    EXPECT_TRUE(run.frames.empty());
}

TEST(SigrokHarness, unknownDriverFailsWithAReason)
{
    SKIP_WITHOUT_SIGROK();
    RunOptions options;
    options.driver = "no-such-meter";
    options.warmup = text("x");
    options.stepTimeout = std::chrono::milliseconds(20000);
    const RunResult run = runSigrok(options, {text("x")});
    // Only the failure and a non-empty error are checked, not the wording.
    EXPECT_FALSE(run.ok);
    EXPECT_FALSE(run.error.empty());
}

TEST(SigrokHarness, optionStringsCannotCarrySeparators)
{
    // No skip: the option strings are refused with or without sigrok-cli installed.
    RunOptions options;
    // A ':' would let the driver string carry further sigrok-cli driver options such as conn, so
    // it is refused.
    options.driver = "uni-t-ut61e-ser:conn=/dev/ttyS0";
    options.warmup = text("x");
    RunResult run = runSigrok(options, {});
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.error.find("not a driver name"), std::string::npos) << run.error;

    options.driver = "uni-t-ut61e-ser";
    // The same rule for serialcomm, with its own message.
    options.serialcomm = "2400/8n1:conn=/dev/ttyS0";
    run = runSigrok(options, {});
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.error.find("not a serialcomm value"), std::string::npos) << run.error;
}

// sigrok-cli's lines, as version 0.7.2 writes them.
TEST(SigrokLine, readsValueUnitPrefixAndFlags)
{
    struct Row
    {
        const char *line;
        Normalized shown;
    };
    // Values and prefixes reach the mantissa and exponent form: "10.00 nF" is 1000 × 10^(-2-9),
    // "1000e-11", and "0.0 mV" is "0e-4". The Ohm sign U+2126 becomes Greek omega U+03A9, inf and
    // -inf become "OL" and "-OL", nan gives empty digits, and "-0.000" keeps its sign.
    const Row rows[] = {
        {"P1: 1.2345 V DC AUTO", expect("12345e-4", "V", false, true, {"AUTO"})},
        {"P1: 0.0 mV DC AUTO", expect("0e-4", "V", false, true, {"AUTO"})},
        {"P1: -0.000 V DC", expect("-0e-3", "V", false, true, {})},
        {"P1: 12.345 k\u2126 AUTO", expect("12345e0", "\u03a9", false, false, {"AUTO"})},
        {"P1: 123.45 M\u2126", expect("12345e4", "\u03a9", false, false, {})},
        {"P1: inf mV DC AUTO", expect("OL", "V", false, true, {"AUTO"})},
        {"P1: -inf \u2126", expect("-OL", "\u03a9", false, false, {})},
        {"P1: nan V", expect("", "V", false, false, {})},
        {"P1: 12.3 mA AC HOLD MAX", expect("123e-4", "A", true, false, {"HOLD", "MAX"})},
        {"P1: 10.00 nF AUTO", expect("1000e-11", "F", false, false, {"AUTO"})},
        {"P1: 4.7 \u00b5F", expect("47e-7", "F", false, false, {})},
        {"P1: 25 \u00b0C", expect("25e0", "\u00b0C", false, false, {})},
        {"P1: 50.0 %", expect("500e-1", "%", false, false, {})},
        {"P1: 123 ", expect("123e0", "", false, false, {})},
        {"P1: 1.00  AUTO", expect("100e-2", "", false, false, {"AUTO"})},
        {"P1: 0.5120 V DC DIODE", expect("5120e-4", "V", false, true, {"DIODE"})},
        {"P1: -12.5 dBu", expect("-125e-1", "dBm", false, false, {})},
        {"P1: 1.234 V AC RMS REL MIN AVG", expect("1234e-3", "V", true, false, {"REL", "MIN", "AVG"})},
        {"P2: 50.00 kHz", expect("5000e1", "Hz", false, false, {})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.line);
        const auto n = fromSigrokLine(row.line);
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(*n, row.shown) << n->text();
    }
    EXPECT_EQ(fromSigrokLine("P2: 50.00 kHz")->channel, "P2");
    // RMS lands in otherFlags, not in flags: the row with RMS above lists only REL, MIN and AVG.
    EXPECT_EQ(fromSigrokLine("P1: 1.234 V AC RMS")->otherFlags, std::set<std::string>{"RMS"});
    // A header line, an empty line, a unit with no value, a value with two points and free text
    // each yield no reading.
    for (const char *notReading : {"FRAME-BEGIN", "", "P1: V", "P1: 1.2.3 V", "Press any key"}) {
        SCOPED_TRACE(notReading);
        EXPECT_FALSE(fromSigrokLine(notReading).has_value());
    }
    // An unknown unit is kept, marked with a leading '?'.
    EXPECT_EQ(fromSigrokLine("P1: 1.0 xyz")->unit, "?xyz");
}

TEST(SigrokLine, ourReadingMapsToTheSameForm)
{
    auto reading = [](std::string display, double value, int prefix, std::string unit, std::uint32_t flags,
                      MeterReading::Quantity q = MeterReading::Quantity::Unknown) {
        MeterReading r;
        r.display = std::move(display);
        r.value = value;
        r.prefix = prefix;
        r.unit = std::move(unit);
        r.flags = flags;
        r.quantity = q;
        return r;
    };
    using R = MeterReading;
    struct Row
    {
        MeterReading reading;
        Normalized shown;
        const char *sigrokLine; // the same display as sigrok-cli writes it
    };
    // Per these rows, fromReading drops LowBattery, Beep and Peak, turns quantity Diode into DIODE
    // without DC, maps hFE to an empty unit, reads ".OL" as OL even without the Overload flag, and
    // marks a display it cannot parse with '?', as in "?1 2.3".
    const Row rows[] = {
        {reading("1.2345", 1.2345, 0, "V", R::Dc | R::Auto), expect("12345e-4", "V", false, true, {"AUTO"}),
         "P1: 1.2345 V DC AUTO"},
        {reading("0.0000", 0, 0, "V", R::Dc), expect("0e-4", "V", false, true, {}), "P1: 0.0 mV DC"},
        {reading("-0.000", -0.0, 0, "V", R::Dc), expect("-0e-3", "V", false, true, {}), "P1: -0.000 V DC"},
        {reading("12.345", 12.345, 3, "\u03a9", R::Auto), expect("12345e0", "\u03a9", false, false, {"AUTO"}),
         "P1: 12.345 k\u2126 AUTO"},
        {reading("OL", INFINITY, 6, "\u03a9", R::Overload | R::Auto), expect("OL", "\u03a9", false, false, {"AUTO"}),
         "P1: inf \u2126 AUTO"},
        {reading(".OL", INFINITY, 0, "V", R::Dc), expect("OL", "V", false, true, {}), "P1: inf mV DC"},
        {reading("-OL", -INFINITY, 0, "V", R::Overload), expect("-OL", "V", false, false, {}), "P1: -inf V"},
        {reading("", NAN, 0, "V", R::Dc), expect("", "V", false, true, {}), "P1: nan V DC"},
        {reading("12.3", 12.3, -3, "A", R::Ac | R::Hold | R::Max | R::LowBattery | R::Beep | R::Peak),
         expect("123e-4", "A", true, false, {"HOLD", "MAX"}), "P1: 12.3 mA AC HOLD MAX"},
        {reading("0.512", 0.512, 0, "V", 0, R::Quantity::Diode), expect("512e-3", "V", false, false, {"DIODE"}),
         "P1: 0.512 V DIODE"},
        {reading("123", 123, 0, "hFE", 0), expect("123e0", "", false, false, {}), "P1: 123 "},
        {reading("4.7", 4.7, -6, "F", R::Rel | R::Min | R::Avg), expect("47e-7", "F", false, false, {"REL", "MIN", "AVG"}),
         "P1: 4.7 \u00b5F REL MIN AVG"},
        {reading("1 2.3", 12.3, 0, "V", 0), expect("?1 2.3", "V", false, false, {}), nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reading.display + " " + row.reading.unit);
        const Normalized n = fromReading(row.reading);
        // Our "0.0000" V and sigrok-cli's "0.0 mV" both reach "0e-4": the form compares value and
        // resolution, not the displayed text.
        EXPECT_EQ(n, row.shown) << n.text();
        // Rows without a sigrok-cli line are checked only against their expected form.
        if (row.sigrokLine) {
            const auto theirs = fromSigrokLine(row.sigrokLine);
            ASSERT_TRUE(theirs.has_value());
            EXPECT_EQ(n, *theirs) << "against " << row.sigrokLine;
        }
    }
}

TEST(SigrokLine, compareNamesTheFrameAndTheFieldThatDiffer)
{
    // Messages show each frame's bytes in hex, so 'b' appears as [62].
    const std::vector<Bytes> frames = {text("a"), text("b"), text("c"), text("d")};
    // Frame 0 agrees; frame 1 differs in digits and HOLD; frame 2 has a reading only on our side;
    // frame 3 has none on either side, which counts as agreement.
    const std::vector<std::vector<Normalized>> ours = {
        {expect("12345e-4", "V", false, true, {"AUTO"})},
        {expect("12345e-4", "V", false, true, {"AUTO"})},
        {expect("1e0", "A", false, false, {})},
        {},
    };
    const std::vector<std::vector<std::string>> reference = {
        {"P1: 1.2345 V DC AUTO"},
        {"P1: 1.2346 V DC AUTO HOLD"},
        {},
        {},
    };
    const auto messages = compareFrames(frames, ours, reference);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("frame 1 [62]"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("digits, flags differ"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("frame 2 [63]: ours shows 1 reading(s), sigrok-cli 0"), std::string::npos)
        << messages[1];

    // A documented difference, settled per frame, makes the frame agree.
    const auto adjusted = compareFrames(frames, ours, reference,
                                        [](std::size_t i, std::span<const std::uint8_t>, std::vector<Normalized> &mine,
                                           std::vector<Normalized> &theirs) {
                                            // Frame 1 takes sigrok-cli's digits and loses its
                                            // HOLD, and frame 2 drops our reading, so both sides
                                            // then agree.
                                            if (i == 1) {
                                                mine[0].digits = theirs[0].digits;
                                                theirs[0].flags.erase("HOLD");
                                            }
                                            if (i == 2)
                                                mine.clear();
                                        });
    EXPECT_TRUE(adjusted.empty()) << adjusted.front();

    // A reference list shorter than the frames gives, as its first message, how many frames
    // sigrok-cli dealt with.
    const auto short_ = compareFrames(frames, ours, {{"P1: 1.2345 V DC AUTO"}});
    ASSERT_FALSE(short_.empty());
    EXPECT_EQ(short_[0], "sigrok-cli dealt with 1 of 4 frames");
}

TEST(SigrokLine, matchResolutionOnlyJoinsEqualValues)
{
    struct Row
    {
        const char *ours;
        const char *reference;
        bool joined;
    };
    // Per these rows, ours joins theirs when it rounds to their resolution or when theirs only
    // adds zeros; a half-way value may round either way, a non-zero result must keep the sign, and
    // OL never joins a number.
    const Row rows[] = {
        {"1234e0", "1234000e-3", true},    // finer, zeros only
        {"1234e0", "1234001e-3", false},
        {"-1234e0", "1234000e-3", false},  // sign
        {"1234e-4", "1e-1", true},         // 0.1234 -> 0.1
        {"1634e-4", "2e-1", true},         // 0.1634 -> 0.2
        {"1634e-4", "1e-1", false},
        {"1500e-4", "1e-1", true},         // a tie goes either way
        {"1500e-4", "2e-1", true},
        {"1501e-4", "1e-1", false},
        {"9960e-4", "10e-1", true},        // 0.996 -> 1.0
        {"1234e-12", "0e-3", true},        // 1.234 nF -> 0 mF
        {"-1234e-12", "0e-3", true},
        {"1234e-12", "1e-3", false},
        {"OL", "0e-3", false},
        {"1234e-3", "1234e-3", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.ours) + " vs " + row.reference);
        // Only a can change; joined means a's digits now equal b's.
        Normalized a = expect(row.ours, "V", false, false, {});
        const Normalized b = expect(row.reference, "V", false, false, {});
        matchResolution(a, b);
        EXPECT_EQ(a.digits == b.digits, row.joined) << a.digits;
    }
}

// The way a protocol's check plugs in: our decoder's readings through
// fromReading, per frame, against what sigrok-cli showed for the same bytes.
TEST(SigrokHarness, decoderReadingsCompareFrameByFrame)
{
    SKIP_WITHOUT_SIGROK();
    using R = MeterReading;
    struct Row
    {
        Bytes frame;
        MeterReading reading;
    };
    auto reading = [](std::string display, int prefix, std::string unit, std::uint32_t flags) {
        MeterReading r;
        r.display = std::move(display);
        r.prefix = prefix;
        r.unit = std::move(unit);
        r.flags = flags;
        return r;
    };
    // What a UT61E decoder fills for these frames, by hand.
    const std::vector<Row> rows = {
        {es51922("012345;000:0"), reading("1.2345", 0, "V", R::Dc | R::Auto)},
        {es51922("112345;400:0"), reading("-12.345", 0, "V", R::Dc | R::Auto)},
        {es51922("212345300020"), reading("12.345", 3, "\u03a9", R::Auto)},
        {es51922("012345?00060"), reading("12.345", -3, "A", R::Ac | R::Auto)},
        {es51922("000000;400:0"), reading("-0.0000", 0, "V", R::Dc | R::Auto)},
    };
    std::vector<Bytes> frames;
    for (const Row &r : rows)
        frames.push_back(r.frame);
    RunOptions options;
    options.driver = "uni-t-ut61e-ser";
    options.warmup = es51922("000000;000:0");
    const RunResult run = runSigrok(options, frames);
    ASSERT_TRUE(run.ok) << run.error << "\n" << run.messages;

    // decode ignores the bytes and hands out rows in order, so it relies on compareFrames calling
    // it once per frame, first to last.
    std::size_t next = 0;
    const Decode decode = [&](std::span<const std::uint8_t>) {
        return std::vector<Normalized>{fromReading(rows[next++].reading)};
    };
    // This form takes a Decode callback instead of prepared readings.
    const auto messages = compareFrames(frames, decode, run.frames);
    // The one difference: sigrok-cli shows no sign on a zero the meter shows
    // as "-0.0000".
    ASSERT_EQ(messages.size(), 1u) << messages.front();
    EXPECT_NE(messages[0].find("frame 4"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("digits differ"), std::string::npos) << messages[0];
}
