/*
 * Turns a meter's byte stream into the session's signals. Bytes come from the serial driver COMM2
 * and from a replay, both through portDelivery() after the link supervisor has seen them, or from
 * a ByteSource through receive(). In auto mode they are held and given to the detector until it
 * names a protocol; otherwise they go to the frame handler that setProtocol() chose, whose frame
 * sync calls decodeFrame() for each frame, and the decoder reports through TailHooks.
 * setProtocol() replaces the protocol, frame sync, handler and family assembler together, and line
 * settings are read and written through lineDriver(), a source's driver when it has one, COMM2
 * otherwise.
 */
#include "acquisition/MeterSession.h"

#include "acquisition/ByteSource.h"
#include "acquisition/ConnectionControl.h"
#include "acquisition/LinkClock.h"
#include "acquisition/LinkSupervisor.h"
#include "acquisition/ReplaySource.h"
#include "protocol/FamilyProtocol.h"
#include "protocol/ReadingState.h"

#include <QMetaMethod>
#include <QTimer>

// The decoder's tail, turned into the session's signals.
class MeterSession::Tail : public TailHooks
{
public:
    // Each hook only re-emits as the matching signal of the session, so whatever is connected to
    // the session sees the decoder's output.
    explicit Tail(MeterSession &session)
        : s(session)
    {
    }

    void dataIndicatorOn() override { emit s.dataIndicatorOn(); }
    void beep() override { emit s.beep(); }
    void setAlarmVisible(bool visible) override { emit s.setAlarmVisible(visible); }
    void ShowSeries(int index) override { emit s.ShowSeries(index); }
    void BtNewClick() override { emit s.BtNewClick(); }
    void displayChanged() override { emit s.displayChanged(); }
    void KDrun(int position) override { emit s.KDrun(position); }
    void KDsetup() override { emit s.KDsetup(); }
    // The signal carries the decoder's reading as it stands when the hook is called.
    void INDataToTable() override { emit s.INDataToTable(s.m_decoder.reading()); }
    void setBarPosition(int position) override { emit s.setBarPosition(position); }
    void appendSeries1(double value) override { emit s.appendSeries1(value); }
    int followLastPage() override
    {
        emit s.followLastPage();
        // The hook answers 1 whatever the listeners of the signal do.
        return 1;
    }
    void appendSeries2(double value) override { emit s.appendSeries2(value); }
    void setLeftAxisRange(double minimum, double maximum) override { emit s.setLeftAxisRange(minimum, maximum); }
    void traceFrame(const std::string &frameHex) override { emit s.traceFrame(frameHex); }

private:
    MeterSession &s;
};

// m_decoder is handed *m_tail, so m_tail has to be built first, and in C++ members are built in
// the order they are declared.
MeterSession::MeterSession(QObject *parent)
    : QObject(parent)
    , m_tail(std::make_unique<Tail>(*this))
    , m_decoder(*m_tail)
{
    setUp();
}

// The caller's hooks receive the decoder's output instead of this session's signals, and no Tail
// is made.
MeterSession::MeterSession(TailHooks &tail, QObject *parent)
    : QObject(parent)
    , m_decoder(tail)
{
    setUp();
}

void MeterSession::setUp()
{
    // COMM2 as stored: COM1 at 2400 bit/s, closed until the user connects.
    m_COMM2.setObjectName(QStringLiteral("COMM2"));
    m_COMM2.setComPort(TSerialDriver::pnCOM1);
    m_COMM2.setComPortSpeed(TSerialDriver::br2400);
    m_COMM2.setOnReceiveData([this](TSerialDriver *, const std::uint8_t *data, int size) {
        // Port bytes come in with fromPort true, the only ones the capture writes.
        portDelivery(data, size, true);
    });

    m_clock = &LinkClock::steady();
    m_link = std::make_unique<LinkSupervisor>(*this);
    m_requestTimer = new QTimer(this);
    m_requestTimer->setObjectName(QStringLiteral("RequestTimer"));
    connect(m_requestTimer, &QTimer::timeout, this, &MeterSession::requestTick);

    // Last, so a frame sync and a handler exist before any delivery; setProtocol() copes with
    // m_requestTimer before it exists as well.
    setFamily(Family::A);
}

