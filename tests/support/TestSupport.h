#pragma once

#include "base/MessageSink.h"
#include "store/LogTable.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <vector>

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
    bool askYesNo(const QString &text, bool defaultYes) override
    {
        questions << text;
        yesNoDefaults << defaultYes;
        return answerYes;
    }
    // The answer set in `choice`, or the box's default when none is (Return).
    Answer askChoice(const QString &text, Buttons buttons, Answer defaultAnswer) override
    {
        questions << text;
        choiceButtons << buttons;
        choiceDefaults << defaultAnswer;
        return choice.value_or(defaultAnswer);
    }

    QStringList messages;
    QStringList informations;
    QStringList errors;
    QStringList questions;
    bool answerYes = true;
    QList<bool> yesNoDefaults;
    std::optional<Answer> choice;
    QList<Buttons> choiceButtons;
    QList<Answer> choiceDefaults;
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

// Forgets the devices set for ports 1 to 4 and their DMMLINK_COM1..4 in the
// environment: each test starts from the ports' standard devices.
void clearPortDevices();

// The dmmlink binary of the build under test.
QString dmmlinkProgram();

// What a run of dmmlink left: its exit code and both outputs.
struct DmmlinkRun
{
    int exitCode = -1;
    QByteArray out, err;
};
// Runs dmmlink with the arguments, `input` on its standard input (closed
// after it), and waits for its end; a failed start or a run past the time
// fails the test. The time is only reached by a program that hangs.
DmmlinkRun runDmmlink(const QStringList &arguments, const QByteArray &input = {}, int timeoutMs = 30000);

// The fields of each line `dmmlink --decode a CAPTURE` prints for a reading
// that becomes a log row (one with a number): value, AC/DC, unit, auto and
// the number. Empty when the program fails or runs past half a minute.
QList<QByteArrayList> decodedLogRows(const QString &capture);

// Bytes as a QByteArray: one frame, or frames one after the other.
QByteArray bytesOf(const std::vector<std::uint8_t> &bytes);
QByteArray bytesOf(const std::vector<std::vector<std::uint8_t>> &frames);
// Writes the file (replacing one); false unless all of it was written.
bool writeBytes(const QString &path, const QByteArray &data);
// The file's content; empty when it cannot be read.
QByteArray readBytes(const QString &path);

// A log table file made for one test, filled with the given rows and left
// open with them uncommitted, as the program holds its log.
bool openLogWithRows(LogTable &table, const QString &path, const std::vector<LogRow> &rows);
// Writes a log table file at `path` (replacing one) that holds the rows.
bool writeLogFile(const QString &path, const std::vector<LogRow> &rows);
