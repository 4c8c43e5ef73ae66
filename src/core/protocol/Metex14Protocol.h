#pragma once

#include "protocol/ProtocolEncoder.h"

// The 14-character ASCII frames of Metex meters and their kin (MAS345,
// M-3640D, PeakTech 3410, ...): a two-letter mode, the display as text, the
// unit, CR. The meter answers each request byte 'D' with one frame; nothing
// comes unasked. 7N2 at 600, 1200 or 9600 bit/s as the model has it.
//
// The M-3860M and PeakTech 4390A answer with four such frames in a row, one
// per display (`fourPackets`): the first is the main display, the other
// three its secondary readings. Each packet passes the test on its own, so
// only the request tells where an answer begins: the session resets its
// FrameSync when it asks, or a four-packet answer cut short would leave the
// window a packet out of step for good.
class Metex14Protocol : public Protocol
{
public:
    explicit Metex14Protocol(bool fourPackets = false) : m_fourPackets(fourPackets) {}

    std::string_view id() const override { return m_fourPackets ? "metex14-4packet" : "metex14"; }
    std::vector<LineSettings> lines() const override;
    std::vector<std::uint8_t> request() const override { return {'D'}; }
    std::chrono::milliseconds requestInterval() const override;
    std::size_t frameSize() const override { return m_fourPackets ? 56 : 14; }
    std::string_view frameEnd() const override { return "\r"; }
    bool valid(std::span<const std::uint8_t> frame) const override;
    bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const override;

    bool fourPackets() const { return m_fourPackets; }
    // One 14-byte packet.
    static bool packetValid(std::span<const std::uint8_t> packet);
    static bool decodePacket(std::span<const std::uint8_t> packet, MeterReading &reading);

private:
    bool m_fourPackets;
};

class Metex14Encoder : public ProtocolEncoder
{
public:
    explicit Metex14Encoder(const Metex14Protocol &protocol) : m_protocol(protocol) {}
    const Protocol &protocol() const override { return m_protocol; }
    bool encode(const MeterReading &reading, Bytes &frame) const override;
    Bytes randomFrame(std::mt19937 &rng) const override;

private:
    const Metex14Protocol &m_protocol;
};
