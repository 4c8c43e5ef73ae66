#include "acquisition/MeterSession.h"

#include "acquisition/ByteSource.h"
#include "acquisition/ConnectionControl.h"
#include "acquisition/LinkClock.h"
#include "acquisition/ModelVariant.h"
#include "acquisition/ReplaySource.h"
#include "protocol/FamilyProtocol.h"
#include "protocol/ReadingState.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QTimer>

// The decoder's tail, turned into the session's signals.
class MeterSession::Tail : public TailHooks
{
public:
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
    void INDataToTable() override { emit s.INDataToTable(s.m_decoder.reading()); }
    void setBarPosition(int position) override { emit s.setBarPosition(position); }
    void appendSeries1(double value) override { emit s.appendSeries1(value); }
    int followLastPage() override
    {
        emit s.followLastPage();
        return 1;
    }
    void appendSeries2(double value) override { emit s.appendSeries2(value); }
    void setLeftAxisRange(double minimum, double maximum) override { emit s.setLeftAxisRange(minimum, maximum); }
    void traceFrame(const std::string &frameHex) override { emit s.traceFrame(frameHex); }

private:
    MeterSession &s;
};

MeterSession::MeterSession(QObject *parent)
    : QObject(parent)
    , m_tail(std::make_unique<Tail>(*this))
    , m_decoder(*m_tail)
{
    setUp();
}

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
        portDelivery(data, size, true);
    });
    connect(&m_COMM2, &TSerialDriver::portLost, this, &MeterSession::onPortLost);

    m_clock = &LinkClock::steady();
    // About once a second, only while connected: it wakes the program no
    // more than that while a lost port is waited for.
    m_linkTimer = new QTimer(this);
    m_linkTimer->setObjectName(QStringLiteral("LinkTimer"));
    m_linkTimer->setTimerType(Qt::CoarseTimer);
    m_linkTimer->setInterval(kLinkTickMs);
    connect(m_linkTimer, &QTimer::timeout, this, &MeterSession::linkTick);
    m_requestTimer = new QTimer(this);
    m_requestTimer->setObjectName(QStringLiteral("RequestTimer"));
    connect(m_requestTimer, &QTimer::timeout, this, &MeterSession::requestTick);

    setFamily(Family::A);
}

