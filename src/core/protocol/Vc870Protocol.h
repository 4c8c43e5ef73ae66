#pragma once

#include "protocol/ProtocolEncoder.h"

// The 23-byte frames of the VC-870: function, function select, range, five
// digits of the main display and five of the auxiliary one, two bar graph
// bytes, six status and option bytes, CR LF. 9600 8N1; 40000 counts. The
// main display drives the reading; the auxiliary one, when lit, is its one
// secondary reading.
class Vc870Protocol : public Protocol
{
public:
    std::string_view id() const override { return "vc870"; }
    std::vector<LineSettings> lines() const override;
    std::size_t frameSize() const override { return 23; }
    std::string_view frameEnd() const override { return "\r\n"; }
    bool valid(std::span<const std::uint8_t> frame) const override;
    bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const override;
};

class Vc870Encoder : public ProtocolEncoder
{
public:
    explicit Vc870Encoder(const Vc870Protocol &protocol) : m_protocol(protocol) {}
    const Protocol &protocol() const override { return m_protocol; }
    bool encode(const MeterReading &reading, Bytes &frame) const override;
    Bytes randomFrame(std::mt19937 &rng) const override;

private:
    const Vc870Protocol &m_protocol;
};
