#pragma once

#include "acquisition/CaptureWriter.h"
#include "acquisition/Detector.h"
#include "acquisition/FamilyDetector.h"
#include "protocol/FrameAssembler.h"
#include "protocol/Protocol.h"
#include "acquisition/LinkHealth.h"
#include "protocol/MeterDecoder.h"
#include "recording/Limits.h"
#include "serial/TSerialDriver.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ByteSource;
class LinkClock;
class LinkSupervisor;
class QTimer;
class ReplaySource;
struct CurrentReading;

// The meter beneath every front end: the byte source (the serial driver
// COMM2, or a capture file, standard input or a device named by a path), the
// frame assembly of the chosen family and the decoder. Bytes from any source
// reach the same frame handler, so a recorded capture plays into the window
// exactly as a live port does, and `--decode`, the tests and the benchmarks
// drive the very object the window does.
//
// Each step of a reading's common tail is a signal, emitted synchronously in
// the tail's fixed order before the next byte of the delivery is looked at:
// the data indicator, the alarm, the scale reset, the panel, the needle, the
// log, the bar, the chart. The window connects its widgets to them; nothing
// here knows a widget. A session can instead be given a TailHooks of its own
// (the checks of a fuzz target, a benchmark's counter, a recorder in a
// test): the steps then go there, in the same order, and not to the signals.
//
// The link: while the user has connected, the session keeps the port open.
// A port that goes away, or that cannot be opened, is tried again about once
// a second until it opens or the user disconnects; the readings then go on
// into the same decoder, log and chart. LinkHealth keeps the state, the
// figures and the diagnosis. When bytes arrive but no frame passes for three
// seconds, the session looks for the other family in them, then tries the
// other line speed for a few seconds, and names the model that would decode
// them (applySuggestion() switches to it). Instead of the port, a capture
// can be replayed through the same path (setReplay), and every byte read
// from the port can be appended to a capture file (setCaptureFile).
//
// In auto mode (setAutoDetect) the protocol is not chosen beforehand: bytes
// are held until the Detector names one of the protocols that stream on their
// own (families A and B among them), and are then decoded from the first. On
// a device whose bytes frame as none of them, the line is moved on through
// the settings those protocols use, one after the other.
class MeterSession : public QObject
{
    Q_OBJECT
public:
    using Family = FrameAssembler::Family;

    // After this long at one line setting without a single frame of any
    // protocol, auto mode tries the next setting; the window's check of the
    // other speed lasts kProbeMs.
    static constexpr std::int64_t kSpeedTrialMs = Detector::kTrialMs;
    static constexpr std::int64_t kProbeMs = 3000;
    static constexpr int kLinkTickMs = 1000;
    // Bytes held while deciding, at most; past it the oldest go.
    static constexpr std::size_t kMaxHeld = 1 << 20;

    explicit MeterSession(QObject *parent = nullptr);
    explicit MeterSession(TailHooks &tail, QObject *parent = nullptr);
    ~MeterSession() override;

    // The model variant's choice: which frame handler the driver's bytes
    // go to, and whether the line runs at 19200 bit/s instead of 2400.
    void setFamily(Family family);
    // The family of the protocol in use (family A for any other protocol).
    Family family() const;
    // Any protocol of the registry; the families go through setFamily().
    void setProtocol(const Protocol &protocol);
    // A meter the user chose: its protocol and the line it runs at (the
    // model's own, else the protocol's usual one), applied to the port and
    // to a device being read. A meter that answers only when asked is asked
    // from now on, while the port is connected: only a choice made so sends
    // anything, never the protocol alone or a detection.
    void setProtocol(const Protocol &protocol, const LineSettings &line);
    // Whether the session asks the meter for its readings.
    bool asking() const { return m_asking; }
    // The request timer's handler, at the protocol's requestInterval() while
    // asking over an open port: a fresh frame sync, then the request.
    void requestTick();
    QTimer *requestTimer() const { return m_requestTimer; }
    const Protocol &protocol() const { return *m_protocol; }
    void setLineSpeed19200(bool fast);
    // The speed of the line in use (the port, or a device being read).
    bool lineSpeed19200() const;
    // The two model boxes the decoders read on every frame.
    void setModelFlags(bool IFRendo, bool IFPardo);

