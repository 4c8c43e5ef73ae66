#include "base/OptionRules.h"

namespace {

// The argument as the user typed it, for a name the parser reports without
// its dashes ("bogus" for "--bogus=1", "x" for "-x" or "-xv").
QString typedOption(const QStringList &arguments, const QString &name)
{
    const QString longForm = QLatin1String("--") + name;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--"))
            break;
        if (arg == longForm || arg.startsWith(longForm + QLatin1Char('=')))
            return longForm;
    }
    return QLatin1Char('-') + name;
}

QString withoutFullStop(QString text)
{
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text.at(0).toLower();
    return text;
}

} // namespace

QString parseOptions(QCommandLineParser &parser, const QStringList &arguments,
                     const QList<QCommandLineOption> &options, const QStringList &repeatable)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    for (const QCommandLineOption &option : options)
        parser.addOption(option);

    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return QStringLiteral("unknown option '%1'").arg(typedOption(arguments, unknown.first()));
        // "Missing value after '--port'", "Unexpected value after '--help'".
        return withoutFullStop(parser.errorText());
    }

    // optionNames() lists every option found, once per time it was given,
    // under the name used (-h or --help).
    const QStringList given = parser.optionNames();
    for (const QCommandLineOption &option : options) {
        const QStringList names = option.names();
        if (repeatable.contains(names.last()))
            continue;
        qsizetype times = 0;
        for (const QString &name : names)
            times += given.count(name);
        if (times > 1)
            return QStringLiteral("--%1 given more than once").arg(names.last());
    }
    return QString();
}