MeterSession::~MeterSession()
{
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

void MeterSession::setProtocol(const Protocol &protocol, const LineSettings &line)
{
    setProtocol(protocol);
    m_line = line;
    lineDriver()->setLineSettings(line);
    if (lineDriver() != &m_COMM2)
        m_COMM2.setLineSettings(line);
    m_asking = !protocol.request().empty() && protocol.requestInterval().count() > 0;
    updateRequestTimer();
}

void MeterSession::setProtocol(const Protocol &protocol)
{
    m_asking = false;
    m_line.reset();
    if (m_requestTimer)
        updateRequestTimer();
    m_protocol = &protocol;
    m_sync = protocol.makeFrameSync();
    m_sync->setFrameHook([this](std::span<const std::uint8_t> frame) { decodeFrame(frame); });
    const FamilyProtocol *family = FamilyProtocol::asFamily(&protocol);
    m_familyAssembler = family ? &static_cast<FamilyFrameSync &>(*m_sync).assembler() : nullptr;
    if (!family)
        m_frameHandler = &MeterSession::HProtocolData;
    else
        m_frameHandler = family->family() == Family::B ? &MeterSession::HBremlaRData : &MeterSession::HAldaRData;
    m_discardedSeen = 0;
}

MeterSession::Family MeterSession::family() const
{
    return m_familyAssembler ? m_familyAssembler->family() : Family::A;
}

const FrameAssembler &MeterSession::assembler() const
{
    static const FrameAssembler idle;
    return m_familyAssembler ? *m_familyAssembler : idle;
}

void MeterSession::setLineSpeed19200(bool fast)
{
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
    return (m_source && m_source->driver()) || (!m_replay && m_COMM2.Connected());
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
    m_clock = clock ? clock : &LinkClock::steady();
    if (m_replay)
        m_replay->setClock(m_clock);
}

void MeterSession::connectPort()
{
    m_linkWanted = true;
    const std::int64_t now = m_clock->nowMs();
    if (m_replay) {
        m_health.start(m_replay->path(), now, true);
        const double lineBytesPerSecond = TSerialDriver::baudRateOf(m_COMM2.ComPortSpeed()) / 10.0;
        m_replay->setBytesPerSecond(lineBytesPerSecond * m_replaySpeed);
        m_replay->start();
        m_health.opened(now);
        m_linkDelivering = true;
    } else {
        m_health.start(m_COMM2.device(), now);
        tryOpen();
    }
    restartDetection();
    m_linkTimer->start();
    m_announcedState = m_health.state();
    m_announcedDiagnosis = m_health.diagnosis(now);
    emit linkChanged();
}

void MeterSession::disconnectPort()
{
    m_linkWanted = false;
    m_linkTimer->stop();
    m_requestTimer->stop();
    if (m_probing)
        endProbe();
    if (m_replay)
        m_replay->stop();
    m_COMM2.Disconnect();
    m_linkDelivering = false;
    m_health.stop();
    announceIfChanged();
}

void MeterSession::updateRequestTimer()
{
    const bool run = m_asking && m_linkWanted && !m_replay && m_COMM2.Connected();
    if (!run) {
        m_requestTimer->stop();
        return;
    }
    const int interval = static_cast<int>(m_protocol->requestInterval().count());
    if (!m_requestTimer->isActive() || m_requestTimer->interval() != interval)
        m_requestTimer->start(interval);
}

void MeterSession::requestTick()
{
    if (!m_asking || !m_linkWanted || m_replay || !m_COMM2.Connected()) {
        m_requestTimer->stop();
        return;
    }
    // An answer cut short (a multi-packet one above all) must not leave the
    // assembly out of step with the next: every answer starts afresh.
    m_sync->reset();
    const std::vector<std::uint8_t> request = m_protocol->request();
    m_COMM2.Send(request.data(), request.size());
}

void MeterSession::tryOpen()
{
    if (m_COMM2.Connect()) {
        m_health.opened(m_clock->nowMs());
        m_linkDelivering = true;
        m_probeDone = false;
        m_shadow.reset();
        updateRequestTimer();
        return;
    }
    m_health.openFailed(LinkHealth::classifyOpenFailure(m_COMM2.device(), m_COMM2.lastOpenError()),
                        m_COMM2.lastOpenErrorString());
}

void MeterSession::onPortLost()
{
    if (m_probing)
        endProbe();
    m_linkDelivering = false;
    m_requestTimer->stop();
    if (!m_linkWanted)
        return;
    m_health.lost(m_clock->nowMs());
    // The first attempt a whole tick after the loss: a device on its way
    // out may still be there for a moment.
    m_linkTimer->start();
    announceIfChanged();
}

void MeterSession::onReplayFinished()
{
    m_linkDelivering = false;
    m_health.ended();
    announceIfChanged();
}

void MeterSession::linkTick()
{
    if (!m_linkWanted) {
        m_linkTimer->stop();
        return;
    }
    const std::int64_t now = m_clock->nowMs();
    if (!m_replay && !m_COMM2.Connected())
        tryOpen();
    else if (m_health.state() == LinkHealth::State::Open && !m_auto)
        judgeFrames(now);
    announceIfChanged();
}

void MeterSession::judgeFrames(std::int64_t now)
{
    if (m_probing) {
        if (const auto verdict = m_shadow.verdict()) {
            m_health.setSuggestion(LinkHealth::suggestionFor(*verdict, m_probeFast));
            endProbe();
            m_probeDone = true;
        } else if (now - m_probeStart >= kProbeMs) {
            endProbe();
            m_probeDone = true;
        }
        return;
    }
    if (!m_health.framesFailing(now) || m_health.suggestion())
        return;
    // The other family at this speed first: it needs no change to the line.
    if (const auto verdict = m_shadow.verdict(); verdict && *verdict != family()) {
        m_health.setSuggestion(LinkHealth::suggestionFor(*verdict, lineSpeed19200()));
        return;
    }
    // A replay has no line speed to try, and the other speed is a guess
    // between the families only.
    if (!m_probeDone && !m_replay && m_familyAssembler)
        startProbe(now);
}

void MeterSession::startProbe(std::int64_t now)
{
    m_probing = true;
    m_probeStart = now;
    m_probeFast = !lineSpeed19200();
    switchLineSpeed(m_probeFast);
    m_shadow.reset();
    m_health.setProbing(true, m_probeFast);
}

void MeterSession::endProbe()
{
    m_probing = false;
    switchLineSpeed(!m_probeFast);
    m_shadow.reset();
    m_health.setProbing(false);
}

bool MeterSession::applySuggestion()
{
    const std::optional<LinkHealth::Suggestion> suggestion = m_health.suggestion();
    if (!suggestion)
        return false;
    if (m_probing)
        endProbe();
    setFamily(suggestion->family);
    setLineSpeed19200(suggestion->speed19200);
    // The two boxes the decoders read, as the window's boxes switch.
    ModelVariant boxes;
    boxes.checked[static_cast<int>(ModelBox::IFRendo)] = m_decoder.state().IFRendo;
    boxes.checked[static_cast<int>(ModelBox::IFPardo)] = m_decoder.state().IFPardo;
    if (const std::optional<ModelVariant> next = boxes.switchedTo(suggestion->model))
        setModelFlags(next->isChecked(ModelBox::IFRendo), next->isChecked(ModelBox::IFPardo));
    m_health.setSuggestion(std::nullopt);
    m_probeDone = false;
    m_shadow.reset();
    emit modelSwitched(*suggestion);
    announceIfChanged();
    return true;
}

void MeterSession::announceIfChanged()
{
    const std::int64_t now = m_clock->nowMs();
    const LinkHealth::State state = m_health.state();
    const LinkHealth::Diagnosis diagnosis = m_health.diagnosis(now);
    if (state == m_announcedState && diagnosis == m_announcedDiagnosis)
        return;
    m_announcedState = state;
    m_announcedDiagnosis = diagnosis;
    emit linkChanged();
}

bool MeterSession::setReplay(const QString &path, double speed, QString *error)
{
    std::vector<std::uint8_t> bytes;
    if (!ReplaySource::load(path, bytes, error))
        return false;
    setReplay(path, std::move(bytes), speed);
    return true;
}

void MeterSession::setReplay(const QString &path, std::vector<std::uint8_t> bytes, double speed)
{
    auto replay = std::make_unique<ReplaySource>(m_clock, this);
    replay->setBytes(path, std::move(bytes));
    replay->setChunkHandler([this](const std::uint8_t *data, int size) { portDelivery(data, size, false); });
    connect(replay.get(), &ReplaySource::finished, this, &MeterSession::onReplayFinished);
    m_replay = std::move(replay);
    m_replaySpeed = speed > 0 ? speed : 1.0;
}

bool MeterSession::setCaptureFile(const QString &path, QString *error)
{
    m_captureFailure.clear();
    if (!m_capture.open(path)) {
        m_captureFailure = QStringLiteral("キャプチャファイル %1 に書き込めません（%2）。キャプチャせずに続けます。")
                               .arg(path, m_capture.error());
        if (error)
            *error = m_captureFailure;
        return false;
    }
    return true;
}

QString MeterSession::linkDescription() const
{
    if (m_replay)
        return QStringLiteral("%1（再生、%2 倍）").arg(m_replay->path()).arg(m_replaySpeed);
    const QString device = m_COMM2.device();
    QString text = m_COMM2.portName() + QStringLiteral(" → ") + device;
    const QFileInfo info(device);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        text += target.isEmpty() ? QStringLiteral("（リンク先なし）") : QStringLiteral(" (%1)").arg(target);
    }
    return text;
}

