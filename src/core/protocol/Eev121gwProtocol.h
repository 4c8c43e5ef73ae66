#pragma once

#include "protocol/Protocol.h"

#include <random>

// EEVblog 121GW: 19 binary bytes, 0xF2 first and an XOR checksum last; the
// main and the sub display as mode, range and counts, a bar graph and icons.
class Eev121gwProtocol : public Protocol
{
public:
    std::string_view id() const override { return "eev121gw"; }
    std::vector<LineSettings> lines() const override;
    std::size_t frameSize() const override { return 19; }
    bool valid(std::span<const std::uint8_t> frame) const override;
    bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const override;

    // A frame that shows `reading`; empty when this meter cannot show it.
    std::vector<std::uint8_t> encode(const MeterReading &reading) const;
    std::vector<std::uint8_t> randomFrame(std::mt19937 &rng) const;
};
