#pragma once

#include <QByteArray>
#include <QStringView>

#include <string>

// UTF-8 to code page 932 (the Japanese ANSI code page of the exported text)
// through glibc's iconv. A character that code page 932 cannot hold comes out
// as "?", as the Windows conversion to the ANSI code page does, so one odd
// character never loses a whole export.
class Cp932Encoder
{
public:
    Cp932Encoder();
    ~Cp932Encoder();
    Cp932Encoder(const Cp932Encoder &) = delete;
    Cp932Encoder &operator=(const Cp932Encoder &) = delete;

    bool isValid() const;
    // Appends the code page 932 form of `size` bytes of UTF-8 to `out`.
    void encode(const char *utf8, std::size_t size, std::string &out);
    QByteArray encode(QStringView text);

    // Appends the UTF-8 form of `text` to `out` (a fast path for ASCII).
    static void appendUtf8(QStringView text, std::string &out);

private:
    void *m_cd;
};
