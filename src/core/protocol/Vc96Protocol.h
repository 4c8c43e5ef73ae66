#pragma once

#include "protocol/Protocol.h"

#include <random>

// Voltcraft VC-96: 13 ASCII bytes, a mode word ("DC ", "OHM", ...), the sign and
// four digits with their point, a unit and CR LF.
class Vc96Protocol : public Protocol
{
public:
    std::string_view id() const override { return "vc96"; }
    std::vector<LineSettings> lines() const override;
    std::size_t frameSize() const override { return 13; }
    bool valid(std::span<const std::uint8_t> frame) const override;
    bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const override;

    // A frame that shows `reading`; empty when this meter cannot show it.
    std::vector<std::uint8_t> encode(const MeterReading &reading) const;
    std::vector<std::uint8_t> randomFrame(std::mt19937 &rng) const;
};
