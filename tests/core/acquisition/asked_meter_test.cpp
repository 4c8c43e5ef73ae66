// What the session writes to the meter: nothing to a meter that talks on its
// own, the request at the protocol's pace to one chosen as a meter that
// answers only when asked. The port is a pseudo-terminal whose master side
// records every byte the session writes; the request timer's handler is
// called directly, so no test waits for the pace itself.
#include "acquisition/MeterSession.h"
#include "protocol/ProtocolRegistry.h"

#include "PtyPair.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unistd.h>

namespace {

// Everything the session has written so far: a marker sent last is waited
// for, so nothing written before it can still be on its way.
std::string written(const PtyPair &pty, MeterSession &session)
{
    const std::uint8_t marker = '!';
    const bool open = session.COMM2()->Send(&marker, 1);
    if (open)
        waitUntil([&] { return bytesWaiting(pty.master()) > 0; });
    std::string all;
    char buffer[256];
    while (bytesWaiting(pty.master()) > 0) {
        const ssize_t n = ::read(pty.master(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        all.append(buffer, static_cast<std::size_t>(n));
        if (open && all.ends_with('!'))
            break;
        if (open)
            waitUntil([&] { return bytesWaiting(pty.master()) > 0; }, 1000);
    }
    if (open && all.ends_with('!'))
        all.pop_back();
    return all;
}

const Protocol &protocolOf(const char *modelId)
{
    ProtocolRegistry &registry = ProtocolRegistry::instance();
    const MeterModel *model = registry.model(modelId);
    EXPECT_NE(model, nullptr) << modelId;
    return *registry.protocol(model->protocol);
}

} // namespace

TEST(AskedMeter, NothingIsEverWrittenToAPassiveMeter)
{
    ProtocolRegistry &registry = ProtocolRegistry::instance();
    for (const char *id : {"uni-t-ut61e", "uni-t-ut61b", "uni-t-ut71a", "voltcraft-vc870"}) {
        SCOPED_TRACE(id);
        PtyPair pty;
        ASSERT_TRUE(pty.isOpen());
        MeterSession session;
        session.COMM2()->setDevice(pty.slavePath());
        const MeterModel *model = registry.model(id);
        ASSERT_NE(model, nullptr);
        session.setProtocol(protocolOf(id), registry.line(*model));
        session.connectPort();
        ASSERT_TRUE(session.COMM2()->Connected());
        EXPECT_FALSE(session.asking());
        EXPECT_FALSE(session.requestTimer()->isActive());
        for (int i = 0; i < 5; ++i)
            session.requestTick();
        session.linkTick();
        EXPECT_EQ(written(pty, session), "");
    }
    // Nor to the families, nor to an asked protocol set without a model's
    // choice (as a detection would).
    PtyPair pty;
    MeterSession session;
    session.COMM2()->setDevice(pty.slavePath());
    session.setProtocol(protocolOf("metex-m3640d"));
    session.connectPort();
    ASSERT_TRUE(session.COMM2()->Connected());
    session.requestTick();
    session.setFamily(FrameAssembler::Family::B);
    session.requestTick();
    EXPECT_FALSE(session.requestTimer()->isActive());
    EXPECT_EQ(written(pty, session), "");
}

TEST(AskedMeter, TheRequestGoesOutAtItsPaceOnlyWhileConnected)
{
    ProtocolRegistry &registry = ProtocolRegistry::instance();
    for (const char *id : {"metex-m3640d", "metex-m3860m"}) {
        SCOPED_TRACE(id);
        const MeterModel *model = registry.model(id);
        ASSERT_NE(model, nullptr);
        const Protocol &protocol = protocolOf(id);
        const std::vector<std::uint8_t> request = protocol.request();
        ASSERT_FALSE(request.empty());
        const std::string one(request.begin(), request.end());

        PtyPair pty;
        ASSERT_TRUE(pty.isOpen());
        MeterSession session;
        session.COMM2()->setDevice(pty.slavePath());
        session.setProtocol(protocol, registry.line(*model));
        EXPECT_TRUE(session.asking());
        // Not connected: nothing to ask through.
        EXPECT_FALSE(session.requestTimer()->isActive());
        session.requestTick();

        session.connectPort();
        ASSERT_TRUE(session.COMM2()->Connected());
        EXPECT_EQ(pty.lineSpeed(), static_cast<std::uint32_t>(registry.line(*model).baud));
        ASSERT_TRUE(session.requestTimer()->isActive());
        EXPECT_EQ(session.requestTimer()->interval(), protocol.requestInterval().count());
        for (int i = 0; i < 3; ++i)
            session.requestTick();
        EXPECT_EQ(written(pty, session), one + one + one);

        session.disconnectPort();
        EXPECT_FALSE(session.requestTimer()->isActive());
        session.requestTick();
        EXPECT_EQ(written(pty, session), "");
    }
}

// An answer cut short before the next request must not leave the assembly
// out of step: the next whole answer decodes as itself. A four-packet answer
// cut after its first packet shows the fault (each packet passes on its own).
TEST(AskedMeter, EachRequestStartsTheFrameAssemblyAfresh)
{
    ProtocolRegistry &registry = ProtocolRegistry::instance();
    for (const char *id : {"metex-m3640d", "metex-m3860m"}) {
        SCOPED_TRACE(id);
        const MeterModel *model = registry.model(id);
        const Protocol &protocol = protocolOf(id);
        const ProtocolEncoder *encoder = registry.encoder(protocol.id());
        ASSERT_NE(encoder, nullptr);
        std::mt19937 rng(23);
        const ProtocolEncoder::Bytes first = encoder->randomFrame(rng);
        const ProtocolEncoder::Bytes answer = encoder->randomFrame(rng);
        ASSERT_NE(first, answer);
        const std::size_t cut = 14;

        const auto lastFrame = [](MeterSession &s, ProtocolEncoder::Bytes &out) {
            QObject::connect(&s, &MeterSession::frameDecoded, [&s, &out] {
                out.assign(s.currentFrame().begin(), s.currentFrame().end());
            });
        };
        PtyPair pty;
        MeterSession session;
        ProtocolEncoder::Bytes last;
        lastFrame(session, last);
        session.COMM2()->setDevice(pty.slavePath());
        session.setProtocol(protocol, registry.line(*model));
        session.connectPort();
        ASSERT_TRUE(session.COMM2()->Connected());

        session.requestTick();
        session.receive(first.data(), cut);
        session.requestTick();
        session.receive(answer.data(), answer.size());
        // (A single-packet meter's cut is a whole answer of its own.)
        EXPECT_EQ(session.framesDecoded(), cut < protocol.frameSize() ? 1u : 2u);
        EXPECT_EQ(last, answer);

        // The same bytes without the requests' resets.
        if (protocol.frameSize() > cut) {
            MeterSession unasked;
            ProtocolEncoder::Bytes stale;
            lastFrame(unasked, stale);
            unasked.setProtocol(protocol);
            unasked.receive(first.data(), cut);
            unasked.receive(answer.data(), answer.size());
            EXPECT_NE(stale, answer);
        }
    }
}
