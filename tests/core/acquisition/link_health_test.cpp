// The link's state, figures and diagnosis as rules over stepped times, and
// the reasons a real device refuses to open.
#include "acquisition/LinkHealth.h"
#include "serial/TSerialDriver.h"

#include "PtyPair.h"
#include "WithoutAccess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using Diagnosis = LinkHealth::Diagnosis;
using State = LinkHealth::State;
using Failure = LinkHealth::Failure;

namespace {

// Every time in these tests is an offset in milliseconds from this base; lastFrameAgeMs comes out
// as the plain difference, so 10100 minus 10000 gives 100.
constexpr std::int64_t t0 = 100000;

} // namespace

TEST(LinkHealth, DiagnosisFollowsTheEventsAndTheClock)
{
    struct Case
    {
        // Label passed to SCOPED_TRACE, so a failing expectation names its case.
        const char *what;
        // The calls made on a fresh LinkHealth before anything is asked of it.
        std::function<void(LinkHealth &)> events;
        // The time given to diagnosis() and snapshot(); the state is expected to be the same
        // whatever this is.
        std::int64_t now;
        State state;
        Diagnosis diagnosis;
        // Matched with contains(), so the wording around the piece may change without breaking the
        // case.
        const char *says; // a piece of the diagnosis text
    };
    // Both steps are stamped at t0, so each quiet period below is measured from t0. By t0+1000 the
    // link is still Waiting; by t0+3000 with no bytes it is NoBytes.
    const auto open = [](LinkHealth &h) {
        h.start(QStringLiteral("/dev/ttyUSB0"), t0);
        h.opened(t0);
    };
    const Case cases[] = {
        {"never connected", [](LinkHealth &) {}, t0, State::Closed, Diagnosis::Idle, "接続"},
        {"just opened", open, t0 + 1000, State::Open, Diagnosis::Waiting, "待って"},
        {"silent line", open, t0 + 3000, State::Open, Diagnosis::NoBytes, "シリアル出力"},
        {"bytes that never frame",
         [&](LinkHealth &h) {
             open(h);
             // Forty bytes with no accepted frame, then asked 500 ms later, gives NoValidFrames
             // rather than NoBytes.
             h.bytesReceived(40, t0 + 2500);
         },
         t0 + 3000, State::Open, Diagnosis::NoValidFrames, "--model"},
        {"bytes of another model",
         [&](LinkHealth &h) {
             open(h);
             h.bytesReceived(40, t0 + 2500);
             // suggestionFor(B, true) names fennox (see modelFor below), so the advice carries
             // that model's flag.
             h.setSuggestion(LinkHealth::suggestionFor(LinkHealth::Family::B, true));
         },
         t0 + 3000, State::Open, Diagnosis::OtherModel, "--model fennox"},
        {"frames arriving",
         [&](LinkHealth &h) {
             open(h);
             h.bytesReceived(14, t0 + 2900);
             h.frameAccepted(t0 + 2900);
         },
         t0 + 5000, State::Open, Diagnosis::Receiving, "正常"},
        {"frames stopped, bytes go on",
         [&](LinkHealth &h) {
             open(h);
             // The last frame is 3400 ms old, but bytes came 100 ms ago, so the link counts as
             // garbled rather than silent.
             h.frameAccepted(t0 + 100);
             h.bytesReceived(500, t0 + 3400);
         },
         t0 + 3500, State::Open, Diagnosis::NoValidFrames, "正しいフレーム"},
        {"everything stopped",
         [&](LinkHealth &h) {
             open(h);
             h.bytesReceived(14, t0 + 100);
             h.frameAccepted(t0 + 100);
         },
         t0 + 3200, State::Open, Diagnosis::NoBytes, "ケーブル"},
        {"missing device",
         [](LinkHealth &h) {
             h.start(QStringLiteral("/dev/ttyUSB0"), t0);
             // Only Failure::Other passes a detail; for the named failures the text is chosen by
             // kind alone.
             h.openFailed(Failure::NoDevice, {});
         },
         t0, State::Refused, Diagnosis::NoDevice, "デバイス設定"},
        {"no permission",
         [](LinkHealth &h) {
             h.start(QStringLiteral("/dev/ttyUSB0"), t0);
             h.openFailed(Failure::PermissionDenied, {});
         },
         t0, State::Refused, Diagnosis::PermissionDenied, "dialout"},
        {"held elsewhere",
         [](LinkHealth &h) {
             h.start(QStringLiteral("/dev/ttyUSB0"), t0);
             h.openFailed(Failure::Busy, {});
         },
         t0, State::Refused, Diagnosis::Busy, "別のプログラム"},
        {"some other refusal",
         [](LinkHealth &h) {
             h.start(QStringLiteral("/dev/ttyUSB0"), t0);
             h.openFailed(Failure::Other, QStringLiteral("Input/output error"));
         },
         t0, State::Refused, Diagnosis::OpenFailed, "Input/output error"},
        {"lost",
         [&](LinkHealth &h) {
             open(h);
             h.lost(t0 + 10);
         },
         t0 + 20, State::Retrying, Diagnosis::Lost, "自動的に"},
        {"lost, and the device is gone",
         [&](LinkHealth &h) {
             open(h);
             h.lost(t0 + 10);
             // A refusal after a loss keeps the state Retrying rather than Refused, with wording
             // of its own for a device that went away.
             h.openFailed(Failure::NoDevice, {});
         },
         t0 + 1010, State::Retrying, Diagnosis::NoDevice, "なくなりました"},
        {"trying the other speed",
         [&](LinkHealth &h) {
             open(h);
             // Asked at t0+4000 with no bytes at all, this would be NoBytes without the probing
             // flag; probing takes precedence.
             h.setProbing(true, true);
         },
         t0 + 4000, State::Open, Diagnosis::TryingOtherSpeed, "19200"},
        {"replay at its end",
         [](LinkHealth &h) {
             // The third argument marks the source as a replay, so ended() leads to Ended and
             // ReplayEnded instead of a retry.
             h.start(QStringLiteral("capture.bin"), t0, true);
             h.opened(t0);
             h.ended();
         },
         t0 + 10, State::Ended, Diagnosis::ReplayEnded, "再生"},
        {"disconnected",
         [&](LinkHealth &h) {
             open(h);
             // stop() gives the same state and diagnosis as a link that was never started.
             h.stop();
         },
         t0 + 10, State::Closed, Diagnosis::Idle, "接続"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each case, so no counts or times leak from one case into the next.
        LinkHealth health;
        c.events(health);
        EXPECT_EQ(health.state(), c.state);
        EXPECT_EQ(health.diagnosis(c.now), c.diagnosis);
        const QString text = health.diagnosisText(c.now);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        // The one-line summary is the state, then the same advice.
        const LinkHealth::Snapshot s = health.snapshot(c.now);
        EXPECT_EQ(s.summary, health.stateText() + QStringLiteral(" — ") + text);
        // The summary must fit on one line, so no advice text may contain a line break.
        EXPECT_FALSE(s.summary.contains(QLatin1Char('\n')));
        // A suggestion is expected exactly when the diagnosis is OtherModel; every other case
        // leaves it empty.
        EXPECT_EQ(s.suggestion.has_value(), c.diagnosis == Diagnosis::OtherModel);
    }
}

TEST(LinkHealth, FiguresOfTheStream)
{
    LinkHealth health;
    health.start(QStringLiteral("/dev/pts/9"), t0);
    health.opened(t0);
    EXPECT_EQ(health.framesPerSecond(t0), 0.0);
    // No frame yet, so there is no age at all rather than an age of zero.
    EXPECT_FALSE(health.lastFrameAgeMs(t0));

    // Four frames a second for ten seconds, each 14 bytes, 3 bytes lost.
    for (int i = 1; i <= 40; ++i) {
        // Frames at t0+250 through t0+10000, forty of them at four per second.
        health.bytesReceived(14, t0 + i * 250);
        health.frameAccepted(t0 + i * 250);
    }
    health.bytesReceived(3, t0 + 10010);
    // The discarded bytes are counted apart; they are already part of bytesReceived, giving
    // 40×14+3 = 563.
    health.addDiscarded(3);
    const LinkHealth::Snapshot s = health.snapshot(t0 + 10100);
    EXPECT_EQ(s.bytesReceived, 40u * 14 + 3);
    EXPECT_EQ(s.framesAccepted, 40u);
    EXPECT_EQ(s.bytesDiscarded, 3u);
    EXPECT_NEAR(s.framesPerSecond, 4.0, 0.1);
    EXPECT_EQ(s.lastFrameAgeMs, 100);
    // Frames that began two seconds ago (after a switch or a reconnect):
    // the rate counts those two seconds only.
    LinkHealth young;
    // Opened at t0 but silent for twenty seconds; the first frame comes at t0+20250.
    young.start(QStringLiteral("x"), t0);
    young.opened(t0);
    for (int i = 1; i <= 8; ++i)
        young.frameAccepted(t0 + 20000 + i * 250);
    // Eight frames in the two seconds up to t0+22000 gives exactly 4.0, not eight spread over a
    // longer span.
    EXPECT_DOUBLE_EQ(young.framesPerSecond(t0 + 22000), 4.0);

    // A fast stream: a thousand frames a second, read from its own span.
    LinkHealth fast;
    fast.start(QStringLiteral("x"), t0);
    fast.opened(t0);
    // One frame per millisecond from t0 to t0+1999.
    for (int i = 0; i < 2000; ++i)
        fast.frameAccepted(t0 + i);
    EXPECT_NEAR(fast.framesPerSecond(t0 + 2000), 1000.0, 5.0);
    // It stopped a second ago: the rate shows it at once.
    EXPECT_LT(fast.framesPerSecond(t0 + 3000), 250.0);
    // Five seconds after the last frame the rate is back to nothing.
    EXPECT_EQ(fast.framesPerSecond(t0 + 2000 + LinkHealth::kRateWindowMs), 0.0);

    // Connecting again starts the figures afresh.
    health.start(QStringLiteral("/dev/pts/9"), t0 + 20000);
    // start() on a link that already holds figures clears the byte, frame and discard counts
    // without a stop() first.
    EXPECT_EQ(health.bytes(), 0u);
    EXPECT_EQ(health.frames(), 0u);
    EXPECT_EQ(health.discarded(), 0u);
}

TEST(LinkHealth, ModelsAreNamedForTheFamiliesAndSpeedsMetersUse)
{
    using Family = LinkHealth::Family;
    // The model name depends on both the family and the speed flag; family B alone maps to two
    // models.
    EXPECT_EQ(LinkHealth::modelFor(Family::A, false), QStringLiteral("rendo"));
    EXPECT_EQ(LinkHealth::modelFor(Family::B, false), QStringLiteral("bremla"));
    EXPECT_EQ(LinkHealth::modelFor(Family::B, true), QStringLiteral("fennox"));
    EXPECT_FALSE(LinkHealth::suggestionFor(Family::A, true)); // no meter speaks it
}

namespace {

Failure failureOpening(const QString &device)
{
    TSerialDriver driver;
    driver.setDevice(device);
    // A successful connect means the device is usable, so no failure is classified.
    if (driver.Connect())
        return Failure::None;
    // The device path goes along with the driver's error, so a missing target can be told apart
    // from other errors.
    return LinkHealth::classifyOpenFailure(device, driver.lastOpenError());
}

} // namespace

TEST(LinkHealth, OpenFailuresAreToldApartOnRealDevices)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());

    // Missing, and a link whose target has gone (meter-sim's --link after
    // it ended, a by-id name of an adapter pulled out).
    EXPECT_EQ(failureOpening(dir.filePath(QStringLiteral("ttyUSB7"))), Failure::NoDevice);
    const QString dangling = dir.filePath(QStringLiteral("com1"));
    // A link to a terminal that does not exist; the missing target must count as NoDevice, like
    // the absent path above.
    ASSERT_EQ(::symlink("/dev/pts/no-such-terminal", QFile::encodeName(dangling).constData()), 0);
    EXPECT_EQ(failureOpening(dangling), Failure::NoDevice);

    // Held by another open (its lock), then free again.
    {
        TSerialDriver holder;
        holder.setDevice(pty.slavePath());
        ASSERT_TRUE(holder.Connect());
        // A second open of a port the holder has open must be reported as Busy.
        EXPECT_EQ(failureOpening(pty.slavePath()), Failure::Busy);
    }
    // Once holder's scope has ended the same port opens, so the earlier refusal came from the
    // holder alone.
    EXPECT_EQ(failureOpening(pty.slavePath()), Failure::None);

    // Not ours to open.
    {
        WithoutAccess denied(pty.slavePath());
        ASSERT_TRUE(denied.ok());
        // While denied lives, opening must give PermissionDenied rather than Busy, even though
        // probes ran just before it on the same port.
        EXPECT_EQ(failureOpening(pty.slavePath()), Failure::PermissionDenied);
    }
    EXPECT_EQ(failureOpening(pty.slavePath()), Failure::None);
}
