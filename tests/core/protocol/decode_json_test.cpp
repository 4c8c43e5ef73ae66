// The JSON lines of the headless decoder, frame by frame, as whole objects:
// captures of each family decoded in this process through the same stream
// object `dmmlink --decode --json` runs.

#include "acquisition/DecodeStream.h"
#include "protocol/FrameEncoder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <array>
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
