#include "acquisition/FamilyDetector.h"

namespace {
// The high nibbles of a family-B frame as meters send it: 0x0A, nine bytes
// 0x3?, 0x0D.
constexpr char kStrictTagsB[] = "03333333330";
} // namespace

FamilyDetector::FamilyDetector()
{
    installHooks();
}

void FamilyDetector::installHooks()
{
    m_a.setFrameHook([this](const std::string &) { count(Family::A); });
    m_b.setFrameHook([this](const std::string &frameHex) {
        // The hook runs before the pending texts are cleared, so the tags
        // are still the frame's own.
        if (frameHex.size() == 11 && m_b.PendingTags() == kStrictTagsB)
            count(Family::B);
    });
}

void FamilyDetector::feed(const std::uint8_t *data, std::size_t size)
{
    // Byte by byte, so that the count at a verdict is the byte that gave it.
    for (std::size_t i = 0; i < size; ++i) {
        ++m_bytes;
        m_a.HAldaRData(data + i, 1);
        m_b.HBremlaRData(data + i, 1);
    }
}

void FamilyDetector::count(Family family)
{
    int &frames = family == Family::A ? m_framesA : m_framesB;
    ++frames;
    if (!m_first)
        m_first = family;
    if (!m_verdict && frames >= kFramesForVerdict) {
        m_verdict = family;
        m_bytesToVerdict = m_bytes;
    }
}

std::optional<FamilyDetector::Family> FamilyDetector::leaning() const
{
    if (m_verdict)
        return m_verdict;
    if (m_framesA == m_framesB)
        return m_framesA > 0 ? m_first : std::nullopt;
    return m_framesA > m_framesB ? Family::A : Family::B;
}

void FamilyDetector::reset()
{
    m_a = FrameAssembler(Family::A);
    m_b = FrameAssembler(Family::B);
    installHooks();
    m_bytes = 0;
    clearEvidence();
}

void FamilyDetector::clearEvidence()
{
    m_framesA = 0;
    m_framesB = 0;
    m_first.reset();
    m_verdict.reset();
    m_bytesToVerdict = 0;
}
