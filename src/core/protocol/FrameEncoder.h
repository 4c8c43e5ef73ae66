#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Builds meter frames as a meter would put them on the line, from a readable
// description of the display. The meter simulator plays them; the tests
// feed them through the frame assembly and the decoders.
class FrameEncoder
{
public:
    using Bytes = std::vector<std::uint8_t>;

    // Seven-segment bits as this program numbers them.
    enum Segment : std::uint8_t {
        SegA = 0x01, SegB = 0x02, SegC = 0x04, SegD = 0x08, SegE = 0x10, SegF = 0x20, SegG = 0x40,
    };
    // The segments a meter lights for '0' to '9', 'L' (overload letter) and '-'
    // (middle bar); anything else, a blank included, is all segments dark.
    static std::uint8_t segmentsOf(char c);

    // Family A: fourteen bytes, byte k tagged k in its high nibble.
    struct AldaDisplay
    {
        // Four display positions from left to right: '0'-'9', 'L', or ' ' for blank.
        std::string digits = "   0";
        // Raw segment bits per position; a value >= 0 replaces the digit character.
        std::array<int, 4> segments{-1, -1, -1, -1};
        bool minus = false;
        int point = 0; // decimal point after digit 1, 2 or 3; 0 none
        bool ac = false, dc = false, autoRange = false, rs232 = true;
        bool micro = false, nano = false, kilo = false, diode = false;
        bool milli = false, percent = false, mega = false, fm = false;
        bool farad = false, ohm = false, rec = false, hold = false;
        bool ampere = false, volt = false, hertz = false, battery = false;
        bool celsius = false;
    };
    static Bytes encodeAlda(const AldaDisplay &display);

    // Family B: the line feed that ends the previous message, nine payload
    // bytes carrying one nibble each, and the carriage return.
    struct BremlaDisplay
    {
        int range = 0;                // 0-15
        std::string digits = "0000";  // four hexadecimal characters, left to right
        char function = 'B';         // function code, a hexadecimal character
        int status = 0;               // 8 alternate unit, 4 minus, 2 low battery, 1 overload
        int option1 = 0;
        int option2 = 0x2;            // 8 DC, 4 AC, 2 AUTO, 1 interface off
    };
    // Payload bytes are 0x30 | nibble, as such meters send them.
    static Bytes encodeBremla(const BremlaDisplay &display);
    // The same from the eleven FrameHex characters ("A13999B00AD").
    static Bytes encodeBremlaHex(std::string_view frameHex);

    // FrameHex of a frame: one uppercase hexadecimal digit per byte, the low nibble.
    static std::string frameHexOf(const Bytes &frame);

    // Reads bytes written in hexadecimal separated by blanks ("0A 31 0d").
    // False for anything else; an empty text gives no bytes and true.
    static bool parseHexBytes(std::string_view text, Bytes &out);
};
