/*
 * Keeps a meter session's link alive for it: connect() starts LinkHealth's bookkeeping and either
 * opens the serial port through tryOpen() or starts a replay paced like the line, and a coarse
 * timer then calls tick() to reopen a port that is not open or to judge what arrives. Every
 * delivery passes beforeFrames() before any framing, which counts the bytes, appends the port's
 * bytes to the capture and, during a speed probe, keeps them for the shadow detector alone; each
 * decoded frame reaches frameAccepted(). judgeFrames() turns frames that keep failing into a
 * suggestion, found by the shadow detector at the line in use or by a probe at the other speed,
 * and applySuggestion() carries it out through the session. announceIfChanged() emits linkChanged
 * only when the state or the diagnosis differs from the last one announced.
 */
#include "acquisition/LinkSupervisor.h"

#include "acquisition/MeterSession.h"
#include "acquisition/ModelVariant.h"
#include "acquisition/ReplaySource.h"
#include "protocol/FamilyProtocol.h"
#include "protocol/ReadingState.h"

#include <QFileInfo>
#include <QTimer>

LinkSupervisor::LinkSupervisor(MeterSession &session)
    : m_session(session)
{
    // About once a second, only while connected: it wakes the program no
    // more than that while a lost port is waited for.
    m_timer = new QTimer(&session);
    // The session, as the timer's Qt parent, owns it, not this object, so the destructor stops it
    // rather than deleting it.
    m_timer->setObjectName(QStringLiteral("LinkTimer"));
    m_timer->setTimerType(Qt::CoarseTimer);
    m_timer->setInterval(MeterSession::kLinkTickMs);
    // The session is the context of both lambdas, so Qt drops these connections when the session
    // goes; the destructor cuts the portLost one sooner.
    QObject::connect(m_timer, &QTimer::timeout, &session, [this] { tick(); });
    QObject::connect(&session.m_COMM2, &TSerialDriver::portLost, &session, [this] { onPortLost(); });
}

LinkSupervisor::~LinkSupervisor()
{
    // The port outlives this part of the session by a little: nothing it
    // says then may reach here.
    QObject::disconnect(&m_session.m_COMM2, &TSerialDriver::portLost, &m_session, nullptr);
    m_timer->stop();
}

void LinkSupervisor::setClock(const LinkClock *clock)
{
    if (m_replay)
        m_replay->setClock(clock);
}

bool LinkSupervisor::beforeFrames(const std::uint8_t *data, std::size_t count, bool fromPort)
{
    // Every delivery is counted, the diverted probe bytes and the replay's included, so the
    // figures show that the line is busy even when nothing frames.
    m_health.bytesReceived(count, m_session.m_clock->nowMs());
    // Only the port's own bytes are written: replay deliveries come with fromPort false. A failed
    // write leaves its message in m_captureFailure, which snapshot() then shows in place of the
    // byte count.
    if (fromPort && m_capture.isOpen() && !m_capture.write(data, count)) {
        m_captureFailure = QStringLiteral("キャプチャファイル %1 に書き込めません（%2）。キャプチャを止めました。")
                               .arg(m_capture.path(), m_capture.error());
        // After the delivery: whoever shows it may open a box, which must
        // not run inside the frame handler.
        MeterSession *session = &m_session;
        // The message goes into the lambda by value, so the signal carries the text of this
        // failure even if setCaptureFile() clears m_captureFailure before the queued call runs.
        QMetaObject::invokeMethod(
            session, [session, message = m_captureFailure] { emit session->captureFailed(message); },
            Qt::QueuedConnection);
    }
    if (m_probing) {
        // Bytes at the trial speed only answer the question.
        m_shadow.feed(data, count, m_session.m_clock->nowMs());
        m_health.addDiscarded(count);
        // False makes portDelivery() return before any frame handler, so during a probe nothing
        // reaches the decoder.
        return false;
    }
    return true;
}

void LinkSupervisor::watchForOtherFamily(const std::uint8_t *data, std::size_t count)
{
    m_shadow.feed(data, count, m_session.m_clock->nowMs());
}

std::optional<LinkHealth::Suggestion> LinkSupervisor::suggestionOf(const Protocol &protocol) const
{
    // A family is named by its family and the speed now on the line; any other protocol by its own
    // line setting.
    if (const FamilyProtocol *family = FamilyProtocol::asFamily(&protocol))
        return LinkHealth::suggestionFor(family->family(), m_session.lineSpeed19200());
    return LinkHealth::suggestionFor(protocol, m_session.lineSettings());
}

void LinkSupervisor::resetShadow()
{
    // A device is checked only against the protocols that use its line setting; a replay has no
    // line, so every protocol is considered.
    if (m_session.readingDevice())
        m_shadow.setLine(m_session.lineSettings());
    else
        m_shadow.setAnyLine();
}

void LinkSupervisor::frameAccepted()
{
    // m_delivering is set only when a port opens or a replay starts, so frames assembled at any
    // other time leave the link's figures alone.
    if (!m_delivering)
        return;
    m_health.frameAccepted(m_session.m_clock->nowMs());
    // A passing frame shows the line is right: the evidence for another protocol is dropped and a
    // later failure may start a fresh probe.
    m_shadow.clearEvidence();
    m_probeDone = false;
}

