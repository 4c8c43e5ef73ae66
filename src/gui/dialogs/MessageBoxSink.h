#pragma once

#include "base/MessageSink.h"

// The window's message boxes: modal QMessageBoxes over the active window;
// the general error report is a critical box with the error's text.
class MessageBoxSink : public MessageSink
{
public:
    void showMessage(const QString &text) override;
    void showInformation(const QString &text) override;
    void showError(const QString &text) override;
    bool askYesNo(const QString &text, bool defaultYes) override;
    Answer askChoice(const QString &text, Buttons buttons, Answer defaultAnswer) override;
};
