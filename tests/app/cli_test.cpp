/*
 * Checks the command-line parser and the built program's behaviour at its edges. parse() calls
 * parseCommandLine with a program name in front, and the tests read the result's ok(), error,
 * notes and options: the mode, the four port devices, the model boxes, the decode family,
 * protocol, source, limits and output form, and the log-table path. Every refusal must fit on one
 * line. The process tests start the program from DMM_BUILD_DIR and check its exit status, its
 * streams and, for --list-models, the printed table.
 */
#include "app/CommandLine.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

ParsedCommandLine parse(const QStringList &args)
{
    // parseCommandLine reads the first entry as the program name, so the options start at the
    // second.
    return parseCommandLine(QStringList{QStringLiteral("dmmlink")} + args);
}

} // namespace

TEST(CommandLine, NoOptionsOpensTheWindowAsTheStoredLayoutSays)
{
    const auto p = parse({});
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.options.mode, Options::Window);
    EXPECT_TRUE(p.options.model.isChecked(ModelBox::IFRendo));
    // With no --port given, all four port devices are empty.
    for (const QString &port : p.options.ports)
        EXPECT_TRUE(port.isEmpty());
    EXPECT_FALSE(p.options.quitAfterFirstPaint);
}

TEST(CommandLine, ReadsEveryOption)
{
    // Both spellings, --port N=DEVICE and --port=N=DEVICE, are mixed here; --model takes a comma
    // list matched in any case.
    const auto p = parse({"--port", "1=/dev/ttyUSB0", "--port=3=/dev/pts/7", "--port", "4=/dev/a=b",
                          "--model", "Fennox,ifPARDO", "--quit-after-first-paint"});
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    // ports is 0-based: --port 1 fills ports[0], and port 2, which is not given, stays empty.
    EXPECT_EQ(p.options.ports[0], "/dev/ttyUSB0");
    EXPECT_TRUE(p.options.ports[1].isEmpty());
    EXPECT_EQ(p.options.ports[2], "/dev/pts/7");
    EXPECT_EQ(p.options.ports[3], "/dev/a=b"); // only the first "=" separates
    EXPECT_TRUE(p.options.model.isChecked(ModelBox::IFFennox));
    EXPECT_TRUE(p.options.model.isChecked(ModelBox::IFPardo));
    EXPECT_FALSE(p.options.model.isChecked(ModelBox::IFRendo));
    EXPECT_TRUE(p.options.quitAfterFirstPaint);

    const auto d = parse({"--decode", "B", "capture.bin", "--model=bremla"});
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.options.mode, Options::Decode);
    EXPECT_EQ(d.options.decodeFamily, 'B');
    EXPECT_EQ(d.options.decodeSource, "capture.bin");

    const auto stdinDecode = parse({"--decode", "a"});
    ASSERT_TRUE(stdinDecode.ok());
    // The family letter is taken in any case and stored in upper case; with no source given,
    // standard input ("-") is read.
    EXPECT_EQ(stdinDecode.options.decodeFamily, 'A');
    EXPECT_EQ(stdinDecode.options.decodeSource, "-");
    EXPECT_EQ(parse({"--decode", "a", "-"}).options.decodeSource, "-");
    // After "--" the next argument is the source, even though it looks like an option.
    EXPECT_EQ(parse({"--decode", "a", "--", "--odd-name"}).options.decodeSource, "--odd-name");

    // The limits take the limit fields' rules: N alarms from N on (limit
    // N - 1), a lone sign is 0; each given is checked.
    const auto limits = parse({"--decode", "a", "--json", "--upper", "1250", "--lower", "-30", "cap.bin"});
    ASSERT_TRUE(limits.ok()) << limits.error.toStdString();
    EXPECT_TRUE(limits.options.decodeJson);
    EXPECT_EQ(limits.options.decodeSource, "cap.bin");
    // Worked: --upper 1250 is kept as 1249 and --lower -30 as -31, each one below the number
    // given, and each limit that is given turns active.
    EXPECT_EQ(limits.options.decodeLimits.upper, 1249.0f);
    EXPECT_TRUE(limits.options.decodeLimits.upperActive);
    EXPECT_EQ(limits.options.decodeLimits.lower, -31.0f);
    EXPECT_TRUE(limits.options.decodeLimits.lowerActive);
    const auto upperOnly = parse({"--decode=b", "--upper=+"});
    ASSERT_TRUE(upperOnly.ok()) << upperOnly.error.toStdString();
    EXPECT_FALSE(upperOnly.options.decodeJson);
    EXPECT_EQ(upperOnly.options.decodeLimits.upper, 0.0f);
    EXPECT_TRUE(upperOnly.options.decodeLimits.upperActive);
    EXPECT_FALSE(upperOnly.options.decodeLimits.lowerActive);
    // An upper limit alone leaves the lower one inactive, at the value this test expects as its
    // default, -4002.
    EXPECT_EQ(upperOnly.options.decodeLimits.lower, -4002.0f);
    // 99999999, eight digits, is still taken and becomes 99999998; 100000000 is refused further
    // down.
    EXPECT_EQ(parse({"--decode", "a", "--upper", "99999999"}).options.decodeLimits.upper, 99999998.0f);
    const auto autoJson = parse({"--decode", "auto", "--json", "--lower", "-"});
    ASSERT_TRUE(autoJson.ok()) << autoJson.error.toStdString();
    EXPECT_TRUE(autoJson.options.decodeAuto && autoJson.options.decodeJson);
    EXPECT_EQ(autoJson.options.decodeLimits.lower, 0.0f);
    // The lower limit accepts the smallest 32-bit int, -2147483648, while 2147483648 for the upper
    // limit is refused below.
    EXPECT_EQ(parse({"--decode", "a", "--lower", "-2147483648"}).options.decodeLimits.lower, -2147483649.0f);

    const auto create = parse({"--create-log-table", "log.db"});
    ASSERT_TRUE(create.ok());
    EXPECT_EQ(create.options.mode, Options::CreateLogTable);
    EXPECT_EQ(create.options.createLogTablePath, "log.db");

    EXPECT_EQ(parse({"--version"}).options.mode, Options::Version);
    const auto menu = parse({"--from-menu"});
    ASSERT_TRUE(menu.ok());
    EXPECT_EQ(menu.options.mode, Options::Window);
    EXPECT_TRUE(menu.options.fromMenu);
    EXPECT_FALSE(p.options.fromMenu);
    // A help flag sets the Help mode even when it follows --decode.
    EXPECT_EQ(parse({"--decode", "a", "-h"}).options.mode, Options::Help);
}

