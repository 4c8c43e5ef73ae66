#pragma once

// The value of one FrameHex character. The frame assembly only ever writes
// "0"-"9" and "A"-"F"; anything else, which only a direct caller can pass,
// counts as 0.
inline int hexNibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}
