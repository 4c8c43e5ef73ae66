// The JSON lines of the headless decoder, frame by frame, as whole objects:
// captures of each family decoded in this process through the same stream
// object `dmmlink --decode --json` runs.

#include "acquisition/DecodeStream.h"
#include "protocol/FrameEncoder.h"
#include "protocol/ProtocolRegistry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <random>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Every element of the panel, by its control name, in the panel's order.
const char *const kPanelElements[] = {
    "LcdFH", "LcdDa", "LcdDb", "LcdDc", "LcdDd", "LcdP1", "LcdP2", "LcdP3", "LcdAuto",
    "LCDRS", "LCD232C", "LcdAC", "LcdDc1", "LCDBF", "LCDHold", "LCDRec", "LCDBATT", "LcdRPM",
    "LCDTRMST", "LCDTRMS", "LCDBT", "LCDCS", "LCDFS", "LCDDI", "LCDFm", "LCDM1", "LCDk",
    "LCDHz", "LCDohm", "LCDu", "Lcdm", "LCDn", "LcdV", "LCDA", "LCDF",
};

// The keys of a line, in the order they are written.
const char *const kKeys[] = {
    "frame", "value", "mode", "unit", "auto", "number", "visible", "captions", "min_text", "max_text",
    "min_unit", "max_unit", "bar", "scale_position", "chart_value", "alarm", "scale_reset", "kdsetup",
};

struct Expected
{
    const char *frame; // FrameHex
    const char *value, *mode, *unit, *autoText;
    std::optional<int> number;
    std::vector<const char *> shown; // every visible element; the rest are hidden
    std::array<const char *, 4> captions;
    const char *minText, *maxText, *minUnit, *maxUnit;
    std::optional<int> bar, scalePosition, chartValue;
    bool alarm = false, scaleReset = false, kdsetup = false;
};

QJsonValue orNull(const std::optional<int> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonObject objectOf(const Expected &e)
{
    QJsonObject visible;
    for (const char *name : kPanelElements) {
        bool on = false;
        for (const char *shown : e.shown)
            on = on || QByteArray(shown) == name;
        visible.insert(QLatin1String(name), on);
    }
    QJsonObject captions;
    const char *const digitLabels[4] = {"LcdDa", "LcdDb", "LcdDc", "LcdDd"};
    for (int i = 0; i < 4; ++i)
        captions.insert(QLatin1String(digitLabels[i]), QLatin1String(e.captions[i]));
    return QJsonObject{
        {"frame", QLatin1String(e.frame)},
        {"value", QLatin1String(e.value)},
        {"mode", QLatin1String(e.mode)},
        {"unit", QLatin1String(e.unit)},
        {"auto", QLatin1String(e.autoText)},
        {"number", orNull(e.number)},
        {"visible", visible},
        {"captions", captions},
        {"min_text", QLatin1String(e.minText)},
        {"max_text", QLatin1String(e.maxText)},
        {"min_unit", QLatin1String(e.minUnit)},
        {"max_unit", QLatin1String(e.maxUnit)},
        {"bar", orNull(e.bar)},
        {"scale_position", orNull(e.scalePosition)},
        {"chart_value", orNull(e.chartValue)},
        {"alarm", e.alarm},
        {"scale_reset", e.scaleReset},
        {"kdsetup", e.kdsetup},
    };
}

QByteArray hexBytes(const char *text)
{
    FrameEncoder::Bytes b;
    EXPECT_TRUE(FrameEncoder::parseHexBytes(text, b)) << text;
    return bytesOf(b);
}

QByteArray bremla(const char *frameHex)
{
    return bytesOf(FrameEncoder::encodeBremlaHex(frameHex));
}

// The capture decoded by a JSON stream in this process: its output lines.
QList<QByteArray> decodeJson(const QByteArray &capture, const std::function<void(MeterSession &)> &configure)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString capturePath = dir.filePath(QStringLiteral("capture.bin"));
    EXPECT_TRUE(writeBytes(capturePath, capture));
    QFile out(dir.filePath(QStringLiteral("out.jsonl")));
    EXPECT_TRUE(out.open(QIODevice::ReadWrite));

    DecodeStream stream(DecodeStream::Format::Json, out.handle());
    configure(stream.session());
    QString error;
    EXPECT_TRUE(stream.run(capturePath, &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    out.seek(0);
    const QByteArray all = out.readAll();
    EXPECT_TRUE(all.isEmpty() || all.endsWith('\n'));
    QList<QByteArray> lines = all.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    EXPECT_EQ(static_cast<std::uint64_t>(lines.size()), stream.linesWritten());
    return lines;
}

// Each line is one object, keys in their order, equal to the expected one.
void expectLines(const QList<QByteArray> &lines, const std::vector<Expected> &expected)
{
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QByteArray &line = lines[static_cast<qsizetype>(i)];
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        ASSERT_EQ(parseError.error, QJsonParseError::NoError) << "line " << i << ": " << line.constData();
        ASSERT_TRUE(doc.isObject()) << line.constData();
        const QJsonObject want = objectOf(expected[i]);
        EXPECT_EQ(doc.object(), want) << "frame " << i << " (" << expected[i].frame << ")\n got:  " << line.constData()
                                      << "\n want: " << QJsonDocument(want).toJson(QJsonDocument::Compact).constData();
        qsizetype at = 0;
        for (const char *key : kKeys) {
            const qsizetype found = line.indexOf(QByteArray("\"") + key + "\":", at);
            EXPECT_GE(found, at) << key << " out of order in " << line.constData();
            at = std::max(at, found);
        }
    }
}

const std::array<const char *, 4> kBlankCaptions{"", "", "", ""};

} // namespace

