#pragma once

#include "store/LogTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

// Rows waiting to be committed, packed: one block of UTF-8 texts and a small
// record per row, so the hot path allocates only as the block grows. Kept
// inline: a push is on the path of every reading.
class PendingRows
{
public:
    void push(const LogRowView &row)
    {
        Row r;
        r.no = row.no;
        r.nval = row.nval;
        r.start = m_text.size();
        const std::string_view texts[kTexts] = {row.time, row.dcac, row.value, row.unit, row.autoText};
        for (int i = 0; i < kTexts; ++i) {
            r.length[i] = static_cast<std::uint32_t>(texts[i].size());
            m_text.append(texts[i]);
        }
        m_rows.push_back(r);
    }

    LogRowView at(std::size_t i) const
    {
        const Row &r = m_rows[i];
        std::string_view t[kTexts];
        std::size_t offset = r.start;
        for (int k = 0; k < kTexts; ++k) {
            t[k] = std::string_view(m_text).substr(offset, r.length[k]);
            offset += r.length[k];
        }
        return LogRowView{r.no, t[0], t[1], t[2], r.nval, t[3], t[4]};
    }

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    void clear()
    {
        m_rows.clear();
        m_text.clear();
    }

private:
    static constexpr int kTexts = 5;
    struct Row
    {
        std::int32_t no;
        double nval;
        std::size_t start;
        std::uint32_t length[kTexts];
    };
    std::vector<Row> m_rows;
    std::string m_text;
};

// Binds the seven fields of a row, in LogRow's order, to the parameters
// from `first` on. The texts are not copied: they must outlive the step.
void bindRow(sqlite3_stmt *stmt, int first, const LogRowView &row);

// Steps `stmt`, whose columns are the log fields in LogRow's order, to its
// end, appending each row to `out`, and resets it. False when a step
// failed; the connection's message says why.
bool fetchRows(sqlite3_stmt *stmt, std::vector<LogRow> &out);

LogRow toRow(const LogRowView &view);