MeterSession::~MeterSession()
{
    // The source is closed before the members it calls back into are destroyed.
    closeSource();
}

void MeterSession::setFamily(Family family)
{
    setProtocol(FamilyProtocol::of(family));
    // Both families frame 8N1 at either speed. The line is touched only when
    // another meter's left it otherwise: every change purges the queues.
    LineSettings line = lineDriver()->lineSettings();
    if (line.dataBits != 8 || line.parity != 'N' || line.stopBits != 1) {
        line.dataBits = 8;
        line.parity = 'N';
        line.stopBits = 1;
        lineDriver()->setLineSettings(line);
    }
}

// The one-argument overload resets m_line and m_asking, so it must run before they are set here.
void MeterSession::setProtocol(const Protocol &protocol, const LineSettings &line)
{
    setProtocol(protocol);
    m_line = line;
    lineDriver()->setLineSettings(line);
    // A source's driver takes the line first; COMM2 is given it too so the port uses it when
    // connected.
    if (lineDriver() != &m_COMM2)
        m_COMM2.setLineSettings(line);
    // Polled only when the protocol has a request and a positive interval.
    m_asking = !protocol.request().empty() && protocol.requestInterval().count() > 0;
    updateRequestTimer();
}

void MeterSession::setProtocol(const Protocol &protocol)
{
    // Every change of protocol stops the polling and forgets the stored line until the
    // two-argument overload sets them again.
    m_asking = false;
    m_line.reset();
    if (m_requestTimer)
        updateRequestTimer();
    m_protocol = &protocol;
    m_sync = protocol.makeFrameSync();
    m_sync->setFrameHook([this](std::span<const std::uint8_t> frame) { decodeFrame(frame); });
    const FamilyProtocol *family = FamilyProtocol::asFamily(&protocol);
    // The static_cast takes it that a family protocol's makeFrameSync() returns a FamilyFrameSync.
    m_familyAssembler = family ? &static_cast<FamilyFrameSync &>(*m_sync).assembler() : nullptr;
    if (!family)
        m_frameHandler = &MeterSession::HProtocolData;
    else
        m_frameHandler = family->family() == Family::B ? &MeterSession::HBremlaRData : &MeterSession::HAldaRData;
    // The new frame sync counts discards from zero, and noteDiscarded() subtracts this from its
    // count.
    m_discardedSeen = 0;
}

MeterSession::Family MeterSession::family() const
{
    // Any protocol other than the families reports Family::A.
    return m_familyAssembler ? m_familyAssembler->family() : Family::A;
}

const FrameAssembler &MeterSession::assembler() const
{
    // Protocols other than the families get a static empty assembler, so callers always get a
    // reference.
    static const FrameAssembler idle;
    return m_familyAssembler ? *m_familyAssembler : idle;
}

void MeterSession::setLineSpeed19200(bool fast)
{
    // Always COMM2, whichever driver carries the line now; switchLineSpeed() below changes the
    // driver in use.
    m_COMM2.setComPortSpeed(fast ? TSerialDriver::br19200 : TSerialDriver::br2400);
}

TSerialDriver *MeterSession::lineDriver() const
{
    if (m_source && m_source->driver())
        return m_source->driver();
    return const_cast<TSerialDriver *>(&m_COMM2);
}

bool MeterSession::lineSpeed19200() const
{
    return lineDriver()->ComPortSpeed() == TSerialDriver::br19200;
}

bool MeterSession::readingDevice() const
{
    // A device is read when a source has a driver, or when the port is connected and no replay
    // plays in its place.
    return (m_source && m_source->driver()) || (!m_link->replay() && m_COMM2.Connected());
}

void MeterSession::switchLineSpeed(bool fast)
{
    lineDriver()->setComPortSpeed(fast ? TSerialDriver::br19200 : TSerialDriver::br2400);
}

void MeterSession::setModelFlags(bool IFRendo, bool IFPardo)
{
    m_decoder.state().IFRendo = IFRendo;
    m_decoder.state().IFPardo = IFPardo;
}

void MeterSession::selectPort(int port)
{
    m_COMM2.setComPort(static_cast<TSerialDriver::TComPortNumber>(port - 1));
}

// ---------------------------------------------------------------- the link

void MeterSession::setClock(const LinkClock *clock)
{
    // Null brings back the steady clock; the supervisor's replay gets the same clock.
    m_clock = clock ? clock : &LinkClock::steady();
    m_link->setClock(m_clock);
}

