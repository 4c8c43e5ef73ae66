#pragma once

#include <optional>
#include <string_view>

// Reads a number field the way the program's runtime does: an optional sign
// followed by decimal digits, the whole text, fitting a 32-bit signed integer.
// Anything else (empty, blanks, "1-", too long) gives no value.
std::optional<int> parseInt32(std::string_view text);