TEST(CommandLine, RefusesBadOptionsWithOneLine)
{
    // Each entry must fail on its own. The groups cover unknown options, malformed --port values,
    // bad model lists, options missing their value, modes given together, doubled options, and
    // limits given without --decode or outside the numbers the limit fields take.
    const QStringList bad[] = {
        {"--bogus"}, {"-x"}, {"stray"}, {"--port"}, {"--port", "5=/dev/ttyS4"}, {"--port", "0=/dev/x"},
        {"--port", "/dev/ttyS0"}, {"--port", "1="}, {"--port", "x=/dev/ttyS0"}, {"--model", "nosuch"},
        {"--model", "rendo,,bremla"}, {"--model"}, {"--decode"}, {"--decode", "c"},
        {"--decode", "a", "one", "two"}, {"--create-log-table"}, {"--create-log-table", ""},
        {"--decode", "a", "--create-log-table", "x.db"}, {"--help=yes"},
        // N is one digit from 1 to 4 straight before "=", and a device follows.
        {"--port", " 1=/dev/x"}, {"--port", "+1=/dev/x"}, {"--port", "1 =/dev/x"}, {"--port", "01=/dev/x"},
        {"--port", "1"}, {"--port="}, {"--port", "=/dev/x"},
        // An option given twice would silently lose one of its values.
        {"--port", "1=/dev/x", "--port", "1=/dev/y"}, {"--port", "2=/dev/x", "--port=2=/dev/x"},
        {"--model", "rendo", "--model", "bremla"}, {"--model=rendo", "--model", "rendo"},
        {"--create-log-table", "a.db", "--create-log-table", "b.db"}, {"--decode", "a", "--decode", "a"},
        {"--quit-after-first-paint", "--quit-after-first-paint"}, {"--version", "--version"},
        {"-h", "--help"}, {"--from-menu", "--decode", "a"}, {"--create-log-table", "x.db", "--from-menu"},
        {"--from-menu", "--from-menu"},
        // --json and the limits belong to --decode, and take the fields' numbers only.
        {"--json"}, {"--upper", "10"}, {"--lower=10"}, {"--decode", "a", "--json", "--json"},
        {"--decode", "a", "--upper"}, {"--decode", "a", "--upper", ""}, {"--decode", "a", "--upper", "100000000"},
        {"--decode", "a", "--lower", "12x"}, {"--decode", "a", "--lower", " 12"}, {"--decode", "a", "--upper", "1.5"},
        {"--decode", "a", "--upper", "2147483648"}, {"--decode", "a", "--upper", "1", "--upper", "2"},
    };
    for (const QStringList &args : bad) {
        const auto p = parse(args);
        EXPECT_FALSE(p.ok()) << args.join(' ').toStdString();
        // A refusal is one line with no newline inside, as the program prints it.
        EXPECT_FALSE(p.error.contains('\n')) << p.error.toStdString();
    }
    EXPECT_TRUE(parse({"--model", "nosuch"}).error.contains("nosuch"));
    // For --bogus=1 the error quotes only the option name, without its value.
    EXPECT_TRUE(parse({"--bogus=1"}).error.contains("'--bogus'")) << parse({"--bogus=1"}).error.toStdString();
    EXPECT_TRUE(parse({"-x"}).error.contains("'-x'"));
    // A doubled port names its port number in the message.
    EXPECT_TRUE(parse({"--port", "1=/dev/x", "--port", "1=/dev/y"}).error.contains("--port 1"));
    EXPECT_TRUE(parse({"--model", "a", "--model", "b"}).error.contains("--model"));
    EXPECT_TRUE(parse({"--decode", "a", "--upper", "100000000"}).error.contains("100000000"));
}

