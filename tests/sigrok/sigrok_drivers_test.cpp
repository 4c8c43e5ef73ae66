// Every driver in SigrokDrivers.h, as the installed sigrok-cli knows it:
// it opens the pseudo-terminal, states the serialcomm of the table, sets
// that line, and sends its request (or nothing) before it listens.

#include "Normalized.h"
#include "SigrokDrivers.h"
#include "SigrokRun.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace sigrokcheck;

namespace {

struct Stated
{
    int baud = 0;
    int bits = 0;
    char parity = '?';
    int stop = 0;
    int rts = -1; // -1: not stated
    int dtr = -1;
};

// "2400/7o1/rts=0/dtr=1"
Stated parseSerialcomm(std::string_view s)
{
    Stated st;
    std::size_t slash = s.find('/');
    st.baud = std::stoi(std::string(s.substr(0, slash)));
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : s.substr(slash + 1);
    while (!rest.empty()) {
        slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.starts_with("rts="))
            st.rts = part[4] - '0';
        else if (part.starts_with("dtr="))
            st.dtr = part[4] - '0';
        else if (part.size() == 3) {
            st.bits = part[0] - '0';
            st.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(part[1])));
            st.stop = part[2] - '0';
        }
    }
    return st;
}

} // namespace

TEST(SigrokDrivers, eachDriverSetsTheLineAndSendsTheRequestOfTheTable)
{
    if (sigrokCliPath().empty())
        GTEST_SKIP() << "sigrok-cli is not installed (scripts/install-deps.sh installs it)";
    for (const SigrokDriver &d : kSigrokDrivers) {
        SCOPED_TRACE(std::string(d.driver));
        const ProbeResult probe = probeDriver(std::string(d.driver));
        ASSERT_TRUE(probe.ok) << probe.error << "\n" << probe.messages;
        EXPECT_EQ(probe.serialcomm, d.serialcomm);
        const Stated st = parseSerialcomm(d.serialcomm);
        EXPECT_EQ(probe.line.baud, st.baud);
        EXPECT_EQ(probe.line.dataBits, st.bits);
        EXPECT_EQ(probe.line.stopBits, st.stop);
        // This sigrok-cli swaps odd and even parity when it sets the line.
        const char swapped = st.parity == 'O' ? 'E' : st.parity == 'E' ? 'O' : st.parity;
        EXPECT_EQ(probe.line.parity, swapped);
        // Lines it does not state stay as the port opened: raised.
        EXPECT_EQ(probe.line.rts, st.rts != 0);
        EXPECT_EQ(probe.line.dtr, st.dtr != 0);
        EXPECT_EQ(std::string(probe.sent.begin(), probe.sent.end()), d.request);
    }
}

TEST(SigrokDrivers, modelIdsAreDriverNamesWithoutTheCableSuffix)
{
    for (const SigrokDriver &d : kSigrokDrivers) {
        SCOPED_TRACE(std::string(d.driver));
        EXPECT_TRUE(d.driver == d.model || d.driver == std::string(d.model) + "-ser");
    }
}

// The protocol column, for the families with hand-built frames here: a
// frame of the family reads through every driver the table gives it, with
// the reading its bytes say. Metex's four-packet meters answer a request with
// four packets and show them as four displays (P1..P4); the others read four
// packets as four readings of one display.
TEST(SigrokDrivers, eachFamilyFrameReadsThroughEveryDriverOfTheFamily)
{
    if (sigrokCliPath().empty())
        GTEST_SKIP() << "sigrok-cli is not installed (scripts/install-deps.sh installs it)";
    auto bytes = [](std::string s) { return Bytes(s.begin(), s.end()); };
    // FS9922: +1.234 V DC AUTO; ES51922: 1.2345 V DC AUTO; metex14: four packets.
    const Bytes fs9922 = {'+', '1', '2', '3', '4', ' ', '1', 0x30, 0, 0, 0x80, 0, '\r', '\n'};
    const Bytes es51922 = bytes("012345;000:0\r\n");
    const Bytes metex = bytes("DC -1.234   V\rAC  12.34   V\rOH  1.234KOhm\rDC  0.567   V\r");
    const std::set<std::string_view> fourPackets = {"metex-m3860m", "peaktech-4390a"};

    int checked = 0;
    for (const SigrokDriver &d : kSigrokDrivers) {
        RunOptions options;
        options.driver = std::string(d.driver);
        options.request = bytes(std::string(d.request));
        std::vector<std::string> expected;
        if (d.protocol == "fs9922") {
            options.warmup = fs9922;
            expected = {"1234e-3 V DC AUTO"};
        } else if (d.protocol == "es519xx 14-byte") {
            options.warmup = es51922;
            expected = {"12345e-4 V DC AUTO"};
        } else if (d.protocol == "metex14") {
            options.warmup = metex;
            // One-packet meters read the three after the first as if sent unasked.
            expected = {"-1234e-3 V DC", "1234e-2 V AC", "1234000e-3 \u03a9", "567e-3 V DC"};
        } else {
            continue;
        }
        SCOPED_TRACE(options.driver);
        ++checked;
        const RunResult run = runSigrok(options, {options.warmup});
        ASSERT_TRUE(run.ok) << run.error << "\n" << run.messages;
        ASSERT_EQ(run.frames.size(), 1u);
        std::vector<std::string> shown;
        std::set<std::string> channels;
        for (const std::string &line : run.frames[0]) {
            const auto n = fromSigrokLine(line);
            ASSERT_TRUE(n.has_value()) << line;
            shown.push_back(n->text());
            channels.insert(n->channel);
        }
        EXPECT_EQ(shown, expected);
        if (d.protocol == "metex14")
            EXPECT_EQ(channels.size(), fourPackets.count(d.model) ? 4u : 1u);
    }
    EXPECT_EQ(checked, 5 + 1 + 14);
}
