#pragma once

#include "protocol/MeterReading.h"
#include "protocol/Protocol.h"

#include <cstdint>
#include <random>
#include <vector>

// Builds the frames a meter of one protocol puts on the line: from a reading
// (what its display shows) or at random over everything the frames can say.
// meter-sim plays them; the tests, fuzz seeds and benchmarks feed them to
// the protocol's own assembly and decoder.
class ProtocolEncoder
{
public:
    using Bytes = std::vector<std::uint8_t>;
    virtual ~ProtocolEncoder() = default;

    virtual const Protocol &protocol() const = 0;

    // The frame of a meter whose display shows `reading`: its display text
    // (digits, sign, point), Overload, prefix, unit, quantity and flags
    // (and, for meters with more displays, its secondary readings). False
    // when no frame of the protocol says that; `frame` is then unchanged.
    virtual bool encode(const MeterReading &reading, Bytes &frame) const = 0;

    // A valid frame of random content: every function and range the frames
    // can carry, every flag on or off, overloads, dark and negative-zero
    // displays. Frames for a 7-bit line keep bit 7 clear.
    virtual Bytes randomFrame(std::mt19937 &rng) const = 0;
};
