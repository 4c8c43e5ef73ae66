// The USB HID meter cables, without a cable: this machine cannot make a
// virtual HID device (no /dev/uhid), so the reports are recorded or built
// by hand and go through the reader by the same interface hidapi serves.
#include "hid/HidCable.h"
#include "protocol/MoreProtocols.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Each int is cast to uint8_t, so a value above 255 would wrap modulo 256; the tests only pass
// values in 0..255.
std::vector<std::uint8_t> bytes(std::initializer_list<int> b)
{
    std::vector<std::uint8_t> v;
    for (int x : b)
        v.push_back(static_cast<std::uint8_t>(x));
    return v;
}

TEST(HidCableReports, LineReportCarriesSpeedAndDataBits)
{
    // 2400 baud, 8 bits: 0x0960 least significant byte first, then 8 - 5.
    EXPECT_EQ(hidcable::lineReport(2400, 8), bytes({0x00, 0x60, 0x09, 0x00, 0x00, 0x03}));
    // 19200 is 0x4B00, so the speed bytes go 0x00 then 0x4B; 7 data bits give 7 - 5 = 2 in the
    // last byte.
    EXPECT_EQ(hidcable::lineReport(19200, 7), bytes({0x00, 0x00, 0x4b, 0x00, 0x00, 0x02}));
    EXPECT_EQ(hidcable::lineReport(115200, 8), bytes({0x00, 0x00, 0xc2, 0x00, 0x00, 0x03}));
}

// From the cases: the high nibble of the first byte must be 0xF and the low nibble counts the
// payload bytes after it (0 to 7). A count larger than the report holds, or an empty report,
// fails.
TEST(HidCableReports, InputReportsCarryACountAndTheBytes)
{
    struct Case {
        const char *what;
        std::vector<std::uint8_t> report;
        bool ok;
        std::vector<std::uint8_t> payload;
    };
    const std::vector<Case> cases = {
        {"one byte", bytes({0xf1, 0xb2, 0, 0, 0, 0, 0, 0}), true, bytes({0xb2})},
        {"seven bytes", bytes({0xf7, 1, 2, 3, 4, 5, 6, 7}), true, bytes({1, 2, 3, 4, 5, 6, 7})},
        {"nothing arrived", bytes({0xf0, 0x55, 0x55, 0, 0, 0, 0, 0}), true, {}},
        {"count beyond seven", bytes({0xf8, 1, 2, 3, 4, 5, 6, 7}), false, {}},
        {"no 0xF0 marker", bytes({0x01, 0x41, 0, 0, 0, 0, 0, 0}), false, {}},
        {"count beyond a short report", bytes({0xf3, 0x30, 0x31}), false, {}},
        {"empty report", {}, false, {}},
    };
    for (const Case &c : cases) {
        // Out starts with 0xAA so each case shows that payload bytes are appended after what is
        // already there, and that a rejected report appends nothing.
        std::vector<std::uint8_t> out = bytes({0xaa});
        EXPECT_EQ(hidcable::appendPayload(c.report, out), c.ok) << c.what;
        std::vector<std::uint8_t> expected = bytes({0xaa});
        expected.insert(expected.end(), c.payload.begin(), c.payload.end());
        EXPECT_EQ(out, expected) << c.what;
    }
}

// The listing is injected. The keyboard, the entry with no node and the 1a86:e009 entry are
// dropped, and the repeated hidraw1 entry comes out once. Accessibility comes only from the
// mayOpen check, and the description omits the product text when it is empty.
TEST(HidCableScan, OffersOnlyMeterCablesOncePerDevice)
{
    HidCableScan scan;
    scan.setEnumerate([] {
        return std::vector<HidDeviceEntry>{
            {"/dev/hidraw0", 0x046d, 0xc31c, "USB Keyboard", ""},
            {"/dev/hidraw1", 0x1a86, 0xe008, "USB to Serial", ""},
            {"/dev/hidraw1", 0x1a86, 0xe008, "USB to Serial", ""},
            {"/dev/hidraw2", 0x04fa, 0x2490, "", ""},
            {"", 0x1a86, 0xe008, "no node", ""},
            {"/dev/hidraw3", 0x1a86, 0xe009, "a neighbour's id", ""},
        };
    });
    scan.setMayOpen([](const std::string &path) { return path == "/dev/hidraw2"; });
    const std::vector<HidCableDevice> cables = scan.scan();
    ASSERT_EQ(cables.size(), 2u);
    EXPECT_EQ(cables[0].path, "/dev/hidraw1");
    EXPECT_EQ(cables[0].chip, "CH9325");
    EXPECT_EQ(cables[0].description, "CH9325 (1a86:e008) USB to Serial");
    EXPECT_FALSE(cables[0].accessible);
    EXPECT_EQ(cables[1].path, "/dev/hidraw2");
    EXPECT_EQ(cables[1].description, "HE2325U (04fa:2490)");
    EXPECT_TRUE(cables[1].accessible);
}

// hidapi's own listing on this machine: whatever it holds, only known cables
// come out (there are none here; the call must still work without one).
TEST(HidCableScan, RealListingYieldsOnlyKnownCables)
{
    // The loop may run zero times; the test then only shows that scanning the real listing returns
    // without error.
    for (const HidCableDevice &c : HidCableScan().scan())
        EXPECT_TRUE(c.chip == "CH9325" || c.chip == "HE2325U") << c.path;
}

