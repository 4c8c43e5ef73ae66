#pragma once

#include "acquisition/CaptureWriter.h"
#include "acquisition/Detector.h"
#include "acquisition/LinkHealth.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class LinkClock;
class MeterSession;
class Protocol;
class QTimer;
class ReplaySource;

// The link part of a meter session: while the user has connected it keeps
// the port open, opening a lost or refused one again about once a second,
// or plays a replay in the port's place; it keeps LinkHealth's state,
// figures and diagnosis, appends the port's bytes to a capture, watches
// them for the other family and tries the other line speed when nothing
// frames. The session hands it every delivery first and every decoded frame;
// it changes the session's line and family only through the session.
class LinkSupervisor
{
public:
    explicit LinkSupervisor(MeterSession &session);
    ~LinkSupervisor();

    void connect();
    void disconnect();
    bool wanted() const { return m_wanted; }
    // The timer's handler: opens a port that is not open, judges what arrives.
    void tick();
    QTimer *timer() const { return m_timer; }
    void setClock(const LinkClock *clock);

    // A delivery from the port or the replay, before any frame is looked
    // for: the figures and the capture. False while the other speed is on
    // trial: those bytes only answer the question.
    bool beforeFrames(const std::uint8_t *data, std::size_t count, bool fromPort);
    void watchForOtherFamily(const std::uint8_t *data, std::size_t count);
    void frameAccepted();
    void announceIfChanged();

    bool applySuggestion();

    bool setReplay(const QString &path, double speed, QString *error);
    void setReplay(const QString &path, std::vector<std::uint8_t> bytes, double speed);
    ReplaySource *replay() const { return m_replay.get(); }
    bool setCaptureFile(const QString &path, QString *error);
    const CaptureWriter &capture() const { return m_capture; }

    const LinkHealth &health() const { return m_health; }
    LinkHealth &health() { return m_health; }
    LinkHealth::Snapshot snapshot() const;
    QString description() const;

private:
    void tryOpen();
    void onPortLost();
    void onReplayFinished();
    void judgeFrames(std::int64_t now);
    void startProbe(std::int64_t now);
    void endProbe();
    void resetShadow();
    std::optional<LinkHealth::Suggestion> suggestionOf(const Protocol &protocol) const;

    MeterSession &m_session;
    QTimer *m_timer = nullptr;
    LinkHealth m_health;
    bool m_wanted = false;
    // Frames counted for the link only while the port or a replay delivers.
    bool m_delivering = false;
    std::unique_ptr<ReplaySource> m_replay;
    double m_replaySpeed = 1.0;
    CaptureWriter m_capture;
    QString m_captureFailure;
    // Another protocol looked for in the port's bytes at the line in use,
    // and the check of the other speed: while it runs the bytes go to the
    // detector only.
    Detector m_shadow;
    bool m_probing = false;
    bool m_probeDone = false;
    bool m_probeFast = false;
    std::int64_t m_probeStart = 0;
    // What announceIfChanged() last announced.
    LinkHealth::State m_announcedState = LinkHealth::State::Closed;
    LinkHealth::Diagnosis m_announcedDiagnosis = LinkHealth::Diagnosis::Idle;
};
