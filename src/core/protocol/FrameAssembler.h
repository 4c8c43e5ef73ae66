#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Turns the byte runs the serial driver delivers into meter frames.
// One instance serves one protocol family for the whole run; the window's
// frame handler (HAldaRData or HBremlaRData) forwards each delivery here.
class FrameAssembler
{
public:
    enum class Family { A, B };

    // Called once per frame that passes the family's test, synchronously,
    // before the next byte of the same delivery is looked at.
    using FrameHook = std::function<void(const std::string &frameHex)>;

    // A family-A frame is exactly 14 bytes, so nothing longer can ever pass;
    // a family-B meter never sends more than a dozen bytes between two CRs.
    // Past these lengths the pending texts stop growing, so a meter of the
    // wrong family attached for days cannot grow them without bound; which
    // frames pass is the same as with unbounded texts. An over-long family-B
    // frame that passes (its eleventh byte decides) is handed over cut at the
    // cap; the decoder reads its first eleven characters only.
    static constexpr std::size_t kMaxPendingA = 14;
    static constexpr std::size_t kMaxPendingB = 64;

    explicit FrameAssembler(Family family = Family::A);

    void setFrameHook(FrameHook hook) { m_hook = std::move(hook); }
    Family family() const { return m_family; }

    // The two receive handlers. Both process every byte in order and keep no
    // pointer into the data. Calling the handler of the other family works
    // too (it is what the window would do if it assigned that one).
    void HAldaRData(const std::uint8_t *data, std::size_t size);
    void HBremlaRData(const std::uint8_t *data, std::size_t size);
    // Dispatches to the handler of the configured family.
    void feed(const std::uint8_t *data, std::size_t size);

    // The fewest further bytes that can end a frame passing its test: a
    // reader may sleep until that many have arrived without delaying any
    // frame (family A: 14 bytes a frame; family B: at least 11, then any CR).
    std::size_t bytesToFrameEnd() const;

    const std::string &PendingHex() const { return m_pendingHex; }
    const std::string &PendingTags() const { return m_pendingTags; }
    const std::string &FrameHex() const { return m_frameHex; }

    // Bytes thrown away while resynchronising: those of every frame that
    // failed its test, and those past the cap, which no frame can use.
    std::uint64_t bytesDiscarded() const { return m_bytesDiscarded; }

private:
    void append(std::uint8_t byte, std::size_t cap);
    void endFrame(bool valid);

    Family m_family;
    FrameHook m_hook;
    std::string m_pendingHex;
    std::string m_pendingTags;
    std::string m_frameHex;
    std::uint64_t m_bytesDiscarded = 0;
};
