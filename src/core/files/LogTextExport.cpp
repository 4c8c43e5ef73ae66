#include "files/LogTextExport.h"

#include "files/Cp932Encoder.h"
#include "store/LogTable.h"

#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <vector>

namespace LogTextExport {
namespace {

bool isAscii(const std::string &text)
{
    unsigned char any = 0;
    for (const char c : text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// A field as one field of one line: CR, LF and TAB (only a hostile table
// file holds them) become \r, \n and \t, any other control character
// \xNN, so no field can end a line or start another field.
void appendField(const QString &field, std::string &utf8)
{
    const bool plain = std::all_of(field.begin(), field.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7F; });
    if (plain) {
        Cp932Encoder::appendUtf8(field, utf8);
        return;
    }
    QString escaped;
    escaped.reserve(field.size() + 8);
    for (const QChar c : field) {
        switch (c.unicode()) {
        case '\r': escaped += QLatin1String("\\r"); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    Cp932Encoder::appendUtf8(escaped, utf8);
}

} // namespace

QByteArray headerLine()
{
    Cp932Encoder encoder;
    return encoder.encode(u"No\t時間\tDC/AC\t数値\t単位\tオート/マニュアル\r\n");
}

void appendRowUtf8(const LogRow &row, std::string &utf8)
{
    char number[16];
    const auto end = std::to_chars(number, number + sizeof number, row.no).ptr;
    utf8.append(number, end);
    utf8.push_back('\t');
    appendField(row.time, utf8);
    utf8.push_back('\t');
    appendField(row.dcac, utf8);
    utf8.push_back('\t');
    appendField(row.value, utf8);
    utf8.push_back('\t');
    appendField(row.unit, utf8);
    utf8.push_back('\t');
    appendField(row.autoText, utf8);
    utf8.append("\r\n", 2);
}

Result write(const LogTable &table, const QString &path, const Progress &progress)
{
    Result result;
    const std::int64_t total = table.isOpen() ? table.count() : -1;
    if (total < 0) {
        result.status = Status::ReadFailed;
        result.detail = table.isOpen() ? table.lastError() : QStringLiteral("table is not open");
        return result;
    }

    QSaveFile file(path);
    // Unbuffered: every write reaches the file at once, so a short write (a
    // full disk, a size limit) shows in its result. QSaveFile would commit a
    // file cut short that way as if it were whole.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        result.status = Status::OpenFailed;
        result.detail = file.errorString();
        return result;
    }

    const auto writeFailed = [&] {
        result.status = Status::WriteFailed;
        result.detail = file.errorString();
        file.cancelWriting();
        return result;
    };
    Cp932Encoder encoder;
    const QByteArray header = headerLine();
    if (file.write(header) != header.size())
        return writeFailed();

    std::vector<LogRow> rows;
    rows.reserve(ChunkRows);
    std::string utf8;
    std::string encoded;
    for (std::int64_t done = 0; done < total;) {
        if (progress && !progress(done, total)) {
            file.cancelWriting();
            result.status = Status::Cancelled;
            return result;
        }
        const int want = int(std::min<std::int64_t>(ChunkRows, total - done));
        rows.clear();
        if (!table.readRows(done, want, rows) || rows.empty()) {
            file.cancelWriting();
            result.status = Status::ReadFailed;
            result.detail = rows.empty() && table.lastError().isEmpty()
                ? QStringLiteral("the table ended before row %1").arg(done + 1)
                : table.lastError();
            return result;
        }
        if (int(rows.size()) > want)
            rows.resize(want);
        utf8.clear();
        for (const LogRow &row : rows)
            appendRowUtf8(row, utf8);
        // Code page 932 keeps the 128 ASCII characters as they are, and a
        // log is nearly always ASCII only: such a chunk needs no conversion.
        const std::string *bytes = &utf8;
        if (!isAscii(utf8)) {
            encoded.clear();
            encoder.encode(utf8.data(), utf8.size(), encoded);
            bytes = &encoded;
        }
        if (file.write(bytes->data(), qint64(bytes->size())) != qint64(bytes->size()))
            return writeFailed();
        done += qint64(rows.size());
        result.rows = done;
    }
    if (progress)
        progress(total, total);

    if (!file.commit())
        return writeFailed();
    result.status = Status::Saved;
    return result;
}

} // namespace LogTextExport
