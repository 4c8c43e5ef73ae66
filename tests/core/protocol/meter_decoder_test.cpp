/*
 * Exercises MeterDecoder through a RecordingTailHooks recorder, using three entry points:
 * LcdDisplayAlda for 14-character frames, LcdDisplayBremla for 11-character frames, and
 * LcdDisplayReading for an already decoded MeterReading. Each test builds a decoder around the
 * hooks and may seed flags in decoder.state() first. It then feeds one or more frames and compares
 * four things: the reading text, the set of visible LCD elements, the digit captions and the
 * joined log of hook calls. The later tests carry state across frames. They cover scale resets,
 * the max and min extremes and captions, limit alarms, chart flags and frequency scale switching.
 * They also cover the watchdog count, the rejection of short frames and the bounded raw frame
 * trace.
 */
#include "DecoderOutcome.h"
#include "RecordingTailHooks.h"

#include "protocol/MeterDecoder.h"
#include "protocol/MeterReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>
#include <vector>
#include <string>

using namespace decoder_outcome;

namespace {

// One frame decoded by a fresh decoder (so its tail always resets the scale).
struct FrameCase
{
    // Label for SCOPED_TRACE, so a failing row is named in the output together with its frame.
    const char *why;
    std::string frame;
    // The reading fields passed to readingText, in the same order as in the table rows.
    std::string value, mode, unit, autoText;
    // The expected reading number, or std::nullopt when the frame yields no number. The overload
    // rows expect 4001 or -4001, one count beyond the 4000-count scale.
    std::optional<int> number;
    // Space-separated names of the LCD elements expected to be visible. These are compared with
    // the decoder's LCD after both sides go through canonicalShown.
    std::string shown;
    // The four digit captions joined by '|'. An empty field is a blank digit, and '@' stands where
    // the display shows an L pattern.
    std::string digits;
    // The full expected hooks.joined() text. A frame that gives a number ends with tail(needle,
    // bar, number); a frame without one ends with "shown".
    std::string calls;
    // IFPardo and IFRendo are written into the decoder state before decoding. The defaults (false,
    // true) let most rows omit them; only the rows that test these flags set them.
    bool pardo = false;
    bool rendo = true;
};

// Chooses which decoder entry point checkCase feeds the frame to.
enum class Family { A, B };

// Builds new hooks and a new decoder for each row. Every row therefore starts from the initial
// state, and its tail takes the scale-reset path.
void checkCase(Family family, const FrameCase &c)
{
    // The frame is included in the trace because several rows share a description pattern and
    // differ only in their bytes.
    SCOPED_TRACE(std::string(c.why) + " [" + c.frame + "]");
    RecordingTailHooks hooks;
    MeterDecoder decoder(hooks);
    // Both flags steer how the frame is decoded, so they must be set before the LcdDisplay call,
    // not after it.
    decoder.state().IFPardo = c.pardo;
    decoder.state().IFRendo = c.rendo;
    if (family == Family::A)
        decoder.LcdDisplayAlda(c.frame);
    else
        decoder.LcdDisplayBremla(c.frame);

    // Compares the whole reading (value, mode, unit, AUTO/MANU text and number) in one string, so
    // a mismatch shows every field at once.
    EXPECT_EQ(readingOf(decoder), readingText(c.value, c.mode, c.unit, c.autoText, c.number));
    EXPECT_EQ(shownOf(decoder.lcd()), canonicalShown(c.shown));
    EXPECT_EQ(digitsOf(decoder.lcd()), c.digits);
    EXPECT_EQ(hooks.joined(), c.calls);
}

const std::string kNone;

} // namespace

