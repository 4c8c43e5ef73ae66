#pragma once

#include "protocol/FrameAssembler.h"
#include "protocol/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Tells from the bytes alone which protocol a stream speaks, among every
// protocol whose meter sends on its own (a meter that must be asked is never
// chosen: detection sends nothing). Every candidate's frame assembly runs
// side by side over the bytes read at one line setting, and a protocol is
// named only once its frames have passed a test that random bytes do not:
//
// - families A and B keep their own strict shapes (A's fourteen position
//   tags, B's line feed, nine bytes 0x30 to 0x3F and carriage return), a
//   chance in 2^52 or less per frame, and are named after two such frames
//   (three for bytes with no line, where a family's shape, a test of form
//   only, never outweighs another protocol's run of adjoining frames);
// - any other protocol after kRunForVerdict valid frames back to back, each
//   starting on the byte after the previous one ended. A validity test that
//   random bytes pass once in a few thousand windows passes three adjoining
//   windows far too rarely to matter in hours of a line.
//
// A frame of one protocol that overlaps another's shorter run, and does not
// end on the byte one of that run's frames ended on, contradicts it: that run
// starts again; and no protocol is named while another holds a run of two or
// more across the same bytes. Frames that end together (one protocol's frame
// the tail of the other's) do not contradict; only the protocol whose frames
// adjoin builds a run. A stray frame never outweighs a run.
// Protocols whose frames cannot be told apart (the same bytes valid in both)
// reach their count together, and the first in the registry's order is named.
//
// Bytes from a serial device are read at one line setting at a time; only the
// protocols that can use it listen (setLine). When bytes keep arriving and no
// frame of any of them passes for a while (hopeless()), the line is probably
// set wrong, and the caller moves on to nextLine(): the distinct settings of
// all candidates in turn. Bytes with no line (a file, a replay) are heard by
// every candidate (setAnyLine).
class Detector
{
public:
    static constexpr int kRunForVerdict = 3;
    static constexpr int kFamilyFramesForVerdict = 2;
    // With no frame for this long, and at least two of the longest frames'
    // worth of bytes, a line setting is given up.
    static constexpr std::int64_t kTrialMs = 750;

    // The registry's protocols that need no request, in its order.
    static std::vector<const Protocol *> passiveProtocols();
    // The distinct line settings (speed, data bits, parity) of the protocols,
    // in their order: the cycle a device is tried through.
    static std::vector<LineSettings> lineCycle(const std::vector<const Protocol *> &protocols);
    // Two settings a receiver cannot tell apart (stop bits and the modem
    // lines do not change what is read).
    static bool sameFraming(const LineSettings &a, const LineSettings &b);

    explicit Detector(std::vector<const Protocol *> candidates = passiveProtocols());
    ~Detector();
    Detector(const Detector &) = delete;
    Detector &operator=(const Detector &) = delete;

    // Listens with the protocols that use this line; forgets everything.
    void setLine(const LineSettings &line);
    // Listens with every candidate; forgets everything.
    void setAnyLine();
    std::optional<LineSettings> line() const { return m_line; }
    // The setting after the current one in lineCycle() (the first when the
    // current one is not in it).
    LineSettings nextLine() const;
    // The protocols listening now.
    std::vector<const Protocol *> listening() const;

    // nowMs only times hopeless(); any clock will do.
    void feed(const std::uint8_t *data, std::size_t size, std::int64_t nowMs = 0);

    const Protocol *verdict() const { return m_verdict; }
    // With the input at its end and no verdict: the family with the more
    // strict frames, else a protocol with at least two adjoining frames;
    // null without any.
    const Protocol *leaning() const;
    // Bytes arrive at this line setting but nothing frames in them.
    bool hopeless(std::int64_t nowMs) const;

    // Strict frames seen since the last reset, all protocols together.
    std::uint64_t frames() const { return m_frames; }
    std::uint64_t bytes() const { return m_bytes; }
    std::uint64_t bytesToVerdict() const { return m_bytesToVerdict; }

    // Forgets everything at the same line setting.
    void reset();
    // Forgets the evidence only; frames under way still count when they end.
    void clearEvidence();

private:
    struct Listener;
    struct Frame
    {
        Listener *listener;
        std::uint64_t begin;
        std::uint64_t end;
    };
    void listen(const std::vector<const Protocol *> &protocols);
    void onFrame(Listener &listener, std::size_t size);
    void settle();
    static bool overlaps(std::uint64_t begin, std::uint64_t end, const Listener &run);

    std::vector<const Protocol *> m_candidates;
    std::vector<LineSettings> m_cycle;
    std::optional<LineSettings> m_line;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    std::size_t m_longestFrame = 0;
    std::vector<Frame> m_pending;   // frames that ended on the current byte
    const Protocol *m_verdict = nullptr;
    std::uint64_t m_bytes = 0;
    std::uint64_t m_frames = 0;
    std::uint64_t m_bytesToVerdict = 0;
    // The last frame of any protocol, or the first byte: where hopeless() counts from.
    std::optional<std::int64_t> m_progressMs;
    std::uint64_t m_progressBytes = 0;
};