LinkHealth::Snapshot MeterSession::linkSnapshot() const
{
    LinkHealth::Snapshot s = m_health.snapshot(m_clock->nowMs());
    s.device = linkDescription();
    if (!m_captureFailure.isEmpty())
        s.capture = m_captureFailure;
    else if (m_capture.isOpen())
        s.capture = QStringLiteral("%1（%2 バイト書き込み）").arg(m_capture.path()).arg(m_capture.bytesWritten());
    return s;
}

// ---------------------------------------------------------------- the bytes

void MeterSession::portDelivery(const std::uint8_t *data, int size, bool fromPort)
{
    if (size <= 0)
        return;
    const auto count = static_cast<std::size_t>(size);
    m_health.bytesReceived(count, m_clock->nowMs());
    if (fromPort && m_capture.isOpen() && !m_capture.write(data, count)) {
        m_captureFailure = QStringLiteral("キャプチャファイル %1 に書き込めません（%2）。キャプチャを止めました。")
                               .arg(m_capture.path(), m_capture.error());
        // After the delivery: whoever shows it may open a box, which must
        // not run inside the frame handler.
        QMetaObject::invokeMethod(
            this, [this, message = m_captureFailure] { emit captureFailed(message); }, Qt::QueuedConnection);
    }
    if (m_probing) {
        // Bytes at the trial speed only answer the question.
        m_shadow.feed(data, count);
        m_health.addDiscarded(count);
        return;
    }
    if (m_auto && !m_decided) {
        holdForDetection(data, count);
    } else {
        if (!m_auto)
            m_shadow.feed(data, count);
        (this->*m_frameHandler)(&m_COMM2, data, size);
        noteDiscarded();
    }
    announceIfChanged();
}

