#pragma once

#include <string>

// What the decoders' common tail (and the family-A frequency switch) asks of
// the rest of the program. The main window implements it over the real
// widgets; tests and the headless decoder record or ignore the calls.
class TailHooks
{
public:
    virtual ~TailHooks() = default;

    // Data indicator on (decoder prologue): show CONok, hide CONokN.
    virtual void dataIndicatorOn() {}
    // T1: the system beep, and the "OL !!" panel shown or hidden.
    virtual void beep() {}
    virtual void setAlarmVisible(bool) {}
    // T3: scale reset of the chart.
    virtual void ShowSeries(int /*index*/) {}
    virtual void BtNewClick() {}
    // The panel and the min/max labels changed (after T5); repaint them.
    virtual void displayChanged() {}
    // T6 and the frequency switch: the analog scale.
    virtual void KDrun(int /*position*/) {}
    virtual void KDsetup(int /*unused*/) {}
    // T7: the log decides whether a row is written.
    virtual void INDataToTable() {}
    // T8: the bar PBar2.
    virtual void setBarPosition(int) {}
    // T9 to T11: the chart. followLastPage moves to the last page and returns
    // the page number written into Bt10's caption.
    virtual void appendSeries1(double /*value*/) {}
    virtual int followLastPage() { return 1; }
    virtual void appendSeries2(double /*value*/) {}
    // Family-A frequency switch: the chart's left axis range.
    virtual void setLeftAxisRange(double /*minimum*/, double /*maximum*/) {}
    // Family-B raw-frame trace (Memo1).
    virtual void traceFrame(const std::string & /*frameHex*/) {}
};
