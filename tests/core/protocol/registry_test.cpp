// The model list: every model of the table and of the program's own, found
// by id or older --model name, each on a protocol the registry knows or on
// one of the two families registered later.

#include "protocol/ProtocolRegistry.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(ProtocolRegistry, EveryModelHasAKnownProtocolAndALine)
{
    ProtocolRegistry &registry = ProtocolRegistry::instance();
    std::set<std::string_view> ids;
    for (const MeterModel &m : registry.models()) {
        SCOPED_TRACE(std::string(m.id));
        EXPECT_TRUE(ids.insert(m.id).second) << "duplicate id";
        const bool family = m.protocol == "family-a" || m.protocol == "family-b";
        EXPECT_TRUE(family || registry.protocol(m.protocol)) << m.protocol;
        if (!family) {
            // The reference reader's driver is the id, with -ser for the
            // cable-attached models.
            EXPECT_TRUE(m.referenceDriver == m.id || std::string(m.referenceDriver) == std::string(m.id) + "-ser");
            EXPECT_NE(registry.encoder(m.protocol), nullptr);
        }
        const LineSettings line = registry.line(m);
        EXPECT_TRUE(line.baud == 600 || line.baud == 1200 || line.baud == 2400 || line.baud == 4800
                    || line.baud == 9600 || line.baud == 19200 || line.baud == 115200);
        EXPECT_EQ(registry.model(m.id), &m);
    }
    // The first batch's 32, the second's 10 and the program's own 9.
    EXPECT_EQ(ids.size(), 32u + 10u + 9u);
}

TEST(ProtocolRegistry, LooksUpIdsAndOlderNamesInAnyCase)
{
    ProtocolRegistry &registry = ProtocolRegistry::instance();
    const struct
    {
        const char *name;
        const char *id; // null: no model
    } cases[] = {
        {"uni-t-ut61e", "uni-t-ut61e"}, {"UNI-T-UT61E", "uni-t-ut61e"}, {" bremla ", "bremla"},
        {"IFFennox", "fennox"}, {"ifrendo", "rendo"}, {"fennox", "fennox"},
        {"uni-t-ut61e-ser", nullptr}, {"IFuni-t-ut61e", nullptr}, {"", nullptr}, {"IF", nullptr}, {"pardo2", nullptr},
    };
    for (const auto &c : cases) {
        const MeterModel *m = registry.model(c.name);
        EXPECT_EQ(m ? std::string(m->id) : std::string("none"), c.id ? c.id : "none") << c.name;
    }
    EXPECT_EQ(registry.line(*registry.model("fennox")).text(), "19200 8N1");
    EXPECT_EQ(registry.line(*registry.model("uni-t-ut61e")).text(), "19200 7O1");
    EXPECT_EQ(registry.line(*registry.model("mastech-mas345")).text(), "600 7N2");
    EXPECT_EQ(registry.line(*registry.model("metex-m3860m")).text(), "9600 7N2");
    EXPECT_EQ(registry.model("voltcraft-vc830")->protocol, "fs9922-vc830");
}

TEST(ProtocolRegistry, ListLinesHaveAColumnForEachField)
{
    const std::vector<std::string> lines = ProtocolRegistry::instance().modelListLines();
    ASSERT_EQ(lines.size(), ProtocolRegistry::instance().models().size() + 1);
    EXPECT_EQ(lines.front().rfind("ID", 0), 0u);
    const std::size_t protocolColumn = lines.front().find("PROTOCOL");
    for (const std::string &line : lines) {
        if (line.find("uni-t-ut71c ") == 0) {
            EXPECT_NE(line.find("UNI-T"), std::string::npos);
            EXPECT_EQ(line.find("ut71x"), protocolColumn) << line;
            EXPECT_NE(line.find("2400 7O1"), std::string::npos) << line;
        }
    }
}

// A protocol registered later (families A and B) is found by id; one of the
// same id replaces the first.
class FakeFamily : public Protocol
{
public:
    explicit FakeFamily(std::size_t size) : m_size(size) {}
    std::string_view id() const override { return "family-test"; }
    std::vector<LineSettings> lines() const override { return {LineSettings{}}; }
    std::size_t frameSize() const override { return m_size; }
    bool valid(std::span<const std::uint8_t>) const override { return false; }
    bool decode(std::span<const std::uint8_t>, MeterReading &) const override { return false; }

private:
    std::size_t m_size;
};

TEST(ProtocolRegistry, RegisteredLaterIsFoundAndReplaced)
{
    ProtocolRegistry &registry = ProtocolRegistry::instance();
    const std::size_t before = registry.protocols().size();
    registry.registerProtocol(std::make_unique<FakeFamily>(3));
    ASSERT_NE(registry.protocol("family-test"), nullptr);
    EXPECT_EQ(registry.protocol("family-test")->frameSize(), 3u);
    EXPECT_EQ(registry.encoder("family-test"), nullptr);
    registry.registerProtocol(std::make_unique<FakeFamily>(5));
    EXPECT_EQ(registry.protocol("family-test")->frameSize(), 5u);
    EXPECT_EQ(registry.protocols().size(), before + 1);
}

} // namespace
