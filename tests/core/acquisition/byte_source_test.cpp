#include "acquisition/ByteSource.h"
#include "acquisition/CaptureWriter.h"

#include "PtyPair.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

struct Collected
{
    std::string bytes;
    int chunks = 0;
};

void collect(ByteSource &source, Collected &into)
{
    source.setChunkHandler([&into](const std::uint8_t *data, int size) {
        EXPECT_GT(size, 0);
        into.bytes.append(reinterpret_cast<const char *>(data), size);
        ++into.chunks;
    });
}

} // namespace

TEST(ByteSource, ReadsACaptureFileToItsEnd)
{
    std::string content;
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
    EXPECT_GT(got.chunks, 1);
    EXPECT_TRUE(source.errorString().isEmpty());
}

TEST(ByteSource, RefusesWhatCannotBeOpenedWithAReason)
{
    ByteSource source;
    EXPECT_FALSE(source.open("/nonexistent/capture.bin"));
    EXPECT_TRUE(source.errorString().contains("/nonexistent/capture.bin"));

    PtyPair pty;
    TSerialDriver holder;
    holder.setDevice(pty.slavePath());
    ASSERT_TRUE(holder.Connect());
    EXPECT_FALSE(source.open(pty.slavePath()));
    EXPECT_TRUE(source.errorString().contains("in use")) << source.errorString().toStdString();

    // A directory opens but can never be read.
    QTemporaryDir dir;
    EXPECT_FALSE(source.open(dir.path()));
    EXPECT_TRUE(source.errorString().contains(dir.path())) << source.errorString().toStdString();

    // Standard input that cannot be read: open for writing only (as a closed
    // one is held), or a directory.
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    for (const auto &[path, flags] : {std::pair{"/dev/null", O_WRONLY}, std::pair{"/", O_RDONLY}}) {
        const int fd = ::open(path, flags);
        ASSERT_GE(fd, 0) << path;
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
        EXPECT_FALSE(source.open("-")) << path;
        EXPECT_TRUE(source.errorString().contains("standard input")) << source.errorString().toStdString();
    }
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
}

TEST(ByteSource, RunReadsAFileToItsEndWithoutTheEventLoop)
{
    std::string content;
    for (int i = 0; i < 200000; ++i)
        content.push_back(static_cast<char>(i * 7));
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(content.data(), static_cast<qint64>(content.size()));
    file.flush();

    ByteSource source;
    ASSERT_TRUE(source.open(file.fileName()));
    Collected got;
    collect(source, got);
    QSignalSpy finished(&source, &ByteSource::finished);
    source.run();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(got.bytes, content);
    EXPECT_TRUE(source.errorString().isEmpty());
}

// Character devices that are no terminal are streams: /dev/null an empty
// one, /dev/zero an endless one that ends only when told to.
TEST(ByteSource, CharacterDevicesThatAreNoTerminalAreStreams)
{
    ByteSource empty;
    ASSERT_TRUE(empty.open("/dev/null")) << empty.errorString().toStdString();
    EXPECT_EQ(empty.kind(), ByteSource::Kind::File);
    Collected nothing;
    collect(empty, nothing);
    empty.run();
    EXPECT_TRUE(nothing.bytes.empty());
    EXPECT_TRUE(empty.errorString().isEmpty());

    ByteSource zeros;
    ASSERT_TRUE(zeros.open("/dev/zero")) << zeros.errorString().toStdString();
    EXPECT_EQ(zeros.kind(), ByteSource::Kind::File);
    std::size_t count = 0;
    bool allZero = true;
    zeros.setChunkHandler([&](const std::uint8_t *data, int size) {
        for (int i = 0; i < size; ++i)
            allZero = allZero && data[i] == 0;
        count += static_cast<std::size_t>(size);
        if (count >= 1000000)
            zeros.stop();
    });
    QSignalSpy finished(&zeros, &ByteSource::finished);
    zeros.run();
    EXPECT_GE(count, 1000000u);
    EXPECT_TRUE(allZero);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(zeros.errorString().isEmpty());
}

// A device read without the event loop: every byte in order, however far
// the writer runs ahead of the line, until it hangs up.
TEST(ByteSource, RunReadsADeviceUntilItHangsUp)
{
    PtyPair pty;
    ByteSource source;
    ASSERT_TRUE(source.open(pty.slavePath(), TSerialDriver::br19200));
    ASSERT_EQ(source.kind(), ByteSource::Kind::Device);

    std::string sent;
    for (int i = 0; i < 60000; ++i)
        sent.push_back(static_cast<char>('a' + i % 26));
    bool written = false;
    std::thread writer([&] { written = pty.write(sent); });
    Collected got;
    std::size_t wantedAsked = 0;
    source.setChunkHandler([&](const std::uint8_t *data, int size) {
        got.bytes.append(reinterpret_cast<const char *>(data), static_cast<std::size_t>(size));
        ++got.chunks;
        // Everything read: the far end goes away (only now, since a hang-up
        // drops what the line still queues).
        if (got.bytes.size() == sent.size()) {
            writer.join();
            pty.closeMaster();
        }
    });
    source.run([&] {
        ++wantedAsked;
        return std::size_t{14};
    });
    if (writer.joinable())
        writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(got.bytes, sent);
    EXPECT_TRUE(source.errorString().isEmpty()) << source.errorString().toStdString();
    // Asked after every delivery that did not fill the buffer.
    EXPECT_GT(wantedAsked, 0u);
    EXPECT_LE(wantedAsked, static_cast<std::size_t>(got.chunks));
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
    ASSERT_TRUE(waitUntil([&] { return got.bytes.size() == 11; }));
    EXPECT_EQ(finished.count(), 0);
    ASSERT_TRUE(pty.write("tail"));
    // Taken before the hang-up, which flushes what the line still queues.
    ASSERT_TRUE(waitUntil([&] { return got.bytes.size() == 15; }));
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
    TSerialDriver::setPortDevice(3, QString());
}

// The capture is opened as the window starts: a FIFO, read or not, is
// refused at once with its reason, never waited on; a file and a terminal
// are taken.
TEST(CaptureWriter, RefusesWhatIsNoFileOrTerminalWithoutWaitingForIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    CaptureWriter writer;
    auto opened = std::async(std::launch::async, [&] { return writer.open(QFile::decodeName(fifo)); });
    // Only an open that waits for a reader gets here; a reader lets it go.
    if (opened.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        opened.wait();
        ::close(reader);
        FAIL() << "open() waited for a reader of the FIFO";
    }
    EXPECT_FALSE(opened.get());
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(writer.error().isEmpty());

    // With a reader it would open, and wait once the reader stops reading.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(writer.open(QFile::decodeName(fifo)));
    ::close(reader);

    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    EXPECT_TRUE(writer.open(pty.slavePath())) << writer.error().toStdString();
    const QString file = dir.filePath(QStringLiteral("meter.bin"));
    ASSERT_TRUE(writer.open(file)) << writer.error().toStdString();
    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_TRUE(writer.write(bytes, sizeof bytes));
    writer.close();
    EXPECT_EQ(QFileInfo(file).size(), 3);
}
