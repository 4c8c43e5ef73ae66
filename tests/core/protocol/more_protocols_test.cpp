// The second batch of serial meter protocols: hand-built frames for each
// format's edge cases, frame writer and decoder agreeing on random frames,
// and garbage that never reads as a frame.
#include "protocol/MoreProtocols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

namespace {

using Q = MeterReading::Quantity;
using F = MeterReading::Flag;

// Each int is cast to a byte, keeping its low 8 bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> b)
{
    std::vector<std::uint8_t> v;
    for (int x : b)
        v.push_back(static_cast<std::uint8_t>(x));
    return v;
}

// Copies the string's bytes up to, but not including, the terminating NUL.
std::vector<std::uint8_t> text(const char *s)
{
    return std::vector<std::uint8_t>(s, s + std::strlen(s));
}

// Searches the protocol list by id. An unknown id throws, which fails the calling test instead of
// returning a dangling reference.
const Protocol &protocol(std::string_view id)
{
    for (const Protocol *p : moreProtocols())
        if (p->id() == id)
            return *p;
    throw std::runtime_error("no protocol " + std::string(id));
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

struct Case {
    const char *name;
    const char *protocol;
    std::vector<std::uint8_t> frame;
    std::string display;
    double value;           // as displayed; NaN: no number; -0.0 for a negative zero
    int prefix;
    const char *unit;
    Q quantity;
    std::uint32_t flags;    // exactly these flags
};

// Frames built by hand from the formats' descriptions.
const std::vector<Case> &cases()
{
    // Built once and shared. The 121GW test below picks a frame by its position from the end of
    // this list, so adding rows after the two eev121gw rows would change that frame.
    static const std::vector<Case> list = {
        // rs9lcd: mode, two indicator bytes, digits right to left, info, checksum
        {"rs9lcd_dc_millivolts", "rs9lcd", bytes({0x00, 0x03, 0x00, 0x72, 0xf1, 0xbd, 0x50, 0x0b, 0xb7}),
         "-1.234", -1.234, -3, "V", Q::Voltage, F::Dc | F::Auto},
        {"rs9lcd_overload", "rs9lcd", bytes({0x08, 0x50, 0x00, 0x00, 0x8e, 0xd7, 0x00, 0x02, 0xf8}),
         "O.L", kInf, 6, "Ω", Q::Resistance, F::Overload},
        {"rs9lcd_celsius_with_max", "rs9lcd", bytes({0x19, 0x00, 0x00, 0x87, 0xe3, 0xb5, 0x08, 0x02, 0x7b}),
         "25", 25, 0, "°C", Q::Temperature, F::Max},
        {"rs9lcd_blank", "rs9lcd", bytes({0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x3d}),
         "", kNan, 0, "V", Q::Voltage, F::Dc},
        // vc96: mode word, sign, value, unit, CR LF
        {"vc96_dc_volts", "vc96", text("DC -1.234 V\r\n"), "-1.234", -1.234, 0, "V", Q::Voltage, F::Dc},
        {"vc96_overload_kiloohm", "vc96", text("OHM  O.L  K\r\n"), "O.L", kInf, 3, "Ω", Q::Resistance, F::Overload},
        {"vc96_negative_zero", "vc96", text("DC -0.000mV\r\n"), "-0.000", -0.0, -3, "V", Q::Voltage, F::Dc},
        {"vc96_diode", "vc96", text("DIO 0.512  \r\n"), "0.512", 0.512, 0, "V", Q::Diode, F::Diode | F::Dc},
        {"vc96_ac_microamps", "vc96", text("AC  12.34uA\r\n"), "12.34", 12.34, -6, "A", Q::Current, F::Ac},
        // dtm0660: index + 1 in each high nibble
        {"dtm0660_dc_volts", "dtm0660",
         bytes({0x1a, 0x21, 0x3a, 0x4b, 0x5d, 0x68, 0x7f, 0x84, 0x9e, 0xa0, 0xb0, 0xc0, 0xd2, 0xe0, 0xf0}),
         "-1.234", -1.234, 0, "V", Q::Voltage, F::Dc},
        {"dtm0660_overload_megaohm", "dtm0660",
         bytes({0x1c, 0x20, 0x30, 0x4e, 0x5b, 0x66, 0x71, 0x80, 0x90, 0xa0, 0xb4, 0xc2, 0xd0, 0xe0, 0xf0}),
         "OL", kInf, 6, "Ω", Q::Resistance, F::Overload | F::Auto},
        // asycii: sign and value, then scale, unit and flags run together
        {"asycii_dc_millivolts", "asycii", text("-12.345mVdc    \r"), "-12.345", -12.345, -3, "V", Q::Voltage, F::Dc},
        {"asycii_overload", "asycii", text("   .OL Mohm    \r"), ".OL", kInf, 6, "Ω", Q::Resistance, F::Overload},
        {"asycii_diode", "asycii", text(" 0.4567 Vd     \r"), "0.4567", 0.4567, 0, "V", Q::Diode, F::Diode | F::Dc},
        {"asycii_power_ac_dc_negative_zero", "asycii", text("-0.0000VAac+dc \r"), "-0.0000", -0.0, 0, "VA",
         Q::Power, F::Ac | F::Dc},
        {"asycii_peak_max", "asycii", text(" 1.2345VPk+    \r"), "1.2345", 1.2345, 0, "V", Q::Voltage, F::Peak | F::Max},
        {"asycii_duty", "asycii", text("  12.34%+      \r"), "12.34", 12.34, 0, "%", Q::DutyCycle, 0},
        // bm25x: 0x02, then index in each high nibble
        {"bm25x_dc_volts", "bm25x",
         bytes({0x02, 0x14, 0x20, 0x31, 0x4a, 0x5b, 0x6d, 0x78, 0x8f, 0x94, 0xae, 0xb0, 0xc0, 0xd0, 0xe4}),
         "-1.234", -1.234, 0, "V", Q::Voltage, F::Dc},
        {"bm25x_overload_kiloohm", "bm25x",
         bytes({0x02, 0x18, 0x20, 0x30, 0x40, 0x5e, 0x6b, 0x76, 0x81, 0x90, 0xa0, 0xb1, 0xc4, 0xd0, 0xe0}),
         "0L", kInf, 3, "Ω", Q::Resistance, F::Overload | F::Auto},
        {"bm25x_celsius", "bm25x",
         bytes({0x02, 0x10, 0x20, 0x30, 0x40, 0x5a, 0x6d, 0x7c, 0x87, 0x9e, 0xa1, 0xb0, 0xc0, 0xd0, 0xe0}),
         "25", 25, 0, "°C", Q::Temperature, 0},
        {"bm25x_volts_without_ac_dc_is_diode", "bm25x",
         bytes({0x02, 0x10, 0x20, 0x30, 0x4a, 0x5b, 0x6d, 0x78, 0x8f, 0x94, 0xae, 0xb0, 0xc0, 0xd0, 0xe4}),
         "1.234", 1.234, 0, "V", Q::Diode, F::Diode},
        // m2110: seven characters, CR LF
        {"m2110_number", "m2110", text("-1.2345\r\n"), "-1.2345", -1.2345, 0, "", Q::Unknown, 0},
        {"m2110_overrange", "m2110", text("OVERRNG\r\n"), "OVERRNG", kInf, 0, "", Q::Unknown, F::Overload},
        // ms8250d: the frame its description gives, and variants of it
        {"ms8250d_described_frame", "ms8250d",
         bytes({0x40, 0x02, 0x32, 0x75, 0x53, 0x33, 0x35, 0x53, 0x03, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00}),
         "0.000", 0, 0, "V", Q::Voltage, F::Dc | F::Auto},
        {"ms8250d_negative_zero", "ms8250d",
         bytes({0x44, 0x02, 0x32, 0x75, 0x53, 0x33, 0x35, 0x53, 0x03, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00}),
         "-0.000", -0.0, 0, "V", Q::Voltage, F::Dc | F::Auto},
        {"ms8250d_overload", "ms8250d",
         bytes({0x40, 0x02, 0x32, 0x75, 0x53, 0x33, 0x04, 0x53, 0x03, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00}),
         "O.L", kInf, 0, "V", Q::Voltage, F::Dc | F::Auto | F::Overload},
        {"ms8250d_continuity", "ms8250d",
         bytes({0x40, 0x02, 0x30, 0x75, 0x53, 0x33, 0x35, 0x53, 0x03, 0x40, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}),
         "0.000", 0, 0, "Ω", Q::Continuity, F::Beep},
        // ms2115b: frames from its description
        {"ms2115b_overload_manual", "ms2115b", bytes({0x55, 0x04, 0x01, 0x00, 0x9b, 0x18, 0x00, 0x00, 0x01}),
         "OL", kInf, 3, "Ω", Q::Resistance, F::Overload | F::Manual},
        {"ms2115b_microfarads", "ms2115b", bytes({0x55, 0x05, 0x03, 0x00, 0x63, 0x00, 0x00, 0x00, 0x01}),
         "0.099", 0.099, -6, "F", Q::Capacitance, F::Manual},
        {"ms2115b_ac_volts_auto", "ms2115b", bytes({0x55, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}),
         "0.000", 0, 0, "V", Q::Voltage, F::Ac | F::Auto},
        {"ms2115b_negative_dc_amps", "ms2115b", bytes({0x55, 0x09, 0x00, 0x00, 0x2e, 0xfb, 0x00, 0x00, 0x00}),
         "-12.34", -12.34, 0, "A", Q::Current, F::Dc | F::Auto},
        // eev121gw: main -12.345 V DC, sub 25.3 °C, bar blanked
        {"eev121gw_main_and_sub", "eev121gw",
         bytes({0xf2, 0, 0, 0, 0, 0x01, 0x41, 0x30, 0x39, 0x64, 0x01, 0x00, 0xfd, 0x10, 0x00, 0x04, 0x00, 0x00, 0x37}),
         "-12.345", -12.345, 0, "V", Q::Voltage, F::Dc | F::Auto},
        {"eev121gw_overload", "eev121gw",
         bytes({0xf2, 0, 0, 0, 0, 0x01, 0xc1, 0x30, 0x39, 0x64, 0x01, 0x00, 0xfd, 0x10, 0x00, 0x04, 0x00, 0x00, 0xb7}),
         "-OL", -kInf, 0, "V", Q::Voltage, F::Dc | F::Auto | F::Overload},
    };
    return list;
}

class HandBuilt : public ::testing::TestWithParam<Case>
{
};

TEST_P(HandBuilt, ReadsAsTheDisplayShows)
{
    const Case &c = GetParam();
    const Protocol &p = protocol(c.protocol);
    // The size is checked first, so valid and decode are only ever given a frame of the protocol's
    // own length.
    ASSERT_EQ(c.frame.size(), p.frameSize());
    ASSERT_TRUE(p.valid(c.frame));
    MeterReading r;
    ASSERT_TRUE(p.decode(c.frame, r));
    EXPECT_EQ(r.display, c.display);
    // A NaN expectation means "no number", and any NaN passes.
    if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(r.value)) << r.value;
    } else {
        // EXPECT_DOUBLE_EQ treats -0.0 and 0.0 as equal, so the signbit check is what tells a
        // negative zero apart.
        EXPECT_DOUBLE_EQ(r.value, c.value);
        EXPECT_EQ(std::signbit(r.value), std::signbit(c.value)) << "the sign of " << r.value;
    }
    EXPECT_EQ(r.prefix, c.prefix);
    EXPECT_EQ(r.unit, c.unit);
    EXPECT_EQ(r.quantity, c.quantity);
    // The flags are printed in hex so a mismatch shows which bits differ.
    EXPECT_EQ(r.flags, c.flags) << std::hex << r.flags << " vs " << c.flags;
}

