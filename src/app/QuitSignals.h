#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C) turned
// into an ordinary event: the handler only writes the signal's number into
// a pipe, and the event loop reads it there, so whatever the program does
// about it runs outside the handler. One object at a time; it restores the
// default actions when it goes.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;
    // False when the pipe could not be made: the signals keep their default
    // action.
    bool isValid() const { return m_notifier != nullptr; }

signals:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