void LinkSupervisor::connect()
{
    m_wanted = true;
    const std::int64_t now = m_session.m_clock->nowMs();
    if (m_replay) {
        m_health.start(m_replay->path(), now, true);
        // Ten bits on the line per byte: at 2400 bit/s that is 240 bytes a second, and 480 at a
        // replay speed of 2.
        const double lineBytesPerSecond = TSerialDriver::baudRateOf(m_session.m_COMM2.ComPortSpeed()) / 10.0;
        m_replay->setBytesPerSecond(lineBytesPerSecond * m_replaySpeed);
        m_replay->start();
        // A replay counts as open at once and delivers without a port.
        m_health.opened(now);
        m_delivering = true;
    } else {
        m_health.start(m_session.m_COMM2.device(), now);
        tryOpen();
    }
    // In auto mode the detector judges this connection from its own first bytes, not from what
    // came before.
    m_session.restartDetection();
    m_timer->start();
    // The baseline is set here and linkChanged is emitted without comparing, so a front end always
    // hears of a connect.
    m_announcedState = m_health.state();
    m_announcedDiagnosis = m_health.diagnosis(now);
    emit m_session.linkChanged();
}

void LinkSupervisor::disconnect()
{
    // Cleared first: a portLost that arrives after this returns early in onPortLost() without
    // marking the link lost or starting the timer.
    m_wanted = false;
    m_timer->stop();
    m_session.m_requestTimer->stop();
    // Ending the probe puts the line back to the speed it had before the trial.
    if (m_probing)
        endProbe();
    if (m_replay)
        m_replay->stop();
    m_session.m_COMM2.Disconnect();
    m_delivering = false;
    m_health.stop();
    announceIfChanged();
}

void LinkSupervisor::tryOpen()
{
    // On success updateRequestTimer() can start polling, as it needs Connected(); on failure
    // LinkHealth records the reason and the next tick tries again.
    if (m_session.m_COMM2.Connect()) {
        m_health.opened(m_session.m_clock->nowMs());
        m_delivering = true;
        m_probeDone = false;
        resetShadow();
        m_session.updateRequestTimer();
        return;
    }
    m_health.openFailed(LinkHealth::classifyOpenFailure(m_session.m_COMM2.device(), m_session.m_COMM2.lastOpenError()),
                        m_session.m_COMM2.lastOpenErrorString());
}

void LinkSupervisor::onPortLost()
{
    if (m_probing)
        endProbe();
    m_delivering = false;
    m_session.m_requestTimer->stop();
    if (!m_wanted)
        return;
    // Recorded only while the user still wants the link; after disconnect() the loss passes
    // unnoticed.
    m_health.lost(m_session.m_clock->nowMs());
    // The first attempt a whole tick after the loss: a device on its way
    // out may still be there for a moment.
    m_timer->start();
    announceIfChanged();
}

void LinkSupervisor::onReplayFinished()
{
    m_delivering = false;
    m_health.ended();
    announceIfChanged();
}

void LinkSupervisor::tick()
{
    if (!m_wanted) {
        m_timer->stop();
        return;
    }
    const std::int64_t now = m_session.m_clock->nowMs();
    // A replay never goes through tryOpen(). Frames are judged only while open and outside auto
    // mode, where the detector chooses the protocol itself.
    if (!m_replay && !m_session.m_COMM2.Connected())
        tryOpen();
    else if (m_health.state() == LinkHealth::State::Open && !m_session.m_auto)
        judgeFrames(now);
    announceIfChanged();
}

void LinkSupervisor::judgeFrames(std::int64_t now)
{
    // While probing, the bytes feed only m_shadow. A verdict at the trial speed becomes the
    // suggestion; after kProbeMs without one the probe ends empty. Either way m_probeDone blocks
    // another probe until a frame passes or a suggestion is applied.
    if (m_probing) {
        if (const Protocol *verdict = m_shadow.verdict()) {
            m_health.setSuggestion(suggestionOf(*verdict));
            endProbe();
            m_probeDone = true;
        } else if (now - m_probeStart >= MeterSession::kProbeMs) {
            endProbe();
            m_probeDone = true;
        }
        return;
    }
    // Nothing to do while frames pass, or while a suggestion waits for the user.
    if (!m_health.framesFailing(now) || m_health.suggestion())
        return;
    // Another protocol at this setting first: it needs no change to the line.
    if (const Protocol *verdict = m_shadow.verdict(); verdict && verdict->id() != m_session.m_protocol->id()) {
        // A verdict that names the protocol already in use tells nothing new and falls through.
        m_health.setSuggestion(suggestionOf(*verdict));
        return;
    }
    // A replay has no line speed to try, and the other speed is a guess
    // between the families only.
    if (!m_probeDone && !m_replay && m_session.m_familyAssembler)
        startProbe(now);
}