// Each test is named after its row. The names use only letters, digits and underscores, as gtest
// parameter names require.
INSTANTIATE_TEST_SUITE_P(Frames, HandBuilt, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// A frame's other displays.
TEST(MoreProtocols, SecondDisplaysGoToSecondary)
{
    // The same MeterReading is reused for all three decodes below.
    MeterReading r;
    // 121GW: the sub display reads 25.3 °C; the blanked bar adds nothing.
    ASSERT_TRUE(protocol("eev121gw").decode(cases()[cases().size() - 2].frame, r));
    ASSERT_EQ(r.secondary.size(), 1u);
    EXPECT_EQ(r.secondary[0].display, "25.3");
    EXPECT_EQ(r.secondary[0].unit, "°C");
    EXPECT_EQ(r.secondary[0].quantity, Q::Temperature);

    // The same frame with the bar shown: 12 segments of 0.2 on the 5.0 scale.
    auto f = cases()[cases().size() - 2].frame;
    // Byte 18 is the checksum, the XOR of bytes 0 to 17, so it is recomputed after the bar bytes
    // change. Twelve segments of 0.2, shown negative, give -2.4.
    f[13] = 0x04;   // shown, negative, 5.0 scale
    f[14] = 12;
    f[18] = 0;
    for (std::size_t i = 0; i < 18; ++i)
        f[18] ^= f[i];
    ASSERT_TRUE(protocol("eev121gw").decode(f, r));
    ASSERT_EQ(r.secondary.size(), 2u);
    EXPECT_EQ(r.secondary[1].display, "-2.4");
    EXPECT_DOUBLE_EQ(r.secondary[1].value, -2.4);

    // MS2115B: the duty cycle beside a frequency.
    ASSERT_TRUE(protocol("ms2115b").decode(bytes({0x55, 0x06, 0x00, 0x02, 0xd2, 0x04, 0xf4, 0x01, 0x00}), r));
    EXPECT_EQ(r.display, "1.234");
    EXPECT_EQ(r.prefix, 3);
    EXPECT_EQ(r.unit, "Hz");
    ASSERT_EQ(r.secondary.size(), 1u);
    EXPECT_EQ(r.secondary[0].display, "50.0");
    EXPECT_EQ(r.secondary[0].unit, "%");
}

// One wrong byte in an otherwise good frame.
TEST(MoreProtocols, StrictTestRejectsDamagedFrames)
{
    struct Bad {
        const char *protocol;
        std::vector<std::uint8_t> frame;
        const char *why;
    };
    // Each bad frame has its protocol's length, so every rejection is due to the named byte and
    // not to the size.
    const std::vector<Bad> bad = {
        {"rs9lcd", bytes({0x00, 0x03, 0x00, 0x72, 0xf1, 0xbd, 0x50, 0x0b, 0xb8}), "checksum"},
        {"rs9lcd", bytes({0x00, 0x23, 0x00, 0x72, 0xf1, 0xbd, 0x50, 0x0b, 0xd7}), "milli and kilo"},
        {"rs9lcd", bytes({0x1a, 0x03, 0x00, 0x72, 0xf1, 0xbd, 0x50, 0x0b, 0xd1}), "mode 26"},
        {"vc96", text("AC  1.234 K\r\n"), "AC with kilo-ohms"},
        {"vc96", text("DC -1.234 V\n\r"), "LF CR"},
        {"vc96", text("DC -1.2a4 V\r\n"), "a letter among the digits"},
        {"dtm0660", bytes({0x1a, 0x21, 0x3a, 0x4b, 0x5d, 0x68, 0x7f, 0x84, 0x9e, 0xa0, 0xb0, 0xc0, 0xd2, 0xe0, 0x00}),
         "last index nibble"},
        {"dtm0660", bytes({0x12, 0x21, 0x3a, 0x4b, 0x5d, 0x68, 0x7f, 0x84, 0x9e, 0xa0, 0xb0, 0xc0, 0xd2, 0xe0, 0xf0}),
         "no RS232 flag"},
        {"asycii", text("-12.345mVxy    \r"), "unknown flag"},
        {"asycii", text("-12.345mVdc    \n"), "no CR"},
        {"bm25x", bytes({0x03, 0x14, 0x20, 0x31, 0x4a, 0x5b, 0x6d, 0x78, 0x8f, 0x94, 0xae, 0xb0, 0xc0, 0xd0, 0xe4}),
         "start byte"},
        {"bm25x", bytes({0x02, 0x14, 0x20, 0x31, 0x4a, 0x5b, 0x6d, 0x79, 0x8f, 0x94, 0xae, 0xb0, 0xc0, 0xd0, 0xe4}),
         "two points"},
        {"m2110", text("  12 34\r\n"), "blank inside the number"},
        {"m2110", text("1.2.3  \r\n"), "two points"},
        {"ms8250d",
         bytes({0x40, 0x02, 0x32, 0x75, 0x53, 0x33, 0x35, 0x53, 0x03, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x01}),
         "last byte not zero"},
        {"ms8250d",
         bytes({0x40, 0x00, 0x32, 0x75, 0x53, 0x33, 0x35, 0x53, 0x03, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00}),
         "no RS232 flag"},
        {"ms2115b", bytes({0x54, 0x04, 0x01, 0x00, 0x9b, 0x18, 0x00, 0x00, 0x01}), "sync byte"},
        {"ms2115b", bytes({0x55, 0x07, 0x01, 0x00, 0x9b, 0x18, 0x00, 0x00, 0x01}), "mode 7"},
        {"ms2115b", bytes({0x55, 0x02, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}), "volt range 5"},
        {"eev121gw",
         bytes({0xf2, 0, 0, 0, 0, 0x01, 0x41, 0x30, 0x39, 0x64, 0x01, 0x00, 0xfd, 0x10, 0x00, 0x04, 0x00, 0x00, 0x36}),
         "checksum"},
        {"eev121gw",
         bytes({0xf2, 0, 0, 0, 0, 0x21, 0x41, 0x30, 0x39, 0x64, 0x01, 0x00, 0xfd, 0x10, 0x00, 0x04, 0x00, 0x00, 0x17}),
         "reserved bit"},
    };
    // Both valid and decode must reject the frame. Either one accepting it fails the row.
    for (const Bad &b : bad) {
        const Protocol &p = protocol(b.protocol);
        ASSERT_EQ(b.frame.size(), p.frameSize()) << b.protocol << ": " << b.why;
        EXPECT_FALSE(p.valid(b.frame)) << b.protocol << ": " << b.why;
        MeterReading r;
        EXPECT_FALSE(p.decode(b.frame, r)) << b.protocol << ": " << b.why;
    }
}

// Compares every field of two readings, recursing into the secondary displays. A NaN matches any
// NaN, and otherwise both the value and its sign must match, so -0.0 differs from 0.0.
void expectSame(const MeterReading &a, const MeterReading &b, const std::string &where)
{
    EXPECT_EQ(a.display, b.display) << where;
    if (std::isnan(a.value))
        EXPECT_TRUE(std::isnan(b.value)) << where;
    else
        EXPECT_TRUE(a.value == b.value && std::signbit(a.value) == std::signbit(b.value))
            << where << ": " << a.value << " vs " << b.value;
    EXPECT_EQ(a.prefix, b.prefix) << where;
    EXPECT_EQ(a.unit, b.unit) << where;
    EXPECT_EQ(a.quantity, b.quantity) << where;
    EXPECT_EQ(a.flags, b.flags) << where;
    EXPECT_EQ(a.digitCount, b.digitCount) << where;
    EXPECT_EQ(a.countRange, b.countRange) << where;
    EXPECT_EQ(a.counts, b.counts) << where;
    EXPECT_EQ(a.point, b.point) << where;
    // The size is asserted first, so the loop below indexes only entries that exist in both
    // readings.
    ASSERT_EQ(a.secondary.size(), b.secondary.size()) << where;
    for (std::size_t i = 0; i < a.secondary.size(); ++i)
        expectSame(a.secondary[i], b.secondary[i], where + " secondary " + std::to_string(i));
}

// Two lowercase hex digits per byte, without separators. Used in failure messages and to compare
// whole frames as strings.
std::string hex(const std::vector<std::uint8_t> &f)
{
    static const char *digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : f) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

class EveryProtocol : public ::testing::TestWithParam<const Protocol *>
{
};

// Random frames over every mode, range and flag: each is valid, reads as
// something, and the frame written back from that reading reads the same.
TEST_P(EveryProtocol, WriterAndDecoderAgreeOnRandomFrames)
{
    const Protocol &p = *GetParam();
    const FrameWriter *w = moreFrameWriter(p.id());
    ASSERT_NE(w, nullptr);
    // Only the first line setting is consulted to decide whether the frames must fit in 7 bits.
    const bool sevenBit = p.lines().front().dataBits == 7;
    // The fixed seed makes the 2000 frames identical on every run.
    std::mt19937 rng(2026);
    for (int i = 0; i < 2000; ++i) {
        const std::vector<std::uint8_t> f = w->randomFrame(rng);
        const std::string where = std::string(p.id()) + " frame " + hex(f);
        ASSERT_EQ(f.size(), p.frameSize()) << where;
        ASSERT_TRUE(p.valid(f)) << where;
        // A 7-bit line cannot carry bytes at or above 0x80, so no generated frame may contain one.
        if (sevenBit)
            for (std::uint8_t b : f)
                ASSERT_LT(b, 0x80) << where;
        MeterReading r;
        ASSERT_TRUE(p.decode(f, r)) << where;
        // The round trip compares the readings, not the bytes. The frame written back must decode
        // to the same reading as the original.
        const std::vector<std::uint8_t> again = w->encode(r);
        ASSERT_EQ(again.size(), p.frameSize()) << where << " display " << r.display;
        ASSERT_TRUE(p.valid(again)) << where << " written back as " << hex(again);
        MeterReading r2;
        ASSERT_TRUE(p.decode(again, r2)) << where;
        expectSame(r, r2, where + " written back as " + hex(again));
        // Stops at the first failing frame instead of reporting up to 2000 of them.
        if (HasFailure())
            return;
    }
}

// Damaged frames that still pass the strict test read as something the
// writer can show again: no reading exists that only a broken frame makes.
TEST_P(EveryProtocol, DamagedFramesThatPassReadConsistently)
{
    const Protocol &p = *GetParam();
    const FrameWriter *w = moreFrameWriter(p.id());
    std::mt19937 rng(31);
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        std::vector<std::uint8_t> f = w->randomFrame(rng);
        // Flips 1 to 3 random bits, each in a random byte.
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k)
            f[rng() % f.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        MeterReading r;
        // Damaged frames that fail decoding are the expected outcome and are skipped.
        if (!p.decode(f, r))
            continue;
        ++accepted;
        const std::vector<std::uint8_t> again = w->encode(r);
        ASSERT_EQ(again.size(), p.frameSize()) << p.id() << " " << hex(f);
        MeterReading r2;
        ASSERT_TRUE(p.decode(again, r2)) << p.id() << " " << hex(f);
        expectSame(r, r2, std::string(p.id()) + " " + hex(f));
        if (HasFailure())
            return;
    }
    // At least one damaged frame must pass decoding; otherwise the round-trip check above never
    // ran.
    EXPECT_GT(accepted, 0) << p.id();
}

