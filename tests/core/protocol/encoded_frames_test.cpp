// Frames built by the encoder, sent through the frame assembly into the
// decoder as a meter would deliver them: every digit, point, sign, prefix,
// unit, overload and annunciator of both families.

#include "DecoderOutcome.h"
#include "RecordingTailHooks.h"

#include "protocol/FrameEncoder.h"
#include "acquisition/MeterSession.h"
#include "protocol/MeterDecoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace decoder_outcome;

namespace {

// A fresh session (assembly and decoder) for each frame, its tail recorded.
struct Line
{
    // Members are initialised in declaration order, so hooks must stay above session, which is
    // built from it.
    RecordingTailHooks hooks;
    MeterSession session{hooks};
    // Bound from the session, so it must follow session; the pointer is dereferenced without a
    // null check.
    MeterDecoder &decoder = *session.decoder();
    // Counts frameDecoded emissions; every test asserts exactly one per sent frame before checking
    // anything else.
    int frames = 0;

    explicit Line(FrameAssembler::Family family)
    {
        // The family is chosen before any byte arrives, so the assembly knows which frame format
        // to look for.
        session.setFamily(family);
        // The lambda holds this, so a Line must keep its address for as long as the session can
        // emit.
        QObject::connect(&session, &MeterSession::frameDecoded, [this] { ++frames; });
    }
    // The whole encoded frame goes in a single receive call; split delivery is tested separately
    // at the end.
    void send(const FrameEncoder::Bytes &bytes) { session.receive(bytes.data(), bytes.size()); }
};

// The four digit elements lit for a digit string like "1234". The trailing space lets a case
// append its own element names directly.
const std::string kDigits = "LcdDa LcdDb LcdDc LcdDd ";

} // namespace

TEST(EncodedAlda, DigitsPointsAndSign)
{
    // Each row gives the four digit characters sent, the decimal point position and sign, then the
    // expected value text, the parsed number (nullopt when the digits do not form one), the
    // per-digit captions joined by '|', and the scale and bar the tail must report.
    struct Case
    {
        const char *digits;
        int point;
        bool minus;
        const char *value;
        std::optional<int> number;
        const char *captions;
        std::optional<int> scale, bar;
    };
    // Row two, "4567" with point 1, reads "4.567" while its number stays 4567, so the point never
    // scales the number. " 0L " with point 2 reads "0.L" and parses as 4001, the overload value,
    // and its L is captioned '@'. "L123" drops a leading L and parses as 123. "1 L3" and a blank
    // display yield no number at all.
    const Case cases[] = {
        {"0123", 0, false, "0123", 123, "0|1|2|3", 412, 1},
        {"4567", 1, false, "4.567", 4567, "4|5|6|7", 856, 45},
        {"8901", 2, true, "-89.01", -8901, "8|9|0|1", -490, 89},
        {"2345", 3, true, "-234.5", -2345, "2|3|4|5", 166, 23},
        {"6789", 3, false, "678.9", 6789, "6|7|8|9", 1078, 67},
        {" 0L ", 2, false, "0.L", 4001, "|0|@|", 800, 40},
        {" 0L ", 1, true, "-.0L", -4001, "|0|@|", 0, 40},
        {"1 L3", 0, false, "1L3", std::nullopt, "1||@|3", std::nullopt, std::nullopt},
        {"    ", 0, true, "-", std::nullopt, "|||", std::nullopt, std::nullopt},
        {"L123", 0, false, "123", 123, "|1|2|3", 412, 1},
        {"1 2 ", 0, false, "12", 12, "1||2|", 412, 1},
    };
    // Each case gets a fresh Line, so no decoder or hook state from the previous row can leak into
    // the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("[") + c.digits + "] point " + std::to_string(c.point));
        Line line(FrameAssembler::Family::A);
        // Every row sets dc and volt, which is why the expected reading below always carries mode
        // "DC" and unit "V".
        line.send(FrameEncoder::encodeAlda(
            {.digits = c.digits, .minus = c.minus, .point = c.point, .dc = true, .volt = true}));
        // ASSERT rather than EXPECT, because the remaining checks read decoder state that only
        // exists after a decoded frame.
        ASSERT_EQ(line.frames, 1);
        EXPECT_EQ(readingOf(line.decoder), readingText(c.value, "DC", "V", "MANU", c.number));
        // The RS-232 elements appear even though no row sets rs232, so the encoder's default
        // display lights them. EveryAnnunciator turns them off explicitly.
        std::string shown = kDigits + "LCDRS LCD232C LcdV";
        // The sign is shown through LcdFH, added only for negative rows.
        if (c.minus)
            shown += " LcdFH";
        // Point n lights LcdPn; point 0 adds nothing, since 0 is false.
        if (c.point)
            shown += " LcdP" + std::to_string(c.point);
        EXPECT_EQ(shownOf(line.decoder.lcd()), canonicalShown(shown));
        EXPECT_EQ(digitsOf(line.decoder.lcd()), c.captions);
        if (c.number) {
            // The value 4001 (or -4001) marks an overload. The chart gets ±4000 instead, so " 0L "
            // with point 2 expects tail(800, 40, 4000) and its negative twin expects tail(0, 40,
            // -4000).
            const bool overload = *c.number == 4001 || *c.number == -4001;
            const int chart = overload ? (*c.number > 0 ? 4000 : -4000) : *c.number;
            EXPECT_EQ(line.hooks.joined(), "on " + tail(c.scale, c.bar, chart));
        } else {
            // With no number there is no scale, bar or chart, and the hooks record only that the
            // display was shown.
            EXPECT_EQ(line.hooks.joined(), "on shown");
        }
    }
}

