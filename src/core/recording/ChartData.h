#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The points of the trend chart's two series. Both series receive the same
// value for every reading (the line series first, the area series a moment
// later), so the values are kept once and each series is a count of how many
// of them it holds. A point's X is its index; its label and colour are the
// same for every reading and are not stored. Values live in fixed-size
// chunks: appending never moves what is already stored, and ten million
// points take 40 MB.
class ChartData
{
public:
    static constexpr int SeriesCount = 2;

    ChartData();
    ChartData(const ChartData &) = delete;
    ChartData &operator=(const ChartData &) = delete;

    // Empties both series and gives each one sample point.
    void clear(float sampleValue = 0.0f);
    void append(int series, float value);

    std::int64_t count(int series) const { return m_count[series]; }
    float value(int series, std::int64_t index) const;
    // Copies points [from, from + n) of a series into out (n values).
    void copy(int series, std::int64_t from, std::int64_t n, float *out) const;

    // Bytes held for the values, for the memory figure.
    std::size_t memoryBytes() const;
    // True while the two series share their values (always, unless the
    // series were given different values for the same position).
    bool shared() const { return m_storeOf[0] == m_storeOf[1]; }

private:
    static constexpr int ChunkBits = 16;
    static constexpr std::int64_t ChunkSize = std::int64_t(1) << ChunkBits;

    struct Store
    {
        std::vector<std::unique_ptr<float[]>> chunks;
        std::int64_t size = 0;

        void push(float value);
        float at(std::int64_t index) const
        {
            return chunks[static_cast<std::size_t>(index >> ChunkBits)][index & (ChunkSize - 1)];
        }
        void truncate(std::int64_t n);
        void copyFrom(const Store &other, std::int64_t n);
    };

    Store &storeOf(int series) { return m_stores[m_storeOf[series]]; }
    const Store &storeOf(int series) const { return m_stores[m_storeOf[series]]; }

    std::array<Store, SeriesCount> m_stores;
    std::array<int, SeriesCount> m_storeOf{};
    std::array<std::int64_t, SeriesCount> m_count{};
};
