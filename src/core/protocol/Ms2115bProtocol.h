#pragma once

#include "protocol/Protocol.h"

#include <random>

// MASTECH MS2115B: 0x55, mode, range, the main and second display as 16-bit
// counts (least significant byte first), and a flags byte.
class Ms2115bProtocol : public Protocol
{
public:
    std::string_view id() const override { return "ms2115b"; }
    std::vector<LineSettings> lines() const override;
    std::size_t frameSize() const override { return 9; }
    bool valid(std::span<const std::uint8_t> frame) const override;
    bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const override;

    // A frame that shows `reading`; empty when this meter cannot show it.
    std::vector<std::uint8_t> encode(const MeterReading &reading) const;
    std::vector<std::uint8_t> randomFrame(std::mt19937 &rng) const;
};