    // The live port: COM1 at 2400 bit/s until told otherwise, closed until
    // connected.
    TSerialDriver *COMM2() { return &m_COMM2; }
    void selectPort(int port);
    // Opens the port (or starts the replay) and keeps it open until
    // disconnectPort(): a failed open or a lost port is tried again on the
    // link timer. Never asks anything of the user.
    void connectPort();
    void disconnectPort();
    bool linkWanted() const;

    // A capture file, standard input ("-") or a device by path (or "COM1" to
    // "COM4"), read at the model's line speed. False, with a one-line reason,
    // when it cannot be opened. Bytes flow once startSource() is called, and
    // sourceFinished() follows the end of the file, a read error or a hang-up.
    bool openSource(const QString &source, QString *error = nullptr);
    void startSource();
    // The same delivery without an event loop, on this thread, returning at
    // the end of the source: a device wakes it once the bytes that can end
    // the pending frame have arrived, about once a frame at any line rate.
    // `afterDelivery` runs once the frames of each delivery are decoded (a
    // writer hands their lines on there).
    void runSource(const std::function<void()> &afterDelivery = {});
    void closeSource();
    QString sourceError() const;
    ByteSource *source() const { return m_source.get(); }

    // The frame handlers, one per family; the port's deliveries go to the
    // one the model variant chose (after the link's own bookkeeping), and
    // receive() is what the other sources call. Every byte of a delivery is
    // processed in order, a frame's whole tail running before the next byte.
    void HAldaRData(TSerialDriver *sender, const std::uint8_t *data, int size);
    void HBremlaRData(TSerialDriver *sender, const std::uint8_t *data, int size);
    void receive(const std::uint8_t *data, std::size_t size);

    MeterDecoder *decoder() { return &m_decoder; }
    const MeterDecoder &decoded() const { return m_decoder; }
    const ReadingState &state() const { return m_decoder.state(); }
    // The families' frame assembly (an idle one while another protocol is in use).
    const FrameAssembler &assembler() const;
    // The protocol's frame assembly.
    const FrameSync &frameSync() const { return *m_sync; }
    // The bytes of the frame being decoded (a family's: the text of its
    // low nibbles), valid from the start of its tail until the next byte.
    std::span<const std::uint8_t> currentFrame() const { return m_currentFrame; }
    // Frames that passed their test and went through the decoder.
    std::uint64_t framesDecoded() const { return m_framesDecoded; }

    // What start-up, the user and the widgets set in the state the tail
    // reads; the widgets themselves never write it.
    void resetReadingState();
    void setLimits(const Limits::Settings &limits);
    void setChartFollow(bool followLastPage, bool areaSeries);
    // One ConTimer tick: true when the data indicator is to go dark.
    bool dataAliveTick();

    // ---- the link
    // The clock of the link's figures and rules (not owned); the steady
    // clock unless a test sets its own.
    void setClock(const LinkClock *clock);
    // Connect plays FILE, at the line's pace times `speed`, instead of
    // opening the port. False with a one-line reason when it cannot be read.
    bool setReplay(const QString &path, double speed, QString *error = nullptr);
    // The same with FILE's bytes already read (ReplaySource::load).
    void setReplay(const QString &path, std::vector<std::uint8_t> bytes, double speed);
    ReplaySource *replay() const;
    // Appends every byte read from the port to FILE from now on. False with
    // the reason when it cannot be opened; a later write failure ends the
    // capture and is announced once by captureFailed().
    bool setCaptureFile(const QString &path, QString *error = nullptr);
    const CaptureWriter &capture() const;
    const LinkHealth &linkHealth() const;
    LinkHealth::Snapshot linkSnapshot() const;
    // "COM1 → /dev/ttyUSB0", with the target of a link; or the replay's file.
    QString linkDescription() const;
    // The link timer's handler, about once a second while connected: opens
    // a port that is not open, judges what arrives, tries the other speed.
    void linkTick();
    QTimer *linkTimer() const;
    // Switches the running session to the family and speed the diagnosis
    // names, until the program ends; false when there is none.
    bool applySuggestion();

