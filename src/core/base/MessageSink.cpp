/*
 * The default message sink prints each message to standard error, and a global pointer selects the
 * sink in force. messageSink dereferences that pointer; setMessageSink replaces it, or points it
 * back at the standard-error sink when given null. Since no one can answer on standard error,
 * every question gets its safe answer: No or Cancel, whatever default the caller gave.
 */
#include "base/MessageSink.h"

#include <cstdio>

namespace {

class StderrSink final : public MessageSink
{
public:
    void showMessage(const QString &text) override { print("message", text); }
    void showInformation(const QString &text) override { print("information", text); }
    void showError(const QString &text) override { print("error", text); }
    // Nobody can answer: nothing is decided, so nothing is destroyed.
    bool askYesNo(const QString &text, bool) override
    {
        print("question", text);
        return false;
    }
    Answer askChoice(const QString &text, Buttons, Answer) override
    {
        print("question", text);
        // Cancel whatever the default, since Cancel leaves things as they are.
        return Answer::Cancel;
    }

private:
    static void print(const char *kind, const QString &text)
    {
        // One line per message, tagged by kind, for example "dmmlink: error: cannot read …".
        std::fprintf(stderr, "dmmlink: %s: %s\n", kind, text.toLocal8Bit().constData());
    }
};

StderrSink g_stderrSink;
// Both are namespace-scope objects, so a sink exists before any code can call messageSink.
MessageSink *g_sink = &g_stderrSink;

} // namespace

MessageSink &messageSink()
{
    return *g_sink;
}

void setMessageSink(MessageSink *sink)
{
    // A null argument falls back to the standard-error sink, which keeps messageSink's reference
    // valid.
    g_sink = sink ? sink : &g_stderrSink;
}

QString invalidIntegerText(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}