TEST(AldaDecoder, FramesGiveTheWholeDisplayAndTail)
{
    // The four digit labels appear in every Alda row, including the all-blank frame; blank digits
    // show as empty captions instead of hiding their labels.
    const std::string digits = "LcdDa LcdDb LcdDc LcdDd ";
    // The element set of the first worked frame. Rows that light exactly these elements, or these
    // plus one more, reuse it.
    const std::string frame1 = digits + "LcdFH LcdP1 LcdAuto LCDRS LCD232C LcdV";
    // A new decoder starts outside frequency mode, so the first hertz frame it sees switches the
    // chart to a ±5000 axis before the tail. Hertz rows therefore expect this prefix instead of
    // the bare "on ".
    const std::string hz = "on KDsetup() axis(-5000,5000) ";
    // In these rows the needle is 400 plus the count divided by ten, truncated toward zero. For
    // example, -1234 gives 400-123=277 and 123 gives 412. The overload rows pass ±4000 to tail
    // even though the reading number is ±4001.
    const FrameCase cases[] = {
        {"first worked frame", "785DB1F2700040", "-1.234", "DC", "V", "AUTO", -1234, frame1, "1|2|3|4",
         "on " + tail(277, 12, -1234)},
        {"positive overload, 0 and L in the middle", "2007DE80002400", "0.L", "", "M*", "AUTO", 4001,
         digits + "LcdP2 LcdAuto LCDM1 LCDohm", "|0|@|", "on " + tail(800, 40, 4000)},
        {"negative overload", "2807DE80002400", "-0.L", "", "M*", "AUTO", -4001,
         digits + "LcdFH LcdP2 LcdAuto LCDM1 LCDohm", "|0|@|", "on " + tail(0, 40, -4000)},
        {"volt and hertz: frequency mode, AUTO forced", "785DB1F2700060", "-1.234", "DC", "VHz", "AUTO", -1234,
         frame1 + " LCDHz", "1|2|3|4", hz + tail(277, 12, -1234)},
        {"hertz forces AUTO although the AUTO bit is clear", "585DB1F2700020", "-1.234", "DC", "Hz", "AUTO",
         -1234, digits + "LcdFH LcdP1 LCDRS LCD232C LCDHz", "1|2|3|4", hz + tail(277, 12, -1234)},
        {"Celsius replaces the unit and empties the mode", "785DB1F2700041", "-1.234", "", "#", "AUTO", -1234,
         frame1 + " LCDCS", "1|2|3|4", "on " + tail(277, 12, -1234)},
        {"Celsius with hertz: hertz wins", "785DB1F2700021", "-1.234", "DC", "Hz", "AUTO", -1234,
         digits + "LcdFH LcdP1 LcdAuto LCDRS LCD232C LCDHz", "1|2|3|4", hz + tail(277, 12, -1234)},
        {"L pattern on digit 2 is a blank", "785681F2700040", "-134", "DC", "V", "AUTO", -134,
         digits + "LcdFH LcdAuto LCDRS LCD232C LcdV", "1||3|4", "on " + tail(387, 1, -134)},
        {"L on digit 3 without 0 before it: shown, no reading", "785DB682700040", "-1.2L4", "DC", "V", "AUTO",
         std::nullopt, frame1, "1|2|@|4", "on shown"},
        {"all four positions blank: no reading", "20000000000000", "", "", "", "AUTO", std::nullopt,
         digits + "LcdAuto", "|||", "on shown"},
        {"blank first digit then 1 2 3", "400055B1F00040", "123", "DC", "V", "MANU", 123, digits + "LcdV",
         "|1|2|3", "on " + tail(412, 1, 123)},
        {"only the last digit: no needle, no bar, still logged", "40000003E00040", "5", "DC", "V", "MANU", 5,
         digits + "LcdV", "|||5", "on " + tail(std::nullopt, std::nullopt, 5)},
        {"last two digits: needle moves, bar stays", "40000055B00040", "12", "DC", "V", "MANU", 12,
         digits + "LcdV", "||1|2", "on " + tail(401, std::nullopt, 12)},
        {"AC lights the TRMS pair on this model", "A85DB1F2700040", "-1.234", "AC", "V", "AUTO", -1234,
         digits + "LcdFH LcdP1 LcdAuto LcdAC LCDTRMST LCDTRMS LcdV", "1|2|3|4", "on " + tail(277, 12, -1234)},
        {"AC without IFRendo leaves the TRMS pair alone", "A85DB1F2700040", "-1.234", "AC", "V", "AUTO", -1234,
         digits + "LcdFH LcdP1 LcdAuto LcdAC LcdV", "1|2|3|4", "on " + tail(277, 12, -1234), false, false},
        {"AC and DC: mode DC, only AC lit", "C85DB1F2700040", "-1.234", "DC", "V", "MANU", -1234,
         digits + "LcdFH LcdP1 LcdAC LCDTRMST LCDTRMS LcdV", "1|2|3|4", "on " + tail(277, 12, -1234)},
        {"every annunciator bit at once", "085DB1F27FFFF1", "-1.234", "", "unkm%MF*AVHz", "AUTO", -1234,
         digits + "LcdFH LcdP1 LCDu LCDn LCDk LCDDI Lcdm LCDBF LCDM1 LCDFm LCDF LCDohm LCDRec LCDHold"
                  " LCDA LcdV LCDBATT LCDHz",
         "1|2|3|4", hz + tail(277, 12, -1234)},
    };
    // Every Alda row goes through the same checks.
    for (const FrameCase &c : cases)
        checkCase(Family::A, c);
}

