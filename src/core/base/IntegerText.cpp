#include "base/IntegerText.h"

#include <cstdint>

// Digits are added up in 64 bits, and the loop gives up once the value passes 2147483648, so a
// long run of digits cannot overflow. The sign is applied after that and the range is checked.
// That bound lets "-2147483648" through, while "2147483648" fails the final check. A lone sign, or
// any character other than a digit after the sign, gives no value.
std::optional<int> parseInt32(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int>(value);
}
