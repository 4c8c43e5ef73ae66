/*
 * Holds every protocol by id, with an encoder where one exists, and the list of meter models users
 * choose from, in one object built on first use. The constructor registers the built-in protocols,
 * most paired with an encoder made from them. It then adds the second batch's protocols, which it
 * only points at, with encoders wrapped around their frame writers. Id lookups scan the entries in
 * order and compare exactly, while model names are trimmed and compared ignoring ASCII case. A
 * model's line comes from its own settings, else from its protocol's first one.
 */
#include "protocol/ProtocolRegistry.h"

#include "protocol/Es519xxProtocol.h"
#include "protocol/FamilyProtocol.h"
#include "protocol/Fs9922Protocol.h"
#include "protocol/Metex14Protocol.h"
#include "protocol/MoreProtocols.h"
#include "protocol/Ut71xProtocol.h"
#include "protocol/Vc870Protocol.h"

#include <algorithm>
#include <array>

namespace {

// Fills in DTR on and RTS off, as LineSettings' own defaults do, so each table entry states only
// speed, data bits, parity and stop bits.
constexpr LineSettings line(int baud, int dataBits, char parity, int stopBits)
{
    return LineSettings{baud, dataBits, parity, stopBits, true, false};
}

// Ids are the reference reader's driver names without "-ser"; its driver
// for each is kept to check our decoding against.
const std::array kModels = {
    MeterModel{"uni-t-ut61b", "UNI-T", "UT61B", "fs9922", "uni-t-ut61b-ser", std::nullopt, 4000},
    MeterModel{"uni-t-ut61c", "UNI-T", "UT61C", "fs9922", "uni-t-ut61c-ser", std::nullopt, 6000},
    MeterModel{"uni-t-ut61d", "UNI-T", "UT61D", "fs9922", "uni-t-ut61d-ser", std::nullopt, 6000},
    MeterModel{"voltcraft-vc830", "Voltcraft", "VC-830", "fs9922-vc830", "voltcraft-vc830-ser", std::nullopt, 4000},
    MeterModel{"sparkfun-70c", "SparkFun", "70C", "fs9922", "sparkfun-70c", std::nullopt, 6000},
    MeterModel{"uni-t-ut61e", "UNI-T", "UT61E", "es519xx", "uni-t-ut61e-ser", std::nullopt, 0},
    MeterModel{"uni-t-ut71a", "UNI-T", "UT71A", "ut71x", "uni-t-ut71a-ser", std::nullopt, 0},
    MeterModel{"uni-t-ut71b", "UNI-T", "UT71B", "ut71x", "uni-t-ut71b-ser", std::nullopt, 0},
    MeterModel{"uni-t-ut71c", "UNI-T", "UT71C", "ut71x", "uni-t-ut71c-ser", std::nullopt, 0},
    MeterModel{"uni-t-ut71d", "UNI-T", "UT71D", "ut71x", "uni-t-ut71d-ser", std::nullopt, 0},
    MeterModel{"uni-t-ut71e", "UNI-T", "UT71E", "ut71x", "uni-t-ut71e-ser", std::nullopt, 0},
    MeterModel{"voltcraft-vc920", "Voltcraft", "VC-920", "ut71x", "voltcraft-vc920-ser", std::nullopt, 0},
    MeterModel{"voltcraft-vc940", "Voltcraft", "VC-940", "ut71x", "voltcraft-vc940-ser", std::nullopt, 0},
    MeterModel{"voltcraft-vc960", "Voltcraft", "VC-960", "ut71x", "voltcraft-vc960-ser", std::nullopt, 0},
    MeterModel{"tenma-72-7730", "Tenma", "72-7730", "ut71x", "tenma-72-7730-ser", std::nullopt, 0},
    MeterModel{"tenma-72-7732", "Tenma", "72-7732", "ut71x", "tenma-72-7732-ser", std::nullopt, 0},
    MeterModel{"tenma-72-9380a", "Tenma", "72-9380A", "ut71x", "tenma-72-9380a-ser", std::nullopt, 0},
    MeterModel{"metex-m3640d", "Metex", "M-3640D", "metex14", "metex-m3640d", line(1200, 7, 'N', 2), 0},
    MeterModel{"metex-m3860m", "Metex", "M-3860M", "metex14-4packet", "metex-m3860m", line(9600, 7, 'N', 2), 0},
    MeterModel{"metex-m4650cr", "Metex", "M-4650CR", "metex14", "metex-m4650cr", line(1200, 7, 'N', 2), 0},
    MeterModel{"metex-me31", "Metex", "ME-31", "metex14", "metex-me31", line(600, 7, 'N', 2), 0},
    MeterModel{"mastech-mas345", "MASTECH", "MAS345", "metex14", "mastech-mas345", line(600, 7, 'N', 2), 0},
    MeterModel{"peaktech-3410", "PeakTech", "3410", "metex14", "peaktech-3410", line(600, 7, 'N', 2), 0},
    MeterModel{"peaktech-4370", "PeakTech", "4370", "metex14", "peaktech-4370", line(1200, 7, 'N', 2), 0},
    MeterModel{"peaktech-4390a", "PeakTech", "4390A", "metex14-4packet", "peaktech-4390a", line(9600, 7, 'N', 2), 0},
    MeterModel{"radioshack-22-168", "RadioShack", "22-168", "metex14", "radioshack-22-168", line(1200, 7, 'N', 2), 0},
    MeterModel{"radioshack-22-805", "RadioShack", "22-805", "metex14", "radioshack-22-805", line(600, 7, 'N', 2), 0},
    MeterModel{"voltcraft-m3650cr", "Voltcraft", "M-3650CR", "metex14", "voltcraft-m3650cr", line(1200, 7, 'N', 2), 0},
    MeterModel{"voltcraft-m3650d", "Voltcraft", "M-3650D", "metex14", "voltcraft-m3650d", line(1200, 7, 'N', 2), 0},
    MeterModel{"voltcraft-m4650cr", "Voltcraft", "M-4650CR", "metex14", "voltcraft-m4650cr", line(1200, 7, 'N', 2), 0},
    MeterModel{"voltcraft-me42", "Voltcraft", "ME-42", "metex14", "voltcraft-me42", line(600, 7, 'N', 2), 0},
    MeterModel{"voltcraft-vc870", "Voltcraft", "VC-870", "vc870", "voltcraft-vc870-ser", std::nullopt, 0},
    // The program's own models, by their older --model names, on the
    // protocols "family-a" and "family-b".
    MeterModel{"rendo", "Pellmo", "Rendo", "family-a", "", line(2400, 8, 'N', 1), 0},
    MeterModel{"vintra", "Vintra", "Vintra", "family-a", "", line(2400, 8, 'N', 1), 0},
    MeterModel{"mistra", "Mistra", "Mistra", "family-a", "", line(2400, 8, 'N', 1), 0},
    MeterModel{"nosk", "Nosk", "Nosk", "family-b", "", line(2400, 8, 'N', 1), 0},
    MeterModel{"calvor", "Calvor", "Calvor", "family-a", "", line(2400, 8, 'N', 1), 0},
    MeterModel{"bremla", "Bremla", "Bremla", "family-b", "", line(2400, 8, 'N', 1), 0},
    MeterModel{"dessim", "Dessim", "Dessim", "family-b", "", line(2400, 8, 'N', 1), 0},
    MeterModel{"fennox", "Fennox", "Fennox", "family-b", "", line(19200, 8, 'N', 1), 0},
    MeterModel{"gorlap", "Gorlap", "Gorlap", "family-b", "", line(19200, 8, 'N', 1), 0},
};

// Only 'A' to 'Z' are folded, by adding 32; every other byte must match exactly. The size test
// comes first, so names of different length never match.
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// Strips only spaces and tabs, without copying; a newline stays, and an all-blank name ends up
// empty.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The second batch's frame writers as encoders.
class WriterEncoder : public ProtocolEncoder
{
public:
    // Keeps only a reference, so the writer must outlive the registry entry that owns this
    // encoder.
    explicit WriterEncoder(const FrameWriter &writer)
        : m_writer(writer)
    {
    }
    const Protocol &protocol() const override { return *m_writer.protocol; }
    bool encode(const MeterReading &reading, Bytes &frame) const override
    {
        // The writer signals "no such frame" with an empty vector; that becomes false here, and
        // `frame` is left as it was.
        Bytes bytes = m_writer.encode(reading);
        if (bytes.empty())
            return false;
        frame = std::move(bytes);
        return true;
    }
    Bytes randomFrame(std::mt19937 &rng) const override { return m_writer.randomFrame(rng); }

private:
    const FrameWriter &m_writer;
};

} // namespace