TEST(BremlaDecoder, FramesGiveTheWholeDisplayAndTail)
{
    // The full set of four digit labels. Bremla rows with leading zeros drop the labels of the
    // blanked zeros before the point: "0123 with point 2" shows LcdDb to LcdDd but not LcdDa.
    const std::string all = "LcdDa LcdDb LcdDc LcdDd ";
    // The annunciators shared by most Bremla rows: DC, AUTO, the interface pair RS/232C and
    // LcdDc1. Rows that differ, such as the MANU, low-battery or hertz rows, spell out their own
    // list.
    const std::string dcAuto = " LcdAuto LCDRS LCD232C LcdDc1";
    // Bremla frames log the raw frame as trace(frame) right after "on". Alda frames do not,
    // because only this family is kept in the raw trace.
    auto on = [](const std::string &frame) { return "on trace(" + frame + ") "; };
    // Rows that share a frame but differ in IFPardo show the flag picking another range table. For
    // example, A00123B00AD reads 012.3 mV without the flag and 0.123 V with it. The overload rows
    // expect the bar at 40 except for the diode test, where it is 25.
    const FrameCase cases[] = {
        {"3.999 V", "A13999B00AD", "3.999", "DC", "V", "AUTO", 3999, all + "LcdP1 LcdV" + dcAuto, "3|9|9|9",
         on("A13999B00AD") + tail(799, 39, 3999)},
        {"minus 3.999 V", "A13999B40AD", "-3.999", "DC", "V", "AUTO", -3999, all + "LcdFH LcdP1 LcdV" + dcAuto,
         "3|9|9|9", on("A13999B40AD") + tail(1, 39, -3999)},
        {"399.9 kilo-ohm", "A33999300AD", "399.9", "DC", "k*", "AUTO", 3999,
         all + "LcdP3 LCDk LCDohm" + dcAuto, "3|9|9|9", on("A33999300AD") + tail(799, 39, 3999)},
        {"frequency override on volts", "A21234B018D", "123.4", "DC", "kHz", "MANU", 1234,
         all + "LcdP3 LCDk LCDHz LCDRS LCD232C LcdDc1", "1|2|3|4", on("A21234B018D") + tail(523, 12, 1234)},
        {"status 0 with option 3 is no override", "A11234303AD", "1.234", "DC", "k*", "AUTO", 1234,
         all + "LcdP1 LCDk LCDohm" + dcAuto, "1|2|3|4", on("A11234303AD") + tail(523, 12, 1234)},
        {"override keeps the function's own symbol", "A11234301AD", "12.34", "DC", "kHz", "AUTO", 1234,
         all + "LcdP2 LCDk LCDohm LCDHz" + dcAuto, "1|2|3|4", on("A11234301AD") + tail(523, 12, 1234)},
        {"override with a range outside its table keeps the unit", "A71234301AD", "1234", "DC", "*", "AUTO",
         1234, all + "LCDohm LCDHz" + dcAuto, "1|2|3|4", on("A71234301AD") + tail(523, 12, 1234)},
        {"range 0 volts: millivolts", "A00123B00AD", "012.3", "DC", "mV", "AUTO", 123,
         "LcdDb LcdDc LcdDd LcdP3 Lcdm LcdV" + dcAuto, "0|1|2|3", on("A00123B00AD") + tail(412, 1, 123)},
        {"range 0 volts with IFPardo", "A00123B00AD", "0.123", "DC", "V", "AUTO", 123, all + "LcdP1 LcdV" + dcAuto,
         "0|1|2|3", on("A00123B00AD") + tail(412, 1, 123), true},
        {"range 4 volts with IFPardo: millivolts", "A40123B00AD", "012.3", "DC", "mV", "AUTO", 123,
         "LcdDb LcdDc LcdDd LcdP3 Lcdm LcdV" + dcAuto, "0|1|2|3", on("A40123B00AD") + tail(412, 1, 123), true},
        {"overload", "A13999B10AD", ".0L", "DC", "V", "AUTO", 4001, "LcdDb LcdDc LcdP1 LcdV" + dcAuto, "3|0|@|9",
         on("A13999B10AD") + tail(800, 40, 4000)},
        {"negative overload", "A13999B50AD", "-.0L", "DC", "V", "AUTO", -4001,
         "LcdFH LcdDb LcdDc LcdP1 LcdV" + dcAuto, "3|0|@|9", on("A13999B50AD") + tail(0, 40, -4000)},
        {"overload of the diode test: bar 25", "A13999110AD", ".0L", "DC", ")", "AUTO", 4001,
         "LcdDb LcdDc LcdP1 LCDDI LcdV" + dcAuto, "3|0|@|9", on("A13999110AD") + tail(800, 25, 4000)},
        {"overload without a point", "A40999B50AD", "-0L", "DC", "V", "AUTO", -4001, "LcdFH LcdDc LcdV" + dcAuto,
         "0|0|@|9", on("A40999B50AD") + tail(0, 40, -4000)},
        {"0012 without a point", "A40012B00AD", "0012", "DC", "V", "AUTO", 12, "LcdDc LcdDd LcdV" + dcAuto,
         "0|0|1|2", on("A40012B00AD") + tail(401, 1, 12)},
        {"0000 without a point", "A40000B00AD", "0000", "DC", "V", "AUTO", 0, "LcdDd LcdV" + dcAuto, "0|0|0|0",
         on("A40000B00AD") + tail(400, 1, 0)},
        {"0123 with point 2", "A20123B00AD", "01.23", "DC", "V", "AUTO", 123,
         "LcdDb LcdDc LcdDd LcdP2 LcdV" + dcAuto, "0|1|2|3", on("A20123B00AD") + tail(412, 1, 123)},
        {"0012 with point 3", "A30012B00AD", "001.2", "DC", "V", "AUTO", 12, "LcdDc LcdDd LcdP3 LcdV" + dcAuto,
         "0|0|1|2", on("A30012B00AD") + tail(401, 1, 12)},
        {"0123 with point 1: nothing blanked", "A10123B00AD", "0.123", "DC", "V", "AUTO", 123,
         all + "LcdP1 LcdV" + dcAuto, "0|1|2|3", on("A10123B00AD") + tail(412, 1, 123)},
        {"revolutions", "A11234280AD", "123.4", "DC", "kRPM", "AUTO", 1234, all + "LcdP3 LCDk LcdRPM" + dcAuto,
         "1|2|3|4", on("A11234280AD") + tail(523, 12, 1234)},
        {"revolutions read as hertz with IFPardo", "A11234280AD", "12.34", "DC", "kHz", "AUTO", 1234,
         all + "LcdP2 LCDk LCDHz" + dcAuto, "1|2|3|4", on("A11234280AD") + tail(523, 12, 1234), true},
        {"hertz range 0", "A01234200AD", "1234", "DC", "Hz", "AUTO", 1234, all + "LCDHz" + dcAuto, "1|2|3|4",
         on("A01234200AD") + tail(523, 12, 1234)},
        {"Celsius", "A01234480AD", "1234", "DC", "#", "AUTO", 1234, all + "LCDCS" + dcAuto, "1|2|3|4",
         on("A01234480AD") + tail(523, 12, 1234)},
        {"Fahrenheit", "A01234400AD", "1234", "DC", "?", "AUTO", 1234, all + "LCDFS" + dcAuto, "1|2|3|4",
         on("A01234400AD") + tail(523, 12, 1234)},
        {"the Fm function", "A01234500AD", "123.4", "DC", "&", "AUTO", 1234, all + "LcdP3 LCDFm" + dcAuto,
         "1|2|3|4", on("A01234500AD") + tail(523, 12, 1234)},
        {"diode test", "A01234100AD", "1.234", "DC", ")", "AUTO", 1234, all + "LcdP1 LCDDI LcdV" + dcAuto,
         "1|2|3|4", on("A01234100AD") + tail(523, 12, 1234)},
        {"capacitance range 7", "A71234600AD", "12.34", "DC", "mF", "AUTO", 1234,
         all + "LcdP2 Lcdm LCDF" + dcAuto, "1|2|3|4", on("A71234600AD") + tail(523, 12, 1234)},
        {"capacitance range 8: the other row", "A81234600AD", "1234", "DC", "", "AUTO", 1234, all + "LCDF" + dcAuto,
         "1|2|3|4", on("A81234600AD") + tail(523, 12, 1234)},
        {"microamperes", "A01234D00AD", "123.4", "DC", "uA", "AUTO", 1234, all + "LcdP3 LCDu LCDA" + dcAuto,
         "1|2|3|4", on("A01234D00AD") + tail(523, 12, 1234)},
        {"milliamperes range 1", "A11234900AD", "123.4", "DC", "mA", "AUTO", 1234,
         all + "LcdP3 Lcdm LCDA" + dcAuto, "1|2|3|4", on("A11234900AD") + tail(523, 12, 1234)},
        {"function 9 with IFPardo: amperes", "A11234900AD", "12.34", "DC", "A", "AUTO", 1234,
         all + "LcdP2 LCDA" + dcAuto, "1|2|3|4", on("A11234900AD") + tail(523, 12, 1234), true},
        {"function F: amperes", "A31234F00AD", "12.34", "DC", "A", "AUTO", 1234, all + "LcdP2 LCDA" + dcAuto,
         "1|2|3|4", on("A31234F00AD") + tail(523, 12, 1234)},
        {"function F with IFPardo range 0: milliamperes", "A01234F00AD", "12.34", "DC", "mA", "AUTO", 1234,
         all + "LcdP2 Lcdm LCDA" + dcAuto, "1|2|3|4", on("A01234F00AD") + tail(523, 12, 1234), true},
        {"AC and DC both: mode DC, AUTO off", "A11234B00CD", "1.234", "DC", "V", "MANU", 1234,
         all + "LcdP1 LcdV LcdAC LcdDc1 LCDRS LCD232C", "1|2|3|4", on("A11234B00CD") + tail(523, 12, 1234)},
        {"low battery, interface bit set", "A11234B20BD", "1.234", "DC", "V", "AUTO", 1234,
         all + "LcdP1 LcdV LcdAuto LcdDc1 LCDBATT", "1|2|3|4", on("A11234B20BD") + tail(523, 12, 1234)},
        {"unknown function 7", "A11234700AD", "1234", "DC", "", "AUTO", 1234, all + dcAuto, "1|2|3|4",
         on("A11234700AD") + tail(523, 12, 1234)},
        {"hexadecimal letter in a digit: shown, no reading", "A1A234B00AD", "A.234", "DC", "V", "AUTO",
         std::nullopt, all + "LcdP1 LcdV" + dcAuto, "A|2|3|4", on("A1A234B00AD") + "shown"},
        {"hexadecimal range digit takes the other row", "AA1234B00AD", "1234", "DC", "V", "AUTO", 1234,
         all + "LcdV" + dcAuto, "1|2|3|4", on("AA1234B00AD") + tail(523, 12, 1234)},
        {"a 12-byte frame is read up to its tenth character", "A13999B00ADD", "3.999", "DC", "V", "AUTO", 3999,
         all + "LcdP1 LcdV" + dcAuto, "3|9|9|9", on("A13999B00ADD") + tail(799, 39, 3999)},
    };
    // Every Bremla row goes through the same checks as the Alda rows.
    for (const FrameCase &c : cases)
        checkCase(Family::B, c);
}

