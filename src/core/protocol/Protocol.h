#pragma once

#include "protocol/MeterReading.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class MeterDecoder;

// How the serial line must be set for a protocol.
struct LineSettings
{
    int baud = 2400;
    int dataBits = 8;
    char parity = 'N';          // 'N', 'O', 'E'
    int stopBits = 1;
    bool dtr = true;            // some cables draw their power from DTR/RTS
    bool rts = false;

    // "2400 8N1"
    std::string text() const;
    bool operator==(const LineSettings &) const = default;
};

// Cuts a byte stream into frames. Feed bytes in order; `frame` is called for
// every frame that passes the protocol's validity test, before the next byte
// is looked at. Bytes that cannot belong to a valid frame are dropped, and
// what is kept pending is bounded whatever arrives.
class FrameSync
{
public:
    using FrameHook = std::function<void(std::span<const std::uint8_t> frame)>;
    virtual ~FrameSync() = default;
    void setFrameHook(FrameHook hook) { m_hook = std::move(hook); }
    virtual void feed(const std::uint8_t *data, std::size_t size) = 0;
    virtual void reset() = 0;
    // The fewest further bytes that can end a valid frame.
    virtual std::size_t bytesToFrameEnd() const = 0;
    virtual std::uint64_t bytesDiscarded() const = 0;

protected:
    FrameHook m_hook;
};

// One meter protocol: the line, how frames are cut, which frames are valid,
// and what a frame means. Implementations hold no state; one instance of each
// lives in the registry for the whole run.
class Protocol
{
public:
    virtual ~Protocol() = default;

    // "fs9922", "ut71x", ...: stable, used on the command line.
    virtual std::string_view id() const = 0;
    // The settings the meter uses; the first is the usual one (several for
    // meters sold at more than one speed).
    virtual std::vector<LineSettings> lines() const = 0;

    // Meters that answer only when asked: the bytes to send and how often.
    // Empty for a meter that streams on its own; nothing is ever sent then.
    virtual std::vector<std::uint8_t> request() const { return {}; }
    virtual std::chrono::milliseconds requestInterval() const { return std::chrono::milliseconds(0); }

    // Fixed-size frames: the size. The default assembly keeps the last
    // frameSize() bytes and hands them over whenever they pass valid().
    virtual std::size_t frameSize() const = 0;
    // The bytes every valid frame ends with ("\r\n"); the default assembly
    // looks at them before it asks valid() about a window of bytes.
    virtual std::string_view frameEnd() const { return {}; }
    virtual std::unique_ptr<FrameSync> makeFrameSync() const;

    // A strict test of one whole frame (size frameSize()).
    virtual bool valid(std::span<const std::uint8_t> frame) const = 0;
    // The reading of a valid frame; false when the frame says nothing that
    // can be shown (it is then dropped like an invalid one).
    virtual bool decode(std::span<const std::uint8_t> frame, MeterReading &reading) const = 0;
    // What the meter session does with a valid frame: the mimic panel, the
    // current reading and the common tail, all in `decoder`. By default the
    // decoded reading is shown as it is (MeterDecoder::LcdDisplayReading).
    virtual void show(std::span<const std::uint8_t> frame, MeterDecoder &decoder) const;
};

// The default assembly: a window of frameSize() bytes sliding over the
// stream, handed over and emptied whenever it passes the protocol's test.
class FixedFrameSync : public FrameSync
{
public:
    explicit FixedFrameSync(const Protocol &protocol);
    void feed(const std::uint8_t *data, std::size_t size) override;
    void reset() override;
    std::size_t bytesToFrameEnd() const override;
    std::uint64_t bytesDiscarded() const override { return m_discarded; }

private:
    void slideTo(std::size_t keep);

    const Protocol &m_protocol;
    const std::size_t m_size;
    const std::string_view m_end;
    // Twice the frame size: the window slides by moving its last bytes to
    // the front only when the buffer is full, so memory stays fixed.
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_length = 0;
    std::uint64_t m_discarded = 0;
};
