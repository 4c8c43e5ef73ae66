#pragma once

// Checks shared by the fuzz targets that run the decoders: a hooks object that
// records the tail's calls and rejects impossible arguments, and the bounds
// every decoded frame must keep. A failed check traps, so libFuzzer keeps the
// input that broke it.

#include "protocol/MeterDecoder.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace decoder_checks {

#define FUZZ_CHECK(condition)                                                                                   \
    do {                                                                                                        \
        if (!(condition))                                                                                       \
            __builtin_trap();                                                                                   \
    } while (false)

enum Call : std::uint8_t {
    On, Beep, Alarm, Show, New, Shown, Needle, Setup, Log, Bar, Series1, Page, Series2, Axis, Trace,
};

class CheckingHooks : public TailHooks
{
public:
    void dataIndicatorOn() override { record(On, 0); }
    void beep() override { record(Beep, 0); }
    void setAlarmVisible(bool shown) override { record(Alarm, shown); }
    void ShowSeries(int index) override
    {
        FUZZ_CHECK(index == 0 || index == 1);
        record(Show, index);
    }
    void BtNewClick() override { record(New, 0); }
    void displayChanged() override { record(Shown, 0); }
    void KDrun(int position) override
    {
        // 400 plus at most three signed digits, or an overload's 0 / 800.
        FUZZ_CHECK(position >= 400 - 999 && position <= 400 + 999);
        record(Needle, position);
    }
    void KDsetup() override { record(Setup, 1); }
    void INDataToTable() override { record(Log, 0); }
    void setBarPosition(int position) override
    {
        FUZZ_CHECK(position >= 1 && position <= 99);
        record(Bar, position);
    }
    void appendSeries1(double value) override
    {
        FUZZ_CHECK(value >= -9999 && value <= 9999);
        record(Series1, static_cast<int>(value));
    }
    int followLastPage() override
    {
        record(Page, 0);
        return 1;
    }
    void appendSeries2(double value) override
    {
        FUZZ_CHECK(!calls.empty() && (calls.back().kind == Series1 || calls.back().kind == Page));
        record(Series2, static_cast<int>(value));
    }
    void setLeftAxisRange(double minimum, double maximum) override
    {
        FUZZ_CHECK((minimum == -5000 && maximum == 5000) || (minimum == -4000 && maximum == 4000));
        record(Axis, 0);
    }
    void traceFrame(const std::string &frameHex) override
    {
        FUZZ_CHECK(frameHex.size() >= 11);
        record(Trace, 0);
    }

    struct Entry
    {
        Call kind;
        int argument;
    };
    std::vector<Entry> calls;

private:
    void record(Call kind, int argument)
    {
        // One frame makes at most a dozen calls; more means a loop went wrong.
        FUZZ_CHECK(calls.size() < 32);
        calls.push_back({kind, argument});
    }
};

inline bool oneOf(const std::string &text, std::initializer_list<const char *> allowed)
{
    for (const char *a : allowed) {
        if (text == a)
            return true;
    }
    return false;
}

inline void checkFrame(const MeterDecoder &decoder, const CheckingHooks &hooks)
{
    const auto &calls = hooks.calls;
    FUZZ_CHECK(!calls.empty() && calls.front().kind == On);
    const DecodedFrame &frame = decoder.lastFrame();
    const CurrentReading &reading = decoder.reading();

    // Captions are one glyph each; texts are as long as a display can make them.
    for (const std::string &digit : decoder.lcd().digits)
        FUZZ_CHECK(digit.size() <= 1);
    FUZZ_CHECK(reading.ReadingValueText.size() <= 8);
    FUZZ_CHECK(reading.ReadingUnitText.size() <= 12);
    FUZZ_CHECK(oneOf(reading.ReadingModeText, {"", "AC", "DC"}));
    FUZZ_CHECK(oneOf(reading.ReadingAutoText, {"AUTO", "MANU"}));
    FUZZ_CHECK(decoder.traceSize() <= MeterDecoder::kTraceLimit);
    FUZZ_CHECK(decoder.state().DataAliveCount == 0);

    if (!frame.hasReadingNumber) {
        // Mirrored on the panel, nothing else.
        FUZZ_CHECK(calls.back().kind == Shown);
        for (const auto &call : calls)
            FUZZ_CHECK(call.kind != Log && call.kind != Needle && call.kind != Series1 && call.kind != Alarm);
        return;
    }
    const float number = reading.ReadingNumber;
    FUZZ_CHECK(number >= -9999.0f && number <= 9999.0f);
    FUZZ_CHECK(decoder.state().MaxSeen >= -4001.0f && decoder.state().MaxSeen <= 9999.0f);
    FUZZ_CHECK(decoder.state().MinSeen >= -9999.0f && decoder.state().MinSeen <= 4001.0f);
    FUZZ_CHECK(frame.pointPosition >= 0 && frame.pointPosition <= 3);
    FUZZ_CHECK(decoder.state().PrevPointPos == frame.pointPosition);
    FUZZ_CHECK(decoder.state().LastUnitText == reading.ReadingUnitText);
    FUZZ_CHECK(frame.chartValue.has_value());
    // Every frame with a number is logged once and charted once, the log first.
    int logs = 0, series1 = 0, series2 = 0;
    for (const auto &call : calls) {
        if (call.kind == Log) {
            ++logs;
            FUZZ_CHECK(series1 == 0);
        }
        series1 += call.kind == Series1;
        series2 += call.kind == Series2;
    }
    FUZZ_CHECK(logs == 1 && series1 == 1 && series2 == 1);
    FUZZ_CHECK(calls.back().kind == Series2 && calls.back().argument == *frame.chartValue);
}

} // namespace decoder_checks
