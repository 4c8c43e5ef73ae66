/*
 * Follows the life of one serial or replay link and turns it into a diagnosis and the texts shown
 * for it. The session reports events to it: start(), then opened(), openFailed(), lost(), ended()
 * or stop() as the port changes, and bytesReceived() and frameAccepted() as data flows. These set
 * the state, the failure kind, the counters, a ring of recent frame times and the times of the
 * last byte and frame. diagnosis() reads the state first and then, for an open link, the probing
 * flag and those times against kQuietMs. stateText(), diagnosisText() and snapshot() render the
 * result; every time is a caller-supplied millisecond count, and only differences are used.
 */
#include "acquisition/LinkHealth.h"

#include "protocol/ProtocolRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#include <algorithm>

#include <unistd.h>

// Family B has a model at either speed, family A only at 2400 bit/s; the empty string for A at
// 19200 is what suggestionFor() reads as no suggestion.
QString LinkHealth::modelFor(Family family, bool speed19200)
{
    if (family == Family::A)
        return speed19200 ? QString() : QStringLiteral("rendo");
    return speed19200 ? QStringLiteral("fennox") : QStringLiteral("bremla");
}

std::optional<LinkHealth::Suggestion> LinkHealth::suggestionFor(Family family, bool speed19200)
{
    const QString model = modelFor(family, speed19200);
    if (model.isEmpty())
        return std::nullopt;
    return Suggestion{family, speed19200, model};
}

// Walks the registry's models in order and returns the first one whose protocol id matches and
// whose line has the same speed, data bits and parity (stop bits ignored); the family and speed
// fields are left at their defaults.
std::optional<LinkHealth::Suggestion> LinkHealth::suggestionFor(const Protocol &protocol, const LineSettings &line)
{
    const ProtocolRegistry &registry = ProtocolRegistry::instance();
    for (const MeterModel &m : registry.models()) {
        if (m.protocol != protocol.id())
            continue;
        const LineSettings at = registry.line(m);
        if (at.baud != line.baud || at.dataBits != line.dataBits || at.parity != line.parity)
            continue;
        Suggestion s;
        s.model = QString::fromUtf8(m.id.data(), qsizetype(m.id.size()));
        s.protocol = &protocol;
        s.line = line;
        return s;
    }
    return std::nullopt;
}

// Only two speeds are rendered: 19200 when the flag is set, 2400 otherwise.
QString LinkHealth::familyText(Family family, bool speed19200)
{
    return QStringLiteral("ファミリー%1（%2 bit/s）")
        .arg(family == Family::A ? QLatin1Char('A') : QLatin1Char('B'))
        .arg(speed19200 ? 19200 : 2400);
}

// The order of checks decides the kind: a missing path wins over any port error, and an access
// failure wins over the port's own refusal. euidaccess tests against the effective user id.
LinkHealth::Failure LinkHealth::classifyOpenFailure(const QString &device, int serialPortError)
{
    // A link whose target has gone (meter-sim's --link, a by-id name of an
    // adapter pulled out) counts as missing, like the node itself.
    if (!QFileInfo::exists(device) || serialPortError == QSerialPort::DeviceNotFoundError)
        return Failure::NoDevice;
    // The port reports a refused open and a held lock alike; the device's
    // own permissions, for the user this program runs as, tell them apart.
    if (::euidaccess(QFile::encodeName(device).constData(), R_OK | W_OK) != 0)
        return Failure::PermissionDenied;
    // The device is readable and writable for this user, yet the open was refused: taken as held
    // by another program.
    if (serialPortError == QSerialPort::PermissionError || serialPortError == QSerialPort::OpenError)
        return Failure::Busy;
    return Failure::Other;
}

// Assigning a default object clears every counter, the frame-time ring and the suggestion; the
// open time is set to the attempt, so the quiet periods count from it.
void LinkHealth::start(const QString &device, std::int64_t now, bool replay)
{
    *this = LinkHealth();
    m_device = device;
    m_replay = replay;
    m_openedAt = now;
}