namespace {

// The three captions the decoder shows for the extremes: the max text, the min text and their
// shared unit.
struct Captions
{
    std::string max, min, unit;
};

// The max and min unit captions are expected to be equal on every call, so the returned struct
// carries only one unit field.
Captions captionsOf(const MeterDecoder &d)
{
    EXPECT_EQ(d.MaxTextU(), d.MinTextU());
    return {d.MaxText(), d.MinText(), d.MaxTextU()};
}

// Needed so EXPECT_EQ can compare Captions values field by field.
bool operator==(const Captions &a, const Captions &b)
{
    return a.max == b.max && a.min == b.min && a.unit == b.unit;
}

// gtest finds this overload by name and uses it to print Captions in failure messages instead of
// raw bytes.
void PrintTo(const Captions &c, std::ostream *os)
{
    *os << "max=" << c.max << " min=" << c.min << " unit=" << c.unit;
}

} // namespace

TEST(CommonTail, ScaleResetRestartsExtremesAndKeepsTheOldCaptionsForOneFrame)
{
    RecordingTailHooks hooks;
    MeterDecoder d(hooks);
    // Before any frame, the extremes start inverted and one count beyond full scale: max -4001,
    // min 4001. Any real reading replaces them.
    EXPECT_EQ(captionsOf(d), (Captions{"-4001", "4001", "*"}));

    struct Step
    {
        const char *frame;
        bool reset;
        Captions captions;
        // The expected MaxSeen and MinSeen values after the step. On a reset step they return to
        // -4001 and 4001, because the reset frame's own reading is not counted.
        float maxSeen, minSeen;
    };
    // Traces the state machine. The first frame always resets, since a new decoder has no previous
    // scale. A change of point position or unit also resets, while the captions still show the old
    // texts for that one frame. An overload counts as 4001 and its caption text is "0.L".
    const Step steps[] = {
        {"A11234B00AD", true, {"", "", "V"}, -4001.0f, 4001.0f},
        {"A11234B00AD", false, {"1.234", "1.234", "V"}, 1234.0f, 1234.0f},
        {"A11000B00AD", false, {"1.234", "1.000", "V"}, 1234.0f, 1000.0f},
        {"A13999B00AD", false, {"3.999", "1.000", "V"}, 3999.0f, 1000.0f},
        // Same unit, the point moves: a new scale; the captions lag a frame.
        {"A21234B00AD", true, {"3.999", "1.000", "V"}, -4001.0f, 4001.0f},
        {"A21234B00AD", false, {"12.34", "12.34", "V"}, 1234.0f, 1234.0f},
        // Same point, another unit.
        {"A21234F00AD", true, {"12.34", "12.34", "A"}, -4001.0f, 4001.0f},
        // An overload takes part like any reading; its text drops the outer digits.
        {"A21234F10AD", false, {"0.L", "0.L", "A"}, 4001.0f, 4001.0f},
        {"A21234F00AD", false, {"0.L", "12.34", "A"}, 4001.0f, 1234.0f},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.frame);
        // Clearing the hooks limits the search below to the calls made by this one frame.
        hooks.clear();
        d.LcdDisplayBremla(s.frame);
        EXPECT_EQ(d.lastFrame().scaleReset, s.reset);
        EXPECT_EQ(captionsOf(d), s.captions);
        EXPECT_EQ(d.state().MaxSeen, s.maxSeen);
        EXPECT_EQ(d.state().MinSeen, s.minSeen);
        // This call sequence appears only on a scale reset under the default chart flags, so its
        // presence must match the reset flag exactly.
        const std::string resetCalls = "alarm(0) ShowSeries(0) BtNewClick shown";
        EXPECT_EQ(hooks.joined().find(resetCalls) != std::string::npos, s.reset) << hooks.joined();
    }
}