// A function-local static, so the constructor runs once, on the first call, and the same object
// serves the whole run.
ProtocolRegistry &ProtocolRegistry::instance()
{
    static ProtocolRegistry registry;
    return registry;
}

// Registration order is the order protocols() reports: the two family protocols without encoders,
// then the built-ins with theirs, then the second batch. Each encoder is made from *p before p is
// handed over; moving the unique_ptr leaves the protocol at the same address.
ProtocolRegistry::ProtocolRegistry()
{
    registerProtocol(std::make_unique<FamilyProtocol>(FrameAssembler::Family::A));
    registerProtocol(std::make_unique<FamilyProtocol>(FrameAssembler::Family::B));
    {
        auto p = std::make_unique<Fs9922Protocol>(false);
        auto e = std::make_unique<Fs9922Encoder>(*p);
        registerProtocol(std::move(p), std::move(e));
    }
    {
        auto p = std::make_unique<Fs9922Protocol>(true);
        auto e = std::make_unique<Fs9922Encoder>(*p);
        registerProtocol(std::move(p), std::move(e));
    }
    {
        auto p = std::make_unique<Es519xxProtocol>();
        auto e = std::make_unique<Es519xxEncoder>(*p);
        registerProtocol(std::move(p), std::move(e));
    }
    {
        auto p = std::make_unique<Ut71xProtocol>();
        auto e = std::make_unique<Ut71xEncoder>(*p);
        registerProtocol(std::move(p), std::move(e));
    }
    {
        auto p = std::make_unique<Vc870Protocol>();
        auto e = std::make_unique<Vc870Encoder>(*p);
        registerProtocol(std::move(p), std::move(e));
    }
    {
        auto p = std::make_unique<Metex14Protocol>(false);
        auto e = std::make_unique<Metex14Encoder>(*p);
        registerProtocol(std::move(p), std::move(e));
    }
    {
        auto p = std::make_unique<Metex14Protocol>(true);
        auto e = std::make_unique<Metex14Encoder>(*p);
        registerProtocol(std::move(p), std::move(e));
    }
    // These entries skip registerProtocol and its id check, and lookups return the first entry
    // with a matching id. A protocol without a frame writer gets no encoder.
    for (const Protocol *p : moreProtocols()) {
        const FrameWriter *writer = moreFrameWriter(p->id());
        m_entries.push_back(Entry{nullptr, p, writer ? std::make_unique<WriterEncoder>(*writer) : nullptr});
    }
    // The meters of the table, then the program's own models.
    for (const MeterModel &m : kModels)
        if (!m.referenceDriver.empty())
            m_models.push_back(m);
    // The table is walked twice, split on whether it names a reference driver, so the order is:
    // table models with a driver, then the second batch's, then the program's own.
    for (const MeterModel &m : moreModels())
        m_models.push_back(m);
    for (const MeterModel &m : kModels)
        if (m.referenceDriver.empty())
            m_models.push_back(m);
}