// Meters that answer only when asked are asked while the port is open.
void MeterSession::updateRequestTimer()
{
    // Polling runs only while asking, wanted, without a replay and with the port connected.
    const bool run = m_asking && m_link->wanted() && !m_link->replay() && m_COMM2.Connected();
    if (!run) {
        m_requestTimer->stop();
        return;
    }
    const int interval = static_cast<int>(m_protocol->requestInterval().count());
    // Restarted only when idle or when the interval changed, so a repeat call does not push the
    // next request back.
    if (!m_requestTimer->isActive() || m_requestTimer->interval() != interval)
        m_requestTimer->start(interval);
}

void MeterSession::requestTick()
{
    // Checked again at every tick, since the port or the link can change without
    // updateRequestTimer() being called.
    if (!m_asking || !m_link->wanted() || m_link->replay() || !m_COMM2.Connected()) {
        m_requestTimer->stop();
        return;
    }
    // An answer cut short (a multi-packet one above all) must not leave the
    // assembly out of step with the next: every answer starts afresh.
    m_sync->reset();
    const std::vector<std::uint8_t> request = m_protocol->request();
    m_COMM2.Send(request.data(), request.size());
}

// The link's commands and views belong to its supervisor.
void MeterSession::connectPort() { m_link->connect(); }
void MeterSession::disconnectPort() { m_link->disconnect(); }
bool MeterSession::linkWanted() const { return m_link->wanted(); }
void MeterSession::linkTick() { m_link->tick(); }
QTimer *MeterSession::linkTimer() const { return m_link->timer(); }
bool MeterSession::applySuggestion() { return m_link->applySuggestion(); }
bool MeterSession::setReplay(const QString &path, double speed, QString *error)
{
    return m_link->setReplay(path, speed, error);
}
void MeterSession::setReplay(const QString &path, std::vector<std::uint8_t> bytes, double speed)
{
    m_link->setReplay(path, std::move(bytes), speed);
}
ReplaySource *MeterSession::replay() const { return m_link->replay(); }
bool MeterSession::setCaptureFile(const QString &path, QString *error) { return m_link->setCaptureFile(path, error); }
const CaptureWriter &MeterSession::capture() const { return m_link->capture(); }
const LinkHealth &MeterSession::linkHealth() const { return m_link->health(); }
LinkHealth::Snapshot MeterSession::linkSnapshot() const { return m_link->snapshot(); }
QString MeterSession::linkDescription() const { return m_link->description(); }

// ---------------------------------------------------------------- the bytes

void MeterSession::portDelivery(const std::uint8_t *data, int size, bool fromPort)
{
    if (size <= 0)
        return;
    const auto count = static_cast<std::size_t>(size);
    // False while a speed probe holds the bytes; they then reach no handler.
    if (!m_link->beforeFrames(data, count, fromPort))
        return;
    // In auto mode, until a protocol is decided, the bytes are held for the detector instead of
    // being framed.
    if (m_auto && !m_decided) {
        holdForDetection(data, count);
    } else {
        // Watching for another family is left to the detector in auto mode.
        if (!m_auto)
            m_link->watchForOtherFamily(data, count);
        (this->*m_frameHandler)(&m_COMM2, data, size);
        noteDiscarded();
    }
    // After each delivery, so a change in diagnosis is told without waiting for the link's tick.
    m_link->announceIfChanged();
}

void MeterSession::noteDiscarded()
{
    const std::uint64_t discarded = m_sync->bytesDiscarded();
    // Only the growth is added: at 120 discarded with 100 already seen, 20 are added and 120
    // becomes the mark.
    m_link->health().addDiscarded(discarded - m_discardedSeen);
    m_discardedSeen = discarded;
}

// The families' handlers reach their assembler as the window always did;
// under another protocol they feed its frame assembly.
void MeterSession::HAldaRData(TSerialDriver *sender, const std::uint8_t *data, int size)
{
    if (size <= 0)
        return;
    // A null assembler means another protocol is in use.
    if (m_familyAssembler)
        m_familyAssembler->HAldaRData(data, static_cast<std::size_t>(size));
    else
        HProtocolData(sender, data, size);
}

