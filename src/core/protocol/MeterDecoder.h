#pragma once

#include "protocol/LcdState.h"
#include "protocol/ReadingState.h"
#include "protocol/TailHooks.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What one decoded frame produced besides the panel and the current reading:
// the decoder's own results and what the common tail did with them.
struct DecodedFrame
{
    enum class Overload { None, Positive, Negative };

    std::string SignText;                  // empty or "-"
    std::array<std::string, 4> DigitText;  // a digit, empty for a blank position, or "@"
    std::array<std::string, 3> PointText;  // "." or empty
    Overload overload = Overload::None;
    int overloadBarPosition = 40;

    // False when the digits do not form a number (all positions blank, an
    // overload mark outside the overload test, a hexadecimal letter): the
    // panel mirrors such a frame but the reading goes nowhere else.
    bool hasReadingNumber = false;
    int pointPosition = 0;
    bool scaleReset = false;
    // Empty where the step did not run or its digits could not be read
    // (a needle for "   5", a bar for "  12"); the rest of the frame still counts.
    std::optional<int> scalePosition;
    std::optional<int> barPosition;
    std::optional<int> chartValue;
};

// Turns frames of either protocol family into the mimic LCD panel, the
// current reading and the min/max captions, and runs the shared tail that
// feeds the alarm, the analog scale, the log, the bar and the chart through
// TailHooks. Plain C++: the window renders the state after displayChanged().
// A frame never throws and never stops the stream, however malformed.
struct MeterReading;

class MeterDecoder
{
public:
    // The hidden memo keeps at most this many frames, the newest last.
    static constexpr std::size_t kTraceLimit = 1000;

    explicit MeterDecoder(TailHooks &hooks);

    // Family A: 14 characters, one low nibble per byte of a tagged frame.
    void LcdDisplayAlda(const std::string &frameHex);
    // Family B: "A", nine payload nibbles, "D" (longer texts are read up to
    // character 10, as the frame assembly may pass them).
    void LcdDisplayBremla(const std::string &frameHex);
    // Any other protocol: the reading its decoder made.
    void LcdDisplayReading(const MeterReading &reading);

    ReadingState &state() { return m_state; }
    const ReadingState &state() const { return m_state; }
    const LcdState &lcd() const { return m_lcd; }
    const CurrentReading &reading() const { return m_reading; }
    const DecodedFrame &lastFrame() const { return m_frame; }

    // Captions of the min/max labels on Panel3.
    const std::string &MinText() const { return m_minText; }
    const std::string &MinTextU() const { return m_minTextU; }
    const std::string &MaxText() const { return m_maxText; }
    const std::string &MaxTextU() const { return m_maxTextU; }
    // Position of the bar PBar2 (range 0 to 40 on the window; 30 at start).
    int barPosition() const { return m_barPosition; }

    // The raw-frame trace (Memo1), oldest first.
    std::size_t traceSize() const { return m_trace.size(); }
    const std::string &traceLine(std::size_t index) const;
    std::vector<std::string> traceLines() const;

private:
    void prologue();
    void clearFrame();
    void appendTrace(const std::string &frameHex);
    bool readingNumberFromDigits();
    void runTail();
    void setDigitCaptions();
    std::optional<int> genericCounts() const;
    float beyondFullScale() const;
    int onFourThousand(int counts) const;

    TailHooks &m_hooks;
    // The reading being shown by LcdDisplayReading, for its tail.
    const MeterReading *m_generic = nullptr;
    ReadingState m_state;
    LcdState m_lcd;
    CurrentReading m_reading;
    DecodedFrame m_frame;

    std::string m_minText = "4001";
    std::string m_minTextU = "*";
    std::string m_maxText = "-4001";
    std::string m_maxTextU = "*";
    int m_barPosition = 30;

    // A ring of lines: once full, each frame overwrites the oldest line in
    // place, so tracing costs no allocation in the steady state.
    std::vector<std::string> m_trace;
    std::size_t m_traceStart = 0;
};
