// Hand-built frames for each protocol's edge cases: overloads, dark and
// negative-zero displays, every unit and prefix, the bits only some models
// use, and frames the strict test must refuse. One table; each row says
// why it is there.

#include "ProtocolTestSupport.h"

#include "protocol/ProtocolRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace protocol_test;

namespace {

using Q = MeterReading::Quantity;
using F = MeterReading::Flag;
// Expected value of an overload row; a negative overload expects -kInf, so the sign of an infinity
// is checked too.
constexpr double kInf = std::numeric_limits<double>::infinity();
// A row may expect NaN; the test then checks only isnan, since NaN never compares equal to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One table row. Valid rows fill every field; invalid rows stop after `valid`, leaving the rest
// value-initialised, and the test never reads them.
struct Case
{
    // Printed with the protocol name through SCOPED_TRACE, so every failure names its row.
    const char *why;
    // A registry name looked up per row; a name the registry lacks fails an ASSERT that ends the
    // whole test, not just the row.
    const char *protocol;
    // Raw frame bytes held in a std::string, so zero bytes such as the fs flag bytes survive; its
    // length must equal the protocol's frameSize.
    std::string frame;
    // The answer expected from both valid() and decode(), and whether the stream assembly hands
    // over one frame or none.
    bool valid;
    // Expected reading (ignored when !valid).
    std::string display;
    // Compared with EXPECT_DOUBLE_EQ and separately by sign bit, so -0.0 and 0.0 count as
    // different readings.
    double value;
    // Power of ten of the shown prefix, kept apart from the unit: -3 for milli, 3 for kilo, 6 for
    // mega, -12 for pico.
    int prefix;
    std::string unit;
    // Can differ from what the unit suggests: continuity reads in Ω and the diode test in V, each
    // with its own quantity.
    Q quantity;
    // The OR of MeterReading::Flag bits, compared as one number.
    std::uint32_t flags;
    // counts is the signed integer of the digits, 0 on overload; point counts the digits before
    // the decimal point, 0 when there is none or it comes first: "0.123" has 1, "123.4" has 3,
    // "5999" and ".OL" have 0.
    int digitCount, countRange, counts, point;
    // Each further display as display + " " + unit, in decoder order; empty for single-display
    // rows.
    std::vector<std::string> secondary = {}; // display + " " + unit of each
};

// Builds a string of exactly n characters, so it can hold zero bytes that a C string literal would
// end at.
std::string s(const char *text, std::size_t n)
{
    return std::string(text, n);
}

// fs9922: sign, 4 digits, ' ', point code, 4 flag bytes, bar, CR LF.
std::string fs(const char *head7, std::uint8_t b7, std::uint8_t b8, std::uint8_t b9, std::uint8_t b10)
{
    // head7 must be seven characters, giving 7 + 4 flag bytes + bar + CR LF = 14 bytes; fs("+0123
    // 1", 0x30, 0, 0, 0x80) is "+0123 1", then 0x30 0x00 0x00 0x80 0x05 and CR LF.
    return std::string(head7) + char(b7) + char(b8) + char(b9) + char(b10) + '\x05' + "\r\n";
}

// metex14: two mode letters, the sign, the number right-aligned in six
// characters, the unit right-aligned in four, CR.
std::string mx(const char *mode, char sign, std::string value, std::string unit, char end = '\r')
{
    // Pads on the left: mx("DC", '-', "1.234", "V") gives "DC-" + " 1.234" + "   V" + CR, 2 + 1 +
    // 6 + 4 + 1 = 14 bytes; `end` lets a row put another byte where the CR goes.
    return std::string(mode) + sign + std::string(6 - value.size(), ' ') + value + std::string(4 - unit.size(), ' ')
        + unit + end;
}

// vc870: function and select, range, main and auxiliary digits, two bar
// graph bytes, status, options 1 to 4, the dual display byte, CR LF.
std::string vc(const char *function, char range, const char *main, const char *aux, char status, char option1,
               char option2, char dual)
{
    // 2 function bytes + range + 5 main + 5 auxiliary + "00" bar + status + options 1 and 2 + "00"
    // for options 3 and 4 + dual byte + CR LF, 23 bytes; the bar and options 3 and 4 are always
    // zero characters here.
    return std::string(function) + range + main + aux + "00" + status + option1 + option2 + "00" + dual + "\r\n";
}

// A function-local static, built once on first use, so the returned reference stays valid for the
// whole run.
const std::vector<Case> &cases()
{
    // Rows are grouped by protocol. The two Z1 rows give identical bytes to "fs9922" and
    // "fs9922-vc830", checking that only the variant reads Z1 as the diode test. The
    // metex14-4packet rows join four 14-byte packets into one frame; ending the first packet with
    // 'A' instead of CR makes the frame invalid. A worked row: es519xx "012345;000:0\r\n" expects
    // range 0 and digits 12345 to read "1.2345" V with point 1 on a 22000-count scale.
    static const std::vector<Case> all = {
        // ---- fs9922 ----
        {"DC volts, auto range", "fs9922", fs("+0123 1", 0x30, 0, 0, 0x80), true,
         "0.123", 0.123, 0, "V", Q::Voltage, F::Auto | F::Dc, 4, 6000, 123, 1},
        {"negative zero keeps its sign", "fs9922", fs("-0000 2", 0x10, 0, 0, 0x80), true,
         "-0.00", -0.0, 0, "V", Q::Voltage, F::Dc, 4, 6000, 0, 2},
        {"overload spells O.L where the point code puts it", "fs9922", fs("+?0:? 2", 0x20, 0, 0x10, 0x20), true,
         "O.L", kInf, 6, "\u03A9", Q::Resistance, F::Auto | F::Overload, 4, 6000, 0, 2},
        {"negative overload", "fs9922", fs("-?0:? 1", 0x10, 0, 0, 0x80), true,
         "-.OL", -kInf, 0, "V", Q::Voltage, F::Dc | F::Overload, 4, 6000, 0, 1},
        {"point code 4 is the third position", "fs9922", fs("+1234 4", 0x08, 0, 0x40, 0x40), true,
         "123.4", 123.4, -3, "A", Q::Current, F::Ac, 4, 6000, 1234, 3},
        {"nanofarads", "fs9922", fs("+0047 2", 0x20, 0x02, 0, 0x04), true,
         "0.47", 0.47, -9, "F", Q::Capacitance, F::Auto, 4, 6000, 47, 2},
        {"microamperes, hold, rel, max, low battery", "fs9922", fs("+5999 0", 0x16, 0x24, 0x80, 0x40), true,
         "5999", 5999, -6, "A", Q::Current, F::Dc | F::Rel | F::Hold | F::Max | F::LowBattery, 4, 6000, 5999, 0},
        {"kilohertz with min", "fs9922", fs("+1000 1", 0x20, 0x10, 0x20, 0x08), true,
         "1.000", 1.0, 3, "Hz", Q::Frequency, F::Auto | F::Min, 4, 6000, 1000, 1},
        {"megohms", "fs9922", fs("+0550 2", 0x20, 0, 0x10, 0x20), true,
         "5.50", 5.5, 6, "\u03A9", Q::Resistance, F::Auto, 4, 6000, 550, 2},
        {"continuity: the beeper over ohms", "fs9922", fs("+0012 4", 0x00, 0, 0x08, 0x20), true,
         "1.2", 1.2, 0, "\u03A9", Q::Continuity, F::Beep, 4, 6000, 12, 3},
        {"diode test lights V beside its own bit", "fs9922", fs("+0512 1", 0x00, 0, 0x04, 0x80), true,
         "0.512", 0.512, 0, "V", Q::Diode, F::Diode, 4, 6000, 512, 1},
        {"hFE", "fs9922", fs("+0250 0", 0x00, 0, 0, 0x10), true,
         "250", 250, 0, "hFE", Q::Hfe, 0, 4, 6000, 250, 0},
        {"degrees Celsius (DMM4 only)", "fs9922", fs("+0235 4", 0x00, 0, 0, 0x02), true,
         "23.5", 23.5, 0, "\u00B0C", Q::Temperature, 0, 4, 6000, 235, 3},
        {"degrees Fahrenheit (DMM4 only)", "fs9922", fs("+0743 4", 0x00, 0, 0, 0x01), true,
         "74.3", 74.3, 0, "\u00B0F", Q::Temperature, 0, 4, 6000, 743, 3},
        {"duty cycle", "fs9922", fs("+0500 4", 0x00, 0, 0x02, 0x00), true,
         "50.0", 50.0, 0, "%", Q::DutyCycle, 0, 4, 6000, 500, 3},
        {"user symbol Z1 means nothing on most models", "fs9922", fs("+0512 1", 0x00, 0x80, 0, 0x80), true,
         "0.512", 0.512, 0, "V", Q::Voltage, 0, 4, 6000, 512, 1},
        {"user symbol Z1 is the VC-830's diode test", "fs9922-vc830", fs("+0512 1", 0x00, 0x80, 0, 0x80), true,
         "0.512", 0.512, 0, "V", Q::Diode, F::Diode, 4, 6000, 512, 1},
        {"two units at once", "fs9922", fs("+0123 1", 0, 0, 0, 0xC0), false},
        {"AC with DC", "fs9922", fs("+0123 1", 0x18, 0, 0, 0x80), false},
        {"two prefixes", "fs9922", fs("+0123 1", 0, 0, 0xC0, 0x80), false},
        {"point code 3 does not exist", "fs9922", fs("+0123 3", 0, 0, 0, 0x80), false},
        {"no sign", "fs9922", fs(" 0123 1", 0, 0, 0, 0x80), false},
        {"digit that is no digit", "fs9922", fs("+01A3 1", 0, 0, 0, 0x80), false},
        {"the two top bits of byte 7 are always clear", "fs9922", fs("+0123 1", 0x40, 0, 0, 0x80), false},

        // ---- es519xx (UT61E) ----
        {"2.2 V range, DC, auto", "es519xx", "012345;000:0\r\n", true,
         "1.2345", 1.2345, 0, "V", Q::Voltage, F::Dc | F::Auto, 5, 22000, 12345, 1},
        {"220 mV range", "es519xx", "401234;000:0\r\n", true,
         "12.34", 12.34, -3, "V", Q::Voltage, F::Dc | F::Auto, 5, 22000, 1234, 3},
        {"overload", "es519xx", "000000;100:0\r\n", true,
         "OL", kInf, 0, "V", Q::Voltage, F::Dc | F::Auto | F::Overload, 5, 22000, 0, 1},
        {"negative overload", "es519xx", "000000;500:0\r\n", true,
         "-OL", -kInf, 0, "V", Q::Voltage, F::Dc | F::Auto | F::Overload, 5, 22000, 0, 1},
        {"underload", "es519xx", "000000;008:0\r\n", true,
         "UL", kInf, 0, "V", Q::Voltage, F::Dc | F::Auto | F::Overload, 5, 22000, 0, 1},
        {"negative zero, AC, hold, rel, low battery", "es519xx", "100000;62042\r\n", true,
         "-0.000", -0.0, 0, "V", Q::Voltage, F::Ac | F::Rel | F::Hold | F::LowBattery, 5, 22000, 0, 2},
        {"the judge bit turns frequency into duty cycle", "es519xx", "3005002800:0\r\n", true,
         "50.0", 50.0, 0, "%", Q::DutyCycle, F::Dc | F::Auto, 5, 22000, 500, 4},
        {"VAHZ turns the volts function into frequency", "es519xx", "105000;00010\r\n", true,
         "500.0", 500.0, 0, "Hz", Q::Frequency, 0, 5, 22000, 5000, 4},
        {"frequency in megahertz", "es519xx", "512345200020\r\n", true,
         "1.2345", 1.2345, 6, "Hz", Q::Frequency, F::Auto, 5, 22000, 12345, 1},
        {"manual amperes, peak max", "es519xx", "2123459004\x38\x30\r\n", true,
         "123.45", 123.45, 0, "A", Q::Current, F::Dc | F::Max | F::Peak, 5, 22000, 12345, 3},
        {"microamperes", "es519xx", "000123=000:0\r\n", true,
         "1.23", 1.23, -6, "A", Q::Current, F::Dc | F::Auto, 5, 22000, 123, 3},
        {"milliamperes, min", "es519xx", "012345?040:0\r\n", true,
         "12.345", 12.345, -3, "A", Q::Current, F::Dc | F::Auto | F::Min, 5, 22000, 12345, 2},
        {"nanofarads", "es519xx", "001000600020\r\n", true,
         "1.000", 1.0, -9, "F", Q::Capacitance, F::Auto, 5, 22000, 1000, 2},
        {"kilohms", "es519xx", "102200300020\r\n", true,
         "0.2200", 0.22, 3, "\u03A9", Q::Resistance, F::Auto, 5, 22000, 2200, 1},
        {"continuity", "es519xx", "0001235000\x30\x30\r\n", true,
         "1.23", 1.23, 0, "\u03A9", Q::Continuity, F::Beep, 5, 22000, 123, 3},
        {"diode", "es519xx", "0051201000\x30\x30\r\n", true,
         "0.5120", 0.512, 0, "V", Q::Diode, F::Diode, 5, 22000, 5120, 1},
        {"temperature is no UT61E function", "es519xx", "0002354000:0\r\n", false},
        {"diode has one range", "es519xx", "1051201000\x30\x30\r\n", false},
        {"AC with DC", "es519xx", "012345;000\x3C\x30\r\n", false},
        {"VBAR is never set on a UT61E", "es519xx", "012345;000:4\r\n", false},
        {"bit 7 never comes on a 7-bit line", "es519xx", "012345;000\xBA\x30\r\n", false},

        // ---- ut71x ----
        {"DC volts, auto", "ut71x", "123451121\r\n", true,
         "1.2345", 1.2345, 0, "V", Q::Voltage, F::Dc | F::Auto, 5, 40000, 12345, 1},
        {"4000-count mode: the fifth digit dark, the point where it was", "ut71x", "3999:1121\r\n", true,
         "3.999", 3.999, 0, "V", Q::Voltage, F::Dc | F::Auto, 4, 4000, 3999, 1},
        {"negative zero, manual", "ut71x", "000001126\r\n", true,
         "-0.0000", -0.0, 0, "V", Q::Voltage, F::Dc | F::Manual, 5, 40000, 0, 1},
        {"overload in megohms", "ut71x", "::0<:5401\r\n", true,
         ".OL", kInf, 6, "\u03A9", Q::Resistance, F::Auto | F::Overload, 5, 40000, 0, 1},
        {"the sign bit on frequency is the duty cycle", "ut71x", "005002<05\r\n", true,
         "50.0", 50.0, 0, "%", Q::DutyCycle, F::Auto, 5, 40000, 500, 4},
        {"AC mV", "ut71x", "12345001\x30\r\n", true,
         "123.45", 123.45, -3, "V", Q::Voltage, F::Ac, 5, 40000, 12345, 3},
        {"AC+DC volts", "ut71x", "123453231\r\n", true,
         "123.45", 123.45, 0, "V", Q::Voltage, F::Ac | F::Dc | F::Auto, 5, 40000, 12345, 3},
        {"power (UT71E)", "ut71x", "012340>00\r\n", true,
         "1234", 1234, 0, "W", Q::Power, 0, 5, 40000, 1234, 0},
        {"loop current in percent", "ut71x", "050000?20\r\n", true,
         "50.00", 50.0, 0, "%", Q::Current, F::Dc, 5, 40000, 5000, 3},
        {"degrees Fahrenheit", "ut71x", "007430=00\r\n", true,
         "74.3", 74.3, 0, "\u00B0F", Q::Temperature, 0, 5, 40000, 743, 4},
        {"continuity", "ut71x", "001230:00\r\n", true,
         "12.3", 12.3, 0, "\u03A9", Q::Continuity, F::Beep, 5, 40000, 123, 4},
        {"the 400 ohm range", "ut71x", "123451401\r\n", true,
         "123.45", 123.45, 0, "\u03A9", Q::Resistance, F::Auto, 5, 40000, 12345, 3},
        {"capacitance", "ut71x", "01000150\x30\r\n", true,
         "1.000", 1.0, -9, "F", Q::Capacitance, 0, 5, 40000, 1000, 2},
        {"auto with manual", "ut71x", "123451123\r\n", false},
        {"DC V has no range 0", "ut71x", "123450121\r\n", false},
        {"blank in the middle", "ut71x", "12:451121\r\n", false},

        // ---- metex14 ----
        {"DC volts with the sign apart", "metex14", mx("DC", '-', "1.234", "V"), true,
         "-1.234", -1.234, 0, "V", Q::Voltage, F::Dc, 4, 4000, -1234, 1},
        {"overload, point first", "metex14", mx("OH", ' ', ".OL", "MOhm"), true,
         ".OL", kInf, 6, "\u03A9", Q::Resistance, F::Overload, 4, 4000, 0, 0},
        {"negative overload", "metex14", mx("DC", '-', "O.L", "V"), true,
         "-O.L", -kInf, 0, "V", Q::Voltage, F::Dc | F::Overload, 4, 4000, 0, 1},
        {"no mode and millivolts: the diode test", "metex14", mx("  ", ' ', "0.512", "mV"), true,
         "0.512", 0.512, -3, "V", Q::Diode, F::Diode, 4, 4000, 512, 1},
        {"no mode and no unit: hFE", "metex14", mx("  ", ' ', "123", ""), true,
         "123", 123, 0, "hFE", Q::Hfe, 0, 4, 4000, 123, 0},
        {"the logic probe", "metex14", mx("  ", ' ', "Hi", ""), true,
         "Hi", 1.0, 0, "", Q::Unknown, 0, 4, 4000, 0, 0},
        {"five digits, any case in the unit", "metex14", mx("AC", ' ', "1.9999", "MA"), true,
         "1.9999", 1.9999, -3, "A", Q::Current, F::Ac, 5, 20000, 19999, 1},
        {"negative zero", "metex14", mx("DC", '-', "0.000", "V"), true,
         "-0.000", -0.0, 0, "V", Q::Voltage, F::Dc, 4, 4000, 0, 1},
        {"temperature", "metex14", mx("TE", ' ', "23.5", "C"), true,
         "23.5", 23.5, 0, "\u00B0C", Q::Temperature, 0, 4, 4000, 235, 2},
        {"kilohertz", "metex14", mx("FR", ' ', "1.000", "KHz"), true,
         "1.000", 1.0, 3, "Hz", Q::Frequency, 0, 4, 4000, 1000, 1},
        {"picofarads", "metex14", mx("CA", ' ', "47.0", "pF"), true,
         "47.0", 47.0, -12, "F", Q::Capacitance, 0, 4, 4000, 470, 2},
        {"dBm", "metex14", mx("dB", '-', "12.34", "dBm"), true,
         "-12.34", -12.34, 0, "dBm", Q::Power, 0, 4, 4000, -1234, 2},
        {"max of watts", "metex14", mx("MX", ' ', "123.4", "W"), true,
         "123.4", 123.4, 0, "W", Q::Power, F::Max, 4, 4000, 1234, 3},
        {"AC ohms is no mode", "metex14", mx("AC", ' ', "1.234", "Ohm"), false},
        {"a unit no meter names", "metex14", mx("FR", ' ', "1.000", "Hz"), false},
        {"two points", "metex14", mx("DC", ' ', "1.2.3", "V"), false},
        {"no CR", "metex14", mx("DC", ' ', "1.234", "V", '\n'), false},
        {"four displays need four CRs", "metex14-4packet",
         mx("DC", ' ', "1.234", "V", 'A') + mx("AC", ' ', "0.230", "V") + mx("FR", ' ', "0.050", "KHz") + mx("TE", ' ', "23.5", "C"), false},
        {"four displays: the first drives the reading", "metex14-4packet",
         mx("DC", ' ', "1.234", "V") + mx("AC", ' ', "0.230", "V") + mx("FR", ' ', "0.050", "KHz") + mx("TE", ' ', "23.5", "C"), true,
         "1.234", 1.234, 0, "V", Q::Voltage, F::Dc, 4, 4000, 1234, 1, {"0.230 V", "0.050 Hz", "23.5 \u00B0C"}},

        // ---- vc870 ----
        {"DC volts, auto (no MANU)", "vc870", vc("00", '0', "12345", "00000", '0', '0', '0', '0'), true,
         "1.2345", 1.2345, 0, "V", Q::Voltage, F::Dc | F::Auto, 5, 40000, 12345, 1},
        {"manual, hold, rel, max, negative", "vc870", vc("00", '2', "12340", "00000", '6', '9', '3', '0'), true,
         "-123.40", -123.4, 0, "V", Q::Voltage, F::Dc | F::Manual | F::Hold | F::Rel | F::Max | F::LowBattery,
         5, 40000, -12340, 3},
        {"the open bit is an overload, shown with the range's point", "vc870", vc("20", '0', "00000", "00000", '0', '0', '4', '0'), true,
         "OL.", kInf, 0, "\u03A9", Q::Resistance, F::Auto | F::Overload, 5, 40000, 0, 3},
        {"dual display: Celsius beside Fahrenheit", "vc870", vc("11", '0', "00235", "00774", '0', '0', '0', '1'), true,
         "23.5", 23.5, 0, "\u00B0C", Q::Temperature, F::Auto, 5, 40000, 235, 4, {"77.4 \u00B0F"}},
        {"dual display: power factor beside frequency", "vc870", vc("91", '0', "00950", "00500", '0', '0', '0', '1'), true,
         "0.950", 0.95, 0, "", Q::Unknown, F::Auto, 5, 40000, 950, 2, {"50.0 Hz"}},
        {"AC microamperes", "vc870", vc("61", '1', "01234", "00000", '0', '0', '0', '0'), true,
         "1234", 1234, -6, "A", Q::Current, F::Ac | F::Auto, 5, 40000, 1234, 0},
        {"continuity", "vc870", vc("21", '0', "00123", "00000", '0', '0', '0', '0'), true,
         "1.23", 1.23, 0, "\u03A9", Q::Continuity, F::Auto | F::Beep, 5, 40000, 123, 3},
        {"capacitance select 1 does not exist", "vc870", vc("31", '0', "00123", "00000", '0', '0', '0', '0'), false},
        {"DC volts have four ranges", "vc870", vc("00", '4', "00123", "00000", '0', '0', '0', '0'), false},
        {"dual display bit with letters for digits", "vc870", vc("11", '0', "00235", "0A774", '0', '0', '0', '1'), false},
    };
    return all;
}

// Every row runs under its own trace; a failed row reports and continues, except a missing
// protocol, whose ASSERT leaves the test.
TEST(DecodeCases, EachFrameReadsAsItsDisplayShows)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(std::string(c.protocol) + ": " + c.why);
        const Protocol *protocol = ProtocolRegistry::instance().protocol(c.protocol);
        ASSERT_NE(protocol, nullptr);
        const Bytes frame(c.frame.begin(), c.frame.end());
        // A wrong length is reported with the byte count and the row skipped, so a table mistake
        // shows as a length rather than as a decode mismatch.
        if (frame.size() != protocol->frameSize()) {
            ADD_FAILURE() << "a frame of " << frame.size() << " bytes";
            continue;
        }
        // Checked with EXPECT so the row goes on to decode even when valid() disagrees.
        EXPECT_EQ(protocol->valid(frame), c.valid);
        MeterReading r;
        // When decode disagrees with the table, the field checks below would compare an unfilled
        // or unexpected reading, so the row stops here.
        if (protocol->decode(frame, r) != c.valid) {
            ADD_FAILURE() << "decode disagrees with the table";
            continue;
        }
        // The assembly agrees with the test, from a stream.
        EXPECT_EQ(framesOf(*protocol, frame).size(), c.valid ? 1u : 0u);
        if (!c.valid)
            continue;
        EXPECT_EQ(r.display, c.display) << describe(r);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(r.value));
        } else {
            EXPECT_DOUBLE_EQ(r.value, c.value) << describe(r);
            // EXPECT_DOUBLE_EQ treats 0.0 and -0.0 as equal, so the sign bit is compared on its
            // own; this is what the negative zero rows depend on.
            EXPECT_EQ(std::signbit(r.value), std::signbit(c.value)) << "negative zero";
        }
        EXPECT_EQ(r.prefix, c.prefix);
        EXPECT_EQ(r.unit, c.unit);
        EXPECT_EQ(r.quantity, c.quantity);
        // describe prints the whole reading, so a flag mismatch shows every other field beside it.
        EXPECT_EQ(r.flags, c.flags) << describe(r);
        EXPECT_EQ(r.digitCount, c.digitCount);
        EXPECT_EQ(r.countRange, c.countRange);
        EXPECT_EQ(r.counts, c.counts);
        EXPECT_EQ(r.point, c.point);
        // Secondary displays are turned into the row's "display unit" form, such as "0.230 V" for
        // the metex14-4packet row.
        std::vector<std::string> secondary;
        for (const MeterReading &other : r.secondary)
            secondary.push_back(other.display + " " + other.unit);
        // Vector equality checks the count and the order of the displays together.
        EXPECT_EQ(secondary, c.secondary);
    }
}

} // namespace