// Moving the open time to now means Waiting is shown again for kQuietMs after each reconnect,
// before any NoBytes or NoValidFrames.
void LinkHealth::opened(std::int64_t now)
{
    m_state = State::Open;
    m_failure = Failure::None;
    m_failureDetail.clear();
    m_openedAt = now;
    m_suggestion.reset();
}

void LinkHealth::openFailed(Failure failure, const QString &detail)
{
    // A port lost once stays "retrying" whatever the new attempts meet.
    if (m_state != State::Retrying)
        m_state = State::Refused;
    // Kept until opened(), lost() or stop() clears it; diagnosis() and both texts name it.
    m_failure = failure;
    m_failureDetail = detail;
}

// With the failure cleared, diagnosis() reads Retrying as Lost until a reopen attempt fails and
// sets a kind again.
void LinkHealth::lost(std::int64_t)
{
    m_state = State::Retrying;
    m_failure = Failure::None;
    m_failureDetail.clear();
    m_probing = false;
    m_suggestion.reset();
}

// Only the state changes, so the counters and times stay readable; diagnosis() then reports
// ReplayEnded.
void LinkHealth::ended()
{
    m_state = State::Ended;
}

void LinkHealth::stop()
{
    m_state = State::Closed;
    m_failure = Failure::None;
    m_failureDetail.clear();
    m_probing = false;
    m_suggestion.reset();
}

void LinkHealth::bytesReceived(std::size_t count, std::int64_t now)
{
    // An empty read leaves the last-byte time alone, so it does not count as activity.
    if (count == 0)
        return;
    m_bytes += count;
    m_lastByte = now;
}

void LinkHealth::frameAccepted(std::int64_t now)
{
    ++m_frames;
    m_lastFrame = now;
    // Ring buffer: the slot index wraps at the array's size and the used count stops there, so
    // once full each frame overwrites the oldest time.
    m_frameTimes[m_frameTimesNext] = now;
    m_frameTimesNext = (m_frameTimesNext + 1) % m_frameTimes.size();
    m_frameTimesUsed = std::min(m_frameTimesUsed + 1, m_frameTimes.size());
    // A frame that passes answers every question about another setting.
    m_suggestion.reset();
}

void LinkHealth::setProbing(bool probing, bool speed19200)
{
    m_probing = probing;
    m_probeSpeed19200 = speed19200;
}

// Example: frames at now-2000, now-1000 and now all in the window give count 3 and gap 1000, so
// 3*1000/(2000+1000) = 1.0 per second. A single frame 500 ms old gives 1000/(500+1000), about
// 0.67.
double LinkHealth::framesPerSecond(std::int64_t now) const
{
    // The frames of the last few seconds (of the latest 256, which a fast
    // stream fills sooner) over the time since the first of them, plus the
    // gap that came before it: steady after a switch or a reconnect, and
    // falling off as soon as the frames stop.
    std::size_t count = 0;
    std::int64_t oldest = now;
    std::int64_t newest = 0;
    for (std::size_t i = 0; i < m_frameTimesUsed; ++i) {
        const std::int64_t t = m_frameTimes[i];
        // Only times strictly after now minus kRateWindowMs count; slot order does not matter
        // because the oldest and newest are found by comparison.
        if (t > now - kRateWindowMs) {
            ++count;
            oldest = std::min(oldest, t);
            newest = std::max(newest, t);
        }
    }
    if (count == 0)
        return 0.0;
    // The 0.001 floor keeps the divisor above zero when every frame shares now's timestamp.
    const double gap = count > 1 ? double(newest - oldest) / double(count - 1) : 1000.0;
    return double(count) * 1000.0 / (double(now - oldest) + std::max(gap, 0.001));
}

std::optional<std::int64_t> LinkHealth::lastFrameAgeMs(std::int64_t now) const
{
    if (!m_lastFrame)
        return std::nullopt;
    return now - *m_lastFrame;
}

