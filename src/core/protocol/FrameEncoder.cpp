/*
 * Builds the byte frames of families A and B from readable display descriptions, turns a frame
 * back into its FrameHex text, and parses lists of hexadecimal bytes. Family A packs each digit's
 * seven segments into two nibbles and tags every byte with its position. Family B sends one nibble
 * per byte between a line feed and a carriage return.
 */
#include "protocol/FrameEncoder.h"

#include <algorithm>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // -1 marks anything that is not a hexadecimal digit in either case; callers turn it into 0 or
    // a failure.
    return -1;
}

std::uint8_t nibble(int value)
{
    // Only the low four bits survive, so 0x12 gives 2.
    return static_cast<std::uint8_t>(value & 0x0F);
}

} // namespace

std::uint8_t FrameEncoder::segmentsOf(char c)
{
    switch (c) {
    case '0': return SegA | SegB | SegC | SegD | SegE | SegF;
    case '1': return SegB | SegC;
    case '2': return SegA | SegB | SegG | SegE | SegD;
    case '3': return SegA | SegB | SegG | SegC | SegD;
    case '4': return SegF | SegG | SegB | SegC;
    case '5': return SegA | SegF | SegG | SegC | SegD;
    case '6': return SegA | SegF | SegG | SegE | SegC | SegD;
    case '7': return SegA | SegB | SegC;
    case '8': return SegA | SegB | SegC | SegD | SegE | SegF | SegG;
    case '9': return SegA | SegB | SegC | SegD | SegF | SegG;
    case 'L': return SegD | SegE | SegF;
    case '-': return SegG;
    default: return 0;
    }
}

FrameEncoder::Bytes FrameEncoder::encodeAlda(const AldaDisplay &d)
{
    auto bit = [](bool on, int weight) { return on ? weight : 0; };
    Bytes frame(14);
    frame[0] = nibble(bit(d.ac, 8) | bit(d.dc, 4) | bit(d.autoRange, 2) | bit(d.rs232, 1));
    for (int pos = 0; pos < 4; ++pos) {
        const char c = pos < static_cast<int>(d.digits.size()) ? d.digits[pos] : ' ';
        // A segments entry of 0 or more overrides the character, which lets shapes outside
        // segmentsOf be sent; positions past the string's end are blank.
        const int seg = d.segments[pos] >= 0 ? d.segments[pos] : segmentsOf(c);
        // The even byte before a digit carries the minus sign (first digit) or
        // the decimal point after the previous digit, then e, f, a.
        const bool lead = pos == 0 ? d.minus : d.point == pos;
        frame[1 + 2 * pos] = nibble(bit(lead, 8) | bit(seg & SegE, 4) | bit(seg & SegF, 2) | bit(seg & SegA, 1));
        frame[2 + 2 * pos] = nibble(bit(seg & SegD, 8) | bit(seg & SegC, 4) | bit(seg & SegG, 2) | bit(seg & SegB, 1));
    }
    frame[9] = nibble(bit(d.micro, 8) | bit(d.nano, 4) | bit(d.kilo, 2) | bit(d.diode, 1));
    frame[10] = nibble(bit(d.milli, 8) | bit(d.percent, 4) | bit(d.mega, 2) | bit(d.fm, 1));
    frame[11] = nibble(bit(d.farad, 8) | bit(d.ohm, 4) | bit(d.rec, 2) | bit(d.hold, 1));
    frame[12] = nibble(bit(d.ampere, 8) | bit(d.volt, 4) | bit(d.hertz, 2) | bit(d.battery, 1));
    frame[13] = nibble(bit(d.celsius, 1));
    // Byte k gets k+1 in its high nibble, 0x1 to 0xE, the tags the family-A assembler checks; the
    // 0xE of the last byte marks the frame end.
    for (int k = 0; k < 14; ++k)
        frame[k] = static_cast<std::uint8_t>(((k + 1) << 4) | frame[k]);
    return frame;
}

FrameEncoder::Bytes FrameEncoder::encodeBremla(const BremlaDisplay &d)
{
    Bytes frame;
    frame.reserve(11);
    frame.push_back(0x0A);
    auto payload = [&frame](int value) { frame.push_back(static_cast<std::uint8_t>(0x30 | nibble(value))); };
    payload(d.range);
    for (int pos = 0; pos < 4; ++pos) {
        const int v = pos < static_cast<int>(d.digits.size()) ? hexValue(d.digits[pos]) : 0;
        // A non-hexadecimal or missing digit is sent as 0.
        payload(v < 0 ? 0 : v);
    }
    const int f = hexValue(d.function);
    payload(f < 0 ? 0 : f);
    payload(d.status);
    payload(d.option1);
    payload(d.option2);
    frame.push_back(0x0D);
    return frame;
}

FrameEncoder::Bytes FrameEncoder::encodeBremlaHex(std::string_view frameHex)
{
    BremlaDisplay d;
    auto at = [frameHex](std::size_t i) { return i < frameHex.size() ? hexValue(frameHex[i]) : 0; };
    d.range = at(1);
    // Characters 0 and 10 are ignored because encodeBremla writes the line feed and the carriage
    // return itself, and fields past the text's end become 0. "A13999B00AD" gives range 1, digits
    // "3999", function 'B', status 0, option1 0 and option2 10.
    d.digits = std::string(frameHex.substr(std::min<std::size_t>(2, frameHex.size()), 4));
    d.function = frameHex.size() > 6 ? frameHex[6] : '0';
    d.status = at(7);
    d.option1 = at(8);
    d.option2 = at(9);
    return encodeBremla(d);
}

std::string FrameEncoder::frameHexOf(const Bytes &frame)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(frame.size());
    for (std::uint8_t b : frame)
        text.push_back(kHex[b & 0x0F]);
    return text;
}

bool FrameEncoder::parseHexBytes(std::string_view text, Bytes &out)
{
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' && text[end] != '\n')
            ++end;
        const std::string_view token = text.substr(i, end - i);
        std::string_view digits = token;
        // The 0x prefix is dropped only from tokens longer than two characters, so "0x" alone
        // fails on 'x'.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
            digits.remove_prefix(2);
        // Each token must come down to one or two hexadecimal digits, so "0x1F3" fails.
        if (digits.empty() || digits.size() > 2)
            return false;
        int value = 0;
        for (char c : digits) {
            const int v = hexValue(c);
            // On failure, out keeps the bytes read before the bad token.
            if (v < 0)
                return false;
            value = value * 16 + v;
        }
        out.push_back(static_cast<std::uint8_t>(value));
        i = end;
    }
    return true;
}
