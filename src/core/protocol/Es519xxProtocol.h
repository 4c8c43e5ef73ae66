#pragma once

#include "protocol/ProtocolEncoder.h"

// The 14-byte frames of the ES51922 chip as the UT61E sends them: the
// range, five ASCII digits, the function, five status and option bytes,
// CR LF. 19200 7O1; 22000 counts on five digits.
class Es519xxProtocol : public Protocol
{
public:
    std::string_view id() const override { return "es519xx"; }
    std::vector<LineSettings> lines() const override;
    std::size_t frameSize() const override { return 14; }
    std::string_view frameEnd() const override { return "\r\n"; }
    bool valid(std::span<const std::uint8_t> frame) const override;
    bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const override;
};

class Es519xxEncoder : public ProtocolEncoder
{
public:
    explicit Es519xxEncoder(const Es519xxProtocol &protocol) : m_protocol(protocol) {}
    const Protocol &protocol() const override { return m_protocol; }
    bool encode(const MeterReading &reading, Bytes &frame) const override;
    Bytes randomFrame(std::mt19937 &rng) const override;

private:
    const Es519xxProtocol &m_protocol;
};
