/*
 * Classifies and converts capture text. feed() splits text at line feeds, holding an unterminated
 * tail until the next feed or finish(). Each whole line is skipped when blank or a # comment,
 * otherwise parsed as hex bytes or copied raw, and counted either way so areHex() can judge the
 * whole text. looksLikeHexLines() runs this over only the whole lines of a sample.
 */
#include "acquisition/CaptureText.h"

#include "protocol/FrameEncoder.h"

namespace CaptureText {

bool isPrintable(std::string_view content)
{
    for (const char c : content) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x7F || (u < 0x20 && u != '\t' && u != '\n' && u != '\r'))
            return false;
    }
    return true;
}

void HexLines::line(std::string_view line, std::vector<std::uint8_t> &out)
{
    std::string_view trimmed = line;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (!trimmed.empty() && space(trimmed.front()))
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && space(trimmed.back()))
        trimmed.remove_suffix(1);
    if (trimmed.empty() || trimmed.front() == '#')
        return;
    // Only the skip test uses the trimmed view; the parse and the raw copy both get the line as it
    // stands.
    if (FrameEncoder::parseHexBytes(line, m_frame)) {
        out.insert(out.end(), m_frame.begin(), m_frame.end());
        ++m_hex;
    } else {
        // A line that is not hex goes out without its line feed, which feed() already split off.
        out.insert(out.end(), line.begin(), line.end());
        ++m_other;
    }
}

void HexLines::feed(std::string_view text, std::vector<std::uint8_t> &out)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            // No line feed yet, so the piece waits in m_partial until a later feed or finish()
            // completes it.
            m_partial.append(text);
            return;
        }
        // With nothing held back, the line is taken straight from `text` without copying it.
        if (m_partial.empty()) {
            line(text.substr(0, end), out);
        } else {
            m_partial.append(text.substr(0, end));
            line(m_partial, out);
            m_partial.clear();
        }
        text.remove_prefix(end + 1);
    }
}

void HexLines::finish(std::vector<std::uint8_t> &out)
{
    if (!m_partial.empty())
        line(m_partial, out);
    m_partial.clear();
}

bool readHexLines(std::string_view text, std::vector<std::uint8_t> &bytes)
{
    HexLines lines;
    lines.feed(text, bytes);
    lines.finish(bytes);
    return lines.areHex();
}

bool looksLikeHexLines(std::string_view head)
{
    if (!isPrintable(head))
        return false;
    // Only whole lines count: the last one may be cut by the sample's end.
    const std::size_t lastEnd = head.rfind('\n');
    // For "0A 1B\n2C 3" the sample is cut to "0A 1B\n". A sample with no line feed at all is
    // judged as one line.
    if (lastEnd != std::string_view::npos && lastEnd + 1 < head.size())
        head = head.substr(0, lastEnd + 1);
    std::vector<std::uint8_t> ignored;
    return readHexLines(head, ignored);
}

} // namespace CaptureText
