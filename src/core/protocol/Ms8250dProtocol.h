#pragma once

#include "protocol/Protocol.h"

#include <random>

// MASTECH MS8250D: 18 bytes of LCD segments and indicators, the last one zero.
class Ms8250dProtocol : public Protocol
{
public:
    std::string_view id() const override { return "ms8250d"; }
    std::vector<LineSettings> lines() const override;
    std::size_t frameSize() const override { return 18; }
    bool valid(std::span<const std::uint8_t> frame) const override;
    bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const override;

    // A frame that shows `reading`; empty when this meter cannot show it.
    std::vector<std::uint8_t> encode(const MeterReading &reading) const;
    std::vector<std::uint8_t> randomFrame(std::mt19937 &rng) const;
};