void MeterSession::HBremlaRData(TSerialDriver *sender, const std::uint8_t *data, int size)
{
    if (size <= 0)
        return;
    if (m_familyAssembler)
        m_familyAssembler->HBremlaRData(data, static_cast<std::size_t>(size));
    else
        HProtocolData(sender, data, size);
}

void MeterSession::HProtocolData(TSerialDriver *, const std::uint8_t *data, int size)
{
    if (size > 0)
        m_sync->feed(data, static_cast<std::size_t>(size));
}

void MeterSession::receive(const std::uint8_t *data, std::size_t size)
{
    // Bytes from a ByteSource skip the link supervisor: they are not counted, captured or probed.
    if (m_auto && !m_decided)
        holdForDetection(data, size);
    else
        m_sync->feed(data, size);
}

void MeterSession::feedFrames(const std::uint8_t *data, std::size_t size)
{
    m_sync->feed(data, size);
    // Feeding and counting together, as used for the held bytes once a protocol is decided.
    noteDiscarded();
}

// ---------------------------------------------------------------- auto mode

void MeterSession::setAutoDetect(bool on)
{
    m_auto = on;
    // Every change of mode starts detection afresh with nothing held.
    m_decided = false;
    m_held.clear();
    m_detector.reset();
}

std::optional<MeterSession::Family> MeterSession::detectedFamily() const
{
    // Only a decided family protocol gives a family; any other protocol yields nothing.
    if (m_auto && m_decided && FamilyProtocol::asFamily(m_protocol))
        return family();
    return std::nullopt;
}

const Protocol *MeterSession::detectedProtocol() const
{
    return m_auto && m_decided ? m_protocol : nullptr;
}

LineSettings MeterSession::lineSettings() const
{
    return lineDriver()->lineSettings();
}

void MeterSession::applyLine(const LineSettings &line)
{
    // The framing only: what the cable's DTR and RTS do stays as it is.
    LineSettings next = lineDriver()->lineSettings();
    next.baud = line.baud;
    next.dataBits = line.dataBits;
    next.parity = line.parity;
    next.stopBits = line.stopBits;
    lineDriver()->setLineSettings(next);
}

void MeterSession::holdForDetection(const std::uint8_t *data, std::size_t size)
{
    const std::int64_t now = m_clock->nowMs();
    // A device is heard at its line setting, by the protocols that use it;
    // bytes with no line (a file, a replay) by all of them.
    if (m_detector.bytes() == 0) {
        if (readingDevice())
            m_detector.setLine(lineSettings());
        else
            m_detector.setAnyLine();
    }
    m_held.insert(m_held.end(), data, data + size);
    // Over the cap only the newest kMaxHeld/2 bytes stay: were kMaxHeld 4096 and 4100 bytes held,
    // 2052 of the oldest would go, leaving 2048.
    if (m_held.size() > kMaxHeld)
        m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(m_held.size() - kMaxHeld / 2));
    // The detector gets each delivery whole, whatever was cut from m_held.
    m_detector.feed(data, size, now);
    if (const Protocol *verdict = m_detector.verdict()) {
        decideProtocol(*verdict);
        return;
    }
    // Bytes that frame as nothing for a while: the line may be set wrong.
    // What was read at this setting is not the meter's and is let go.
    if (readingDevice() && m_detector.hopeless(now)) {
        const LineSettings next = m_detector.nextLine();
        applyLine(next);
        m_held.clear();
        m_detector.setLine(next);
    }
}

void MeterSession::decideProtocol(const Protocol &protocol)
{
    // Set before the protocol changes, so bytes fed below go to the frame sync rather than being
    // held again.
    m_decided = true;
    const FamilyProtocol *family = FamilyProtocol::asFamily(&protocol);
    if (family)
        setFamily(family->family());
    else
        setProtocol(protocol);
    std::vector<std::uint8_t> held;
    // The swap empties m_held before the held bytes are decoded.
    held.swap(m_held);
    if (family)
        emit familyDetected(family->family(), lineSpeed19200());
    // The signals come before the held bytes are decoded, so listeners can get ready for the
    // frames that follow.
    emit protocolDetected(protocol, lineSettings());
    // From the first byte on, as the protocol chosen beforehand would have
    // decoded them.
    feedFrames(held.data(), held.size());
}

