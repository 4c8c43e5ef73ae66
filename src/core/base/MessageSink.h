#pragma once

#include <QString>

// Every message box of the program and the application's general error report
// go through this one interface, so tests can record them instead of blocking
// on a modal dialog. The window installs a QMessageBox-backed sink; tests
// install their own with setMessageSink().
class MessageSink
{
public:
    virtual ~MessageSink() = default;

    // A modal box with the text and a single OK button (ShowMessage in the original).
    virtual void showMessage(const QString &text) = 0;
    // A modal information box with a single OK button.
    virtual void showInformation(const QString &text) = 0;
    // The application's general error report: a critical box with the error's text.
    virtual void showError(const QString &text) = 0;
    // Yes/No question; true for Yes. Return gives the default; Escape and a
    // closed box give No, so a question whose Yes destroys data defaults to No.
    virtual bool askYesNo(const QString &text, bool defaultYes) = 0;

    // A question with a third way out. Return gives the default; Escape and a
    // closed box give Cancel, which must always leave things as they are.
    enum class Answer { Yes, No, Cancel };
    // The buttons' texts: はい / いいえ / キャンセル, or 保存 / 破棄 / キャンセル
    // (Yes saves, No discards).
    enum class Buttons { YesNoCancel, SaveDiscardCancel };
    virtual Answer askChoice(const QString &text, Buttons buttons, Answer defaultAnswer) = 0;
};

// The sink in force. Never null: before anything is installed it is a sink
// that writes to standard error (useful for the headless command-line modes).
MessageSink &messageSink();
// Installs a sink (not owned); nullptr restores the default one.
void setMessageSink(MessageSink *sink);

// The runtime's text for a number field that does not hold a 32-bit integer.
QString invalidIntegerText(const QString &text);
