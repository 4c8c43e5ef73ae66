#pragma once

#include <string>

// What the decoders' common tail (and the family-A frequency switch) asks of
// the rest of the program, in the tail's order. The meter session turns the
// calls into its signals; tests and benchmarks record or count them.
class TailHooks
{
public:
    virtual ~TailHooks() = default;

    // A frame arrived: the data indicator lights.
    virtual void dataIndicatorOn() {}
    // The limit alarm: a beep for a reading beyond a limit, and the
    // "OL !!" panel shown or hidden.
    virtual void beep() {}
    virtual void setAlarmVisible(bool) {}
    // A change of unit or decimal point: the chart starts afresh.
    virtual void ShowSeries(int /*index*/) {}
    virtual void BtNewClick() {}
    // The panel and the min/max labels changed; repaint them.
    virtual void displayChanged() {}
    // The analog scale's needle, and its face redrawn by the frequency switch.
    virtual void KDrun(int /*position*/) {}
    virtual void KDsetup() {}
    // The log decides whether the reading becomes a row.
    virtual void INDataToTable() {}
    // The bar PBar2.
    virtual void setBarPosition(int) {}
    // The chart: a point on the first series, the move to the last page while
    // the chart follows it (returning the page number for Bt10's caption),
    // and a point on the second series.
    virtual void appendSeries1(double /*value*/) {}
    virtual int followLastPage() { return 1; }
    virtual void appendSeries2(double /*value*/) {}
    // Family-A frequency switch: the chart's left axis range.
    virtual void setLeftAxisRange(double /*minimum*/, double /*maximum*/) {}
    // Family-B raw-frame trace (Memo1).
    virtual void traceFrame(const std::string & /*frameHex*/) {}
};