void MeterSession::finishDetection()
{
    if (!m_auto || m_decided)
        return;
    // At the end of a source the protocol the detector leans to is taken; if none, the held bytes
    // are dropped.
    if (const Protocol *leaning = m_detector.leaning())
        decideProtocol(*leaning);
    else
        m_held.clear();
}

// ---------------------------------------------------------------- sources

bool MeterSession::openSource(const QString &source, QString *error)
{
    closeSource();
    m_source = std::make_unique<ByteSource>();
    // The source starts at COMM2's speed.
    if (!m_source->open(source, m_COMM2.ComPortSpeed())) {
        if (error)
            *error = m_source->errorString();
        return false;
    }
    // A line set with the protocol is carried over to the source's driver.
    if (m_line && m_source->driver())
        m_source->driver()->setLineSettings(*m_line);
    m_source->setChunkHandler([this](const std::uint8_t *data, int size) {
        if (size > 0)
            receive(data, static_cast<std::size_t>(size));
    });
    connect(m_source.get(), &ByteSource::finished, this, [this] {
        // Bytes still held at the end are decoded by what they lean to.
        finishDetection();
        emit sourceFinished();
    });
    return true;
}

void MeterSession::restartDetection()
{
    if (m_auto) {
        m_decided = false;
        m_held.clear();
        m_detector.reset();
    }
}

void MeterSession::startSource()
{
    restartDetection();
    if (m_source)
        m_source->start();
}

void MeterSession::runSource(const std::function<void()> &afterDelivery)
{
    if (!m_source)
        return;
    restartDetection();
    // The handler is replaced so that afterDelivery runs after every chunk, an empty one included.
    m_source->setChunkHandler([this, afterDelivery](const std::uint8_t *data, int size) {
        if (size > 0)
            receive(data, static_cast<std::size_t>(size));
        if (afterDelivery)
            afterDelivery();
    });
    // The lambda reads m_sync when called, so after decideProtocol() it asks the new protocol's
    // frame sync.
    m_source->run([this] { return m_sync->bytesToFrameEnd(); });
}

void MeterSession::closeSource()
{
    // Closed before being destroyed.
    if (m_source)
        m_source->close();
    m_source.reset();
}

QString MeterSession::sourceError() const
{
    return m_source ? m_source->errorString() : QString();
}

// A frame goes to the decoder through the protocol that assembled it.
void MeterSession::decodeFrame(std::span<const std::uint8_t> frame)
{
    ++m_framesDecoded;
    // The link counts it only while it delivers.
    m_link->frameAccepted();
    m_currentFrame = frame;
    m_protocol->show(frame, m_decoder);
    // Emitted only while someone listens, which connectNotify() and disconnectNotify() below keep
    // count of.
    if (m_frameListeners > 0)
        emit frameDecoded();
}

// Qt calls these with its connection lock held (a receiver's destructor
// disconnects), so they only count and never ask Qt anything back.
void MeterSession::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&MeterSession::frameDecoded))
        ++m_frameListeners;
}

void MeterSession::disconnectNotify(const QMetaMethod &signal)
{
    // A disconnection of everything comes as an invalid method and is not
    // counted: the count then errs towards emitting, never towards silence.
    if (signal == QMetaMethod::fromSignal(&MeterSession::frameDecoded) && m_frameListeners > 0)
        --m_frameListeners;
}

void MeterSession::resetReadingState()
{
    ReadingState &state = m_decoder.state();
    state.UpperLimit = 4002.0f;
    state.LowerLimit = -4002.0f;
    state.MaxSeen = -4001.0f;
    state.MinSeen = 4001.0f;
    state.LastUnitText = "113";
    state.FollowLastPage = true;
    state.FrequencyMode = false;
}

void MeterSession::setLimits(const Limits::Settings &limits)
{
    Limits::apply(limits, m_decoder.state());
}

void MeterSession::setChartFollow(bool followLastPage, bool areaSeries)
{
    m_decoder.state().FollowLastPage = followLastPage;
    m_decoder.state().BtFill = areaSeries;
}

bool MeterSession::dataAliveTick()
{
    // The decoder's DataAliveCount goes to ConnectionControl::conTimerTick(), which gives the
    // result.
    return ConnectionControl::conTimerTick(m_decoder.state().DataAliveCount);
}
