#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Captures come in two forms: the raw bytes of a line (--capture) and
// meter-sim's hex lines, one frame of bytes in hexadecimal a line. Both the
// replay and the headless decoder read them through this, so `--decode` of a
// file prints what `--replay` of it plays.
namespace CaptureText {

// Printable text only: no byte from 0x7F up, no control but tab, CR and LF.
bool isPrintable(std::string_view content);

// Turns text into the bytes of its hex lines, fed in pieces of any size: a
// line of bytes in hexadecimal gives those bytes; a line that is none goes
// on as it stands, as garbage; blank lines and # lines are skipped.
class HexLines
{
public:
    void feed(std::string_view text, std::vector<std::uint8_t> &out);
    // The last line, when the text does not end with a line feed.
    void finish(std::vector<std::uint8_t> &out);

    long hexLines() const { return m_hex; }
    long otherLines() const { return m_other; }
    // A raw family-B capture is printable too (line feeds, 0x30 to 0x3F,
    // carriage returns), but its lines are nine-digit runs, never bytes: the
    // text is hex lines when more of its lines are bytes than are not.
    bool areHex() const { return m_hex > 0 && m_hex > m_other; }

private:
    void line(std::string_view line, std::vector<std::uint8_t> &out);

    std::string m_partial;
    std::vector<std::uint8_t> m_frame;
    long m_hex = 0;
    long m_other = 0;
};

// The bytes of a whole text's hex lines, appended to `bytes`; true when
// the text is hex lines (HexLines::areHex).
bool readHexLines(std::string_view text, std::vector<std::uint8_t> &bytes);

// Whether a capture whose beginning is `head` is hex lines: `head` is
// printable and its whole lines are mostly bytes in hexadecimal.
bool looksLikeHexLines(std::string_view head);

} // namespace CaptureText
