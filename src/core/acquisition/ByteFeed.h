#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

// What hands a session its bytes besides the live port: a capture, standard
// input or a device (ByteSource), or a capture played at the line's pace
// (ReplaySource). Chunks arrive in order through the handler; finished()
// follows the last one.
class ByteFeed : public QObject
{
    Q_OBJECT

public:
    using ChunkHandler = std::function<void(const std::uint8_t *data, int size)>;
    using QObject::QObject;

    void setChunkHandler(ChunkHandler handler) { m_handler = std::move(handler); }
    // Starts delivering from the event loop.
    virtual void start() = 0;
    // No chunk is handed on after this.
    virtual void stop() = 0;

signals:
    void finished();

protected:
    ChunkHandler m_handler;
};