// Replays recorded input reports and records what is sent to the cable.
class RecordedTransport : public HidTransport
{
public:
    // Consumed front first, one entry per readReport call.
    std::deque<std::vector<std::uint8_t>> reports;
    std::vector<std::vector<std::uint8_t>> features;
    bool refuseFeature = false;
    bool failAtEnd = false;

    int sendFeatureReport(const std::vector<std::uint8_t> &report) override
    {
        // Kept even when refused, so a test can see what start() tried to send.
        features.push_back(report);
        return refuseFeature ? -1 : static_cast<int>(report.size());
    }
    // The timeout is ignored. An empty queue reads as 0 bytes, or as -1 once failAtEnd is set, and
    // a report longer than the buffer is cut to the buffer's size.
    int readReport(std::uint8_t *buffer, std::size_t size, int) override
    {
        if (reports.empty())
            return failAtEnd ? -1 : 0;
        std::vector<std::uint8_t> r = std::move(reports.front());
        reports.pop_front();
        const std::size_t n = std::min(size, r.size());
        std::copy_n(r.begin(), n, buffer);
        return static_cast<int>(n);
    }
};

// Frames carried by the cable reach the protocol's assembly and decoder as
// they would from a serial port.
TEST(HidCableReader, CarriesFramesToTheDecoder)
{
    const FrameWriter *w = moreFrameWriter("dtm0660");
    ASSERT_NE(w, nullptr);
    // A fixed seed keeps the twenty frames the same on every run.
    std::mt19937 rng(5);
    std::vector<std::uint8_t> stream;
    std::vector<std::vector<std::uint8_t>> sent;
    for (int i = 0; i < 20; ++i) {
        sent.push_back(w->randomFrame(rng));
        stream.insert(stream.end(), sent.back().begin(), sent.back().end());
    }
    auto transport = std::make_unique<RecordedTransport>();
    RecordedTransport *t = transport.get();
    for (auto &r : hidcable::reportsFor(stream))
        t->reports.push_back(r);
    // An idle report between them, as the chip sends when nothing arrived.
    t->reports.insert(t->reports.begin() + 3, bytes({0xf0, 0, 0, 0, 0, 0, 0, 0}));

    HidCableReader reader(std::move(transport));
    std::vector<std::uint8_t> received;
    reader.setDeliver([&](const std::uint8_t *d, int n) { received.insert(received.end(), d, d + n); });
    ASSERT_TRUE(reader.start(2400, 8));
    // start() must send the line setting as its only feature report before any reading.
    ASSERT_EQ(t->features.size(), 1u);
    EXPECT_EQ(t->features[0], hidcable::lineReport(2400, 8));
    // A few reports per poll, as a timer would find them.
    while (!t->reports.empty())
        ASSERT_TRUE(reader.poll(5));
    EXPECT_EQ(received, stream);
    EXPECT_EQ(reader.badReports(), 0u);

    std::vector<std::vector<std::uint8_t>> frames;
    // Reassembling through the protocol's own frame sync shows that the cable's report boundaries
    // do not disturb framing.
    auto sync = w->protocol->makeFrameSync();
    sync->setFrameHook([&](std::span<const std::uint8_t> f) { frames.emplace_back(f.begin(), f.end()); });
    sync->feed(received.data(), received.size());
    EXPECT_EQ(frames, sent);
}

TEST(HidCableReader, SkipsForeignReportsAndStopsWhenTheCableGoes)
{
    auto transport = std::make_unique<RecordedTransport>();
    RecordedTransport *t = transport.get();
    // The second report's 0x13 header has no 0xF0 marker, so its three bytes must not reach the
    // output.
    t->reports = {bytes({0xf2, 0x41, 0x42, 0, 0, 0, 0, 0}), bytes({0x13, 0x43, 0x44, 0x45, 0, 0, 0, 0}),
                  bytes({0xf1, 0x46, 0, 0, 0, 0, 0, 0})};
    t->failAtEnd = true;
    HidCableReader reader(std::move(transport));
    std::vector<std::uint8_t> received;
    reader.setDeliver([&](const std::uint8_t *d, int n) { received.insert(received.end(), d, d + n); });
    // This one poll gets through all three reports and then hits the transport's -1, so it returns
    // false.
    EXPECT_FALSE(reader.poll());
    EXPECT_EQ(received, bytes({0x41, 0x42, 0x46}));
    // The foreign report is counted and skipped, and the third report is still delivered after it.
    EXPECT_EQ(reader.badReports(), 1u);
    EXPECT_TRUE(reader.failed());
    // Once failed, the reader stays failed and later polls keep returning false.
    EXPECT_FALSE(reader.poll());
}

TEST(HidCableReader, RefusedLineSettingFails)
{
    auto transport = std::make_unique<RecordedTransport>();
    // Any feature report is refused, so setting the line cannot succeed.
    transport->refuseFeature = true;
    HidCableReader reader(std::move(transport));
    EXPECT_FALSE(reader.start(9600, 8));
    EXPECT_TRUE(reader.failed());
    EXPECT_FALSE(reader.poll());
}

TEST(HidCableReader, OpeningAMissingDeviceSaysWhy)
{
    std::string error;
    // A path that names no device gives a null transport and a non-empty reason in error.
    EXPECT_EQ(HidTransport::openHidapi("/dev/hidraw-none", error), nullptr);
    EXPECT_FALSE(error.empty());
}

} // namespace
