#pragma once

#include "base/MessageSink.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Records every message box and error report instead of showing it.
// Installed for the lifetime of the object.
class RecordingMessageSink : public MessageSink
{
public:
    RecordingMessageSink();
    ~RecordingMessageSink() override;

    void showMessage(const QString &text) override { messages << text; }
    void showInformation(const QString &text) override { informations << text; }
    void showError(const QString &text) override { errors << text; }
    bool askYesNo(const QString &text) override
    {
        questions << text;
        return answerYes;
    }

    QStringList messages;
    QStringList informations;
    QStringList errors;
    QStringList questions;
    bool answerYes = true;
};

// A temporary folder holding an empty log table "Bremladb", made the working
// directory for the object's lifetime, as the window finds its table there.
class LogTableFolder
{
public:
    LogTableFolder();
    ~LogTableFolder();

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    QString m_error;
};

// The fields of each line `dmmlink --decode a CAPTURE` prints for a reading
// that becomes a log row (one with a number): value, AC/DC, unit, auto and
// the number. Empty when the program fails or runs past half a minute.
QList<QByteArrayList> decodedLogRows(const QString &capture);
