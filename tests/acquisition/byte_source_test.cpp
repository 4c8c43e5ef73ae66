/*
 * Drives ByteSource against a temporary capture file and a pseudo-terminal pair. Each test opens a
 * source, installs a chunk handler that gathers every delivered byte, starts it, and then waits on
 * the finished signal or on the size gathered so far. A file must be read to its end and then
 * finish. A device streams through the driver and finishes only when the other side hangs up.
 * Opening a missing path, or a device that is already held, must fail with a reason in
 * errorString().
 */
#include "acquisition/ByteSource.h"

#include "PtyPair.h"

#include <QSignalSpy>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <string>

namespace {

// Bytes are joined in arrival order and the handler calls are counted, so a test can check both
// the content and that it came in more than one piece.
struct Collected
{
    std::string bytes;
    int chunks = 0;
};

void collect(ByteSource &source, Collected &into)
{
    source.setChunkHandler([&into](const std::uint8_t *data, int size) {
        // The source is never expected to hand over an empty chunk.
        EXPECT_GT(size, 0);
        into.bytes.append(reinterpret_cast<const char *>(data), size);
        ++into.chunks;
    });
}

} // namespace

TEST(ByteSource, ReadsACaptureFileToItsEnd)
{
    std::string content;
    // 13 is odd, so i * 13 modulo 256 runs through all 256 byte values, zero included, long before
    // 10000: the content is not text.
    for (int i = 0; i < 10000; ++i)
        content.push_back(static_cast<char>(i * 13));
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(content.data(), static_cast<qint64>(content.size()));
    file.flush();

    ByteSource source;
    ASSERT_TRUE(source.open(file.fileName()));
    EXPECT_EQ(source.kind(), ByteSource::Kind::File);
    Collected got;
    collect(source, got);
    QSignalSpy finished(&source, &ByteSource::finished);
    source.start();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(got.bytes, content);
    // 10000 bytes must arrive in more than one chunk.
    EXPECT_GT(got.chunks, 1);
    EXPECT_TRUE(source.errorString().isEmpty());
}

TEST(ByteSource, RefusesWhatCannotBeOpenedWithAReason)
{
    ByteSource source;
    EXPECT_FALSE(source.open("/nonexistent/capture.bin"));
    EXPECT_TRUE(source.errorString().contains("/nonexistent/capture.bin"));

    PtyPair pty;
    // A driver that already holds the pty's slave side makes the second open fail as in use.
    TSerialDriver holder;
    holder.setDevice(pty.slavePath());
    ASSERT_TRUE(holder.Connect());
    EXPECT_FALSE(source.open(pty.slavePath())); // in use
    EXPECT_FALSE(source.errorString().isEmpty());
}

TEST(ByteSource, ReadsADeviceThroughTheDriverUntilItHangsUp)
{
    PtyPair pty;
    ByteSource source;
    ASSERT_TRUE(source.open(pty.slavePath(), TSerialDriver::br19200));
    EXPECT_EQ(source.kind(), ByteSource::Kind::Device);
    ASSERT_NE(source.driver(), nullptr);
    EXPECT_EQ(pty.lineSpeed(), 19200u);
    EXPECT_EQ(source.driver()->ComPortPollingDelay(), 50);

    Collected got;
    collect(source, got);
    QSignalSpy finished(&source, &ByteSource::finished);
    source.start();
    ASSERT_TRUE(pty.write("\x0A" "123456789\x0D"));
    // 11 bytes are one leading byte, nine digits and one trailing byte; finished must not fire
    // while the line is still open.
    ASSERT_TRUE(waitUntil([&] { return got.bytes.size() == 11; }));
    EXPECT_EQ(finished.count(), 0);
    ASSERT_TRUE(pty.write("tail"));
    // Taken before the hang-up, which flushes what the line still queues.
    ASSERT_TRUE(waitUntil([&] { return got.bytes.size() == 15; }));
    // With 11 + 4 = 15 bytes gathered, the hang-up is the only thing left to end the source.
    pty.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(got.bytes, "\x0A" "123456789\x0D" "tail");
}

TEST(ByteSource, ResolvesPortNamesThroughThePortTable)
{
    PtyPair pty;
    TSerialDriver::setPortDevice(3, pty.slavePath());
    ByteSource source;
    EXPECT_TRUE(source.open("com3"));
    EXPECT_EQ(source.kind(), ByteSource::Kind::Device);
    EXPECT_EQ(source.driver()->device(), pty.slavePath());
    // Restores port 3's entry so later tests in the same process do not resolve com3 to this pty.
    TSerialDriver::setPortDevice(3, QString());
}