// A tie on the count (123 both times) must still replace the max and min texts. The leading zero
// of "0123" changes neither the unit nor the point, so no reset follows.
TEST(CommonTail, TiesTakeTheLatestText)
{
    RecordingTailHooks hooks;
    MeterDecoder d(hooks);
    // This first frame is the reset frame, and the second identical frame is the one that enters
    // the extremes. That is why the check comes after the second call.
    d.LcdDisplayAlda("400055B1F00040"); // " 123"
    d.LcdDisplayAlda("400055B1F00040");
    EXPECT_EQ(d.MaxText(), "123");
    // "0123": the same count with a leading zero.
    d.LcdDisplayAlda("47D055B1F00040");
    EXPECT_EQ(d.reading().ReadingValueText, "0123");
    EXPECT_FALSE(d.lastFrame().scaleReset);
    EXPECT_EQ(d.MaxText(), "0123");
    EXPECT_EQ(d.MinText(), "0123");
}

TEST(CommonTail, LimitAlarmIsStrictAndRepeatsEveryFrame)
{
    struct Case
    {
        const char *frame;
        float upper, lower;
        bool maxChecked, minChecked;
        bool alarm;
    };
    // The comparison is strict. With a reading of 3999, a limit of 3999 gives no alarm and 3998
    // gives one. An overload counts as ±4001, so it alarms against a limit of ±4000 but not
    // against ±4002. A limit whose check flag is off never alarms.
    const Case cases[] = {
        {"A13999B00AD", 3999, -4002, true, false, false},  // equal: no alarm
        {"A13999B00AD", 3998, -4002, true, false, true},   // one count above
        {"A13999B00AD", 3998, -4002, false, false, false}, // limit not checked
        {"A13999B40AD", 4002, -3999, false, true, false},
        {"A13999B40AD", 4002, -3998, false, true, true},
        {"A13999B10AD", 4002, -4002, true, true, false},   // overload alone is no alarm
        {"A13999B10AD", 4000, -4002, true, false, true},
        {"A13999B50AD", 4002, -4000, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        RecordingTailHooks hooks;
        MeterDecoder d(hooks);
        // The limits and their check flags must be in place before the first frame, because the
        // alarm is judged inside each frame's tail.
        d.state().UpperLimit = c.upper;
        d.state().LowerLimit = c.lower;
        d.state().SetMaxB = c.maxChecked;
        d.state().SetMinB = c.minChecked;
        // Two frames per row show that the alarm state is recomputed and reported on every frame,
        // not only when the reading crosses a limit.
        for (int frame = 0; frame < 2; ++frame) {
            hooks.clear();
            d.LcdDisplayBremla(c.frame);
            // Calls 0 and 1 are "on" and trace(...), so the alarm decision is the third call. This
            // assertion makes index 2 valid.
            ASSERT_GE(hooks.calls.size(), 3u);
            if (c.alarm) {
                EXPECT_EQ(hooks.calls[2], "beep");
                EXPECT_EQ(hooks.calls[3], "alarm(1)");
            } else {
                EXPECT_EQ(hooks.calls[2], "alarm(0)");
            }
        }
    }
}

TEST(CommonTail, ChartFillAndPagingFlagsSteerTheCalls)
{
    RecordingTailHooks hooks;
    MeterDecoder d(hooks);
    // With both flags off, a first frame logs ShowSeries(1) where the reset sequence otherwise has
    // ShowSeries(0). The whole call order is then pinned: KDrun with the needle, the log entry,
    // the bar and both series values.
    d.state().BtFill = false;
    d.state().FollowLastPage = false;
    d.LcdDisplayBremla("A13999B00AD");
    EXPECT_EQ(hooks.joined(), "on trace(A13999B00AD) alarm(0) ShowSeries(1) BtNewClick shown KDrun(799) log "
                              "bar(39) s1(3999) s2(3999)");
}

TEST(CommonTail, FrameWithoutNumberLeavesTheTailStateAlone)
{
    RecordingTailHooks hooks;
    MeterDecoder d(hooks);
    // The first frame only resets the scale and does not enter the extremes. After these two
    // frames, max and min are therefore both 3.000.
    d.LcdDisplayBremla("A13999B00AD");
    d.LcdDisplayBremla("A13000B00AD");
    // A snapshot of the whole tail state. Every field the tail could touch is compared after the
    // frame that gives no number.
    const ReadingState before = d.state();
    const int barBefore = d.barPosition();
    const float numberBefore = d.reading().ReadingNumber;

    hooks.clear();
    // The hexadecimal letters make the digits unreadable as a number, while the frame still
    // carries another range and function.
    d.LcdDisplayBremla("A2AB12300AD"); // other unit and point, but no number
    // Only the trace and the "shown" call appear: no alarm, chart, log or bar calls.
    EXPECT_EQ(hooks.joined(), "on trace(A2AB12300AD) shown");
    EXPECT_FALSE(d.lastFrame().hasReadingNumber);
    EXPECT_EQ(d.state().LastUnitText, before.LastUnitText);
    EXPECT_EQ(d.state().PrevPointPos, before.PrevPointPos);
    EXPECT_EQ(d.state().MaxSeen, before.MaxSeen);
    EXPECT_EQ(d.state().MinSeen, before.MinSeen);
    EXPECT_EQ(d.barPosition(), barBefore);
    EXPECT_EQ(d.reading().ReadingNumber, numberBefore);
    EXPECT_EQ(d.MaxText(), "3.000");
    // The display itself is still updated, even though no tail state changes.
    EXPECT_EQ(d.lcd().digits[0], "A");

    // The stream goes on: the next frame of the old scale is no reset.
    d.LcdDisplayBremla("A13998B00AD");
    EXPECT_TRUE(d.lastFrame().hasReadingNumber);
    EXPECT_FALSE(d.lastFrame().scaleReset);
    EXPECT_EQ(d.MaxText(), "3.998");
    EXPECT_EQ(d.MinText(), "3.000");
}

TEST(AldaDecoder, FrequencyScaleSwitchesOncePerChange)
{
    RecordingTailHooks hooks;
    MeterDecoder d(hooks);
    // Keeps only the calls that start with KDsetup or axis (rfind at position 0 tests the prefix).
    // It clears the hooks, so each call to it reports only the frames since the previous call.
    auto switches = [&hooks] {
        std::string text;
        for (const std::string &call : hooks.calls) {
            if (call.rfind("KDsetup", 0) == 0 || call.rfind("axis", 0) == 0)
                text += call + " ";
        }
        hooks.clear();
        return text;
    };
    // A DC volt frame on a new decoder needs no switch, because the decoder starts outside
    // frequency mode.
    d.LcdDisplayAlda("785DB1F2700040");
    EXPECT_EQ(switches(), "");
    EXPECT_FALSE(d.state().FrequencyMode);
    d.LcdDisplayAlda("785DB1F2700020");
    // Entering hertz switches once, with a ±5000 axis. A second hertz frame logs nothing.
    EXPECT_EQ(switches(), "KDsetup() axis(-5000,5000) ");
    EXPECT_TRUE(d.state().FrequencyMode);
    d.LcdDisplayAlda("785DB1F2700020");
    EXPECT_EQ(switches(), "");
    // A frame without a number still switches: the scale follows the meter.
    d.LcdDisplayAlda("20000000000000");
    EXPECT_EQ(switches(), "KDsetup() axis(-4000,4000) ");
    EXPECT_FALSE(d.state().FrequencyMode);
}

TEST(MeterDecoder, PrologueResetsTheWatchdogCount)
{
    RecordingTailHooks hooks;
    MeterDecoder d(hooks);
    // Any frame long enough to be accepted clears the count, even one that gives no number. The
    // blank Alda frame and the hex-letter Bremla frame both do.
    d.state().DataAliveCount = 2;
    d.LcdDisplayAlda("20000000000000");
    EXPECT_EQ(d.state().DataAliveCount, 0);
    d.state().DataAliveCount = 2;
    d.LcdDisplayBremla("A1A234B00AD");
    EXPECT_EQ(d.state().DataAliveCount, 0);
}

TEST(MeterDecoder, TooShortFramesAreIgnoredWithoutEffect)
{
    RecordingTailHooks hooks;
    MeterDecoder d(hooks);
    // Each frame here is one character short (13 for Alda, 10 for Bremla), plus an empty one. None
    // may call a hook, change the LCD or enter the trace.
    d.LcdDisplayAlda("785DB1F270004");
    d.LcdDisplayBremla("A13999B00A");
    d.LcdDisplayBremla("");
    EXPECT_TRUE(hooks.calls.empty());
    EXPECT_EQ(d.lcd(), LcdState());
    EXPECT_EQ(d.traceSize(), 0u);
}

TEST(BremlaDecoder, RawFrameTraceKeepsTheNewestThousandLines)
{
    // A plain TailHooks records nothing, which is enough when only the trace is checked.
    TailHooks quiet;
    MeterDecoder d(quiet);
    // Writes the four decimal digits of i into frame positions 2 to 5, so every frame up to 9999
    // is distinct and its number can be read back.
    auto frameNo = [](int i) {
        const char digits[] = "0123456789";
        std::string frame = "A10000B00AD";
        frame[2] = digits[i / 1000 % 10];
        frame[3] = digits[i / 100 % 10];
        frame[4] = digits[i / 10 % 10];
        frame[5] = digits[i % 10];
        return frame;
    };
    // 999 frames stay below the limit, so nothing is dropped yet and index 0 holds the first
    // frame.
    for (int i = 0; i < 999; ++i)
        d.LcdDisplayBremla(frameNo(i));
    ASSERT_EQ(d.traceSize(), 999u);
    EXPECT_EQ(d.traceLine(0), frameNo(0));
    // 1234 frames in total. The oldest 234 are dropped, leaving frames 234 to 1233 in arrival
    // order.
    for (int i = 999; i < 1234; ++i)
        d.LcdDisplayBremla(frameNo(i));
    ASSERT_EQ(d.traceSize(), MeterDecoder::kTraceLimit);
    const std::vector<std::string> lines = d.traceLines();
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines.front(), frameNo(234));
    EXPECT_EQ(lines.back(), frameNo(1233));
    // An index past the end returns an empty string instead of failing.
    EXPECT_EQ(d.traceLine(1000), "");

    // Family A has no trace.
    d.LcdDisplayAlda("785DB1F2700040");
    EXPECT_EQ(d.traceLine(999), frameNo(1233));
}

