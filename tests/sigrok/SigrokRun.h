#pragma once

// Feeds meter frames to the reference reader, sigrok-cli, through a
// pseudo-terminal, and collects what it shows for each frame.
//
// One sigrok-cli process serves a whole run. It is started on a pty with the
// pty shim preloaded (modem lines, 7-bit lines, progress counters), a
// warm-up frame is fed until it acquires, and then the frames are fed one at
// a time: each is written only once sigrok-cli has read and dealt with every
// byte before it, so each output line belongs to exactly one frame, and a
// frame it rejects shows as one with no lines. For a meter that answers only
// when asked, each frame answers one request from sigrok-cli.
//
// Every wait is for a condition, bounded by RunOptions::stepTimeout, which
// only a failing run reaches. sigrok-cli is killed on every path, and dies
// with the test process.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sigrokcheck {

using Bytes = std::vector<std::uint8_t>;

// sigrok-cli's path when it is installed, else empty.
std::string sigrokCliPath();

// The line sigrok-cli set on the port, as the pty shim saw it.
struct ObservedLine
{
    int baud = 0;
    int dataBits = 0;
    char parity = '?';          // 'N', 'O', 'E', 'M', 'S'
    int stopBits = 0;
    bool dtr = false;
    bool rts = false;
    // "19200 7O1"
    std::string text() const;
};

struct RunOptions
{
    // sigrok's driver name, as `sigrok-cli -L` lists it: "uni-t-ut61e-ser".
    std::string driver;
    // The driver's serialcomm option, "2400/8n1/dtr=1/rts=0"; empty: the
    // driver's own default (what the cross-check wants: the line comes from
    // sigrok-cli, and ObservedLine shows it).
    std::string serialcomm;
    // A frame sigrok-cli accepts. It is fed until sigrok-cli has found the
    // meter and acquires; what it shows for it is not kept.
    Bytes warmup;
    // A meter that answers only when asked: the request sigrok-cli sends.
    // Empty for a meter that sends on its own.
    Bytes request;
    // The longest any single wait may take. Only a failing run reaches it:
    // generous, for a loaded machine.
    std::chrono::milliseconds stepTimeout{30000};
};

struct RunResult
{
    // False when the run stopped early; `error` says why, `frames` holds the
    // frames dealt with before.
    bool ok = false;
    std::string error;
    // Per frame fed: sigrok-cli's output lines while it dealt with it
    // ("P1: 1.2345 V DC AUTO"); none when it rejected the frame.
    std::vector<std::vector<std::string>> frames;
    ObservedLine line;
    // Requests sigrok-cli sent that were answered by a frame.
    std::size_t requestsAnswered = 0;
    // Bytes sigrok-cli sent that were not the request (for a meter that
    // sends on its own: every byte it sent).
    Bytes unexpectedFromSigrok;
    // sigrok-cli's own messages (standard error), the last few KiB.
    std::string messages;
};

// Runs sigrok-cli over `frames`, in order. Frames for a 7-bit line (as
// sigrok-cli sets it) must keep bit 7 clear, as on a real wire; a frame that
// does not is refused with an error before anything is fed.
RunResult runSigrok(const RunOptions &options, const std::vector<Bytes> &frames);

// What a driver does with a port before any meter answers: the line it sets
// and the requests it sends. sigrok-cli scans the pty and is stopped as soon
// as it reads.
struct ProbeResult
{
    bool ok = false;
    std::string error;
    // The driver's serialcomm as it states it ("19200/7o1/rts=0/dtr=1").
    std::string serialcomm;
    // The line as it set it on the pty.
    ObservedLine line;
    // What it sent before reading (a request, for an asked meter).
    Bytes sent;
    std::string messages;
};
ProbeResult probeDriver(const std::string &driver, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// "30 31 0d 0a"
std::string hex(const Bytes &bytes);

} // namespace sigrokcheck