// True only while open, with a byte in the last kQuietMs but no frame for kQuietMs since the later
// of opening and the last frame. Without an open time, the later value is now itself and the
// result is false.
bool LinkHealth::framesFailing(std::int64_t now) const
{
    if (m_state != State::Open || !m_lastByte || now - *m_lastByte >= kQuietMs)
        return false;
    const std::int64_t since = std::max(m_openedAt.value_or(now), m_lastFrame.value_or(now - kQuietMs - 1));
    return now - since >= kQuietMs;
}

// For an open link the checks run in this order: probing, a frame within kQuietMs, still within
// kQuietMs of opening, no recent bytes, then a held suggestion or not.
LinkHealth::Diagnosis LinkHealth::diagnosis(std::int64_t now) const
{
    switch (m_state) {
    case State::Closed:
        return Diagnosis::Idle;
    case State::Ended:
        return Diagnosis::ReplayEnded;
    case State::Refused:
    case State::Retrying:
        switch (m_failure) {
        case Failure::None: return Diagnosis::Lost;
        case Failure::NoDevice: return Diagnosis::NoDevice;
        case Failure::PermissionDenied: return Diagnosis::PermissionDenied;
        case Failure::Busy: return Diagnosis::Busy;
        case Failure::Other: return Diagnosis::OpenFailed;
        }
        // Reached only by a failure value outside the listed cases.
        return Diagnosis::OpenFailed;
    case State::Open:
        break;
    }
    if (m_probing)
        return Diagnosis::TryingOtherSpeed;
    if (m_lastFrame && now - *m_lastFrame < kQuietMs)
        return Diagnosis::Receiving;
    // A link with no recorded open time counts as open long enough.
    const bool openLong = !m_openedAt || now - *m_openedAt >= kQuietMs;
    const bool bytesLately = m_lastByte && now - *m_lastByte < kQuietMs;
    if (!openLong)
        return Diagnosis::Waiting;
    if (!bytesLately)
        return Diagnosis::NoBytes;
    return m_suggestion ? Diagnosis::OtherModel : Diagnosis::NoValidFrames;
}

// The reason is worked out first so that Retrying and Refused can append it; Other uses the detail
// text passed to openFailed().
QString LinkHealth::stateText() const
{
    QString reason;
    switch (m_failure) {
    case Failure::None: break;
    case Failure::NoDevice: reason = QStringLiteral("デバイスがありません"); break;
    case Failure::PermissionDenied: reason = QStringLiteral("アクセス権がありません"); break;
    case Failure::Busy: reason = QStringLiteral("別のプログラムが使用中です"); break;
    case Failure::Other: reason = m_failureDetail; break;
    }
    switch (m_state) {
    case State::Closed:
        return QStringLiteral("閉じています");
    case State::Open:
        return m_replay ? QStringLiteral("再生中") : QStringLiteral("開いています");
    case State::Retrying:
        return reason.isEmpty() ? QStringLiteral("切れました（1秒ごとに開き直します）")
                                : QStringLiteral("切れました（1秒ごとに開き直します: %1）").arg(reason);
    case State::Refused:
        // Refused always shows the parentheses, empty when there is no reason.
        return QStringLiteral("開けません（%1）— 1秒ごとに試します").arg(reason);
    case State::Ended:
        return QStringLiteral("再生が終わりました");
    }
    return {};
}

