#pragma once

#include "app/MessageSink.h"

#include <QString>
#include <QStringList>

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
