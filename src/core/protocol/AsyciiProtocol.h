#pragma once

#include "protocol/Protocol.h"

#include <random>

// ASYC-II print mode (Metrix MX56C): 16 ASCII bytes, the sign and value, the
// scale, unit and flags run together ("mVac"), padded with blanks, then CR.
class AsyciiProtocol : public Protocol
{
public:
    std::string_view id() const override { return "asycii"; }
    std::vector<LineSettings> lines() const override;
    std::size_t frameSize() const override { return 16; }
    bool valid(std::span<const std::uint8_t> frame) const override;
    bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const override;

    // A frame that shows `reading`; empty when this meter cannot show it.
    std::vector<std::uint8_t> encode(const MeterReading &reading) const;
    std::vector<std::uint8_t> randomFrame(std::mt19937 &rng) const;
};