// The random frames reach every unit and every flag the protocol can show:
// the writer's coverage is what the cross-checks and the fuzzing rely on.
TEST(MoreProtocols, RandomFramesCoverEveryUnitAndFlag)
{
    struct Coverage {
        const char *protocol;
        std::vector<std::string> units;
        std::uint32_t flags;
    };
    // Every protocol must show an overload somewhere in its random frames.
    const std::uint32_t common = F::Overload;
    const std::vector<Coverage> table = {
        {"rs9lcd", {"V", "A", "Ω", "F", "Hz", "%", "s", "", "hFE", "dBm", "°C", "°F"},
         common | F::Dc | F::Ac | F::Auto | F::Hold | F::Rel | F::Min | F::Max | F::Diode | F::Beep | F::LowBattery},
        {"vc96", {"V", "A", "Ω", "hFE"}, common | F::Dc | F::Ac | F::Diode | F::Beep},
        {"dtm0660", {"V", "A", "Ω", "Hz", "F", "%", "°C", "°F", ""},
         common | F::Ac | F::Dc | F::Auto | F::Hold | F::Rel | F::Min | F::Max | F::LowBattery | F::Diode | F::Beep},
        {"asycii", {"A", "VA", "V", "Ω", "F", "dB", "Hz", "%", "", "s"},
         common | F::Ac | F::Dc | F::Diode | F::Peak | F::Max | F::Min},
        {"bm25x", {"V", "A", "Ω", "F", "Hz", "°C", "°F", ""},
         common | F::Auto | F::Dc | F::Ac | F::Rel | F::Hold | F::Max | F::Min | F::Diode},
        {"m2110", {""}, common},
        {"ms8250d", {"V", "A", "Ω", "Hz", "F", ""},
         common | F::Ac | F::Dc | F::Auto | F::Hold | F::Rel | F::Min | F::Max | F::LowBattery | F::Diode | F::Beep},
        {"ms2115b", {"A", "V", "Ω", "F", "Hz"}, common | F::Ac | F::Dc | F::Auto | F::Manual | F::Diode | F::Beep},
        {"eev121gw", {"V", "A", "Ω", "F", "Hz", "%", "s", "VA", "°C", "°F", ""},
         common | F::Ac | F::Dc | F::Auto | F::LowBattery | F::Peak | F::Rel | F::Hold | F::Diode},
    };
    for (const Coverage &c : table) {
        const Protocol &p = protocol(c.protocol);
        const FrameWriter *w = moreFrameWriter(c.protocol);
        std::mt19937 rng(2026);
        std::set<std::string> units;
        std::set<int> prefixes;
        // The union of every flag seen over the 2000 frames. The check below requires each listed
        // flag to appear at least once.
        std::uint32_t flags = 0;
        int negative = 0, zero = 0;
        for (int i = 0; i < 2000; ++i) {
            MeterReading r;
            ASSERT_TRUE(p.decode(w->randomFrame(rng), r)) << c.protocol;
            units.insert(r.unit);
            prefixes.insert(r.prefix);
            flags |= r.flags;
            // Counts displays whose text starts with a minus sign.
            negative += !r.display.empty() && r.display[0] == '-';
            // A zero count with no Overload flag stands for either zero or a blank display.
            zero += r.counts == 0 && !r.has(F::Overload);
        }
        for (const std::string &u : c.units)
            EXPECT_TRUE(units.count(u)) << c.protocol << " never shows \"" << u << "\"";
        // The flags never seen are printed as a hex mask.
        EXPECT_EQ(flags & c.flags, c.flags) << c.protocol << std::hex << " misses flags " << (c.flags & ~flags);
        EXPECT_GT(negative, 0) << c.protocol;
        EXPECT_GT(zero, 0) << c.protocol << " never shows zero or a blank display";
        // m2110 is left out of the prefix count, since its frames carry no unit and its rows show
        // only prefix 0.
        if (std::string_view(c.protocol) != "m2110")
            EXPECT_GE(prefixes.size(), 3u) << c.protocol;
    }
}

