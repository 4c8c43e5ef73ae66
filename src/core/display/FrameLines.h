#pragma once

#include "protocol/LcdState.h"
#include "protocol/TailHooks.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class MeterDecoder;
struct MeterReading;

// What the common tail shows beyond the panel, the reading and the min/max
// captions, kept for a front end without a window: whether the alarm panel
// "OL !!" is up (hidden at start, as the window starts it) and whether the
// frame redrew the scale's face (the frequency switch). Given to a session as
// its TailHooks; every other step leaves its result in the decoder.
class DisplayTrace : public TailHooks
{
public:
    // The prologue opens every frame.
    void dataIndicatorOn() override { m_faceRedrawn = false; }
    void setAlarmVisible(bool visible) override { m_alarmShown = visible; }
    void KDsetup() override { m_faceRedrawn = true; }

    bool alarmShown() const { return m_alarmShown; }
    bool faceRedrawn() const { return m_faceRedrawn; }

private:
    bool m_alarmShown = false;
    bool m_faceRedrawn = false;
};

// The lines `dmmlink --decode` prints for a decoded frame, each appended to
// `out` with its newline, from the decoder's state right after the frame.
namespace FrameLines {

// Value, mode, unit (the stored characters), auto, and the reading number as
// a plain decimal (an empty field for a frame without one), tab-separated.
void appendText(std::string &out, const MeterDecoder &decoded);

// `text` as a JSON string, quotes included.
void appendJsonString(std::string &out, std::string_view text);

// One JSON object with everything the window shows after the frame: the
// frame, the five texts, every panel element's visibility, the digit and
// min/max captions, and what the tail's bar, needle, chart, alarm, scale
// reset and face steps did with it.
class Json
{
public:
    void append(std::string &out, const MeterDecoder &decoded, std::string_view frameHex, const DisplayTrace &trace);

private:
    // The panel rarely changes from one frame to the next: its object is
    // written again only when it does.
    std::array<bool, kLcdElementCount> m_visible{};
    std::string m_visibleObject;
};

// A frame of any protocol but families A and B, as one JSON object: the
// frame's bytes in hex, the display as the meter shows it ("display"), its
// number ("value": a number with the display's decimals, the string "OL" or
// "-OL" on overload, null when the display holds no number), "unit" without
// prefix, "prefix" as a power of ten, "quantity", "ac", "dc", the "flags" (auto, hold,
// rel, min, max, diode, beep, low_battery, overload, peak, avg),
// "count_range", the other displays as "secondary" (each with display, value,
// unit, prefix, quantity, mode and flags), then what the tail did, as the
// families' object has it (captions, bar, needle, chart, alarm).
void appendReadingJson(std::string &out, const MeterReading &reading, std::span<const std::uint8_t> frame,
                       const MeterDecoder &decoded, const DisplayTrace &trace);

} // namespace FrameLines