    // ---- auto mode
    void setAutoDetect(bool on);
    // The family auto mode found; none while still deciding, or when it
    // found a protocol of another kind.
    std::optional<Family> detectedFamily() const;
    // The protocol auto mode found, families included; null while deciding.
    const Protocol *detectedProtocol() const;
    // The line setting of the port or device being read.
    LineSettings lineSettings() const;

signals:
    // The decoder prologue: a frame arrived.
    void dataIndicatorOn();
    // The limit alarm: a beep for every frame beyond a limit, and the panel.
    void beep();
    void setAlarmVisible(bool visible);
    // A change of unit or decimal point: the chart starts afresh.
    void ShowSeries(int index);
    void BtNewClick();
    // The panel's state and the min/max captions changed.
    void displayChanged();
    // The analog scale: the needle, and the face redrawn (frequency switch).
    void KDrun(int position);
    void KDsetup();
    // The log decides whether the reading becomes a row.
    void INDataToTable(const CurrentReading &reading);
    void setBarPosition(int position);
    // The chart: a point on each series, and the move to the last page
    // between them while the chart follows it.
    void appendSeries1(double value);
    void followLastPage();
    void appendSeries2(double value);
    void setLeftAxisRange(double minimum, double maximum);
    // Family B's raw-frame trace.
    void traceFrame(const std::string &frameHex);
    // The frame's tail has run to its end.
    void frameDecoded();

    void sourceFinished();

    // The link's state or diagnosis changed (the figures change all the
    // time and are read when shown).
    void linkChanged();
    // The capture stopped: FILE could no longer be written. Once.
    void captureFailed(const QString &message);
    // Auto mode decided, or the user switched to the suggestion.
    void familyDetected(Family family, bool speed19200);
    // Auto mode decided, for any protocol (after familyDetected for a
    // family), with the line setting it was found at.
    void protocolDetected(const Protocol &protocol, const LineSettings &line);
    void modelSwitched(const LinkHealth::Suggestion &model);

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    class Tail;
    void setUp();
    void decodeFrame(std::span<const std::uint8_t> frame);
    void HProtocolData(TSerialDriver *sender, const std::uint8_t *data, int size);

    // The port's and the replay's deliveries: the link's figures, the
    // capture, the search for another family, then the frame handler.
    void portDelivery(const std::uint8_t *data, int size, bool fromPort);
    void feedFrames(const std::uint8_t *data, std::size_t size);
    void holdForDetection(const std::uint8_t *data, std::size_t size);
    void decideProtocol(const Protocol &protocol);
    void applyLine(const LineSettings &line);
    void finishDetection();
    void restartDetection();
    TSerialDriver *lineDriver() const;
    bool readingDevice() const;
    void switchLineSpeed(bool fast);

    void noteDiscarded();
    friend class LinkSupervisor;
    void updateRequestTimer();

    std::unique_ptr<Tail> m_tail;
    MeterDecoder m_decoder;
    const Protocol *m_protocol = nullptr;
    std::unique_ptr<FrameSync> m_sync;
    // The families' assembler inside m_sync, for their named handlers.
    FrameAssembler *m_familyAssembler = nullptr;
    std::span<const std::uint8_t> m_currentFrame;
    void (MeterSession::*m_frameHandler)(TSerialDriver *, const std::uint8_t *, int) = &MeterSession::HAldaRData;
    TSerialDriver m_COMM2;
    std::unique_ptr<ByteSource> m_source;
    std::uint64_t m_framesDecoded = 0;
    // Receivers of frameDecoded: without any, the per-frame emission is
    // skipped (it would cost a few per cent of the decoding).
    std::atomic<int> m_frameListeners = 0;

    // The link: its clock (also auto mode's), and its supervisor.
    const LinkClock *m_clock = nullptr;
    std::unique_ptr<LinkSupervisor> m_link;
    // The chosen meter's line, for a device opened later, and its requests.
    std::optional<LineSettings> m_line;
    bool m_asking = false;
    QTimer *m_requestTimer = nullptr;
    std::uint64_t m_discardedSeen = 0;

    // Auto mode.
    bool m_auto = false;
    bool m_decided = false;
    Detector m_detector;
    std::vector<std::uint8_t> m_held;
};
