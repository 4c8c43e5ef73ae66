#include "CommandLine.h"

namespace {

QString modelNamesHint()
{
    QStringList names;
    for (int i = 0; i < kModelBoxCount; ++i)
        names << QString::fromLatin1(modelBoxInfo(static_cast<ModelBox>(i)).name).mid(2).toLower();
    return names.join(QLatin1String(", "));
}

bool parsePort(const QString &value, Options &options, QString &error)
{
    const qsizetype eq = value.indexOf(QLatin1Char('='));
    bool numberOk = false;
    const int n = eq > 0 ? value.left(eq).toInt(&numberOk) : 0;
    if (!numberOk || n < 1 || n > 4) {
        error = QStringLiteral("--port needs N=DEVICE with N from 1 to 4, not '%1'").arg(value);
        return false;
    }
    const QString device = value.mid(eq + 1);
    if (device.isEmpty()) {
        error = QStringLiteral("--port %1= names no device").arg(n);
        return false;
    }
    options.ports[n - 1] = device;
    return true;
}

bool parseModel(const QString &value, Options &options, QString &error)
{
    const QStringList names = value.split(QLatin1Char(','));
    for (const QString &name : names) {
        if (name.trimmed().isEmpty()) {
            error = QStringLiteral("--model needs model names separated by commas, not '%1'").arg(value);
            return false;
        }
    }
    QString bad;
    const auto model = ModelVariant::fromNames(names, &bad);
    if (!model) {
        error = QStringLiteral("unknown model '%1' (models: %2)").arg(bad, modelNamesHint());
        return false;
    }
    options.model = *model;
    return true;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    ParsedCommandLine result;
    Options &options = result.options;
    QString &error = result.error;

    bool wantHelp = false;
    bool wantVersion = false;
    bool decode = false;
    bool createLogTable = false;
    QStringList positional;
    bool optionsEnded = false;

    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (optionsEnded || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }

        QString name = arg;
        QString inlineValue;
        bool hasInlineValue = false;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (arg.startsWith(QLatin1String("--")) && eq > 2) {
            name = arg.left(eq);
            inlineValue = arg.mid(eq + 1);
            hasInlineValue = true;
        }
        // Fetches the option's value: after "=" or the next argument.
        auto takeValue = [&](const char *what, QString &out) {
            if (hasInlineValue) {
                out = inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value: %2").arg(name, QLatin1String(what));
                return false;
            }
            out = arguments.at(++i);
            return true;
        };
        auto refuseValue = [&]() {
            if (hasInlineValue)
                error = QStringLiteral("%1 takes no value").arg(name);
            return !hasInlineValue;
        };

        QString value;
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            if (!refuseValue())
                return result;
            wantHelp = true;
        } else if (name == QLatin1String("--version")) {
            if (!refuseValue())
                return result;
            wantVersion = true;
        } else if (name == QLatin1String("--quit-after-first-paint")) {
            if (!refuseValue())
                return result;
            options.quitAfterFirstPaint = true;
        } else if (name == QLatin1String("--port")) {
            if (!takeValue("N=DEVICE", value) || !parsePort(value, options, error))
                return result;
        } else if (name == QLatin1String("--model")) {
            if (!takeValue("NAME[,NAME...]", value) || !parseModel(value, options, error))
                return result;
        } else if (name == QLatin1String("--create-log-table")) {
            if (!takeValue("PATH", value))
                return result;
            if (value.isEmpty()) {
                error = QStringLiteral("--create-log-table needs a file path");
                return result;
            }
            options.createLogTablePath = value;
            createLogTable = true;
        } else if (name == QLatin1String("--decode")) {
            if (!takeValue("a or b", value))
                return result;
            if (value.compare(QLatin1String("a"), Qt::CaseInsensitive) == 0) {
                options.decodeFamily = 'A';
            } else if (value.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0) {
                options.decodeFamily = 'B';
            } else {
                error = QStringLiteral("--decode needs the family a or b, not '%1'").arg(value);
                return result;
            }
            decode = true;
        } else {
            error = QStringLiteral("unknown option '%1' (try --help)").arg(arg);
            return result;
        }
    }

    if (decode && createLogTable) {
        error = QStringLiteral("--decode and --create-log-table cannot be used together");
        return result;
    }
    if (!positional.isEmpty() && !decode && !wantHelp && !wantVersion) {
        error = QStringLiteral("unexpected argument '%1' (only --decode takes a source)").arg(positional.first());
        return result;
    }
    if (positional.size() > 1) {
        error = QStringLiteral("--decode reads one source, not '%1' and '%2'").arg(positional.at(0), positional.at(1));
        return result;
    }
    if (decode && !positional.isEmpty())
        options.decodeSource = positional.first();

    if (wantHelp)
        options.mode = Options::Help;
    else if (wantVersion)
        options.mode = Options::Version;
    else if (decode)
        options.mode = Options::Decode;
    else if (createLogTable)
        options.mode = Options::CreateLogTable;
    return result;
}

QString commandLineHelp()
{
    return QStringLiteral(
               "Usage: dmmlink [OPTIONS]\n"
               "       dmmlink --decode a|b [SOURCE] [--model NAME[,NAME...]]\n"
               "       dmmlink --create-log-table PATH\n"
               "\n"
               "Shows and records the display of a digital multimeter connected to a serial port.\n"
               "\n"
               "Options:\n"
               "  --port N=DEVICE          device that port COM<N> (N = 1 to 4) stands for;\n"
               "                           repeatable; default /dev/ttyS<N-1>, or DMMLINK_COM<N>\n"
               "                           from the environment\n"
               "  --model NAME[,NAME...]   model boxes checked at start-up, with or without the\n"
               "                           IF prefix, any case (default: rendo)\n"
               "                           models: %1\n"
               "  --decode a|b [SOURCE]    print one tab-separated line per decoded frame of\n"
               "                           family a or b, read from a capture file, a serial\n"
               "                           device, or standard input (SOURCE '-' or missing)\n"
               "  --create-log-table PATH  write an empty log table file and exit; an existing\n"
               "                           file is never touched\n"
               "  --quit-after-first-paint quit as soon as the window has been painted\n"
               "                           (start-up measurement)\n"
               "  -h, --help               show this text and exit\n"
               "  --version                show the version and exit\n")
        .arg(modelNamesHint());
}
