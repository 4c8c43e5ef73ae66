#pragma once

// One display reading in a form both sides of the cross-check can be brought
// to: sigrok-cli's output line and our MeterReading. Equal Normalized values
// mean the same display.
//
// sigrok-cli chooses its own prefix from the value ("0.0000 V" comes out as
// "0.0 mV"), so the value is kept as the displayed digits with the position
// of the last one in the unit without prefix: mantissa and exponent. Both
// "0.0000 V" and "0.0 mV" are "0e-4" in "V"; "22.000 MΩ" is "22000e3" in
// "Ω"; "-0.123 V" is "-123e-3"; a shown sign of zero is kept ("-0e-3").
//
// What is compared: digits, unit, AC, DC, and the flags both sides know
// (comparedFlags()). sigrok-cli has no word for beep, low battery, peak,
// manual range or overload, so those are not part of it.

#include "protocol/MeterReading.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sigrokcheck {

struct Normalized
{
    // "12345e-4", "-0e-3", "OL", "-OL", "" (a blank display); an unreadable
    // display is "?" and its text, which matches nothing real.
    std::string digits;
    // The unit without prefix, in our spelling: "V", "A", "Ω", "F", "Hz",
    // "%", "°C", "°F", "dBm", "dBV", "dB", "W", "S", "s", "RPM", "" (none).
    std::string unit;
    bool ac = false;
    bool dc = false;
    // Words from comparedFlags(): "AUTO", "HOLD", ...
    std::set<std::string> flags;

    // Not compared: sigrok's channel ("P1"), its words outside
    // comparedFlags() ("RMS"), and the text it came from, for messages.
    std::string channel;
    std::set<std::string> otherFlags;
    std::string source;

    bool operator==(const Normalized &o) const
    {
        return digits == o.digits && unit == o.unit && ac == o.ac && dc == o.dc && flags == o.flags;
    }
    // "12345e-4 V DC AUTO"
    std::string text() const;
};

// The flags both sides can show: AUTO HOLD REL MIN MAX DIODE AVG.
const std::set<std::string> &comparedFlags();

// One line of `sigrok-cli -O analog` ("P1: 1.2345 V DC AUTO"); nullopt for a
// line that is not a reading. "inf" is OL, "nan" a blank display; sigrok's
// "dBu" is its name for dBm, "dBv" for dBV; both Ω and µ spellings are read.
std::optional<Normalized> fromSigrokLine(std::string_view line);

// Our reading, mapped so:
//   digits  display with `prefix`: "-1.234" with prefix 3 -> "-1234e0";
//           OL when the Overload flag is set or the display shows "OL"
//           ("-OL" when it starts with '-' or the value is -infinity); an
//           empty display -> "".
//   unit    `unit` as it is, except "hFE" -> "" (sigrok has no unit for it).
//   ac, dc  the Ac and Dc flags.
//   flags   Auto AUTO, Hold HOLD, Rel REL, Min MIN, Max MAX, Avg AVG, and
//           DIODE for the Diode flag or the Diode quantity. Beep, LowBattery,
//           Peak, Manual and Overload have no counterpart.
// Continuity is not special-cased: readers differ in how they show it (a
// resistance, or sigrok's true/false); a protocol's check maps it through
// its Adjust.
Normalized fromReading(const MeterReading &reading);

// What our side shows for one frame: one Normalized per display (the main
// one first), none when it rejects the frame.
using Decode = std::function<std::vector<Normalized>(std::span<const std::uint8_t> frame)>;

// Known, documented differences, applied before comparing frame `index`:
// may change either side (e.g. continuity as true/false, a reader's sign of
// zero). Keep each one to what the protocol's description settles.
using Adjust = std::function<void(std::size_t index, std::span<const std::uint8_t> frame,
                                  std::vector<Normalized> &ours, std::vector<Normalized> &reference)>;

// For a protocol whose reference shows a different resolution than the
// meter (sigrok-cli's metex14 keeps the frame's decimals as if the unit had
// no prefix: 1.234 kΩ -> "1.234000 kΩ", 123.4 mA -> "0.1 A"): when both are
// numbers with one value at their common resolution, `ours` takes the
// reference's digits. Finer reference digits must differ only by trailing
// zeros; coarser ones must be ours rounded (a tie may go either way, as the
// reference rounds a binary float). Otherwise nothing changes. Use it in an
// Adjust, for the protocols that need it only.
void matchResolution(Normalized &ours, const Normalized &reference);

// Compares per frame. `reference` holds sigrok-cli's lines per frame
// (RunResult::frames). One message per frame that differs, naming the frame,
// its bytes, both sides and the field.
std::vector<std::string> compareFrames(const std::vector<std::vector<std::uint8_t>> &frames,
                                       const std::vector<std::vector<Normalized>> &ours,
                                       const std::vector<std::vector<std::string>> &reference,
                                       const Adjust &adjust = {});

// Every frame through `decode`, then compareFrames.
std::vector<std::string> compareFrames(const std::vector<std::vector<std::uint8_t>> &frames, const Decode &decode,
                                       const std::vector<std::vector<std::string>> &reference,
                                       const Adjust &adjust = {});

} // namespace sigrokcheck