std::vector<const Protocol *> ProtocolRegistry::protocols() const
{
    std::vector<const Protocol *> all;
    for (const Entry &e : m_entries)
        all.push_back(e.view);
    return all;
}

const Protocol *ProtocolRegistry::protocol(std::string_view id) const
{
    for (const Entry &e : m_entries) {
        if (e.view->id() == id)
            return e.view;
    }
    return nullptr;
}

// Null both for an unknown id and for a protocol registered without an encoder, such as either
// family protocol.
const ProtocolEncoder *ProtocolRegistry::encoder(std::string_view protocolId) const
{
    for (const Entry &e : m_entries) {
        if (e.view->id() == protocolId)
            return e.encoder.get();
    }
    return nullptr;
}

// `protocol` must not be null, since its id is read at once. A known id is replaced in place and
// keeps its position; a new id is appended.
void ProtocolRegistry::registerProtocol(std::unique_ptr<Protocol> protocol, std::unique_ptr<ProtocolEncoder> encoder)
{
    for (Entry &e : m_entries) {
        if (e.view->id() == protocol->id()) {
            // The old encoder refers to the old protocol: both go.
            e.encoder = std::move(encoder);
            // The old encoder was destroyed by the assignment above, before owned is overwritten
            // and frees the old protocol; view moves first, so the entry never names a freed
            // object.
            e.view = protocol.get();
            e.owned = std::move(protocol);
            return;
        }
    }
    // Taken before the move below empties `protocol`, so view and owned name the same object.
    const Protocol *view = protocol.get();
    m_entries.push_back(Entry{std::move(protocol), view, std::move(encoder)});
}