void MeterSession::noteDiscarded()
{
    const std::uint64_t discarded = m_sync->bytesDiscarded();
    m_health.addDiscarded(discarded - m_discardedSeen);
    m_discardedSeen = discarded;
}

// The families' handlers reach their assembler as the window always did;
// under another protocol they feed its frame assembly.
void MeterSession::HAldaRData(TSerialDriver *sender, const std::uint8_t *data, int size)
{
    if (size <= 0)
        return;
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
    if (m_auto && !m_decided)
        holdForDetection(data, size);
    else
        m_sync->feed(data, size);
}

void MeterSession::feedFrames(const std::uint8_t *data, std::size_t size)
{
    m_sync->feed(data, size);
    noteDiscarded();
}

// ---------------------------------------------------------------- auto mode

void MeterSession::setAutoDetect(bool on)
{
    m_auto = on;
    m_decided = false;
    m_held.clear();
    m_detector.reset();
}

std::optional<MeterSession::Family> MeterSession::detectedFamily() const
{
    if (m_auto && m_decided)
        return family();
    return std::nullopt;
}

void MeterSession::holdForDetection(const std::uint8_t *data, std::size_t size)
{
    const std::int64_t now = m_clock->nowMs();
    if (m_detector.bytes() == 0)
        m_trialStart = now;
    m_held.insert(m_held.end(), data, data + size);
    if (m_held.size() > kMaxHeld)
        m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(m_held.size() - kMaxHeld / 2));
    m_detector.feed(data, size);
    if (const auto verdict = m_detector.verdict()) {
        decideFamily(*verdict);
        return;
    }
    // Bytes that frame as neither family for a while, not even once: the
    // line may run at the other speed. What was read at this one is not the
    // meter's and is let go.
    if (readingDevice() && m_detector.framesA() == 0 && m_detector.framesB() == 0
        && now - m_trialStart >= kSpeedTrialMs) {
        switchLineSpeed(!lineSpeed19200());
        m_held.clear();
        m_detector.reset();
    }
}

void MeterSession::decideFamily(Family family)
{
    m_decided = true;
    setFamily(family);
    std::vector<std::uint8_t> held;
    held.swap(m_held);
    emit familyDetected(family, lineSpeed19200());
    // From the first byte on, as the family chosen beforehand would have
    // decoded them.
    feedFrames(held.data(), held.size());
}

void MeterSession::finishDetection()
{
    if (!m_auto || m_decided)
        return;
    if (const auto leaning = m_detector.leaning())
        decideFamily(*leaning);
    else
        m_held.clear();
}

// ---------------------------------------------------------------- sources

bool MeterSession::openSource(const QString &source, QString *error)
{
    closeSource();
    m_source = std::make_unique<ByteSource>();
    if (!m_source->open(source, m_COMM2.ComPortSpeed())) {
        if (error)
            *error = m_source->errorString();
        return false;
    }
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
    m_source->setChunkHandler([this, afterDelivery](const std::uint8_t *data, int size) {
        if (size > 0)
            receive(data, static_cast<std::size_t>(size));
        if (afterDelivery)
            afterDelivery();
    });
    m_source->run([this] { return m_sync->bytesToFrameEnd(); });
}

void MeterSession::closeSource()
{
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
    if (m_linkDelivering) {
        m_health.frameAccepted(m_clock->nowMs());
        m_shadow.clearEvidence();
        m_probeDone = false;
    }
    m_currentFrame = frame;
    m_protocol->show(frame, m_decoder);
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
    return ConnectionControl::conTimerTick(m_decoder.state().DataAliveCount);
}