// The worked frames, both overloads, a change of unit (scale reset, the
// min/max captions keeping the old texts beside the new unit for a frame), a
// frame without a number (the tail skipped: nothing but the panel moves),
// and the frequency switch on and off (the face redrawn once each way).
TEST(DecodeJson, FamilyAFramesGiveTheWholeDisplayState)
{
    QByteArray capture;
    for (const char *frame : {
             "17 28 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0", // -1.234 V DC AUTO, RS-232
             "17 28 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0", // the same again
             "12 20 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0", // 0.L MΩ
             "12 28 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0", // -0.L MΩ
             "12 20 30 40 50 60 70 80 90 A0 B0 C0 D0 E0", // every digit dark
             "15 28 35 4D 5B 61 7F 82 97 A0 B0 C0 D6 E0", // volt and hertz, AUTO bit clear
             "15 28 35 4D 5B 61 7F 82 97 A0 B0 C0 D6 E0",
             "17 28 35 4D 5B 61 7F 82 97 A0 B0 C0 D4 E0", // hertz off again
             "1A 20 35 4D 5B 61 7F 82 97 A0 B8 C0 D4 E0", // 1.234 mV AC
         })
        capture += hexBytes(frame);

    const std::vector<const char *> dcVolts{"LcdFH", "LcdDa", "LcdDb", "LcdDc", "LcdDd", "LcdP1",
                                            "LcdAuto", "LCDRS", "LCD232C", "LcdV"};
    const std::vector<const char *> megohm{"LcdDa", "LcdDb", "LcdDc", "LcdDd", "LcdP2", "LcdAuto", "LCDM1", "LCDohm"};
    std::vector<const char *> negativeMegohm = megohm;
    negativeMegohm.push_back("LcdFH");
    const std::vector<const char *> hertz{"LcdFH", "LcdDa", "LcdDb", "LcdDc", "LcdDd", "LcdP1",
                                          "LCDRS", "LCD232C", "LcdV", "LCDHz"};
    const std::array<const char *, 4> digits1234{"1", "2", "3", "4"};
    const std::array<const char *, 4> overload{"", "0", "@", ""};

    const std::vector<Expected> expected = {
        {"785DB1F2700040", "-1.234", "DC", "V", "AUTO", -1234, dcVolts, digits1234,
         "", "", "V", "V", 12, 277, -1234, false, true, false},
        {"785DB1F2700040", "-1.234", "DC", "V", "AUTO", -1234, dcVolts, digits1234,
         "-1.234", "-1.234", "V", "V", 12, 277, -1234, false, false, false},
        {"2007DE80002400", "0.L", "", "M*", "AUTO", 4001, megohm, overload,
         "-1.234", "-1.234", "M*", "M*", 40, 800, 4000, false, true, false},
        {"2807DE80002400", "-0.L", "", "M*", "AUTO", -4001, negativeMegohm, overload,
         "-0.L", "-0.L", "M*", "M*", 40, 0, -4000, false, false, false},
        {"20000000000000", "", "", "", "AUTO", std::nullopt, {"LcdDa", "LcdDb", "LcdDc", "LcdDd", "LcdAuto"},
         kBlankCaptions, "-0.L", "-0.L", "M*", "M*", std::nullopt, std::nullopt, std::nullopt, false, false, false},
        {"585DB1F2700060", "-1.234", "DC", "VHz", "AUTO", -1234, hertz, digits1234,
         "-0.L", "-0.L", "VHz", "VHz", 12, 277, -1234, false, true, true},
        {"585DB1F2700060", "-1.234", "DC", "VHz", "AUTO", -1234, hertz, digits1234,
         "-1.234", "-1.234", "VHz", "VHz", 12, 277, -1234, false, false, false},
        {"785DB1F2700040", "-1.234", "DC", "V", "AUTO", -1234, dcVolts, digits1234,
         "-1.234", "-1.234", "V", "V", 12, 277, -1234, false, true, true},
        {"A05DB1F2708040", "1.234", "AC", "mV", "AUTO", 1234,
         {"LcdDa", "LcdDb", "LcdDc", "LcdDd", "LcdP1", "LcdAuto", "LcdAC", "LCDTRMST", "LCDTRMS", "Lcdm", "LcdV"},
         digits1234, "-1.234", "-1.234", "mV", "mV", 12, 523, 1234, false, true, false},
    };
    expectLines(decodeJson(capture, [](MeterSession &s) { s.setFamily(MeterSession::Family::A); }), expected);
}

