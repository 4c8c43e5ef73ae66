#pragma once

#include "protocol/ProtocolEncoder.h"

// The 14-byte frames of meters built on the FS9922-DMM3/DMM4 chips (UT61B,
// UT61C, UT61D, SparkFun 70C, VC-830): sign, four ASCII digits, the point's
// code, four bytes of annunciator bits, the bar graph, CR LF. 2400 8N1.
class Fs9922Protocol : public Protocol
{
public:
    // The VC-830 lights its user symbol Z1 for the diode test instead of the
    // chip's diode bit: `z1Diode` reads it so.
    explicit Fs9922Protocol(bool z1Diode = false) : m_z1Diode(z1Diode) {}

    std::string_view id() const override { return m_z1Diode ? "fs9922-vc830" : "fs9922"; }
    std::vector<LineSettings> lines() const override;
    std::size_t frameSize() const override { return 14; }
    std::string_view frameEnd() const override { return "\r\n"; }
    bool valid(std::span<const std::uint8_t> frame) const override;
    bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const override;

    bool z1Diode() const { return m_z1Diode; }

private:
    bool m_z1Diode;
};

class Fs9922Encoder : public ProtocolEncoder
{
public:
    explicit Fs9922Encoder(const Fs9922Protocol &protocol) : m_protocol(protocol) {}
    const Protocol &protocol() const override { return m_protocol; }
    bool encode(const MeterReading &reading, Bytes &frame) const override;
    Bytes randomFrame(std::mt19937 &rng) const override;

private:
    const Fs9922Protocol &m_protocol;
};
