// Every driver in SigrokDrivers.h, as the installed sigrok-cli knows it:
// it opens the pseudo-terminal, states the serialcomm of the table, sets
// that line, and sends its request (or nothing) before it listens.

#include "SigrokDrivers.h"
#include "SigrokRun.h"

#include <gtest/gtest.h>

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