TEST(EncodedAlda, EveryAnnunciator)
{
    using Set = std::function<void(FrameEncoder::AldaDisplay &)>;
    struct Case
    {
        // The why text labels the trace. set switches on one flag or a combination, shown lists
        // the extra elements beyond the digits, and frequency marks cases that must enter
        // frequency mode.
        const char *why;
        Set set;
        const char *shown;
        const char *mode, *unit, *autoText;
        bool frequency = false;
    };
    // DC names the mode but lights no element, while AC lights three. Hertz alone reports "AUTO"
    // without autoRange being set. Unit texts such as "*" and "#" are compared exactly as given.
    const Case cases[] = {
        {"nothing lit", [](auto &) {}, "", "", "", "MANU"},
        {"AC", [](auto &d) { d.ac = true; }, "LcdAC LCDTRMST LCDTRMS", "AC", "", "MANU"},
        {"DC names the mode only", [](auto &d) { d.dc = true; }, "", "DC", "", "MANU"},
        {"AUTO", [](auto &d) { d.autoRange = true; }, "LcdAuto", "", "", "AUTO"},
        {"RS-232", [](auto &d) { d.rs232 = true; }, "LCDRS LCD232C", "", "", "MANU"},
        {"micro", [](auto &d) { d.micro = true; }, "LCDu", "", "u", "MANU"},
        {"nano", [](auto &d) { d.nano = true; }, "LCDn", "", "n", "MANU"},
        {"kilo", [](auto &d) { d.kilo = true; }, "LCDk", "", "k", "MANU"},
        {"diode", [](auto &d) { d.diode = true; }, "LCDDI", "", "", "MANU"},
        {"milli", [](auto &d) { d.milli = true; }, "Lcdm", "", "m", "MANU"},
        {"percent", [](auto &d) { d.percent = true; }, "LCDBF", "", "%", "MANU"},
        {"mega", [](auto &d) { d.mega = true; }, "LCDM1", "", "M", "MANU"},
        {"Fm symbol", [](auto &d) { d.fm = true; }, "LCDFm", "", "", "MANU"},
        {"farad", [](auto &d) { d.farad = true; }, "LCDF", "", "F", "MANU"},
        {"ohm", [](auto &d) { d.ohm = true; }, "LCDohm", "", "*", "MANU"},
        {"record symbol", [](auto &d) { d.rec = true; }, "LCDRec", "", "", "MANU"},
        {"HOLD", [](auto &d) { d.hold = true; }, "LCDHold", "", "", "MANU"},
        {"ampere", [](auto &d) { d.ampere = true; }, "LCDA", "", "A", "MANU"},
        {"volt", [](auto &d) { d.volt = true; }, "LcdV", "", "V", "MANU"},
        {"hertz", [](auto &d) { d.hertz = true; }, "LCDHz", "", "Hz", "AUTO", true},
        {"battery", [](auto &d) { d.battery = true; }, "LCDBATT", "", "", "MANU"},
        {"Celsius", [](auto &d) { d.celsius = true; d.dc = true; }, "LCDCS", "", "#", "MANU"},
        {"millivolt DC", [](auto &d) { d.milli = d.volt = d.dc = true; }, "Lcdm LcdV", "DC", "mV", "MANU"},
        {"microampere AC", [](auto &d) { d.micro = d.ampere = d.ac = true; }, "LCDu LCDA LcdAC LCDTRMST LCDTRMS",
         "AC", "uA", "MANU"},
        {"kilo-ohm", [](auto &d) { d.kilo = d.ohm = true; }, "LCDk LCDohm", "", "k*", "MANU"},
        {"mega-ohm", [](auto &d) { d.mega = d.ohm = true; }, "LCDM1 LCDohm", "", "M*", "MANU"},
        {"nanofarad", [](auto &d) { d.nano = d.farad = true; }, "LCDn LCDF", "", "nF", "MANU"},
        {"kilohertz", [](auto &d) { d.kilo = d.hertz = true; }, "LCDk LCDHz", "", "kHz", "AUTO", true},
        {"megahertz", [](auto &d) { d.mega = d.hertz = true; }, "LCDM1 LCDHz", "", "MHz", "AUTO", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Line line(FrameAssembler::Family::A);
        // rs232 is switched off so that the shown set holds only what each case turns on.
        FrameEncoder::AldaDisplay d{.digits = "1234", .rs232 = false};
        c.set(d);
        line.send(FrameEncoder::encodeAlda(d));
        ASSERT_EQ(line.frames, 1);
        // The digits are "1234" with no point in every case, so the number is always 1234 whatever
        // the annunciators are.
        EXPECT_EQ(readingOf(line.decoder), readingText("1234", c.mode, c.unit, c.autoText, 1234));
        EXPECT_EQ(shownOf(line.decoder.lcd()), canonicalShown(kDigits + c.shown));
        // Frequency cases record an axis setup call in the hooks before the usual tail.
        const std::string start = c.frequency ? "on KDsetup() axis(-5000,5000) " : "on ";
        // The tail is the same for every row because the number does not change.
        EXPECT_EQ(line.hooks.joined(), start + tail(523, 12, 1234));
        EXPECT_EQ(line.decoder.state().FrequencyMode, c.frequency);
    }
}

TEST(EncodedBremla, EveryFunctionRangeAndTable)
{
    struct Case
    {
        // The function character and range select a row of the decoder's tables. pardo selects the
        // IFPardo tables, and alternate sends status 8, which turns function '2' from hertz to RPM
        // and function '4' from LCDFS to LCDCS.
        char function;
        int range;
        bool pardo;
        bool alternate;
        const char *shown; // point, prefix and unit elements
        const char *unit;
        const char *value; // of the digits 1234
    };
    // For voltage, IFPardo shifts the table by one. Standard range 1 and IFPardo range 0 both read
    // "1.234 V", and IFPardo range 4 becomes millivolts. Ranges past a table's end, such as B 5 or
    // IFPardo B 9, show no point and plain "1234".
    const Case cases[] = {
        // Voltage, standard then IFPardo tables.
        {'B', 0, false, false, "LcdP3 Lcdm LcdV", "mV", "123.4"},
        {'B', 1, false, false, "LcdP1 LcdV", "V", "1.234"},
        {'B', 2, false, false, "LcdP2 LcdV", "V", "12.34"},
        {'B', 3, false, false, "LcdP3 LcdV", "V", "123.4"},
        {'B', 4, false, false, "LcdV", "V", "1234"},
        {'B', 5, false, false, "LcdV", "V", "1234"},
        {'B', 0, true, false, "LcdP1 LcdV", "V", "1.234"},
        {'B', 1, true, false, "LcdP2 LcdV", "V", "12.34"},
        {'B', 2, true, false, "LcdP3 LcdV", "V", "123.4"},
        {'B', 3, true, false, "LcdV", "V", "1234"},
        {'B', 4, true, false, "LcdP3 Lcdm LcdV", "mV", "123.4"},
        {'B', 9, true, false, "LcdV", "V", "1234"},
        // Current.
        {'D', 0, false, false, "LcdP3 LCDu LCDA", "uA", "123.4"},
        {'D', 1, true, false, "LCDu LCDA", "uA", "1234"},
        {'9', 0, false, false, "LcdP2 Lcdm LCDA", "mA", "12.34"},
        {'9', 1, false, false, "LcdP3 Lcdm LCDA", "mA", "123.4"},
        {'9', 2, false, false, "Lcdm LCDA", "mA", "1234"},
        {'9', 5, true, false, "LcdP2 LCDA", "A", "12.34"},
        {'F', 7, false, false, "LcdP2 LCDA", "A", "12.34"},
        {'F', 0, true, false, "LcdP2 Lcdm LCDA", "mA", "12.34"},
        {'F', 1, true, false, "LcdP3 Lcdm LCDA", "mA", "123.4"},
        {'F', 2, true, false, "Lcdm LCDA", "mA", "1234"},
        // Resistance.
        {'3', 0, false, false, "LcdP3 LCDohm", "*", "123.4"},
        {'3', 1, false, false, "LcdP1 LCDk LCDohm", "k*", "1.234"},
        {'3', 2, false, false, "LcdP2 LCDk LCDohm", "k*", "12.34"},
        {'3', 3, false, false, "LcdP3 LCDk LCDohm", "k*", "123.4"},
        {'3', 4, false, false, "LcdP1 LCDM1 LCDohm", "M*", "1.234"},
        {'3', 5, false, false, "LcdP2 LCDM1 LCDohm", "M*", "12.34"},
        {'3', 6, false, false, "LCDohm", "*", "1234"},
        // Frequency in hertz and in revolutions.
        {'2', 0, false, false, "LCDHz", "Hz", "1234"},
        {'2', 1, false, false, "LcdP2 LCDk LCDHz", "kHz", "12.34"},
        {'2', 2, false, false, "LcdP3 LCDk LCDHz", "kHz", "123.4"},
        {'2', 3, false, false, "LcdP1 LCDM1 LCDHz", "MHz", "1.234"},
        {'2', 4, false, false, "LcdP2 LCDM1 LCDHz", "MHz", "12.34"},
        {'2', 5, false, false, "LcdP3 LCDM1 LCDHz", "MHz", "123.4"},
        {'2', 6, false, false, "LCDHz", "", "1234"},
        {'2', 0, false, true, "LcdP2 LCDk LcdRPM", "kRPM", "12.34"},
        {'2', 1, false, true, "LcdP3 LCDk LcdRPM", "kRPM", "123.4"},
        {'2', 2, false, true, "LcdP1 LCDM1 LcdRPM", "MRPM", "1.234"},
        {'2', 3, false, true, "LcdP2 LCDM1 LcdRPM", "MRPM", "12.34"},
        {'2', 4, false, true, "LcdP3 LCDM1 LcdRPM", "MRPM", "123.4"},
        {'2', 5, false, true, "LCDM1 LcdRPM", "MRPM", "1234"},
        {'2', 6, false, true, "LcdRPM", "", "1234"},
        {'2', 3, true, true, "LcdP1 LCDM1 LCDHz", "MHz", "1.234"},
        // Capacitance.
        {'6', 0, false, false, "LcdP1 LCDn LCDF", "nF", "1.234"},
        {'6', 1, false, false, "LcdP2 LCDn LCDF", "nF", "12.34"},
        {'6', 2, false, false, "LcdP3 LCDn LCDF", "nF", "123.4"},
        {'6', 3, false, false, "LcdP1 LCDu LCDF", "uF", "1.234"},
        {'6', 4, false, false, "LcdP2 LCDu LCDF", "uF", "12.34"},
        {'6', 5, false, false, "LcdP3 LCDu LCDF", "uF", "123.4"},
        {'6', 6, false, false, "LcdP1 Lcdm LCDF", "mF", "1.234"},
        {'6', 7, false, false, "LcdP2 Lcdm LCDF", "mF", "12.34"},
        {'6', 8, false, false, "LCDF", "", "1234"},
        // Without a range.
        {'4', 3, false, true, "LCDCS", "#", "1234"},
        {'4', 3, false, false, "LCDFS", "?", "1234"},
        {'5', 0, false, false, "LcdP3 LCDFm", "&", "123.4"},
        {'1', 0, false, false, "LcdP1 LCDDI LcdV", ")", "1.234"},
        {'0', 0, false, false, "", "", "1234"},
        {'E', 0, false, false, "", "", "1234"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("function ") + c.function + " range " + std::to_string(c.range)
                     + (c.pardo ? " IFPardo" : "") + (c.alternate ? " alternate" : ""));
        Line line(FrameAssembler::Family::B);
        // This is set on the decoder's state before the frame is sent, so the decode of this frame
        // already uses the IFPardo tables.
        line.decoder.state().IFPardo = c.pardo;
        const FrameEncoder::BremlaDisplay d{.range = c.range,
                                            .digits = "1234",
                                            .function = c.function,
                                            .status = c.alternate ? 8 : 0,
                                            .option2 = 0x1}; // interface annunciator off, no mode, MANU
        line.send(FrameEncoder::encodeBremla(d));
        ASSERT_EQ(line.frames, 1);
        // The mode is empty because option2 0x1 selects no mode; only the value text and unit vary
        // between rows.
        EXPECT_EQ(readingOf(line.decoder), readingText(c.value, "", c.unit, "MANU", 1234));
        EXPECT_EQ(shownOf(line.decoder.lcd()), canonicalShown(kDigits + c.shown));
        EXPECT_EQ(digitsOf(line.decoder.lcd()), "1|2|3|4");
        // The frame is encoded again for its hex form. This matches the trace only because
        // encoding the same display yields the same bytes.
        const std::string frameHex = FrameEncoder::frameHexOf(FrameEncoder::encodeBremla(d));
        EXPECT_EQ(line.hooks.joined(), "on trace(" + frameHex + ") " + tail(523, 12, 1234));
    }
}

TEST(EncodedBremla, FrequencyOverrideForEveryFunctionAndRange)
{
    // Each row holds "elements|unit|value", split at its two bars. For row 0, "LcdP1
    // LCDk|kHz|1.234" has bar1 = 10 and bar2 = 14, giving the elements "LcdP1 LCDk", the unit
    // substr(11, 3) = "kHz" and the value "1.234".
    const std::string overrideRows[] = {
        "LcdP1 LCDk|kHz|1.234", "LcdP2 LCDk|kHz|12.34", "LcdP3 LCDk|kHz|123.4",
        "LcdP1 LCDM1|MHz|1.234", "LcdP2 LCDM1|MHz|12.34", "LcdP3 LCDM1|MHz|123.4",
    };
    // The function's own symbol, kept through the override.
    const std::pair<char, const char *> functions[] = {
        {'B', ""}, {'D', ""}, {'9', ""}, {'F', ""}, {'3', "LCDohm"}, {'2', ""},
        {'4', "LCDFS"}, {'5', "LCDFm"}, {'1', "LCDDI"}, {'6', "LCDF"}, {'7', ""},
    };
    for (const auto &[function, symbol] : functions) {
        // The range indexes overrideRows directly, so the bound 6 must match that array's six
        // rows.
        for (int range = 0; range < 6; ++range) {
            SCOPED_TRACE(std::string("function ") + function + " range " + std::to_string(range));
            Line line(FrameAssembler::Family::B);
            line.send(FrameEncoder::encodeBremla({.range = range,
                                                  .digits = "1234",
                                                  .function = function,
                                                  .status = 0,
                                                  .option1 = 1,
                                                  .option2 = 0xC})); // AC and DC
            ASSERT_EQ(line.frames, 1);
            const std::string &row = overrideRows[range];
            const auto bar1 = row.find('|');
            const auto bar2 = row.find('|', bar1 + 1);
            // Whatever the function, the reading becomes a DC frequency with the row's unit and
            // point.
            EXPECT_EQ(readingOf(line.decoder), readingText(row.substr(bar2 + 1), "DC",
                                                           row.substr(bar1 + 1, bar2 - bar1 - 1), "MANU", 1234));
            EXPECT_EQ(shownOf(line.decoder.lcd()),
                      canonicalShown(kDigits + row.substr(0, bar1) + " LCDHz LcdAC LcdDc1 LCDRS LCD232C "
                                     + symbol));
        }
    }
}

TEST(EncodedBremla, SignBatteryOverloadAndBlanking)
{
    struct Case
    {
        // Status bits, as these rows use them: 4 makes the reading negative, 2 lights LCDBATT, and
        // 1 marks an overload.
        int range;
        const char *digits;
        int status;
        char function;
        const char *value;
        int number;
        const char *shown;
        const char *captions;
        int scale, bar, chart;
    };
    // Leading zeros stay in the value text but are not lit. For "0070", only LcdDc (the 7) and
    // LcdDd are shown. An overload of "9999" reads "0L", parses as 4001 and charts 4000, with
    // LcdDb and LcdDc lit.
    const Case cases[] = {
        {4, "0007", 4, 'B', "-0007", -7, "LcdFH LcdDd LcdV", "0|0|0|7", 400, 1, -7},
        {4, "0070", 0, 'B', "0070", 70, "LcdDc LcdDd LcdV", "0|0|7|0", 407, 1, 70},
        {4, "0700", 2, 'B', "0700", 700, "LcdDb LcdDc LcdDd LcdV LCDBATT", "0|7|0|0", 470, 7, 700},
        {2, "0700", 6, 'B', "-07.00", -700, "LcdFH LcdDb LcdDc LcdDd LcdP2 LcdV LCDBATT", "0|7|0|0", 330, 7, -700},
        {3, "0070", 0, 'B', "007.0", 70, "LcdDc LcdDd LcdP3 LcdV", "0|0|7|0", 407, 1, 70},
        {4, "9999", 1, 'B', "0L", 4001, "LcdDb LcdDc LcdV", "9|0|@|9", 800, 40, 4000},
        {3, "9999", 5, '3', "-0L.", -4001, "LcdFH LcdDb LcdDc LcdP3 LCDohm LCDk", "9|0|@|9", 0, 40, -4000},
        {0, "0999", 1, '1', ".0L", 4001, "LcdDb LcdDc LcdP1 LCDDI LcdV", "0|0|@|9", 800, 25, 4000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.digits) + " status " + std::to_string(c.status));
        Line line(FrameAssembler::Family::B);
        const FrameEncoder::BremlaDisplay d{
            .range = c.range, .digits = c.digits, .function = c.function, .status = c.status, .option2 = 0x1};
        line.send(FrameEncoder::encodeBremla(d));
        ASSERT_EQ(line.frames, 1);
        // The value text and number are checked directly because mode and unit are not what these
        // rows vary. The float comparison is exact for these small integers.
        EXPECT_EQ(line.decoder.reading().ReadingValueText, c.value);
        EXPECT_EQ(line.decoder.reading().ReadingNumber, static_cast<float>(c.number));
        EXPECT_EQ(shownOf(line.decoder.lcd()), canonicalShown(c.shown));
        EXPECT_EQ(digitsOf(line.decoder.lcd()), c.captions);
        const std::string frameHex = FrameEncoder::frameHexOf(FrameEncoder::encodeBremla(d));
        EXPECT_EQ(line.hooks.joined(), "on trace(" + frameHex + ") " + tail(c.scale, c.bar, c.chart));
    }
}

