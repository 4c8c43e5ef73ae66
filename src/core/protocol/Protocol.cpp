/*
 * Provides the default framing for fixed-size protocols. FixedFrameSync slides a window of
 * frameSize() bytes over the byte stream. Each full window that ends with frameEnd() and passes
 * valid() goes to the hook, and the window is then emptied. Protocol::show decodes one frame and
 * passes the reading to a MeterDecoder.
 */
#include "protocol/Protocol.h"

#include "protocol/MeterDecoder.h"

#include <algorithm>
#include <cstring>

std::string LineSettings::text() const
{
    // For example "1200 8N1".
    return std::to_string(baud) + ' ' + std::to_string(dataBits) + parity + std::to_string(stopBits);
}

std::unique_ptr<FrameSync> Protocol::makeFrameSync() const
{
    return std::make_unique<FixedFrameSync>(*this);
}

// The buffer holds two windows, so the window has to be moved at most once for every m_size bytes
// fed. A frameSize() of 0 is treated as 1.
FixedFrameSync::FixedFrameSync(const Protocol &protocol)
    : m_protocol(protocol)
    , m_size(std::max<std::size_t>(protocol.frameSize(), 1))
    , m_end(protocol.frameEnd())
    , m_buffer(2 * m_size)
{
}

void FixedFrameSync::slideTo(std::size_t keep)
{
    // Moves the last `keep` bytes of the window to the front of the buffer.
    std::memmove(m_buffer.data(), m_buffer.data() + m_begin + m_length - keep, keep);
    m_begin = 0;
    m_length = keep;
}

void FixedFrameSync::feed(const std::uint8_t *data, std::size_t size)
{
    const std::size_t endSize = m_end.size();
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        if (m_begin + m_length == m_buffer.size())
            slideTo(m_length);
        m_buffer[m_begin + m_length] = byte;
        if (m_length == m_size) {
            // The oldest byte leaves the window without having begun a frame.
            ++m_begin;
            ++m_discarded;
        } else {
            ++m_length;
        }
        if (m_length != m_size)
            continue;
        // Most windows fail on their last byte: test it before the rest.
        const std::uint8_t *window = m_buffer.data() + m_begin;
        // The last end byte is checked first, then the rest of the end marker; a protocol with no
        // end marker goes straight to valid().
        if (endSize != 0) {
            if (byte != static_cast<std::uint8_t>(m_end[endSize - 1])
                || std::memcmp(window + m_size - endSize, m_end.data(), endSize - 1) != 0)
                continue;
        }
        const std::span<const std::uint8_t> frame(window, m_size);
        if (!m_protocol.valid(frame))
            continue;
        // The window is emptied on a match, so a frame's bytes never begin another frame.
        m_begin = 0;
        m_length = 0;
        // The frame stays where it is until the next byte is fed.
        if (m_hook)
            m_hook(frame);
    }
}

void FixedFrameSync::reset()
{
    // Drops a partial window without adding to m_discarded.
    m_begin = 0;
    m_length = 0;
}

std::size_t FixedFrameSync::bytesToFrameEnd() const
{
    // Once the window is full, any further byte can complete a frame, so the answer stays 1.
    return m_length < m_size ? m_size - m_length : 1;
}

void Protocol::show(std::span<const std::uint8_t> frame, MeterDecoder &decoder) const
{
    MeterReading reading;
    // A frame that fails decode shows nothing.
    if (decode(frame, reading))
        decoder.LcdDisplayReading(reading);
}