// Family B: the worked frames of the standard tables, a minus, an overload
// with its blanked outer digits, a change to kilo-ohms, a frame whose
// hexadecimal digit is no number, the frequency override (family B never
// redraws the face) and leading zeros blanked with the bar at 1.
TEST(DecodeJson, FamilyBFramesGiveTheWholeDisplayState)
{
    QByteArray capture = hexBytes("36 37 0D"); // the tail of a frame: dropped
    for (const char *frame : {"A13999B00AD", "A13999B40AD", "A13999B10AD", "A33999300AD", "A1A234B00AD",
                              "A21234B018D", "A40012B00AD"})
        capture += bremla(frame);

    const std::vector<const char *> line{"LcdDc1", "LcdAuto", "LCDRS", "LCD232C"};
    auto with = [&line](std::vector<const char *> more) {
        more.insert(more.end(), line.begin(), line.end());
        return more;
    };
    const std::array<const char *, 4> digits3999{"3", "9", "9", "9"};

    const std::vector<Expected> expected = {
        {"A13999B00AD", "3.999", "DC", "V", "AUTO", 3999, with({"LcdDa", "LcdDb", "LcdDc", "LcdDd", "LcdP1", "LcdV"}),
         digits3999, "", "", "V", "V", 39, 799, 3999, false, true, false},
        {"A13999B40AD", "-3.999", "DC", "V", "AUTO", -3999,
         with({"LcdFH", "LcdDa", "LcdDb", "LcdDc", "LcdDd", "LcdP1", "LcdV"}), digits3999,
         "-3.999", "-3.999", "V", "V", 39, 1, -3999, false, false, false},
        {"A13999B10AD", ".0L", "DC", "V", "AUTO", 4001, with({"LcdDb", "LcdDc", "LcdP1", "LcdV"}),
         {"3", "0", "@", "9"}, "-3.999", ".0L", "V", "V", 40, 800, 4000, false, false, false},
        {"A33999300AD", "399.9", "DC", "k*", "AUTO", 3999,
         with({"LcdDa", "LcdDb", "LcdDc", "LcdDd", "LcdP3", "LCDohm", "LCDk"}), digits3999,
         "-3.999", ".0L", "k*", "k*", 39, 799, 3999, false, true, false},
        {"A1A234B00AD", "A.234", "DC", "V", "AUTO", std::nullopt,
         with({"LcdDa", "LcdDb", "LcdDc", "LcdDd", "LcdP1", "LcdV"}), {"A", "2", "3", "4"},
         "-3.999", ".0L", "k*", "k*", std::nullopt, std::nullopt, std::nullopt, false, false, false},
        {"A21234B018D", "123.4", "DC", "kHz", "MANU", 1234,
         {"LcdDa", "LcdDb", "LcdDc", "LcdDd", "LcdP3", "LCDk", "LCDHz", "LcdDc1", "LCDRS", "LCD232C"},
         {"1", "2", "3", "4"}, "-3.999", ".0L", "kHz", "kHz", 12, 523, 1234, false, true, false},
        {"A40012B00AD", "0012", "DC", "V", "AUTO", 12, with({"LcdDc", "LcdDd", "LcdV"}), {"0", "0", "1", "2"},
         "-3.999", ".0L", "V", "V", 1, 401, 12, false, true, false},
    };
    expectLines(decodeJson(capture, [](MeterSession &s) { s.setFamily(MeterSession::Family::B); }), expected);
}

