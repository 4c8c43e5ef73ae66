#pragma once

#include "acquisition/DemoSequence.h"

#include <cstdint>
#include <random>
#include <vector>

// A captured-like stream, round by round: the demonstration sequence over
// and over, with the odd lost or flipped byte a real line shows (one in a
// thousand). The same family gives the same bytes on every run.
class CapturedStream
{
public:
    explicit CapturedStream(FrameAssembler::Family family)
        : m_family(family)
    {
    }

    // Appends the next round of the demonstration, as the line delivered it.
    void appendRound(std::vector<std::uint8_t> &out)
    {
        for (const auto &frame : DemoSequence::of(m_family, m_round++)) {
            for (std::uint8_t b : frame) {
                const unsigned roll = m_rng() % 1000;
                if (roll == 0)
                    continue;
                out.push_back(roll == 1 ? static_cast<std::uint8_t>(b ^ (1u << (m_rng() % 8))) : b);
            }
        }
    }

private:
    FrameAssembler::Family m_family;
    std::uint32_t m_round = 1;
    std::mt19937 m_rng{5};
};