// Each text follows diagnosis(now); NoDevice is worded differently for a device that vanished
// while retrying and one that was never there.
QString LinkHealth::diagnosisText(std::int64_t now) const
{
    switch (diagnosis(now)) {
    case Diagnosis::Idle:
        return QStringLiteral("「接続」で回線を開きます。");
    case Diagnosis::Waiting:
        return QStringLiteral("データを待っています。");
    case Diagnosis::Receiving:
        return QStringLiteral("メーターのデータを正常に受信しています。");
    case Diagnosis::NoDevice:
        if (m_state == State::Retrying)
            return QStringLiteral("デバイス %1 がなくなりました。アダプターを差し込み直すか相手側が戻れば、"
                                  "自動的に接続し直します。").arg(m_device);
        return QStringLiteral("デバイス %1 がありません。アダプターを差し込むか、"
                              "ポート > デバイス設定... で正しいデバイスを選んでください。").arg(m_device);
    case Diagnosis::PermissionDenied:
        return QStringLiteral("デバイス %1 を開く権限がありません。dialout グループに入ってください"
                              "（sudo adduser $USER dialout の後、ログインし直す）。").arg(m_device);
    case Diagnosis::Busy:
        return QStringLiteral("デバイス %1 は別のプログラムが使用中です。そのプログラムを終了すると、"
                              "自動的に接続します。").arg(m_device);
    case Diagnosis::OpenFailed:
        return QStringLiteral("デバイス %1 を開けません（%2）。").arg(m_device, m_failureDetail);
    case Diagnosis::Lost:
        return QStringLiteral("回線が切れました。デバイスが戻れば自動的に接続し直します。");
    case Diagnosis::NoBytes:
        return QStringLiteral("データが届きません。ケーブルの接続と給電、メーターのシリアル出力"
                              "（RS-232）がオンになっているかを確かめてください。");
    case Diagnosis::NoValidFrames:
        return QStringLiteral("データは届いていますが、正しいフレームになりません。機種（--model）、"
                              "通信速度、ケーブルを確かめてください。");
    // diagnosis() returns OtherModel only when a suggestion is held, so it is set here. A
    // suggestion from a protocol names its id and line; one from a family uses familyText().
    case Diagnosis::OtherModel:
        if (m_suggestion->protocol)
            return QStringLiteral("データは届いていますが、選んだ機種のフレームではありません。"
                                  "%1（%2）のメーターです: --model %3 で起動するか、「%3 に切り替え」を押してください。")
                .arg(QString::fromUtf8(m_suggestion->protocol->id().data(), qsizetype(m_suggestion->protocol->id().size())),
                     QString::fromStdString(m_suggestion->line.text()), m_suggestion->model);
        return QStringLiteral("データは届いていますが、選んだ機種のフレームではありません。"
                              "%1のメーターです: --model %2 で起動するか、「%2 に切り替え」を押してください。")
            .arg(familyText(m_suggestion->family, m_suggestion->speed19200), m_suggestion->model);
    case Diagnosis::TryingOtherSpeed:
        return QStringLiteral("データは届いていますが、正しいフレームになりません。"
                              "%1 bit/s を試しています…").arg(m_probeSpeed19200 ? 19200 : 2400);
    case Diagnosis::ReplayEnded:
        return QStringLiteral("再生ファイルの終わりです。「切断」のあと「接続」でもう一度再生します。");
    }
    return {};
}

QString LinkHealth::summary(std::int64_t now) const
{
    return stateText() + QStringLiteral(" — ") + diagnosisText(now);
}

// The texts are computed once and reused for the summary; the suggestion is copied only when the
// diagnosis is OtherModel.
LinkHealth::Snapshot LinkHealth::snapshot(std::int64_t now) const
{
    Snapshot s;
    s.device = m_device;
    s.state = m_state;
    s.stateText = stateText();
    s.bytesReceived = m_bytes;
    s.framesAccepted = m_frames;
    s.bytesDiscarded = m_discarded;
    s.framesPerSecond = framesPerSecond(now);
    s.lastFrameAgeMs = lastFrameAgeMs(now);
    s.diagnosis = diagnosis(now);
    s.diagnosisText = diagnosisText(now);
    // summary(now), from the texts just stored.
    s.summary = s.stateText + QStringLiteral(" — ") + s.diagnosisText;
    if (s.diagnosis == Diagnosis::OtherModel)
        s.suggestion = m_suggestion;
    s.capture = m_capture;
    return s;
}
