/*
 * Records every TailHooks call as one text token in `calls`, arguments in parentheses, so a test
 * compares a frame's whole hook sequence by one string from joined(). Only followLastPage returns
 * anything, and it always returns 1. clear() empties the record between frames.
 */
#pragma once

#include "protocol/TailHooks.h"

#include <string>
#include <vector>

// Writes every outside call of the decoders as one short token, arguments in
// parentheses, so a test compares the whole sequence of a frame at once.
class RecordingTailHooks : public TailHooks
{
public:
    void dataIndicatorOn() override { calls.push_back("on"); }
    void beep() override { calls.push_back("beep"); }
    void setAlarmVisible(bool shown) override { calls.push_back(shown ? "alarm(1)" : "alarm(0)"); }
    void ShowSeries(int index) override { calls.push_back("ShowSeries(" + std::to_string(index) + ")"); }
    void BtNewClick() override { calls.push_back("BtNewClick"); }
    void displayChanged() override { calls.push_back("shown"); }
    void KDrun(int position) override { calls.push_back("KDrun(" + std::to_string(position) + ")"); }
    void KDsetup() override { calls.push_back("KDsetup()"); }
    void INDataToTable() override { calls.push_back("log"); }
    void setBarPosition(int position) override { calls.push_back("bar(" + std::to_string(position) + ")"); }
    void appendSeries1(double value) override { calls.push_back("s1(" + number(value) + ")"); }
    // Answers 1 on every call, so the decoder sees the same page each frame and the record stays
    // repeatable.
    int followLastPage() override
    {
        calls.push_back("page");
        return 1;
    }
    void appendSeries2(double value) override { calls.push_back("s2(" + number(value) + ")"); }
    void setLeftAxisRange(double minimum, double maximum) override
    {
        calls.push_back("axis(" + number(minimum) + "," + number(maximum) + ")");
    }
    void traceFrame(const std::string &frameHex) override { calls.push_back("trace(" + frameHex + ")"); }

    // Tokens are joined by single spaces, the form decoder_outcome::tail builds, such as "alarm(0)
    // shown log s1(5) page s2(5)".
    std::string joined() const
    {
        std::string text;
        for (const std::string &call : calls) {
            if (!text.empty())
                text += ' ';
            text += call;
        }
        return text;
    }
    void clear() { calls.clear(); }

    std::vector<std::string> calls;

private:
    // The cast truncates toward zero: 12.9 records as "12" and -3.7 as "-3".
    static std::string number(double value)
    {
        // Every value the decoders pass is a whole count.
        return std::to_string(static_cast<long long>(value));
    }
};