TEST(EncodedStream, SplitDeliveriesDecodeEveryFrameInOrder)
{
    // Two families' streams cut into odd pieces: the decoder sees each frame
    // once, whole, in order.
    Line a(FrameAssembler::Family::A);
    // Five Alda frames are concatenated into one stream, then delivered below in 5-byte pieces
    // whose edges need not match frame edges.
    FrameEncoder::Bytes stream;
    for (const char *digits : {"0001", "0002", "0003", "0004", "0005"}) {
        const auto frame = FrameEncoder::encodeAlda({.digits = digits, .volt = true});
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    std::vector<int> numbersA;
    // The number is read inside the signal handler, before the next frame can overwrite the
    // decoder's reading, so every frame's value is captured in turn.
    QObject::connect(&a.session, &MeterSession::frameDecoded,
                     [&] { numbersA.push_back(static_cast<int>(a.decoder.reading().ReadingNumber)); });
    for (std::size_t at = 0; at < stream.size(); at += 5)
        a.session.receive(stream.data() + at, std::min<std::size_t>(5, stream.size() - at));
    EXPECT_EQ(numbersA, (std::vector<int>{1, 2, 3, 4, 5}));

    Line b(FrameAssembler::Family::B);
    stream.clear();
    for (const char *digits : {"0011", "0022", "0033"}) {
        const auto frame = FrameEncoder::encodeBremla({.digits = digits});
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    std::vector<int> numbersB;
    QObject::connect(&b.session, &MeterSession::frameDecoded,
                     [&] { numbersB.push_back(static_cast<int>(b.decoder.reading().ReadingNumber)); });
    // Family B is fed one byte per call, the finest possible split.
    for (std::uint8_t byte : stream)
        b.session.receive(&byte, 1);
    EXPECT_EQ(numbersB, (std::vector<int>{11, 22, 33}));
    // Three traces prove that each Bremla frame was traced once, with no duplicate from a partial
    // delivery.
    EXPECT_EQ(b.decoder.traceSize(), 3u);
}