// Any other protocol's reading on the panel: each flag on the element whose
// meaning family A's frames give it, the digits and points of four- and
// five-digit displays. The bolt (LCDBT) is no flag's.
TEST(ReadingDecoder, FlagsAndDigitsLightThePanelsOwnElements)
{
    struct Case
    {
        // The text the reading displays. Its digits and point decide the four digit captions, the
        // point elements and, for five-digit texts, fifthDigit and fourthPoint.
        const char *display;
        std::uint32_t flags;
        // The power-of-ten prefix. The rows light Lcdm for -3, LCDu for -6, LCDk for 3 and LCDM1
        // for 6.
        int prefix;
        const char *unit;
        // The expected visible elements, excluding the four digit labels and the RS/232C pair,
        // which the loop checks on their own.
        std::vector<LcdElement> lit;
        std::array<const char *, 4> digits;
        const char *fifth;
        bool fourthPoint;
    };
    using R = MeterReading;
    using E = LcdElement;
    // Five-digit texts use the fifth caption. In "22.000" the point stays on LcdP2, while in
    // "2200.0" the point after the fourth digit sets fourthPoint and lights no LcdP element. The
    // overload row shows "0" and "@" in the same way as the family frames.
    const Case cases[] = {
        {"1.234", R::Dc | R::Auto, 0, "V", {E::LcdP1, E::LcdDc1, E::LcdAuto, E::LcdV}, {"1", "2", "3", "4"}, "", false},
        {"-0.123", R::Ac | R::Hold, -3, "A", {E::LcdFH, E::LcdP1, E::LcdAC, E::LCDHold, E::Lcdm, E::LCDA}, {"0", "1", "2", "3"}, "", false},
        {"12.3", R::Beep, 0, "Ω", {E::LcdP2, E::LCDFm, E::LCDohm}, {"1", "2", "3", "", }, "", false},
        {"0.456", R::Diode | R::LowBattery, 0, "V", {E::LcdP1, E::LCDDI, E::LCDBATT, E::LcdV}, {"0", "4", "5", "6"}, "", false},
        {"22.000", R::Rel, 3, "Ω", {E::LcdP2, E::LCDRec, E::LCDk, E::LCDohm}, {"2", "2", "0", "0"}, "0", false},
        {"2200.0", R::Max, 6, "Hz", {E::LCDRec, E::LCDM1, E::LCDHz}, {"2", "2", "0", "0"}, "0", true},
        {"1.2345", R::Min, -6, "F", {E::LcdP1, E::LCDRec, E::LCDu, E::LCDF}, {"1", "2", "3", "4"}, "5", false},
        {"99.9", 0, 0, "%", {E::LcdP2, E::LCDBF}, {"9", "9", "9", ""}, "", false},
        {"25.0", 0, 0, "°C", {E::LcdP2, E::LCDCS}, {"2", "5", "0", ""}, "", false},
        {"OL.", R::Overload, 6, "Ω", {E::LcdP2, E::LCDM1, E::LCDohm}, {"0", "@", "", ""}, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        RecordingTailHooks hooks;
        MeterDecoder decoder(hooks);
        MeterReading r;
        r.display = c.display;
        r.flags = c.flags;
        r.prefix = c.prefix;
        r.unit = c.unit;
        r.value = 1.0;
        decoder.LcdDisplayReading(r);
        const LcdState &lcd = decoder.lcd();
        std::vector<LcdElement> lit;
        // Walks every element by index so that any unexpected lit element is caught, not only the
        // expected ones.
        for (std::size_t i = 0; i < kLcdElementCount; ++i) {
            const auto e = static_cast<LcdElement>(i);
            // The digit labels and the interface's annunciators are shown
            // for every reading (a blank digit is an empty caption).
            if (e >= E::LcdDa && e <= E::LcdDd) {
                EXPECT_TRUE(lcd.isVisible(e));
                continue;
            }
            if (e == E::LCDRS || e == E::LCD232C) {
                EXPECT_TRUE(lcd.isVisible(e));
                continue;
            }
            if (lcd.isVisible(e))
                lit.push_back(e);
        }
        // lit is collected in ascending element order. Sorting the expected list makes the
        // comparison independent of the order written in the table.
        std::vector<LcdElement> expected = c.lit;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lit, expected);
        // The bolt element stays dark for every combination of flags.
        EXPECT_FALSE(lcd.isVisible(E::LCDBT));
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(lcd.digits[i], c.digits[i]) << i;
        EXPECT_EQ(lcd.fifthDigit, c.fifth);
        EXPECT_EQ(lcd.fourthPoint, c.fourthPoint);
    }
}