// Different ports may each be given once, in either spelling, in any order,
// and options may follow the source of --decode.
TEST(CommandLine, EveryPortOnceInAnySpelling)
{
    // Options after the decode source still parse, and ports given out of order land at their
    // numbers.
    const auto p = parse({"--port=4=/dev/ttyUSB3", "--decode", "a", "cap.bin", "--port", "2=/dev/ttyACM0",
                          "--port", "1=/dev/ttyS9", "--port=3=/dev/pts/1"});
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    EXPECT_EQ(p.options.decodeSource, "cap.bin");
    const QString expected[4] = {"/dev/ttyS9", "/dev/ttyACM0", "/dev/pts/1", "/dev/ttyUSB3"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.options.ports[i], expected[i]) << "port " << i + 1;
}

// A device that is no absolute path would be opened relative to wherever
// the program runs: a bare name is one in /dev, a relative path is taken
// from the current folder, and a note says which; absolute ones pass as
// they are, without a word.
TEST(CommandLine, ARelativePortDeviceIsReadAsAPathAndSaidSo)
{
    const struct
    {
        const char *value;
        QString device;
    } cases[] = {
        {"1=ttyUSB0", "/dev/ttyUSB0"},
        {"2=pts/3", QDir::current().absoluteFilePath("pts/3")},
        {"3=./meter", QDir::current().absoluteFilePath("meter")},
        {"4=/dev/ttyACM0", "/dev/ttyACM0"},
    };
    for (const auto &c : cases) {
        const auto p = parse({"--port", c.value});
        ASSERT_TRUE(p.ok()) << c.value;
        // The port number is the value's first character, a digit from 1 to 4.
        const int n = c.value[0] - '0';
        EXPECT_EQ(p.options.ports[n - 1], c.device) << c.value;
        // Where the part after "N=" already equals the expected device (the absolute case), no
        // note is made; otherwise exactly one note names the device used.
        if (QString::fromLatin1(c.value).mid(2) == c.device) {
            EXPECT_TRUE(p.notes.isEmpty()) << c.value;
        } else {
            ASSERT_EQ(p.notes.size(), 1) << c.value;
            EXPECT_TRUE(p.notes.first().contains(c.device)) << p.notes.first().toStdString();
        }
    }
}

