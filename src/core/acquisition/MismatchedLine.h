#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What a UART set to one line speed makes of bytes sent at another: the
// sender's start bit, eight data bits (least significant first) and stop
// bit, sampled by a receiver that waits for a falling edge and then reads
// ten bits at its own rate, mid-bit. A stop bit read as a space is a framing
// error, which the line discipline hands on as a zero byte. The meter
// simulator uses it to garble what a reader at the wrong speed receives, so
// speed detection can be tried on a pseudo-terminal, which has no speed.
class MismatchedLine
{
public:
    MismatchedLine(long senderBaud, long receiverBaud);

    // Bytes sent back to back after what was sent before; returns the bytes
    // the receiver has completed so far.
    std::vector<std::uint8_t> send(const std::uint8_t *data, std::size_t size);
    // The line rests at mark for as long as the receiver needs to finish
    // what it started; returns what that completes. The next send starts a
    // new run after the rest.
    std::vector<std::uint8_t> idle();

private:
    bool level(std::int64_t t) const;
    void receive(bool lineRests, std::vector<std::uint8_t> &out);

    // Time in units such that a sender bit lasts m_senderBit and a receiver
    // bit m_receiverBit (both even, so a mid-bit sample is a whole unit).
    std::int64_t m_senderBit;
    std::int64_t m_receiverBit;
    // The bits of the current run, from bit index m_base on.
    std::vector<bool> m_bits;
    std::int64_t m_base = 0;
    std::int64_t m_end = 0;        // bit index one past the last sent
    std::int64_t m_searchFrom = 0; // no start bit is looked for before this time
};
