#pragma once

#include "protocol/Protocol.h"

#include <random>

// BBC Goerz Metrawatt M2110: the number as seven ASCII characters, or
// OVERRNG, then CR LF; the unit is not sent.
class M2110Protocol : public Protocol
{
public:
    std::string_view id() const override { return "m2110"; }
    std::vector<LineSettings> lines() const override;
    std::size_t frameSize() const override { return 9; }
    bool valid(std::span<const std::uint8_t> frame) const override;
    bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const override;

    // A frame that shows `reading`; empty when this meter cannot show it.
    std::vector<std::uint8_t> encode(const MeterReading &reading) const;
    std::vector<std::uint8_t> randomFrame(std::mt19937 &rng) const;
};