TEST(CommandLine, ProgramExitsWithStatusTwoOnBadOptionsAndZeroOnHelp)
{
    // DMM_BUILD_DIR must point at the build tree for the process tests to find the program.
    const QString program = qEnvironmentVariable("DMM_BUILD_DIR") + "/src/dmmlink";
    QProcess proc;
    // Port 9 lies outside 1 to 4, so the option is refused and the status must be 2.
    proc.start(program, {"--port", "9=/dev/null"});
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitCode(), 2);
    const QByteArray err = proc.readAllStandardError();
    EXPECT_TRUE(err.startsWith("dmmlink: ")) << err.constData();
    EXPECT_EQ(err.count('\n'), 1);

    // A doubled option is refused before anything is written.
    QTemporaryDir dir;
    proc.start(program, {"--create-log-table", dir.filePath("a.db"), "--create-log-table", dir.filePath("b.db")});
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitCode(), 2);
    EXPECT_EQ(proc.readAllStandardError().count('\n'), 1);
    // The temporary folder stays empty: no log table was created before the refusal.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    proc.start(program, {"--help"});
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitCode(), 0);
    // Help goes to standard output and exits with 0.
    EXPECT_TRUE(proc.readAllStandardOutput().contains("--port N=DEVICE"));
}

// Without a display the window cannot start: one line that says so (and
// that --decode needs none), status 1, never Qt's abort.
TEST(CommandLine, WithoutADisplayTheWindowEndsWithOneLine)
{
    struct Case
    {
        const char *display; // nullptr: not set
        const char *expected;
    };
    const Case cases[] = {
        {nullptr, "DISPLAY is not set"},
        {":65534", "cannot connect to the display :65534"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display ? c.display : "unset");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // All three variables are removed, so only the case's DISPLAY setting reaches the program.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (c.display)
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        QTemporaryDir dir;
        QProcess proc;
        proc.setProcessEnvironment(env);
        proc.setWorkingDirectory(dir.path());
        proc.start(qEnvironmentVariable("DMM_BUILD_DIR") + "/src/dmmlink", {});
        ASSERT_TRUE(proc.waitForFinished(30000));
        // A normal exit with code 1 rules out a crash or abort.
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(proc.exitCode(), 1);
        const QByteArray err = proc.readAllStandardError();
        EXPECT_EQ(err.count('\n'), 1) << err.constData();
        EXPECT_TRUE(err.startsWith("dmmlink: ")) << err.constData();
        EXPECT_TRUE(err.contains(c.expected)) << err.constData();
        // The line also points to --decode, which works without a display.
        EXPECT_TRUE(err.contains("--decode")) << err.constData();
    }
}

