/*
 * Helpers shared by the protocol tests: text to bytes, the frames a protocol's own frame sync
 * emits for a byte stream, and a reading printed as one line. framesOf installs its collecting
 * hook before the first feed, so every frame the sync completes during any feed call ends up in
 * the returned list, in order.
 */
#pragma once

#include "protocol/MeterReading.h"
#include "protocol/Protocol.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace protocol_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// Every frame a protocol's own assembly hands over for `stream`.
inline std::vector<Bytes> framesOf(const Protocol &protocol, const Bytes &stream, std::size_t chunk = 0)
{
    std::vector<Bytes> frames;
    auto sync = protocol.makeFrameSync();
    sync->setFrameHook([&frames](std::span<const std::uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
    // A chunk of zero means the whole stream in one feed call; for example a 14-byte stream with
    // chunk 4 is fed as 4, 4, 4 and 2 bytes instead.
    if (chunk == 0)
        chunk = stream.size() ? stream.size() : 1;
    for (std::size_t at = 0; at < stream.size(); at += chunk)
        sync->feed(stream.data() + at, std::min(chunk, stream.size() - at));
    return frames;
}

// A reading as one line, so a failing comparison shows every field.
inline std::string describe(const MeterReading &r)
{
    std::string s = "display='" + r.display + "' value=" + std::to_string(r.value) + " prefix=" + std::to_string(r.prefix)
        + " unit='" + r.unit + "' quantity=" + std::to_string(int(r.quantity)) + " flags=" + std::to_string(r.flags)
        + " digits=" + std::to_string(r.digitCount) + " range=" + std::to_string(r.countRange)
        + " counts=" + std::to_string(r.counts) + " point=" + std::to_string(r.point);
    // Each secondary display is appended after " | " by the same function, so its own secondaries
    // nest the same way.
    for (const MeterReading &s2 : r.secondary)
        s += " | " + describe(s2);
    return s;
}

} // namespace protocol_test
