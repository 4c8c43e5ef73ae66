/*
 * Turns the program's arguments into Options, an error message and notes on how device names were
 * read. parseCommandLine declares every option and lets parseOptions reject malformed input first.
 * It then hands each value to a helper in a fixed order (ports, model, log table path, decode,
 * link, limits), checks which options may be combined, and finally picks the mode. The first
 * failure fills the error and returns the result as far as it got. commandLineHelp builds the
 * usage text, with the model names filled in.
 */
#include "app/CommandLine.h"

#include "protocol/ProtocolRegistry.h"

#include "base/OptionRules.h"
#include "protocol/ProtocolRegistry.h"

#include <QCommandLineParser>
#include <QDir>

namespace {

QString modelNamesHint()
{
    // Drops the first two characters of each model box name and lowers the rest, so a box named
    // IFRendo would be listed as rendo, the form --model takes.
    QStringList names;
    for (int i = 0; i < kModelBoxCount; ++i)
        names << QString::fromLatin1(modelBoxInfo(static_cast<ModelBox>(i)).name).mid(2).toLower();
    return names.join(QLatin1String(", "));
}

// N=DEVICE: N is exactly one digit from 1 to 4, straight before the "=".
// A bare name (ttyUSB0) is a device in /dev, and a relative path is taken
// from the current folder, each said in a note: the serial driver would
// otherwise open a file of that name wherever the program happens to run.
bool parsePort(const QString &value, Options &options, QString &error, QStringList &notes)
{
    // The empty check keeps at(0) from being called on an empty value, and size() < 2 keeps at(1)
    // in range.
    const QChar digit = value.isEmpty() ? QChar() : value.at(0);
    if (value.size() < 2 || digit < QLatin1Char('1') || digit > QLatin1Char('4') || value.at(1) != QLatin1Char('=')) {
        error = QStringLiteral("--port needs N=DEVICE with N from 1 to 4, not '%1'").arg(value);
        return false;
    }
    // The first character is one of 1 to 4, so n - 1 indexes ports from 0 to 3.
    const int n = digit.digitValue();
    const QString device = value.mid(2);
    if (device.isEmpty()) {
        error = QStringLiteral("--port %1= names no device").arg(n);
        return false;
    }
    // A port already holding a path was given before.
    if (!options.ports[n - 1].isEmpty()) {
        error = QStringLiteral("--port %1 given more than once").arg(n);
        return false;
    }
    // "2=ttyUSB0" becomes /dev/ttyUSB0, while "2=dev/x" is resolved against the current folder and
    // cleaned. Both produce a note; an absolute path is taken as it is.
    QString path = device;
    if (!device.startsWith(QLatin1Char('/'))) {
        path = device.contains(QLatin1Char('/')) ? QDir::cleanPath(QDir::current().absoluteFilePath(device))
                                                 : QStringLiteral("/dev/") + device;
        notes << QStringLiteral("--port %1=%2 read as %3").arg(n).arg(device, path);
    }
    options.ports[n - 1] = path;
    return true;
}

// The families' protocols in the registry; --decode a and b stand for them.
char familyOf(std::string_view protocol)
{
    // Returns 0 for any other protocol, so callers can use the result as a yes or no.
    if (protocol == "family-a")
        return 'A';
    if (protocol == "family-b")
        return 'B';
    return 0;
}

// The older names as before (several boxes, each with or without "IF"); a
// single name may also be any model id of the registry. A family's model
// sets its boxes as its older name does; any other model only its id.
bool parseModel(const QString &value, Options &options, QString &error)
{
    const QStringList names = value.split(QLatin1Char(','));
    for (const QString &name : names) {
        // An empty name, as in "a,,b" or a trailing comma, fails the whole value.
        if (name.trimmed().isEmpty()) {
            error = QStringLiteral("--model needs model names separated by commas, not '%1'").arg(value);
            return false;
        }
    }
    const ProtocolRegistry &registry = ProtocolRegistry::instance();
    const QByteArray single = value.trimmed().toUtf8();
    // A lookup by id is tried only when the value is a single name.
    const MeterModel *byId = names.size() == 1 ? registry.model(std::string_view(single.constData(), single.size())) : nullptr;
    QString bad;
    const auto model = ModelVariant::fromNames(names, &bad);
    // The value passes when it names boxes, or when it is one registry id outside families A and
    // B. A family model's id that is not also a box name is refused, with the error naming what
    // fromNames could not read.
    if (!model && !(byId && !familyOf(byId->protocol))) {
        error = QStringLiteral("unknown model '%1' (models: %2, and those of --list-models)").arg(bad, modelNamesHint());
        return false;
    }
    if (model)
        options.model = *model;
    if (byId) {
        options.meterModel = QString::fromUtf8(byId->id.data(), static_cast<int>(byId->id.size()));
        // A meter no model box stands for: the window reads its protocol and line.
        if (!model)
            options.modelId = options.meterModel;
    }
    return true;
}

// --decode a|b|auto (as ever), or any protocol or model id of the registry.
// A model of family A or B is that family with the model's boxes, as
// --decode a|b --model NAME would be, unless --model names them itself.
bool parseDecode(const QString &value, bool modelGiven, Options &options, QString &error)
{
    // a, b and auto match in any case and never reach the registry.
    if (value.compare(QLatin1String("a"), Qt::CaseInsensitive) == 0) {
        options.decodeFamily = 'A';
        return true;
    }
    if (value.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0) {
        options.decodeFamily = 'B';
        return true;
    }
    if (value.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
        options.decodeAuto = true;
        return true;
    }
    const ProtocolRegistry &registry = ProtocolRegistry::instance();
    // Ids are looked up in lower case, first as a protocol and only then as a model.
    const QByteArray id = value.toLower().toUtf8();
    const std::string_view key(id.constData(), static_cast<std::size_t>(id.size()));
    std::string_view protocol;
    const MeterModel *model = nullptr;
    if (!key.empty() && registry.protocol(key)) {
        protocol = registry.protocol(key)->id();
    } else if (!key.empty() && (model = registry.model(key))) {
        protocol = model->protocol;
    } else {
        error = QStringLiteral("--decode needs a, b, auto or a protocol or model id (see --list-models), not '%1'").arg(value);
        return false;
    }
    if (const char family = familyOf(protocol)) {
        options.decodeFamily = family;
        // The model's boxes apply only when --model was not given. If the id is not also a box
        // name, options.model stays as it was.
        if (model && !modelGiven) {
            if (const auto boxes = ModelVariant::fromNames({value}))
                options.model = *boxes;
        }
    } else {
        // Any protocol other than the two families is kept by its id for a decoder of its own.
        options.decodeProtocol = QString::fromUtf8(protocol.data(), static_cast<int>(protocol.size()));
    }
    if (model) {
        const QString modelId = QString::fromUtf8(model->id.data(), static_cast<int>(model->id.size()));
        // parseModel runs before this function, so meterModel already holds the meter that --model
        // named.
        if (modelGiven && !options.meterModel.isEmpty() && options.meterModel != modelId) {
            error = QStringLiteral("--decode %1 and --model %2 name different meters").arg(value, options.meterModel);
            return false;
        }
        options.meterModel = modelId;
    }
    // A model of another protocol would set the wrong line for a device.
    if (!options.decodeProtocol.isEmpty() && !options.meterModel.isEmpty()) {
        const QByteArray chosen = options.meterModel.toUtf8();
        const MeterModel *m = registry.model(std::string_view(chosen.constData(), static_cast<std::size_t>(chosen.size())));
        if (m && m->protocol != protocol) {
            error = QStringLiteral("--model %1 speaks %2, not --decode %3")
                        .arg(options.meterModel, QString::fromUtf8(m->protocol.data(), static_cast<int>(m->protocol.size())), value);
            return false;
        }
    }
    return true;
}

// --upper N, --lower M: the limit field's rules (a number N alarms from N
// on; a lone sign is 0), and its check box checked. An empty value, which the
// field would turn into "0", is more likely a missing number here.
bool parseLimit(const QString &name, const QString &value, float &limit, bool &active, QString &error)
{
    const Limits::Outcome outcome = Limits::evaluate(value);
    // Refill means an empty value. Invalid, like any outcome not handled above, falls through to
    // the final message.
    switch (outcome.kind) {
    case Limits::Outcome::SetLimit:
        limit = outcome.limit;
        active = true;
        return true;
    case Limits::Outcome::Refill:
        error = QStringLiteral("--%1 needs a number of display counts").arg(name);
        return false;
    case Limits::Outcome::TooLarge:
        error = QStringLiteral("--%1 takes numbers below %2, not '%3'").arg(name).arg(Limits::kTooLarge).arg(value);
        return false;
    case Limits::Outcome::Invalid:
        break;
    }
    error = QStringLiteral("--%1 needs a whole number of display counts, not '%2'").arg(name, value);
    return false;
}

// An option's file, when given; an empty one is a mistake ("--NAME needs
// WHAT").
bool takePath(const QCommandLineParser &parser, const QCommandLineOption &option, const char *what, QString &path,
              QString &error)
{
    // An option that is not given leaves the path untouched and is no error.
    if (!parser.isSet(option))
        return true;
    path = parser.value(option);
    if (path.isEmpty()) {
        error = QStringLiteral("--%1 needs %2").arg(option.names().constFirst(), QLatin1String(what));
        return false;
    }
    return true;
}

// --capture FILE, --replay FILE [--speed X]: the window's link.
bool parseLink(const QCommandLineParser &parser, const QCommandLineOption &capture, const QCommandLineOption &replay,
               const QCommandLineOption &speed, Options &options, QString &error)
{
    // An empty file name is reported before the two options are checked against each other.
    if (!takePath(parser, capture, "a file", options.captureFile, error)
        || !takePath(parser, replay, "a file", options.replayFile, error))
        return false;
    if (parser.isSet(capture) && parser.isSet(replay)) {
        error = QStringLiteral("--capture records the port, which --replay replaces: use one of them");
        return false;
    }
    if (parser.isSet(speed)) {
        if (!parser.isSet(replay)) {
            error = QStringLiteral("--speed sets the pace of --replay, which is not given");
            return false;
        }
        bool ok = false;
        const double x = parser.value(speed).toDouble(&ok);
        // Written as a negated range test, so NaN fails too: "0.005", "2000" and "abc" are all
        // refused, while "1" and "0.01" pass.
        if (!ok || !(x >= 0.01 && x <= 1000.0)) {
            error = QStringLiteral("--speed needs a factor from 0.01 to 1000, not '%1'").arg(parser.value(speed));
            return false;
        }
        options.replaySpeed = x;
    }
    return true;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    ParsedCommandLine result;
    Options &options = result.options;
    QString &error = result.error;

    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption quitAfterFirstPaint(QStringLiteral("quit-after-first-paint"));
    const QCommandLineOption fromMenu(QStringLiteral("from-menu"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("N=DEVICE"));
    const QCommandLineOption model(QStringLiteral("model"), QString(), QStringLiteral("NAME[,NAME...]"));
    const QCommandLineOption decode(QStringLiteral("decode"), QString(), QStringLiteral("a|b|auto|ID"));
    const QCommandLineOption listModels(QStringLiteral("list-models"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption upper(QStringLiteral("upper"), QString(), QStringLiteral("N"));
    const QCommandLineOption lower(QStringLiteral("lower"), QString(), QStringLiteral("M"));
    const QCommandLineOption createLogTable(QStringLiteral("create-log-table"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption capture(QStringLiteral("capture"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption replay(QStringLiteral("replay"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption speed(QStringLiteral("speed"), QString(), QStringLiteral("X"));

    QCommandLineParser parser;
    // The last list names port, the only option the help text lets recur.
    error = parseOptions(parser, arguments,
                         {help, version, listModels, quitAfterFirstPaint, fromMenu, port, model, decode, json, upper, lower, createLogTable,
                          capture, replay, speed},
                         {QStringLiteral("port")});
    if (!error.isEmpty()) {
        // Only errors from parseOptions get this hint; the helpers' messages are returned as they
        // are.
        error += QLatin1String(" (try --help)");
        return result;
    }

    for (const QString &value : parser.values(port)) {
        if (!parsePort(value, options, error, result.notes))
            return result;
    }
    // --model is parsed before --decode, which reads the meter it set.
    if (parser.isSet(model) && !parseModel(parser.value(model), options, error))
        return result;
    if (!takePath(parser, createLogTable, "a file path", options.createLogTablePath, error))
        return result;
    const bool decoding = parser.isSet(decode);
    if (decoding && !parseDecode(parser.value(decode), parser.isSet(model), options, error))
        return result;
    if (!parseLink(parser, capture, replay, speed, options, error))
        return result;
    // Capture and replay belong to the window's link, so they are refused with either of the other
    // modes.
    if ((decoding || parser.isSet(createLogTable)) && (parser.isSet(capture) || parser.isSet(replay))) {
        error = QStringLiteral("--capture and --replay belong to the window, not to %1")
                    .arg(decoding ? QStringLiteral("--decode") : QStringLiteral("--create-log-table"));
        return result;
    }
    // --json, --upper and --lower mean nothing without --decode.
    for (const QCommandLineOption *decodeOnly : {&json, &upper, &lower}) {
        if (parser.isSet(*decodeOnly) && !decoding) {
            error = QStringLiteral("--%1 is an option of --decode").arg(decodeOnly->names().constFirst());
            return result;
        }
    }
    options.decodeJson = parser.isSet(json);
    Limits::Settings &limits = options.decodeLimits;
    // A limit given with --decode is set and switched on; a limit not given leaves the setting as
    // it was.
    if (parser.isSet(upper) && !parseLimit(QStringLiteral("upper"), parser.value(upper), limits.upper, limits.upperActive, error))
        return result;
    if (parser.isSet(lower) && !parseLimit(QStringLiteral("lower"), parser.value(lower), limits.lower, limits.lowerActive, error))
        return result;
    options.quitAfterFirstPaint = parser.isSet(quitAfterFirstPaint);
    options.fromMenu = parser.isSet(fromMenu);
    if (options.fromMenu && (decoding || parser.isSet(createLogTable))) {
        error = QStringLiteral("--from-menu belongs to the window, not to %1")
                    .arg(decoding ? QStringLiteral("--decode") : QStringLiteral("--create-log-table"));
        return result;
    }

    const bool wantHelp = parser.isSet(help);
    const bool wantVersion = parser.isSet(version);
    const bool wantList = parser.isSet(listModels);
    const QStringList positional = parser.positionalArguments();
    if (decoding && parser.isSet(createLogTable)) {
        error = QStringLiteral("--decode and --create-log-table cannot be used together");
        return result;
    }
    // Positional arguments pass without --decode only when help, version or the model list is
    // asked for, and are then ignored.
    if (!positional.isEmpty() && !decoding && !wantHelp && !wantVersion && !wantList) {
        error = QStringLiteral("unexpected argument '%1' (only --decode takes a source)").arg(positional.first());
        return result;
    }
    if (positional.size() > 1) {
        error = QStringLiteral("--decode reads one source, not '%1' and '%2'").arg(positional.at(0), positional.at(1));
        return result;
    }
    // With no source given, decodeSource stays empty, the case the help text calls standard input.
    if (decoding && !positional.isEmpty())
        options.decodeSource = positional.first();

    // The first of help, version, list, decode and create-log-table that was asked for wins. With
    // none of them, mode is left as it was.
    if (wantHelp)
        options.mode = Options::Help;
    else if (wantVersion)
        options.mode = Options::Version;
    else if (wantList)
        options.mode = Options::ListModels;
    else if (decoding)
        options.mode = Options::Decode;
    else if (parser.isSet(createLogTable))
        options.mode = Options::CreateLogTable;
    return result;
}

QString commandLineHelp()
{
    // %1 is filled with the same model names that the --model error lists.
    return QStringLiteral(
               "Usage: dmmlink [OPTIONS]\n"
               "       dmmlink --decode a|b|auto|ID [--json] [--upper N] [--lower M] [--model NAME] [SOURCE]\n"
               "       dmmlink --create-log-table PATH\n"
               "       dmmlink --list-models\n"
               "\n"
               "Shows and records the display of a digital multimeter connected to a serial port.\n"
               "\n"
               "Options:\n"
               "  --port N=DEVICE          device that port COM<N> (N = 1 to 4) stands for;\n"
               "                           once for each port; default /dev/ttyS<N-1>, or\n"
               "                           DMMLINK_COM<N> from the environment; a bare\n"
               "                           name (ttyUSB0) means /dev/ttyUSB0\n"
               "  --model NAME[,NAME...]   model boxes checked at start-up, with or without the\n"
               "                           IF prefix, any case (default: rendo)\n"
               "                           models: %1;\n"
               "                           or one model id of --list-models\n"
               "  --decode a|b [SOURCE]    print one tab-separated line per decoded frame of\n"
               "                           family a or b, read from a capture file, a serial\n"
               "                           device, or standard input (SOURCE '-' or missing)\n"
               "  --decode auto [SOURCE]   the same, the family (and a device's line speed)\n"
               "                           told from the bytes themselves\n"               "  --decode ID [SOURCE]     the same for a protocol or model id of --list-models;\n"
               "                           a device is read at its line settings\n"
               "  --json                   with --decode: one JSON object per frame instead,\n"
               "                           with the whole display state after the frame;\n"
               "                           from a device each also has \"time\", when it came\n"               "                           (other protocols: the reading itself, value a\n"
               "                           number, \"OL\"/\"-OL\" on overload, null when blank)\n"
               "  --upper N, --lower M     with --decode: the limits in display counts, as the\n"
               "                           limit fields take them with their boxes checked:\n"
               "                           readings above N-1 or below M-1 raise the alarm\n"
               "  --capture FILE           append every byte read from the port to FILE\n"
               "  --replay FILE            play FILE (raw bytes, or meter-sim's hex lines)\n"
               "                           instead of the port when connecting\n"
               "  --speed X                play it at X times the line's pace (1)\n"
               "  --create-log-table PATH  write an empty log table file and exit; an existing\n"
               "                           file is never touched\n"
               "  --from-menu              work in $XDG_DATA_HOME/dmmlink (~/.local/share/dmmlink,\n"
               "                           made on first use) instead of the current folder,\n"
               "                           as a start from the desktop menu does\n"
               "  --quit-after-first-paint quit as soon as the window has been painted\n"
               "                           (start-up measurement)\n"
               "  --list-models            list every meter by id, maker, model, protocol and\n"
               "                           line settings, and exit\n"
               "  -h, --help               show this text and exit\n"
               "  --version                show the version and exit\n"
               "\n"
               "An option takes its value as the next argument or after '=' (--model=bremla);\n"
               "'--' ends the options. Each option may be given once (--port once per port).\n")
        .arg(modelNamesHint());
}
