/*
 * Writes the log table to a CSV or JSON Lines file, one line per row, with each time given a date
 * and a UTC offset and each reading also given as a number. write reads the table in chunks,
 * appendRow formats each row into a string buffer, and each chunk's buffer goes straight to a
 * QSaveFile that is committed only at the end. Unit texts are looked up through a per-thread
 * cache, and appendRow also keeps the last unit it looked up per thread. Dates run backwards from
 * the last row's date, so a log that passed midnight is written a second time with the first row's
 * date corrected.
 */
#include "files/LogDataExport.h"

#include "display/UnitText.h"
#include "files/Cp932Encoder.h"
#include "recording/ReadingValue.h"
#include "store/LogTable.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTimeZone>

#include <charconv>
#include <cstdio>
#include <vector>

namespace LogDataExport {
namespace {

// The unit texts of a log are few: each is converted once.
struct UnitTexts
{
    std::string stored;  // as the table holds it, UTF-8
    std::string display; // as the window shows it
    std::string base;    // the unit without its prefix, as shown
};

// Looks the stored unit up in the cache and, on a miss, converts it once into the three texts and
// inserts them. The returned reference points into the cache.
const UnitTexts &unitTexts(const QString &stored, QHash<QString, UnitTexts> &cache)
{
    auto it = cache.find(stored);
    if (it != cache.end())
        return *it;
    UnitTexts texts;
    Cp932Encoder::appendUtf8(stored, texts.stored);
    Cp932Encoder::appendUtf8(UnitText::screenText(stored), texts.display);
    // splitUnit takes the prefix off the stored unit, and only that base is converted to its
    // screen text for the "unit" field.
    const ReadingValue::Unit unit = ReadingValue::splitUnit(texts.stored);
    Cp932Encoder::appendUtf8(UnitText::screenText(QString::fromUtf8(unit.base.data(), qsizetype(unit.base.size()))),
                             texts.base);
    return *cache.insert(stored, std::move(texts));
}

// Quotes a field only when it holds a comma, a quote or a line end, doubling each quote inside:
// a"b becomes "a""b". Any other text is appended as it is.
void appendCsvField(std::string_view text, std::string &out)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (const char c : text) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void appendJsonString(std::string_view text, std::string &out)
{
    out.push_back('"');
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out.append(escaped);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

// A time of day "HH:MM:SS" in milliseconds since midnight, -1 for anything
// else: read from the table's text without converting it first.
std::int32_t timeOfDayMs(QStringView text)
{
    // The text must be exactly 8 characters with colons at positions 2 and 5. For example,
    // "01:02:03" gives ((1*60+2)*60+3)*1000 = 3723000, while "24:00:00" or "1:02:03" gives -1.
    if (text.size() != 8 || text[2] != QLatin1Char(':') || text[5] != QLatin1Char(':'))
        return -1;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        const char16_t high = text[i * 3].unicode();
        const char16_t low = text[i * 3 + 1].unicode();
        if (high < '0' || high > '9' || low < '0' || low > '9')
            return -1;
        parts[i] = (high - '0') * 10 + (low - '0');
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return -1;
    return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000;
}

bool needsQuotes(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ',' || u == '"' || u == '\r' || u == '\n')
            return true;
    }
    return false;
}

// A text field of the CSV, trimmed, straight into the line.
void appendCsvText(QStringView text, std::string &out, std::string &scratch)
{
    // The text is converted into scratch only when it must be quoted. An unquoted field is
    // converted straight into the line without a copy.
    text = text.trimmed();
    if (!needsQuotes(text)) {
        Cp932Encoder::appendUtf8(text, out);
        return;
    }
    scratch.clear();
    Cp932Encoder::appendUtf8(text, scratch);
    appendCsvField(scratch, out);
}

void appendJsonText(QStringView text, std::string &out, std::string &scratch)
{
    scratch.clear();
    Cp932Encoder::appendUtf8(text.trimmed(), scratch);
    appendJsonString(scratch, out);
}

std::string datePrefix(QDate date)
{
    char day[16];
    // Gives "YYYY-MM-DDT", the part written in front of the row's HH:MM:SS.
    std::snprintf(day, sizeof day, "%04d-%02d-%02dT", date.year(), date.month(), date.day());
    return day;
}

std::string offsetText(QDate date)
{
    // The offset is taken at noon local time on that date, away from midnight. For example, 32400
    // seconds gives "+09:00" and -16200 seconds gives "-04:30".
    const int seconds = QDateTime(date, QTime(12, 0)).offsetFromUtc();
    const int minutes = (seconds < 0 ? -seconds : seconds) / 60;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

// Shortest text of the number that reads back as the meter's figure: the
// display has at most five digits, so twelve significant ones are plenty
// and hide the binary fraction (0.1234, not 0.12340000000000001).
void appendNumber(double value, std::string &out)
{
    char text[32];
    // Twelve significant digits in general form: 3281.0 is written as "3281", and 0.1234 as
    // "0.1234".
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12).ptr;
    out.append(text, end);
}

// Each thread has its own cache, and nothing here ever clears it, so it holds every distinct unit
// text that thread has seen.
thread_local QHash<QString, UnitTexts> t_units;

} // namespace

