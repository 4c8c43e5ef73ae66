#pragma once

#include "protocol/Protocol.h"

#include "protocol/FrameAssembler.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// What the link does and why it shows nothing when it shows nothing: the
// state of the port, the figures of the stream and a diagnosis in plain
// Japanese that tells the user what to do. Pure bookkeeping on the times the
// session gives it (LinkClock), so every rule can be stepped through in a
// test; the session reports the events, any front end reads the snapshot.
class LinkHealth
{
public:
    using Family = FrameAssembler::Family;

    enum class State {
        Closed,   // not connected
        Open,     // the port (or a replay) delivers
        Retrying, // was open, went away; opened again every second
        Refused,  // could not be opened since the user connected; tried again every second
        Ended,    // a replay played to its end
    };

    // Why an open failed.
    enum class Failure { None, NoDevice, PermissionDenied, Busy, Other };

    enum class Diagnosis {
        Idle,             // closed
        Waiting,          // just opened, nothing to judge yet
        Receiving,        // frames pass
        NoDevice,
        PermissionDenied,
        Busy,
        OpenFailed,       // another reason, in the detail
        Lost,             // gone, no new attempt made yet
        NoBytes,          // open, but the line is silent
        NoValidFrames,    // bytes, but nothing passes, here or at another setting
        OtherModel,       // bytes that another family or speed would decode
        TryingOtherSpeed, // bytes that do not pass; the other speed is being tried
        ReplayEnded,
    };

    // A family and speed that decode what arrives, and the --model that
    // selects them; or, for any other protocol, the protocol, its line
    // setting and a model that speaks it.
    struct Suggestion
    {
        Family family = Family::A;
        bool speed19200 = false;
        QString model;
        const Protocol *protocol = nullptr;   // null for the families
        LineSettings line;
        bool operator==(const Suggestion &) const = default;
    };
    // The model each family and speed is known by; empty for a pair no
    // meter uses (family A at 19200 bit/s).
    static QString modelFor(Family family, bool speed19200);
    static std::optional<Suggestion> suggestionFor(Family family, bool speed19200);
    // A protocol other than the families found at a line setting, named by
    // the first model of the list that speaks it at that setting.
    static std::optional<Suggestion> suggestionFor(const Protocol &protocol, const LineSettings &line);
    // "ファミリーB（19200 bit/s）"
    static QString familyText(Family family, bool speed19200);

    // What a front end shows, at one moment.
    struct Snapshot
    {
        QString device;
        State state = State::Closed;
        QString stateText;
        std::uint64_t bytesReceived = 0;
        std::uint64_t framesAccepted = 0;
        std::uint64_t bytesDiscarded = 0;
        double framesPerSecond = 0.0;
        std::optional<std::int64_t> lastFrameAgeMs;
        Diagnosis diagnosis = Diagnosis::Idle;
        QString diagnosisText;
        QString summary;
        std::optional<Suggestion> suggestion;
        QString capture;
    };

    // How long the line may fail to deliver a frame before it counts as a
    // fault; and the stretch frames per second are counted over.
    static constexpr std::int64_t kQuietMs = 3000;
    static constexpr std::int64_t kRateWindowMs = 5000;

    // Classifies a failed open of `device` from what the port reported
    // (a QSerialPort::SerialPortError and its text) and the device itself:
    // missing (a dangling link included), not ours to open, or held.
    static Failure classifyOpenFailure(const QString &device, int serialPortError);

    // ---- events
    // The user connects: the figures start from zero. `replay` names a
    // file played instead of a port.
    void start(const QString &device, std::int64_t now, bool replay = false);
    void opened(std::int64_t now);
    void openFailed(Failure failure, const QString &detail);
    void lost(std::int64_t now);
    void ended();
    void stop();
    void bytesReceived(std::size_t count, std::int64_t now);
    void frameAccepted(std::int64_t now);
    void addDiscarded(std::uint64_t count) { m_discarded += count; }
    void setProbing(bool probing, bool speed19200 = false);
    void setSuggestion(const std::optional<Suggestion> &suggestion) { m_suggestion = suggestion; }
    void setCaptureStatus(const QString &text) { m_capture = text; }

    // ---- readings
    State state() const { return m_state; }
    Failure failure() const { return m_failure; }
    const QString &device() const { return m_device; }
    std::uint64_t bytes() const { return m_bytes; }
    std::uint64_t frames() const { return m_frames; }
    std::uint64_t discarded() const { return m_discarded; }
    const std::optional<Suggestion> &suggestion() const { return m_suggestion; }
    double framesPerSecond(std::int64_t now) const;
    std::optional<std::int64_t> lastFrameAgeMs(std::int64_t now) const;
    // Bytes have come within the last kQuietMs, but no frame has passed for
    // that long (or since the port opened): the cue to look for another
    // family or speed.
    bool framesFailing(std::int64_t now) const;

    Diagnosis diagnosis(std::int64_t now) const;
    QString stateText() const;
    QString diagnosisText(std::int64_t now) const;
    // One line: the state, then what to do.
    QString summary(std::int64_t now) const;
    Snapshot snapshot(std::int64_t now) const;

private:
    State m_state = State::Closed;
    Failure m_failure = Failure::None;
    QString m_failureDetail;
    QString m_device;
    bool m_replay = false;
    bool m_probing = false;
    bool m_probeSpeed19200 = false;
    std::optional<Suggestion> m_suggestion;
    QString m_capture;

    std::uint64_t m_bytes = 0;
    std::uint64_t m_frames = 0;
    std::uint64_t m_discarded = 0;
    std::optional<std::int64_t> m_openedAt;
    std::optional<std::int64_t> m_lastByte;
    std::optional<std::int64_t> m_lastFrame;
    // The times of the latest frames, oldest overwritten first.
    std::array<std::int64_t, 256> m_frameTimes{};
    std::size_t m_frameTimesUsed = 0;
    std::size_t m_frameTimesNext = 0;
};
