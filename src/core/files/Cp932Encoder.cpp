/*
 * Converts text to code page 932 through iconv. The QStringView overload first builds UTF-8 by
 * hand, then the byte overload runs iconv over it into a buffer sized to the input. Each character
 * iconv rejects becomes one "?" and conversion goes on. The descriptor opened in the constructor
 * serves every call and is closed in the destructor; when opening failed, encode copies the UTF-8
 * bytes unchanged.
 */
#include "files/Cp932Encoder.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// glibc's canonical name for the Windows Japanese code page (its aliases
// WINDOWS-31J and MS932 name the same table).
constexpr const char *TargetCodeset = "CP932";

iconv_t handle(void *cd)
{
    return static_cast<iconv_t>(cd);
}

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead)
{
    // Lead bytes F8..FF and stray continuation bytes 80..BF count as 1, so each skip advances at
    // least one byte.
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

Cp932Encoder::Cp932Encoder()
    : m_cd(iconv_open(TargetCodeset, "UTF-8"))
{
}

Cp932Encoder::~Cp932Encoder()
{
    if (isValid())
        iconv_close(handle(m_cd));
}

bool Cp932Encoder::isValid() const
{
    // iconv_open reports failure with (iconv_t)-1, not with a null handle.
    return m_cd != reinterpret_cast<void *>(iconv_t(-1));
}

void Cp932Encoder::encode(const char *utf8, std::size_t size, std::string &out)
{
    if (size == 0)
        return;
    if (!isValid()) {
        out.append(utf8, size);
        return;
    }
    // Code page 932 never needs more bytes than UTF-8 for a character.
    const std::size_t start = out.size();
    out.resize(start + size);
    char *in = const_cast<char *>(utf8);
    std::size_t inLeft = size;
    char *dst = out.data() + start;
    std::size_t outLeft = size;
    while (inLeft > 0) {
        // Any result other than -1 means iconv consumed all remaining input.
        const std::size_t rc = iconv(handle(m_cd), &in, &inLeft, &dst, &outLeft);
        if (rc != std::size_t(-1))
            break;
        if (errno == E2BIG) { // cannot happen by the bound above; grow anyway
            const std::size_t used = dst - out.data();
            out.resize(out.size() + inLeft + 16);
            dst = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // EILSEQ or a sequence cut short: one "?" for the character, go on.
        const std::size_t skip = std::min(inLeft, sequenceLength(static_cast<unsigned char>(*in)));
        in += skip;
        inLeft -= skip;
        // The "?" needs one byte; growing keeps `dst` as an offset, since resize may move the
        // buffer.
        if (outLeft == 0) {
            const std::size_t used = dst - out.data();
            out.resize(out.size() + inLeft + 16);
            dst = out.data() + used;
            outLeft = out.size() - used;
        }
        *dst++ = '?';
        --outLeft;
        // Resets the shift state so the next character starts from the initial state after the
        // skipped sequence.
        iconv(handle(m_cd), nullptr, nullptr, nullptr, nullptr);
    }
    // Drops the unused tail of the buffer reserved above.
    out.resize(dst - out.data());
}

QByteArray Cp932Encoder::encode(QStringView text)
{
    std::string utf8;
    appendUtf8(text, utf8);
    std::string out;
    encode(utf8.data(), utf8.size(), out);
    return QByteArray(out.data(), qsizetype(out.size()));
}

void Cp932Encoder::appendUtf8(QStringView text, std::string &out)
{
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        // A high surrogate followed by a low one joins into one code point, e.g. D83D DE00 ->
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD; // a lone surrogate
        // Two bytes up to U+07FF, e.g. U+00E9 -> C3 A9.
        if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
}
