#pragma once

#include "acquisition/ByteFeed.h"
#include "acquisition/LinkClock.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QTimer;

// A capture played as a port would deliver it: the bytes of a file (raw, as
// --capture writes them, or meter-sim's hex lines) handed on at the line's
// pace times a factor, on the serial driver's 50 ms tick, at most one
// driver buffer a tick. Its end is the port hanging up.
class ReplaySource : public ByteFeed
{
    Q_OBJECT

public:
    static constexpr int kTickMs = 50;
    static constexpr std::size_t kMaxChunk = 2048;
    // The largest replay file: more than a week of a meter at 9600 baud.
    static constexpr qint64 kMaxFileBytes = qint64(64) << 20;

    explicit ReplaySource(const LinkClock *clock, QObject *parent = nullptr);
    void setClock(const LinkClock *clock) { m_clock = clock; }

    // Reads a whole capture: hex lines when the text is made of them,
    // raw bytes otherwise. False with a one-line reason when the file cannot
    // be read, is no regular file, or is larger than kMaxFileBytes.
    static bool load(const QString &path, std::vector<std::uint8_t> &bytes, QString *error = nullptr);
    // Whether a file's content is meter-sim's hex lines: printable text only,
    // and more of its lines are bytes in hexadecimal than are not.
    static bool isHexLines(const QByteArray &content);
    // The bytes of hex lines; blank and # lines are skipped, and a line that
    // is no bytes in hexadecimal goes on the line as it stands, as garbage.
    static std::vector<std::uint8_t> hexLineBytes(const QByteArray &content);

    // Whether the bytes hold a frame of either family: a text file that is
    // neither hex lines nor a capture would play nothing at all.
    static bool holdsFrames(const std::vector<std::uint8_t> &bytes);

    // What to play: FILE's bytes, as load read them.
    void setBytes(const QString &path, std::vector<std::uint8_t> bytes);
    const QString &path() const { return m_path; }
    // Bytes a second: the line speed over ten bits a byte, times the factor.
    void setBytesPerSecond(double rate) { m_rate = rate; }

    // From the first byte; finished() follows the last.
    void start() override;
    void stop() override;
    std::size_t position() const { return m_position; }
    std::size_t size() const { return m_bytes.size(); }
    // One tick: hands on what is due by the clock. The timer calls it;
    // tests may too.
    void tick();

private:
    const LinkClock *m_clock;
    QTimer *m_timer = nullptr;
    QString m_path;
    std::vector<std::uint8_t> m_bytes;
    double m_rate = 240.0;
    std::size_t m_position = 0;
    std::int64_t m_startedAt = 0;
    bool m_running = false;
};
