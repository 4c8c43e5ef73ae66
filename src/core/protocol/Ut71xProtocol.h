#pragma once

#include "protocol/ProtocolEncoder.h"

// The 11-byte frames of the UT71A-E and their kin (VC-920/940/960, Tenma
// 72-7730/7732/9380A): five ASCII digits, range, function, two state
// bytes, CR LF. 2400 7O1; 40000 counts, or 4000 with the fifth digit dark.
class Ut71xProtocol : public Protocol
{
public:
    std::string_view id() const override { return "ut71x"; }
    std::vector<LineSettings> lines() const override;
    std::size_t frameSize() const override { return 11; }
    std::string_view frameEnd() const override { return "\r\n"; }
    bool valid(std::span<const std::uint8_t> frame) const override;
    bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const override;
};

class Ut71xEncoder : public ProtocolEncoder
{
public:
    explicit Ut71xEncoder(const Ut71xProtocol &protocol) : m_protocol(protocol) {}
    const Protocol &protocol() const override { return m_protocol; }
    bool encode(const MeterReading &reading, Bytes &frame) const override;
    Bytes randomFrame(std::mt19937 &rng) const override;

private:
    const Ut71xProtocol &m_protocol;
};
