#pragma once

#include "protocol/Protocol.h"

#include <random>

// RadioShack 22-812: nine bytes that map the LCD's segments one to one
// (mode, two indicator bytes, four digits least significant first, an info
// byte, a checksum).
class Rs9lcdProtocol : public Protocol
{
public:
    std::string_view id() const override { return "rs9lcd"; }
    std::vector<LineSettings> lines() const override;
    std::size_t frameSize() const override { return 9; }
    bool valid(std::span<const std::uint8_t> frame) const override;
    bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const override;

    // A frame that shows `reading`; empty when this meter cannot show it.
    std::vector<std::uint8_t> encode(const MeterReading &reading) const;
    std::vector<std::uint8_t> randomFrame(std::mt19937 &rng) const;
};