std::optional<Format> formatFor(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return Format::Csv;
    if (suffix == QLatin1String("jsonl"))
        return Format::JsonLines;
    return std::nullopt;
}

std::string csvHeader()
{
    return "no,time,dc_ac,value_text,unit_text,value,unit,auto\r\n";
}

void appendRow(Format format, const LogRow &row, QDate date, const std::string &offset, std::string &out)
{
    // An invalid date gives an empty prefix, so every time in the row is written as plain text.
    appendRow(format, row, date.isValid() ? datePrefix(date) : std::string(), offset, out);
}

void appendRow(Format format, const LogRow &row, const std::string &datePrefix, const std::string &offset,
               std::string &out)
{
    // These buffers are thread-local so their capacity is reused from row to row. lastUnit is
    // valid only for the unit text held in lastUnitKey.
    thread_local std::string scratch;
    thread_local std::string value;
    thread_local QString lastUnitKey;
    thread_local const UnitTexts *lastUnit = nullptr;
    // Rows of one range share their unit: looked up once for the run of them.
    if (!lastUnit || lastUnitKey != row.unit) {
        lastUnit = &unitTexts(row.unit, t_units);
        lastUnitKey = row.unit;
    }
    const UnitTexts &unit = *lastUnit;

    value.clear();
    Cp932Encoder::appendUtf8(QStringView(row.value).trimmed(), value);
    // The trimmed value is parsed against the row's unit split into prefix and base. A Number
    // reading gives real in the base unit, and an Overload reading sets "overload" in JSON.
    const ReadingValue::Value reading = ReadingValue::parse(value, ReadingValue::splitUnit(unit.stored));
    const bool number = reading.kind == ReadingValue::Value::Kind::Number;
    // A time gets the date and offset only when a prefix exists and the time reads as a valid
    // HH:MM:SS. Any other time is written as its trimmed text.
    const bool dated = !datePrefix.empty() && timeOfDayMs(row.time) >= 0;
    char no[16];
    const auto noEnd = std::to_chars(no, no + sizeof no, row.no).ptr;

    if (format == Format::Csv) {
        out.append(no, noEnd);
        out.push_back(',');
        if (dated) {
            out.append(datePrefix);
            Cp932Encoder::appendUtf8(row.time, out);
            out.append(offset);
        } else {
            appendCsvText(row.time, out, scratch);
        }
        out.push_back(',');
        appendCsvText(row.dcac, out, scratch);
        out.push_back(',');
        appendCsvField(value, out);
        out.push_back(',');
        appendCsvField(unit.display, out);
        out.push_back(',');
        // A reading that is not a number leaves this CSV field empty, which shows as two commas in
        // a row.
        if (number)
            appendNumber(reading.real, out);
        out.push_back(',');
        appendCsvField(unit.base, out);
        out.push_back(',');
        appendCsvText(row.autoText, out, scratch);
        out.append("\r\n");
        return;
    }
    out.append("{\"no\":");
    out.append(no, noEnd);
    out.append(",\"time\":");
    if (dated) {
        out.push_back('"');
        out.append(datePrefix);
        Cp932Encoder::appendUtf8(row.time, out);
        out.append(offset);
        out.push_back('"');
    } else {
        appendJsonText(row.time, out, scratch);
    }
    out.append(",\"dc_ac\":");
    appendJsonText(row.dcac, out, scratch);
    out.append(",\"value_text\":");
    appendJsonString(value, out);
    out.append(",\"unit_text\":");
    appendJsonString(unit.display, out);
    out.append(",\"value\":");
    if (number)
        appendNumber(reading.real, out);
    else
        out.append("null");
    out.append(",\"unit\":");
    appendJsonString(unit.base, out);
    out.append(",\"overload\":");
    out.append(reading.kind == ReadingValue::Value::Kind::Overload ? "true" : "false");
    out.append(",\"auto\":");
    appendJsonText(row.autoText, out, scratch);
    out.append("}\n");
}

