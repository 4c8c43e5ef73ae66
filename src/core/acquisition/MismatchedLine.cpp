#include "acquisition/MismatchedLine.h"

#include <algorithm>
#include <numeric>

MismatchedLine::MismatchedLine(long senderBaud, long receiverBaud)
{
    const long g = std::gcd(senderBaud, receiverBaud);
    // A sender bit lasts 1/S, a receiver bit 1/R: in units of 1/(2*S*R/g)
    // they are 2R/g and 2S/g.
    m_senderBit = 2 * (receiverBaud / g);
    m_receiverBit = 2 * (senderBaud / g);
}

bool MismatchedLine::level(std::int64_t t) const
{
    if (t < 0)
        return true;
    const std::int64_t index = t / m_senderBit;
    if (index < m_base || index >= m_end)
        return true; // mark: before the run, and while the line rests after it
    return m_bits[std::size_t(index - m_base)];
}

std::vector<std::uint8_t> MismatchedLine::send(const std::uint8_t *data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        m_bits.push_back(false); // start
        for (int b = 0; b < 8; ++b)
            m_bits.push_back((data[i] >> b) & 1);
        m_bits.push_back(true); // stop
        m_end += 10;
    }
    std::vector<std::uint8_t> out;
    receive(false, out);
    // Bits wholly before the search point are no longer needed, but the one
    // before it tells whether the next bit starts with a falling edge.
    const std::int64_t keepFrom = m_searchFrom / m_senderBit - 1;
    if (keepFrom - m_base > 4096) {
        m_bits.erase(m_bits.begin(), m_bits.begin() + (keepFrom - m_base));
        m_base = keepFrom;
    }
    return out;
}

std::vector<std::uint8_t> MismatchedLine::idle()
{
    std::vector<std::uint8_t> out;
    receive(true, out);
    m_bits.clear();
    m_base = 0;
    m_end = 0;
    m_searchFrom = 0;
    return out;
}

void MismatchedLine::receive(bool lineRests, std::vector<std::uint8_t> &out)
{
    const std::int64_t sent = m_end * m_senderBit; // the time up to which the line is known
    for (;;) {
        // The next falling edge: a space bit after a mark, at a sender bit's start.
        std::int64_t bit = (m_searchFrom + m_senderBit - 1) / m_senderBit;
        if (bit < m_base)
            bit = m_base;
        while (bit < m_end && !(level(bit * m_senderBit) == false && level(bit * m_senderBit - 1) == true))
            ++bit;
        if (bit >= m_end) {
            m_searchFrom = std::max(m_searchFrom, m_end * m_senderBit);
            return;
        }
        const std::int64_t edge = bit * m_senderBit;
        const std::int64_t lastSample = edge + 9 * m_receiverBit + m_receiverBit / 2;
        if (lastSample >= sent && !lineRests)
            return; // the rest of this character has not been sent yet
        const std::int64_t startSample = edge + m_receiverBit / 2;
        if (level(startSample)) {
            m_searchFrom = startSample; // a glitch, not a start bit
            continue;
        }
        std::uint8_t byte = 0;
        for (int b = 0; b < 8; ++b)
            if (level(edge + (b + 1) * m_receiverBit + m_receiverBit / 2))
                byte |= std::uint8_t(1u << b);
        out.push_back(level(lastSample) ? byte : 0);
        m_searchFrom = lastSample;
    }
}
