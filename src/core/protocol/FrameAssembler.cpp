#include "protocol/FrameAssembler.h"

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kFamilyATags[] = "123456789ABCDE";
} // namespace

FrameAssembler::FrameAssembler(Family family)
    : m_family(family)
{
    m_pendingHex.reserve(kMaxPendingB);
    m_pendingTags.reserve(kMaxPendingB);
    m_frameHex.reserve(kMaxPendingB);
}

void FrameAssembler::append(std::uint8_t byte, std::size_t cap)
{
    // Past the cap the frame can no longer pass its test whatever follows
    // (family A needs exactly 14 tags, family B looks at characters 1 and 11
    // only), so further bytes are counted as seen but not stored. The frame end
    // that eventually comes fails the test and resynchronises as usual.
    if (m_pendingHex.size() >= cap) {
        ++m_bytesDiscarded;
        return;
    }
    m_pendingHex.push_back(kHexDigits[byte & 0x0F]);
    m_pendingTags.push_back(kHexDigits[byte >> 4]);
}

void FrameAssembler::endFrame(bool valid)
{
    if (!valid)
        m_bytesDiscarded += m_pendingHex.size();
    else if (m_hook)
        m_hook(m_frameHex);
    m_pendingTags.clear();
    m_pendingHex.clear();
}

void FrameAssembler::HAldaRData(const std::uint8_t *data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        // One over the frame length keeps an over-long run failing its test.
        append(byte, kMaxPendingA + 1);
        if ((byte >> 4) != 0x0E)
            continue;
        m_frameHex = m_pendingHex;
        endFrame(m_pendingTags == kFamilyATags);
    }
}

void FrameAssembler::HBremlaRData(const std::uint8_t *data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        append(byte, kMaxPendingB);
        if (byte != 0x0D)
            continue;
        m_frameHex = m_pendingHex;
        const bool valid = m_pendingHex.size() >= 11 && m_pendingHex[0] == 'A' && m_pendingHex[10] == 'D';
        endFrame(valid);
    }
}

std::size_t FrameAssembler::bytesToFrameEnd() const
{
    const std::size_t pending = m_pendingHex.size();
    if (m_family == Family::A) {
        // A run already too long for a frame fails at its end, and a whole
        // frame must follow that end.
        constexpr std::size_t kFrame = kMaxPendingA;
        return pending < kFrame ? kFrame - pending : kFrame + 1;
    }
    constexpr std::size_t kShortest = 11;
    return pending < kShortest ? kShortest - pending : 1;
}

void FrameAssembler::feed(const std::uint8_t *data, std::size_t size)
{
    if (m_family == Family::A)
        HAldaRData(data, size);
    else
        HBremlaRData(data, size);
}