// A meter of more counts than the families' 4000: its readings make the
// extremes, and an overload lies one count beyond its own full scale.
TEST(ReadingDecoder, ExtremesAndOverloadFollowTheMetersFullScale)
{
    RecordingTailHooks hooks;
    MeterDecoder decoder(hooks);
    // Builds a five-digit, 22000-count DC volt reading. An overload has an infinite value and the
    // Overload flag set.
    const auto show = [&](const char *display, int counts, bool overload = false) {
        MeterReading r;
        r.display = display;
        r.unit = "V";
        r.flags = MeterReading::Dc;
        r.digitCount = 5;
        r.countRange = 22000;
        r.counts = counts;
        r.value = overload ? std::numeric_limits<double>::infinity() : counts / 1000.0;
        r.set(MeterReading::Overload, overload);
        decoder.LcdDisplayReading(r);
    };
    // The first reading resets the scale and is not counted. The remaining three give a min of
    // 12.340 and a max of 12.350.
    show("12.345", 12345);
    show("12.340", 12340);
    show("12.350", 12350);
    show("12.342", 12342);
    EXPECT_EQ(decoder.MinText(), "12.340");
    EXPECT_EQ(decoder.MaxText(), "12.350");
    show("OL", 0, true);
    // The overload's number is countRange + 1, so 22000 gives 22001. Because this is above the
    // minimum, the min text stays put.
    EXPECT_EQ(decoder.reading().ReadingNumber, 22001.0f);
    EXPECT_EQ(decoder.MinText(), "12.340");

    // Hertz on a meter whose frames say 4000 counts yet show 50.08: the
    // extremes still follow (a new unit starts them afresh).
    MeterDecoder hertz(hooks);
    for (const auto &[display, counts] : {std::pair{"50.08", 5008}, std::pair{"50.02", 5002}, std::pair{"50.06", 5006}}) {
        MeterReading r;
        r.display = display;
        r.unit = "Hz";
        r.counts = counts;
        r.value = counts / 100.0;
        hertz.LcdDisplayReading(r);
    }
    EXPECT_EQ(hertz.MinText(), "50.02");
    EXPECT_EQ(hertz.MaxText(), "50.06");
}
