#include "protocol/MeterDecoder.h"

#include "protocol/MeterReading.h"

#include <algorithm>

#include "recording/Limits.h"

#include <cstdlib>
#include <string_view>

namespace {

// The runtime's integer conversion, as far as display texts reach it: an
// optional minus and at least one decimal digit, nothing else. Texts are at
// most five characters, so the result always fits.
std::optional<int> integerOf(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    int value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Joins short texts into a fixed buffer: the number texts are built on every
// frame and must not allocate.
class ShortText
{
public:
    ShortText &operator<<(const std::string &part)
    {
        for (char c : part) {
            if (m_size < sizeof(m_buffer))
                m_buffer[m_size++] = c;
        }
        return *this;
    }
    std::string_view view() const { return {m_buffer, m_size}; }

private:
    char m_buffer[16];
    std::size_t m_size = 0;
};

} // namespace

MeterDecoder::MeterDecoder(TailHooks &hooks)
    : m_hooks(hooks)
{
}

const std::string &MeterDecoder::traceLine(std::size_t index) const
{
    static const std::string empty;
    if (index >= m_trace.size())
        return empty;
    return m_trace[(m_traceStart + index) % m_trace.size()];
}

std::vector<std::string> MeterDecoder::traceLines() const
{
    std::vector<std::string> lines;
    lines.reserve(m_trace.size());
    for (std::size_t i = 0; i < m_trace.size(); ++i)
        lines.push_back(traceLine(i));
    return lines;
}

void MeterDecoder::appendTrace(const std::string &frameHex)
{
    if (m_trace.size() < kTraceLimit) {
        m_trace.push_back(frameHex);
    } else {
        m_trace[m_traceStart].assign(frameHex);
        m_traceStart = (m_traceStart + 1) % kTraceLimit;
    }
    m_hooks.traceFrame(frameHex);
}

void MeterDecoder::prologue()
{
    m_hooks.dataIndicatorOn();
    m_state.DataAliveCount = 0;
}

void MeterDecoder::clearFrame()
{
    m_frame.SignText.clear();
    for (std::string &digit : m_frame.DigitText)
        digit.clear();
    for (std::string &point : m_frame.PointText)
        point.clear();
    m_frame.overload = DecodedFrame::Overload::None;
    m_frame.overloadBarPosition = 40;
    m_frame.hasReadingNumber = false;
    m_frame.pointPosition = 0;
    m_frame.scaleReset = false;
    m_frame.scalePosition.reset();
    m_frame.barPosition.reset();
    m_frame.chartValue.reset();
}

namespace {
constexpr float kAnyReading = 1e9f;
} // namespace

// One count past the display's full scale: an overload's number, and where
// the families' extremes start. 4001 for the families' 4000 counts; a meter
// of more counts (22000) needs its own.
float MeterDecoder::beyondFullScale() const
{
    if (!m_generic)
        return 4001.0f;
    return static_cast<float>(std::max(m_generic->countRange, 4000) + 1);
}

bool MeterDecoder::readingNumberFromDigits()
{
    switch (m_frame.overload) {
    case DecodedFrame::Overload::Positive:
        m_reading.ReadingNumber = beyondFullScale();
        return true;
    case DecodedFrame::Overload::Negative:
        m_reading.ReadingNumber = -beyondFullScale();
        return true;
    case DecodedFrame::Overload::None:
        break;
    }
    if (m_generic) {
        const std::optional<int> counts = genericCounts();
        if (counts)
            m_reading.ReadingNumber = static_cast<float>(*counts);
        return counts.has_value();
    }
    ShortText text;
    text << m_frame.SignText << m_frame.DigitText[0] << m_frame.DigitText[1] << m_frame.DigitText[2]
         << m_frame.DigitText[3];
    const std::optional<int> number = integerOf(text.view());
    // Without a number the previous one stays: nothing reads it for this frame.
    if (number)
        m_reading.ReadingNumber = static_cast<float>(*number);
    return number.has_value();
}

void MeterDecoder::setDigitCaptions()
{
    for (std::size_t i = 0; i < 4; ++i)
        m_lcd.digits[i] = m_frame.DigitText[i];
}

void MeterDecoder::runTail()
{
    m_frame.hasReadingNumber = readingNumberFromDigits();
    if (!m_frame.hasReadingNumber) {
        // The panel still shows what the meter shows; the reading itself can
        // go to no limit, scale, log or chart.
        setDigitCaptions();
        m_hooks.displayChanged();
        return;
    }

    const float number = m_reading.ReadingNumber;
    const bool positiveOverload = m_frame.overload == DecodedFrame::Overload::Positive;
    const bool negativeOverload = m_frame.overload == DecodedFrame::Overload::Negative;
    const bool overload = positiveOverload || negativeOverload;

    // Limit alarm, re-evaluated (and beeping) on every frame beyond a limit;
    // the statistics count readings beyond the limits by the same test.
    if (Limits::isBeyond(Limits::settingsOf(m_state), number)) {
        m_hooks.beep();
        m_hooks.setAlarmVisible(true);
    } else {
        m_hooks.setAlarmVisible(false);
    }

    // The rightmost lit point wins.
    int pointPosition = 0;
    if (m_lcd.isVisible(LcdElement::LcdP1))
        pointPosition = 1;
    if (m_lcd.isVisible(LcdElement::LcdP2))
        pointPosition = 2;
    if (m_lcd.isVisible(LcdElement::LcdP3))
        pointPosition = 3;
    m_frame.pointPosition = pointPosition;

    // Counts are only comparable within one unit and point position: a change
    // of either starts the chart and the extremes afresh.
    if (m_reading.ReadingUnitText != m_state.LastUnitText || pointPosition != m_state.PrevPointPos) {
        m_frame.scaleReset = true;
        m_hooks.ShowSeries(m_state.BtFill ? 0 : 1);
        m_hooks.BtNewClick();
        m_state.LastUnitText = m_reading.ReadingUnitText;
        // Another protocol's meter may show more counts than its frames'
        // full scale says (a frequency range): any reading is an extreme.
        const float start = m_generic ? kAnyReading : beyondFullScale();
        m_state.MaxSeen = -start;
        m_state.MinSeen = start;
    } else {
        if (number >= m_state.MaxSeen) {
            m_state.MaxValueText = m_reading.ReadingValueText;
            m_state.MaxSeen = number;
        }
        if (number <= m_state.MinSeen) {
            m_state.MinValueText = m_reading.ReadingValueText;
            m_state.MinSeen = number;
        }
    }
    m_state.PrevPointPos = pointPosition;

    m_maxText = m_state.MaxValueText;
    m_minText = m_state.MinValueText;
    m_maxTextU = m_reading.ReadingUnitText;
    m_minTextU = m_reading.ReadingUnitText;
    setDigitCaptions();
    m_hooks.displayChanged();

    const std::string &sign = m_frame.SignText;
    const auto &digit = m_frame.DigitText;

    // Needle: the count without its last digit around the middle of the arc.
    if (positiveOverload) {
        m_frame.scalePosition = 800;
    } else if (negativeOverload) {
        m_frame.scalePosition = 0;
    } else if (m_generic) {
        m_frame.scalePosition = 400 + onFourThousand(static_cast<int>(number)) / 10;
    } else {
        ShortText text;
        text << sign << digit[0] << digit[1] << digit[2];
        if (const std::optional<int> n = integerOf(text.view()))
            m_frame.scalePosition = 400 + *n;
    }
    if (m_frame.scalePosition)
        m_hooks.KDrun(*m_frame.scalePosition);

    m_hooks.INDataToTable();

    // Bar: the first two digits, sign ignored.
    if (overload) {
        m_frame.barPosition = m_frame.overloadBarPosition;
    } else if (m_generic) {
        const int n = std::abs(onFourThousand(static_cast<int>(number))) / 100;
        m_frame.barPosition = n < 2 ? 1 : std::min(n, 40);
    } else {
        ShortText text;
        text << digit[0] << digit[1];
        if (const std::optional<int> n = integerOf(text.view()))
            m_frame.barPosition = *n < 2 ? 1 : *n;
    }
    if (m_frame.barPosition) {
        m_barPosition = *m_frame.barPosition;
        m_hooks.setBarPosition(m_barPosition);
    }

    // Outside an overload the chart value is the reading number itself, which
    // converted above.
    const int chartValue = overload ? (negativeOverload ? -4000 : 4000)
                                    : m_generic ? onFourThousand(static_cast<int>(number))
                                                : static_cast<int>(number);
    m_frame.chartValue = chartValue;
    m_hooks.appendSeries1(chartValue);
    if (m_state.FollowLastPage)
        m_hooks.followLastPage();
    m_hooks.appendSeries2(chartValue);
}