void LinkSupervisor::startProbe(std::int64_t now)
{
    m_probing = true;
    m_probeStart = now;
    // The trial speed is the other one: at 2400 bit/s the probe tries 19200, and at 19200 it tries
    // 2400.
    m_probeFast = !m_session.lineSpeed19200();
    m_session.switchLineSpeed(m_probeFast);
    resetShadow();
    m_health.setProbing(true, m_probeFast);
}

void LinkSupervisor::endProbe()
{
    m_probing = false;
    m_session.switchLineSpeed(!m_probeFast);
    resetShadow();
    m_health.setProbing(false);
}

bool LinkSupervisor::applySuggestion()
{
    // A copy, since setSuggestion(std::nullopt) below clears the stored one while this is still
    // needed for modelSwitched.
    const std::optional<LinkHealth::Suggestion> suggestion = m_health.suggestion();
    if (!suggestion)
        return false;
    if (m_probing)
        endProbe();
    if (suggestion->protocol) {
        m_session.setProtocol(*suggestion->protocol);
        m_session.applyLine(suggestion->line);
    } else {
        // setFamily brings the line back to 8N1 from another protocol's.
        m_session.setFamily(suggestion->family);
        m_session.setLineSpeed19200(suggestion->speed19200);
    }
    // The two boxes the decoders read, as the window's boxes switch.
    ModelVariant boxes;
    boxes.checked[static_cast<int>(ModelBox::IFRendo)] = m_session.m_decoder.state().IFRendo;
    boxes.checked[static_cast<int>(ModelBox::IFPardo)] = m_session.m_decoder.state().IFPardo;
    // The flags change only when switchedTo() gives a variant for the model; otherwise the decoder
    // keeps its own.
    if (const std::optional<ModelVariant> next = boxes.switchedTo(suggestion->model))
        m_session.setModelFlags(next->isChecked(ModelBox::IFRendo), next->isChecked(ModelBox::IFPardo));
    m_health.setSuggestion(std::nullopt);
    // Once applied, the line may be probed again, and the shadow detector starts over at the new
    // setting.
    m_probeDone = false;
    resetShadow();
    emit m_session.modelSwitched(*suggestion);
    announceIfChanged();
    return true;
}

void LinkSupervisor::announceIfChanged()
{
    const std::int64_t now = m_session.m_clock->nowMs();
    const LinkHealth::State state = m_health.state();
    const LinkHealth::Diagnosis diagnosis = m_health.diagnosis(now);
    // Nothing is emitted while both state and diagnosis stay the same, however often this is
    // called.
    if (state == m_announcedState && diagnosis == m_announcedDiagnosis)
        return;
    m_announcedState = state;
    m_announcedDiagnosis = diagnosis;
    emit m_session.linkChanged();
}

bool LinkSupervisor::setReplay(const QString &path, double speed, QString *error)
{
    std::vector<std::uint8_t> bytes;
    if (!ReplaySource::load(path, bytes, error))
        return false;
    setReplay(path, std::move(bytes), speed);
    return true;
}

void LinkSupervisor::setReplay(const QString &path, std::vector<std::uint8_t> bytes, double speed)
{
    auto replay = std::make_unique<ReplaySource>(m_session.m_clock, &m_session);
    replay->setBytes(path, std::move(bytes));
    // Replay bytes take the port's own path with fromPort false: counted and framed, never
    // captured.
    replay->setChunkHandler([this](const std::uint8_t *data, int size) { m_session.portDelivery(data, size, false); });
    QObject::connect(replay.get(), &ReplaySource::finished, &m_session, [this] { onReplayFinished(); });
    m_replay = std::move(replay);
    // A speed of zero or below counts as 1.0, which also keeps the byte rate set in connect()
    // above zero.
    m_replaySpeed = speed > 0 ? speed : 1.0;
}

bool LinkSupervisor::setCaptureFile(const QString &path, QString *error)
{
    // A failure from an earlier file is dropped, so after a successful open snapshot() shows the
    // byte count again.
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

QString LinkSupervisor::description() const
{
    if (m_replay)
        return QStringLiteral("%1（再生、%2 倍）").arg(m_replay->path()).arg(m_replaySpeed);
    const QString device = m_session.m_COMM2.device();
    QString text = m_session.m_COMM2.portName() + QStringLiteral(" → ") + device;
    const QFileInfo info(device);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        // canonicalFilePath() is empty when the link's target does not exist, so a dangling link
        // is named as such.
        text += target.isEmpty() ? QStringLiteral("（リンク先なし）") : QStringLiteral(" (%1)").arg(target);
    }
    return text;
}

LinkHealth::Snapshot LinkSupervisor::snapshot() const
{
    LinkHealth::Snapshot s = m_health.snapshot(m_session.m_clock->nowMs());
    // The snapshot's device and capture are replaced with the supervisor's fuller text.
    s.device = description();
    if (!m_captureFailure.isEmpty())
        s.capture = m_captureFailure;
    else if (m_capture.isOpen())
        s.capture = QStringLiteral("%1（%2 バイト書き込み）").arg(m_capture.path()).arg(m_capture.bytesWritten());
    return s;
}
