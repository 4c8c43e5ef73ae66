/*
 * Keeps chart values in chunks of 65,536 floats spread over two stores. clear puts both series on
 * store 0. append pushes onto the shared store, or, when a series trails and the value matches,
 * only raises that series' count. A mismatch moves the trailing series to the free store, together
 * with a copy of its values so far.
 */
#include "recording/ChartData.h"

#include <algorithm>
#include <bit>
#include <cstring>

void ChartData::Store::push(float value)
{
    // Size 65,536 gives chunk 1, offset 0, and a new chunk is allocated there.
    const std::int64_t offset = size & (ChunkSize - 1);
    if (offset == 0 && static_cast<std::size_t>(size >> ChunkBits) == chunks.size())
        chunks.push_back(std::make_unique<float[]>(ChunkSize));
    chunks[static_cast<std::size_t>(size >> ChunkBits)][offset] = value;
    ++size;
}

void ChartData::Store::truncate(std::int64_t n)
{
    size = std::min(size, n);
    // Rounds up and never adds chunks: 70,000 values keep two.
    const std::size_t needed = static_cast<std::size_t>((size + ChunkSize - 1) >> ChunkBits);
    chunks.resize(std::min(chunks.size(), needed));
    chunks.shrink_to_fit();
}

void ChartData::Store::copyFrom(const Store &other, std::int64_t n)
{
    chunks.clear();
    size = 0;
    // n must not exceed other.size; each chunk is allocated whole even when only partly filled.
    for (std::int64_t i = 0; i < n; i += ChunkSize) {
        auto chunk = std::make_unique<float[]>(ChunkSize);
        const std::int64_t len = std::min(ChunkSize, n - i);
        std::memcpy(chunk.get(), other.chunks[static_cast<std::size_t>(i >> ChunkBits)].get(),
                    static_cast<std::size_t>(len) * sizeof(float));
        chunks.push_back(std::move(chunk));
    }
    size = n;
}

ChartData::ChartData()
{
    clear();
}

void ChartData::clear(float sampleValue)
{
    for (Store &store : m_stores) {
        store.chunks.clear();
        store.chunks.shrink_to_fit();
        store.size = 0;
    }
    m_storeOf = {0, 0};
    m_stores[0].push(sampleValue);
    m_count = {1, 1};
}

void ChartData::append(int series, float value)
{
    Store &store = storeOf(series);
    std::int64_t &n = m_count[series];
    if (n == store.size) {
        store.push(value);
        ++n;
        return;
    }
    // The other series is ahead of this one on a shared store.
    if (std::bit_cast<std::uint32_t>(store.at(n)) == std::bit_cast<std::uint32_t>(value)) {
        ++n;
        return;
    }
    // A different value at a position the other series already holds: this
    // series gets values of its own. Never happens with the decoders' tail,
    // which gives both series the same value.
    const int other = 1 - series;
    // own is the store the other series is not using.
    const int own = 1 - m_storeOf[other];
    Store &target = m_stores[own];
    target.copyFrom(store, n);
    m_storeOf[series] = own;
    target.push(value);
    ++n;
    // What the other series holds beyond its own count is no longer needed.
    storeOf(other).truncate(m_count[other]);
}

float ChartData::value(int series, std::int64_t index) const
{
    return storeOf(series).at(index);
}

void ChartData::copy(int series, std::int64_t from, std::int64_t n, float *out) const
{
    const Store &store = storeOf(series);
    while (n > 0) {
        const std::int64_t offset = from & (ChunkSize - 1);
        const std::int64_t len = std::min(n, ChunkSize - offset);
        // From 65,530 with n 10: six values come from chunk 0 and four from chunk 1. The range
        // must lie within the series' count.
        std::memcpy(out, store.chunks[static_cast<std::size_t>(from >> ChunkBits)].get() + offset,
                    static_cast<std::size_t>(len) * sizeof(float));
        out += len;
        from += len;
        n -= len;
    }
}

std::size_t ChartData::memoryBytes() const
{
    std::size_t bytes = sizeof(*this);
    // Chunks count in full, so a single value costs 262,144 bytes of floats.
    for (const Store &store : m_stores)
        bytes += store.chunks.capacity() * sizeof(store.chunks[0])
                 + store.chunks.size() * static_cast<std::size_t>(ChunkSize) * sizeof(float);
    return bytes;
}
