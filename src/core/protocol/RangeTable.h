#pragma once

#include "protocol/MeterReading.h"

#include <array>
#include <string_view>

// How a range shows its digits: the prefix of its unit and the digits after
// the point. The reference reader keeps the same facts as one exponent of
// the unit without prefix (prefix - decimals).
struct RangeShape
{
    bool used = false;
    int prefix = 0;
    int decimals = 0;
};

using RangeShapes = std::array<RangeShape, 8>;

// A function of a range-coded protocol: its code, what it measures and its
// ranges by range code 0 to 7.
struct RangeFunction
{
    int code;
    MeterReading::Quantity quantity;
    std::string_view unit;
    RangeShapes ranges;
};

constexpr RangeShape R(int prefix, int decimals)
{
    return RangeShape{true, prefix, decimals};
}
constexpr RangeShape kNone{};
