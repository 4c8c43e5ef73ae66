#pragma once

#include "protocol/FrameAssembler.h"
#include "protocol/FrameEncoder.h"

#include <cstdint>
#include <vector>

// What a meter sends while someone uses it: the meter simulator's built-in
// demonstration, and a captured-like stream for tests and benchmarks.
// Readings drift the way real ones do and the ranges change as they would.
class DemoSequence
{
public:
    // Family A: DC volts sweeping through zero to both signs with a decimal
    // point change, ohms, an open-circuit overload, a frequency stretch and a
    // temperature stretch.
    static std::vector<FrameEncoder::Bytes> familyA(std::uint32_t seed = 1);
    // Family B: voltage with a range change and both signs, resistance with an
    // open-circuit overload, frequency, capacitance, temperature, diode test.
    static std::vector<FrameEncoder::Bytes> familyB(std::uint32_t seed = 1);
    // The family's own one of the two.
    static std::vector<FrameEncoder::Bytes> of(FrameAssembler::Family family, std::uint32_t seed = 1);
};