std::span<const MeterModel> ProtocolRegistry::models() const
{
    return m_models;
}

// Example: "  IFX " is trimmed to "IFX". If no id matches it, "X" is tried, but only against
// models without a reference driver.
const MeterModel *ProtocolRegistry::model(std::string_view name) const
{
    name = trimmed(name);
    for (const MeterModel &m : m_models) {
        if (sameName(m.id, name))
            return &m;
    }
    // The older names also come with the "IF" of their check boxes.
    if (name.size() > 2 && sameName(name.substr(0, 2), "IF")) {
        // Names must be longer than two characters, so "IF" alone never becomes an empty name.
        const std::string_view bare = name.substr(2);
        for (const MeterModel &m : m_models) {
            if (m.referenceDriver.empty() && sameName(m.id, bare))
                return &m;
        }
    }
    return nullptr;
}

// An unregistered protocol id, or a protocol with no lines, falls back to a default LineSettings:
// 2400 baud, 8 data bits, no parity, 1 stop bit.
LineSettings ProtocolRegistry::line(const MeterModel &model) const
{
    if (model.line)
        return *model.line;
    if (const Protocol *p = protocol(model.protocol)) {
        const std::vector<LineSettings> lines = p->lines();
        if (!lines.empty())
            return lines.front();
    }
    return LineSettings{};
}

std::vector<std::string> ProtocolRegistry::modelListLines() const
{
    struct Row
    {
        std::string cells[5];
    };
    std::vector<Row> rows;
    rows.push_back(Row{{"ID", "MAKER", "MODEL", "PROTOCOL", "LINE"}});
    for (const MeterModel &m : m_models)
        rows.push_back(Row{{std::string(m.id), std::string(m.maker), std::string(m.model), std::string(m.protocol),
                            line(m).text()}});
    std::size_t width[5] = {};
    for (const Row &r : rows) {
        for (int i = 0; i < 5; ++i)
            width[i] = std::max(width[i], r.cells[i].size());
    }
    std::vector<std::string> lines;
    for (const Row &r : rows) {
        std::string line;
        for (int i = 0; i < 5; ++i) {
            line += r.cells[i];
            // Every column but the last is padded to its widest cell plus two blanks. With the ID
            // column 17 wide, "ID" gets 17 blanks and a 15-character id gets 4, so column two
            // starts at 19.
            if (i < 4)
                line.append(width[i] - r.cells[i].size() + 2, ' ');
        }
        lines.push_back(std::move(line));
    }
    return lines;
}
