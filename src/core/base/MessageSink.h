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
    // Yes/No question; true for Yes. Used for the overwrite confirmation.
    virtual bool askYesNo(const QString &text) = 0;
};

// The sink in force. Never null: before anything is installed it is a sink
// that writes to standard error (useful for the headless command-line modes).
MessageSink &messageSink();
// Installs a sink (not owned); nullptr restores the default one.
void setMessageSink(MessageSink *sink);

// The runtime's text for a number field that does not hold a 32-bit integer.
QString invalidIntegerText(const QString &text);
