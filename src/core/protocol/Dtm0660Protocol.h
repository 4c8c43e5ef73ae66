#pragma once

#include "protocol/Protocol.h"

#include <random>

// DTM0660 chip (PeakTech 3415, Velleman DVM4100): 15 bytes, each with its
// index + 1 in the high nibble and four LCD segment bits in the low one.
class Dtm0660Protocol : public Protocol
{
public:
    std::string_view id() const override { return "dtm0660"; }
    std::vector<LineSettings> lines() const override;
    std::size_t frameSize() const override { return 15; }
    bool valid(std::span<const std::uint8_t> frame) const override;
    bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const override;

    // A frame that shows `reading`; empty when this meter cannot show it.
    std::vector<std::uint8_t> encode(const MeterReading &reading) const;
    std::vector<std::uint8_t> randomFrame(std::mt19937 &rng) const;
};
