#pragma once

#include "protocol/FrameAssembler.h"
#include "protocol/ProtocolEncoder.h"

#include <cstdint>
#include <random>
#include <vector>

using Frames = std::vector<ProtocolEncoder::Bytes>;

// A meter of the protocol in use, as the family demonstration plays one:
// DC volts rising, a resistor then open probes, mains and 1 kHz, a diode, a
// capacitor, a temperature probe warming. Each reading in the first format
// the protocol can show it in; readings it cannot show are left out.
Frames modelDemonstration(const ProtocolEncoder &encoder, std::uint32_t seed);

// `count` random frames over every function, range and flag.
Frames randomFrames(const ProtocolEncoder &encoder, std::mt19937 &rng, int count);
Frames randomFamilyFrames(FrameAssembler::Family family, std::mt19937 &rng, int count);