LogTextExport::Result write(const LogTable &table, const QString &path, Format format, QDate lastRowDate,
                            const Progress &progress)
{
    using LogTextExport::Result;
    using LogTextExport::Status;
    Result result;
    // Counting before the file is opened means an unreadable or closed table fails without
    // touching the target.
    const std::int64_t total = table.isOpen() ? table.count() : -1;
    if (total < 0) {
        result.status = Status::ReadFailed;
        result.detail = table.isOpen() ? table.lastError() : QStringLiteral("table is not open");
        return result;
    }
    const int chunk = LogTextExport::ChunkRows;
    std::vector<LogRow> rows;
    rows.reserve(chunk);
    // Reads up to one chunk starting at row `done`. Extra rows are cut off, and fewer rows are
    // accepted because the caller advances by rows.size(). No rows at all is a failure. For
    // example, with total 20000 and done 16384, want is 3616.
    const auto read = [&](std::int64_t done) {
        rows.clear();
        const int want = int(std::min<std::int64_t>(chunk, total - done));
        if (!table.readRows(done, want, rows) || rows.empty()) {
            result.status = Status::ReadFailed;
            result.detail = rows.empty() && table.lastError().isEmpty()
                ? QStringLiteral("the table ended before row %1").arg(done + 1)
                : table.lastError();
            return false;
        }
        if (int(rows.size()) > want)
            rows.resize(want);
        return true;
    };

    // QSaveFile writes beside the target and renames over it only on commit.
    QSaveFile file(path);
    // Unbuffered, as the text export: a short write shows in its result.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        result.status = Status::OpenFailed;
        result.detail = file.errorString();
        return result;
    }
    // Cancelling the write leaves any earlier file at the path as it was.
    const auto writeFailed = [&] {
        result.status = Status::WriteFailed;
        result.detail = file.errorString();
        file.cancelWriting();
        return result;
    };

    // The first row's date is the last row's, one day earlier for each
    // midnight the log ran through, which only the whole log tells. Most
    // logs run through none: the file is written taking that the midnights
    // are as many as last counted (none at first), counting them on the
    // way, and only a log that ran through one is written a second time.
    std::int64_t midnights = 0;
    // For example, with times 23:59:58 then 00:00:01 and last date D, the first pass writes row
    // one on D, counts one midnight and skips row two. The second pass then starts on D-1, writes
    // row one on D-1 and row two on D, and its count of one matches.
    for (int attempt = 0;; ++attempt) {
        // A later pass starts the file over from empty.
        if (attempt > 0 && (!file.seek(0) || !file.resize(0)))
            return writeFailed();
        QDate date = lastRowDate.addDays(-midnights);
        std::string offset = offsetText(date);
        std::string prefix = date.isValid() ? datePrefix(date) : std::string();
        std::string out;
        if (format == Format::Csv)
            out = csvHeader();
        std::int32_t previous = -1;
        std::int64_t counted = 0;
        for (std::int64_t done = 0; done < total;) {
            // Each pass starts again from row 0, so on a second pass the progress shown goes back
            // to the start.
            if (progress && !progress(done, total)) {
                file.cancelWriting();
                result.status = Status::Cancelled;
                return result;
            }
            if (!read(done)) {
                file.cancelWriting();
                return result;
            }
            for (const LogRow &row : rows) {
                const std::int32_t ms = timeOfDayMs(row.time);
                if (ms >= 0) {
                    // A time earlier than the previous valid one is taken as a midnight passed. A
                    // time that does not parse neither counts nor moves `previous`.
                    if (previous >= 0 && ms < previous) {
                        ++counted;
                        // With no valid date, midnights are still counted, but there are no dates
                        // to move.
                        if (date.isValid()) {
                            date = date.addDays(1);
                            offset = offsetText(date);
                            prefix = datePrefix(date);
                        }
                    }
                    previous = ms;
                }
                // Once more midnights than taken are found, the dates so far
                // are wrong: the rest is only counted, for the next pass.
                if (counted <= midnights)
                    appendRow(format, row, prefix, offset, out);
            }
            // The buffer is flushed after each chunk. Once rows are being skipped it may hold
            // nothing.
            if (file.write(out.data(), qint64(out.size())) != qint64(out.size()))
                return writeFailed();
            out.clear();
            done += std::int64_t(rows.size());
            result.rows = done;
        }
        // Because each chunk's loop clears the buffer, it can only be non-empty here for an empty
        // table, where the CSV header is still waiting to be written.
        if (!out.empty() && file.write(out.data(), qint64(out.size())) != qint64(out.size()))
            return writeFailed();
        // The pass is correct once the midnights counted equal those assumed. Otherwise the next
        // pass assumes the new count.
        if (counted == midnights)
            break;
        midnights = counted;
    }
    if (progress)
        progress(total, total);
    // Commit renames the finished file over the target. A failure here is reported like a write
    // failure.
    if (!file.commit())
        return writeFailed();
    result.status = Status::Saved;
    return result;
}

} // namespace LogDataExport
