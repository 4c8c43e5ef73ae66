#pragma once

#include "protocol/Protocol.h"

#include <random>

// Brymen BM25x: 15 bytes, 0x02 then bytes with their index in the high nibble
// and LCD segments in the low one.
class Bm25xProtocol : public Protocol
{
public:
    std::string_view id() const override { return "bm25x"; }
    std::vector<LineSettings> lines() const override;
    std::size_t frameSize() const override { return 15; }
    bool valid(std::span<const std::uint8_t> frame) const override;
    bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const override;

    // A frame that shows `reading`; empty when this meter cannot show it.
    std::vector<std::uint8_t> encode(const MeterReading &reading) const;
    std::vector<std::uint8_t> randomFrame(std::mt19937 &rng) const;
};