namespace {

QByteArray textBytes(const char *text)
{
    return QByteArray(text);
}

// The capture decoded by a stream in this process, the session on `protocol`.
QList<QByteArray> decodeOther(const QByteArray &capture, const char *protocol, DecodeStream::Format format)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString capturePath = dir.filePath(QStringLiteral("capture.bin"));
    EXPECT_TRUE(writeBytes(capturePath, capture));
    QFile out(dir.filePath(QStringLiteral("out")));
    EXPECT_TRUE(out.open(QIODevice::ReadWrite));
    DecodeStream stream(format, out.handle());
    const Protocol *p = ProtocolRegistry::instance().protocol(protocol);
    EXPECT_NE(p, nullptr) << protocol;
    if (p)
        stream.session().setProtocol(*p);
    QString error;
    EXPECT_TRUE(stream.run(capturePath, &error)) << error.toStdString();
    out.seek(0);
    QList<QByteArray> lines = out.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    EXPECT_EQ(static_cast<std::uint64_t>(lines.size()), stream.linesWritten());
    return lines;
}

} // namespace

// Another protocol's frame: the reading as the meter shows it. The value
// keeps the display's decimals and the sign of a shown zero, an overload is
// "OL" or "-OL" with its sign, a display without a number is null; the tail
// (bar, needle, chart) runs on the meter's own count range.
TEST(DecodeJson, OtherProtocolsGiveTheReadingItself)
{
    // UT61E frames (es519xx): range, five digits, function, status bytes.
    const char *frames[] = {
        "012345;000:0\r\n", // 1.2345 V DC AUTO
        "112345;400:0\r\n", // -12.345 V
        "000000;400:0\r\n", // -0.0000 V
        "000000;100:0\r\n", // OL
        "000000;500:0\r\n", // -OL
        "012345?00060\r\n", // 12.345 mA AC (the µA/mA jack's range 0)
    };
    QByteArray capture;
    for (const char *f : frames)
        capture += textBytes(f);
    const QList<QByteArray> lines = decodeOther(capture, "es519xx", DecodeStream::Format::Json);
    ASSERT_EQ(lines.size(), 6);

    struct Want
    {
        const char *display;
        const char *valueText; // the value as written, or "null"
        const char *unit;
        int prefix;
        const char *quantity;
        bool ac, dc, autoRange, overload;
    };
    const Want want[] = {
        {"1.2345", "1.2345", "V", 0, "voltage", false, true, true, false},
        {"-12.345", "-12.345", "V", 0, "voltage", false, true, true, false},
        {"-0.0000", "-0.0000", "V", 0, "voltage", false, true, true, false},
        {"", "\"OL\"", "V", 0, "voltage", false, true, true, true},
        {"", "\"-OL\"", "V", 0, "voltage", false, true, true, true},
        {"12.345", "12.345", "A", -3, "current", true, false, true, false},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        QJsonParseError parseError;
        const QJsonObject o = QJsonDocument::fromJson(lines[i], &parseError).object();
        ASSERT_EQ(parseError.error, QJsonParseError::NoError);
        const Want &w = want[i];
        EXPECT_EQ(o.value("frame").toString().toLatin1(), QByteArray(frames[i]).toHex().toUpper());
        if (*w.display)
            EXPECT_EQ(o.value("display").toString(), QLatin1String(w.display));
        EXPECT_TRUE(lines[i].contains(QByteArray(",\"value\":") + w.valueText + ",")) << w.valueText;
        EXPECT_EQ(o.value("unit").toString(), QLatin1String(w.unit));
        EXPECT_EQ(o.value("prefix").toInt(), w.prefix);
        EXPECT_EQ(o.value("quantity").toString(), QLatin1String(w.quantity));
        EXPECT_EQ(o.value("ac").toBool(), w.ac);
        EXPECT_EQ(o.value("dc").toBool(), w.dc);
        const QJsonObject flags = o.value("flags").toObject();
        EXPECT_EQ(flags.value("auto").toBool(), w.autoRange);
        EXPECT_EQ(flags.value("overload").toBool(), w.overload);
        for (const char *key : {"hold", "rel", "min", "max", "diode", "beep", "low_battery", "peak", "avg"})
            EXPECT_FALSE(flags.value(QLatin1String(key)).toBool()) << key;
        EXPECT_EQ(o.value("count_range").toInt(), 22000);
        EXPECT_EQ(o.value("secondary").toArray().size(), 0);
        for (const char *key : {"bar", "scale_position", "chart_value", "alarm", "scale_reset", "kdsetup", "min_text"})
            EXPECT_TRUE(o.contains(QLatin1String(key))) << key;
    }
    // 1.2345 V of 22000 counts: the bar and the chart on their 4000-count
    // scale, as a 4000-count meter's 0.2245 V would be.
    EXPECT_EQ(QJsonDocument::fromJson(lines[0]).object().value("chart_value").toInt(), 12345 * 4000 / 22000);

    // The text lines keep their shape: value, mode, unit, auto, count.
    const QList<QByteArray> text = decodeOther(capture, "es519xx", DecodeStream::Format::Text);
    ASSERT_EQ(text.size(), 6);
    EXPECT_EQ(text[0], "1.2345\tDC\tV\tAUTO\t12345");
    EXPECT_EQ(text[1], "-12.345\tDC\tV\tAUTO\t-12345");
    EXPECT_EQ(text[5], "12.345\tAC\tmA\tAUTO\t12345");
}