// A stream of frames cut by the protocol's own assembly: every frame is
// found in order, whatever the bytes before it.
TEST_P(EveryProtocol, AssemblyFindsEveryFrameInAStream)
{
    const Protocol &p = *GetParam();
    const FrameWriter *w = moreFrameWriter(p.id());
    std::mt19937 rng(7);
    std::vector<std::uint8_t> stream;
    std::vector<std::vector<std::uint8_t>> sent;
    // Start mid-frame, as a port opened at any moment does.
    std::vector<std::uint8_t> first = w->randomFrame(rng);
    // Only the second half of the first frame goes into the stream, so assembly starts in the
    // middle of a frame.
    stream.insert(stream.end(), first.begin() + static_cast<long>(first.size() / 2), first.end());
    for (int i = 0; i < 300; ++i) {
        sent.push_back(w->randomFrame(rng));
        stream.insert(stream.end(), sent.back().begin(), sent.back().end());
    }
    std::vector<std::vector<std::uint8_t>> got;
    // The frame hook copies each span it receives, so the test keeps the frame beyond the call.
    auto sync = p.makeFrameSync();
    sync->setFrameHook([&](std::span<const std::uint8_t> f) { got.emplace_back(f.begin(), f.end()); });
    // Bytes arrive in uneven pieces.
    for (std::size_t at = 0; at < stream.size();) {
        // Chunks of 1 to 23 bytes, capped at the bytes left, so frames are split across feeds at
        // varying points.
        const std::size_t n = std::min<std::size_t>(1 + rng() % 23, stream.size() - at);
        sync->feed(stream.data() + at, n);
        at += n;
    }
    // The tail of the half frame may not form a frame; every whole one is found.
    ASSERT_GE(got.size(), sent.size());
    ASSERT_LE(got.size(), sent.size() + 1);
    const std::size_t skip = got.size() - sent.size();
    for (std::size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(hex(got[i + skip]), hex(sent[i])) << p.id() << " frame " << i;
}

// Random bytes at the protocol's line never read as a frame.
TEST_P(EveryProtocol, RandomBytesNeverReadAsAFrame)
{
    const Protocol &p = *GetParam();
    const bool sevenBit = p.lines().front().dataBits == 7;
    std::mt19937 rng(99);
    std::vector<std::uint8_t> noise(200000);
    for (auto &b : noise)
        b = static_cast<std::uint8_t>(sevenBit ? rng() & 0x7f : rng() & 0xff);
    int frames = 0;
    auto sync = p.makeFrameSync();
    sync->setFrameHook([&](std::span<const std::uint8_t>) { ++frames; });
    // All 200000 bytes are fed in one call.
    sync->feed(noise.data(), noise.size());
    EXPECT_EQ(frames, 0) << p.id();
}

// Runs every EveryProtocol test once per protocol, named by its id.
INSTANTIATE_TEST_SUITE_P(More, EveryProtocol, ::testing::ValuesIn(moreProtocols()),
                         [](const auto &info) { return std::string(info.param->id()); });

TEST(MoreProtocols, ModelsNameTheirProtocolAndReferenceDriver)
{
    // Exactly ten models. Each must name a protocol from the list, use its own id as the reference
    // driver, and have a non-empty maker and model.
    ASSERT_EQ(moreModels().size(), 10u);
    for (const MeterModel &m : moreModels()) {
        bool known = false;
        for (const Protocol *p : moreProtocols())
            known = known || p->id() == m.protocol;
        EXPECT_TRUE(known) << m.id;
        EXPECT_EQ(m.referenceDriver, m.id);
        EXPECT_FALSE(m.maker.empty());
        EXPECT_FALSE(m.model.empty());
    }
}

// The line settings as the reference reader opens each driver's port.
TEST(MoreProtocols, LineSettings)
{
    // Each entry gives the baud rate, data bits, parity letter and stop bits, followed by two
    // boolean line settings.
    const std::vector<std::pair<const char *, LineSettings>> expected = {
        {"rs9lcd", {4800, 8, 'N', 1, true, false}},  {"vc96", {1200, 8, 'N', 2, true, false}},
        {"dtm0660", {2400, 8, 'N', 1, true, false}}, {"asycii", {2400, 8, 'N', 1, true, false}},
        {"bm25x", {9600, 8, 'N', 1, true, true}},    {"m2110", {1200, 7, 'N', 2, true, false}},
        {"ms8250d", {2400, 8, 'N', 1, true, false}}, {"ms2115b", {1200, 8, 'N', 1, true, false}},
        {"eev121gw", {115200, 8, 'N', 1, true, false}},
    };
    // Only the first line setting of each protocol is compared.
    for (const auto &[id, line] : expected)
        EXPECT_EQ(protocol(id).lines().front(), line) << id;
}

} // namespace
