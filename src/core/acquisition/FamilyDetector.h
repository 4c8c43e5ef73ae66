#pragma once

#include "protocol/FrameAssembler.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// Tells from the bytes alone which protocol family a stream speaks. Both
// families' frame assemblies run side by side; a family is named once
// kFramesForVerdict of its frames have passed a test far stricter than the
// decoders' own: family A's fourteen position tags (one chance in 2^56 for
// a random run of bytes), and for family B the whole shape meters send, a
// line feed, nine payload bytes 0x30 to 0x3F and the carriage return (one
// in 2^52). The decoders' own family-B test (a carriage return, then two
// nibbles) passes random bytes a few times in ten minutes of a line, so it
// is never evidence here. Bytes read at
// the wrong line speed fail both tests like noise; the session then tries
// the other speed.
class FamilyDetector
{
public:
    using Family = FrameAssembler::Family;

    static constexpr int kFramesForVerdict = 2;

    FamilyDetector();
    // The assemblies' hooks point back here.
    FamilyDetector(const FamilyDetector &) = delete;
    FamilyDetector &operator=(const FamilyDetector &) = delete;

    void feed(const std::uint8_t *data, std::size_t size);
    // The first family whose evidence reached kFramesForVerdict.
    std::optional<Family> verdict() const { return m_verdict; }
    // With the input at its end and no verdict: the family with the more
    // frames (the first seen on a tie), or none without any.
    std::optional<Family> leaning() const;

    int framesA() const { return m_framesA; }
    int framesB() const { return m_framesB; }
    // Bytes fed since the last reset, and how many it took to the verdict.
    std::uint64_t bytes() const { return m_bytes; }
    std::uint64_t bytesToVerdict() const { return m_bytesToVerdict; }

    // Forgets everything, the frames under way included (a new line speed).
    void reset();
    // Forgets the evidence only; frames under way still count when they end.
    void clearEvidence();

private:
    void installHooks();
    void count(Family family);

    FrameAssembler m_a{Family::A};
    FrameAssembler m_b{Family::B};
    int m_framesA = 0;
    int m_framesB = 0;
    std::optional<Family> m_first;
    std::optional<Family> m_verdict;
    std::uint64_t m_bytes = 0;
    std::uint64_t m_bytesToVerdict = 0;
};
