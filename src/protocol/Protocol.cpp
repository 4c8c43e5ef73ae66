// Temporary: the default assembly, so that this branch links on its own.
#include "protocol/Protocol.h"

#include <algorithm>

std::string LineSettings::text() const
{
    // Parity and stop bits follow the data bits with no space between them. Assuming parity holds
    // "O", baud 2400, 7 data bits and 1 stop bit give "2400 7O1".
    std::string s = std::to_string(baud) + " " + std::to_string(dataBits);
    s += parity;
    s += std::to_string(stopBits);
    return s;
}

std::unique_ptr<FrameSync> Protocol::makeFrameSync() const
{
    return std::make_unique<FixedFrameSync>(*this);
}

FixedFrameSync::FixedFrameSync(const Protocol &protocol) : m_protocol(protocol) {}

// The buffer is a sliding window of frameSize bytes. While it is full and not valid, each new byte
// pushes out the oldest one and counts it in m_discarded. A full window that is valid goes to the
// hook, and the swap leaves the buffer empty for the next frame.
void FixedFrameSync::feed(const std::uint8_t *data, std::size_t size)
{
    const std::size_t n = m_protocol.frameSize();
    for (std::size_t i = 0; i < size; ++i) {
        if (m_buffer.size() == n) {
            m_buffer.erase(m_buffer.begin());
            ++m_discarded;
        }
        m_buffer.push_back(data[i]);
        if (m_buffer.size() == n && m_protocol.valid(m_buffer)) {
            std::vector<std::uint8_t> frame;
            frame.swap(m_buffer);
            if (m_hook)
                m_hook(frame);
        }
    }
}

void FixedFrameSync::reset()
{
    m_buffer.clear();
}

std::size_t FixedFrameSync::bytesToFrameEnd() const
{
    // With a frame of 14 bytes and 5 buffered, this gives 9. A full buffer that was not valid
    // counts as 13, so the answer is 1 and never 0.
    return m_protocol.frameSize() - std::min(m_buffer.size(), m_protocol.frameSize() - 1);
}
