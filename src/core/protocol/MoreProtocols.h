#pragma once

#include "protocol/MeterModel.h"
#include "protocol/Protocol.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string_view>
#include <vector>

// The protocols of the second batch of serial meters, their models, and for
// each a frame writer (meter-sim, tests, benchmarks).
const std::vector<const Protocol *> &moreProtocols();
const std::vector<MeterModel> &moreModels();

struct FrameWriter
{
    const Protocol *protocol = nullptr;
    // A frame that shows the reading; empty when this meter cannot show it.
    std::function<std::vector<std::uint8_t>(const MeterReading &)> encode;
    // A valid frame with every field drawn at random: every mode, range
    // and flag the protocol has, bit 7 clear on 7-bit lines.
    std::function<std::vector<std::uint8_t>(std::mt19937 &)> randomFrame;
};

// Null for a protocol id of another batch.
const FrameWriter *moreFrameWriter(std::string_view protocolId);
