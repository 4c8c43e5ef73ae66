#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The command-line rules that dmmlink and meter-sim share on top of
// QCommandLineParser: options take their value as the next argument or after
// "=", "--" ends the options, and an option given twice is a mistake (the
// second would silently replace the first), except those named in
// `repeatable`, whose values the caller checks itself.
//
// arguments[0] is the program. Returns one line describing the first
// mistake, or an empty string when the command line is good.
QString parseOptions(QCommandLineParser &parser, const QStringList &arguments,
                     const QList<QCommandLineOption> &options, const QStringList &repeatable = {});