// A meter with more displays: each further display in "secondary", with
// its own digits, unit, prefix, mode and flags, as the decoder read them.
TEST(DecodeJson, SecondaryDisplaysFollowTheMainOne)
{
    const ProtocolEncoder *encoder = ProtocolRegistry::instance().encoder("metex14-4packet");
    ASSERT_NE(encoder, nullptr);
    std::mt19937 rng(23);
    QByteArray capture;
    std::vector<MeterReading> readings;
    while (readings.size() < 20) {
        const ProtocolEncoder::Bytes f = encoder->randomFrame(rng);
        MeterReading r;
        if (!encoder->protocol().decode(f, r))
            continue;
        readings.push_back(r);
        capture += bytesOf(f);
    }
    const QList<QByteArray> lines = decodeOther(capture, "metex14-4packet", DecodeStream::Format::Json);
    ASSERT_EQ(lines.size(), 20);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const QJsonArray secondary = QJsonDocument::fromJson(lines[i]).object().value("secondary").toArray();
        const MeterReading &r = readings[static_cast<std::size_t>(i)];
        ASSERT_EQ(secondary.size(), 3);
        for (int k = 0; k < 3; ++k) {
            const QJsonObject s = secondary[k].toObject();
            const MeterReading &d = r.secondary[static_cast<std::size_t>(k)];
            EXPECT_EQ(s.value("display").toString().toStdString(), d.display);
            EXPECT_EQ(s.value("unit").toString().toStdString(), d.unit);
            EXPECT_EQ(s.value("prefix").toInt(), d.prefix);
            const char *mode = d.has(MeterReading::Ac) ? (d.has(MeterReading::Dc) ? "AC+DC" : "AC")
                                                       : (d.has(MeterReading::Dc) ? "DC" : "");
            EXPECT_EQ(s.value("mode").toString(), QLatin1String(mode));
            EXPECT_EQ(s.value("flags").toObject().value("overload").toBool(), d.has(MeterReading::Overload));
            EXPECT_EQ(s.value("flags").toObject().value("min").toBool(), d.has(MeterReading::Min));
            if (std::isfinite(d.value))
                EXPECT_DOUBLE_EQ(s.value("value").toDouble(), d.value);
            else if (d.has(MeterReading::Overload))
                EXPECT_TRUE(s.value("value").isString());
            else
                EXPECT_TRUE(s.value("value").isNull());
        }
    }
}