// --decode and --model take any id of the registry; the older spellings
// keep their meaning. A family's model is that family with its boxes, any
// other model or protocol its protocol, and the model is kept for its line.
TEST(CommandLine, DecodeAndModelTakeEveryRegistryId)
{
    struct Case
    {
        QStringList args;
        char family;              // when no other protocol
        const char *protocol;     // decodeProtocol
        const char *meterModel;
        bool decodeAuto;
    };
    // The columns are the arguments, then the expected decodeFamily, decodeProtocol, meterModel
    // and decodeAuto. A model id given to --decode yields that model's protocol and keeps the
    // model. A protocol id alone leaves meterModel empty. A family id or letter leaves the
    // protocol empty. "auto" sets decodeAuto and takes its model from --model. The box name IFNosk
    // is kept as the model id "nosk".
    const Case cases[] = {
        {{"--decode", "uni-t-ut61e"}, 'A', "es519xx", "uni-t-ut61e", false},
        {{"--decode", "ES519XX"}, 'A', "es519xx", "", false},
        {{"--decode=metex-m3860m", "cap.bin"}, 'A', "metex14-4packet", "metex-m3860m", false},
        {{"--decode", "ut71x", "--model", "tenma-72-7730"}, 'A', "ut71x", "tenma-72-7730", false},
        {{"--decode", "fs9922", "--model", "uni-t-ut61d"}, 'A', "fs9922", "uni-t-ut61d", false},
        {{"--decode", "family-b"}, 'B', "", "", false},
        {{"--decode", "fennox"}, 'B', "", "fennox", false},
        {{"--decode", "b", "--model", "bremla"}, 'B', "", "bremla", false},
        {{"--decode", "A"}, 'A', "", "", false},
        {{"--decode", "auto", "--model", "voltcraft-vc870"}, 'A', "", "voltcraft-vc870", true},
        {{"--model", "voltcraft-vc870"}, 'A', "", "voltcraft-vc870", false},
        {{"--model", "IFNosk"}, 'A', "", "nosk", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto p = parse(c.args);
        ASSERT_TRUE(p.ok()) << p.error.toStdString();
        EXPECT_EQ(p.options.decodeFamily, c.family);
        EXPECT_EQ(p.options.decodeProtocol, QLatin1String(c.protocol));
        EXPECT_EQ(p.options.meterModel, QLatin1String(c.meterModel));
        EXPECT_EQ(p.options.decodeAuto, c.decodeAuto);
    }
    // A family's model by --decode sets its boxes, as --model would.
    const auto fennox = parse({"--decode", "fennox"});
    EXPECT_TRUE(fennox.options.model.isChecked(ModelBox::IFFennox));
    EXPECT_FALSE(fennox.options.model.isChecked(ModelBox::IFRendo));
    // ... unless --model names the boxes itself.
    const auto boxes = parse({"--decode", "fennox", "--model", "IFFennox,IFPardo"});
    ASSERT_TRUE(boxes.ok()) << boxes.error.toStdString();
    EXPECT_TRUE(boxes.options.model.isChecked(ModelBox::IFPardo));
    // Another protocol's model leaves the boxes as stored.
    EXPECT_TRUE(parse({"--model", "uni-t-ut61b"}).options.model.isChecked(ModelBox::IFRendo));

    EXPECT_EQ(parse({"--list-models"}).options.mode, Options::ListModels);

    // Refused here are unknown or empty ids, a --model whose protocol differs from the one
    // --decode names, a model id mixed with family names, an incomplete id, and a doubled
    // --list-models.
    const QStringList bad[] = {
        {"--decode", "nosuch"}, {"--decode", ""}, {"--decode", "uni-t-ut61e", "--model", "uni-t-ut71b"},
        {"--decode", "es519xx", "--model", "voltcraft-vc870"}, {"--decode", "nosk", "--model", "bremla"},
        {"--model", "uni-t-ut61e,rendo"}, {"--model", "uni-t-ut61"}, {"--list-models", "--list-models"},
    };
    for (const QStringList &args : bad) {
        const auto p = parse(args);
        EXPECT_FALSE(p.ok()) << args.join(' ').toStdString();
        EXPECT_FALSE(p.error.contains('\n')) << p.error.toStdString();
    }
    // An unknown id points the user to --list-models.
    EXPECT_TRUE(parse({"--decode", "nosuch"}).error.contains("--list-models"));
    EXPECT_TRUE(parse({"--decode", "es519xx", "--model", "voltcraft-vc870"}).error.contains("vc870"));
}

// --list-models: a heading and one line per model, each with its id, maker,
// model, protocol and line, status 0.
TEST(CommandLine, ListModelsPrintsEveryModel)
{
    QProcess proc;
    proc.start(qEnvironmentVariable("DMM_BUILD_DIR") + "/src/dmmlink", {"--list-models"});
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitCode(), 0);
    EXPECT_TRUE(proc.readAllStandardError().isEmpty());
    const QList<QByteArray> lines = proc.readAllStandardOutput().split('\n');
    // The id must be followed by a space, so it is not confused with a longer id that begins the
    // same way; simplified() folds the column padding to single spaces.
    const auto lineOf = [&lines](const QByteArray &id) -> QByteArray {
        for (const QByteArray &line : lines)
            if (line.startsWith(id + ' '))
                return line.simplified();
        return {};
    };
    // Each line holds the id, maker, model, protocol, speed and line settings, in that order.
    EXPECT_EQ(lineOf("uni-t-ut61e"), "uni-t-ut61e UNI-T UT61E es519xx 19200 7O1");
    EXPECT_EQ(lineOf("metex-me31"), "metex-me31 Metex ME-31 metex14 600 7N2");
    EXPECT_EQ(lineOf("voltcraft-vc870"), "voltcraft-vc870 Voltcraft VC-870 vc870 9600 8N1");
    EXPECT_EQ(lineOf("fennox"), "fennox Fennox Fennox family-b 19200 8N1");
    EXPECT_EQ(lineOf("rendo"), "rendo Pellmo Rendo family-a 2400 8N1");
    // Every id the command line takes is listed.
    for (const char *id : {"uni-t-ut61b", "uni-t-ut71e", "tenma-72-9380a", "peaktech-4390a", "voltcraft-me42",
                           "sparkfun-70c", "vintra", "gorlap"})
        EXPECT_FALSE(lineOf(id).isEmpty()) << id;
}
