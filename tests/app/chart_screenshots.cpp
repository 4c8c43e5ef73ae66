// Renders the main window with the trend chart in the states worth looking
// at and writes one PNG per state into the folder given as the first argument
// (default "."). Run it under a real X server (Xvfb) so the fonts are those
// the program shows: xvfb-run -a build/tests/recording/chart_screenshots DIR
#include "protocol/FrameEncoder.h"
#include "app/TFCOMM.h"
#include "protocol/MeterDecoder.h"
#include "chart/TrendChart.h"

#include "WindowPictures.h"

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string frame(int count)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", std::abs(count));
    return FrameEncoder::frameHexOf(FrameEncoder::encodeAlda(
        {.digits = digits, .minus = count < 0, .point = 1, .dc = true, .autoRange = true, .volt = true}));
}

// 349 readings of a slowly drifting voltage with some ripple: four pages.
void measure(TFCOMM &w)
{
    for (int i = 1; i < 350; ++i) {
        const double v = 2600 * std::sin(i / 40.0) + 300 * std::sin(i / 3.0);
        w.decoder()->LcdDisplayAlda(frame(static_cast<int>(std::lround(v))));
    }
}

void middlePage(TrendChart &chart)
{
    chart.BtFirstClick();
    chart.BtNextClick();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    WindowPictures pictures(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    auto shoot = [&](const char *name, const std::function<void(TFCOMM &, TrendChart &)> &setUp) {
        return pictures.shoot(name, [&](TFCOMM &w) {
            measure(w);
            setUp(w, *w.chart());
        });
    };
    const bool written = pictures.isReady()
        && shoot("chart-area-last-page.png", [](TFCOMM &, TrendChart &) {})
        && shoot("chart-area-middle-page.png", [](TFCOMM &, TrendChart &chart) { middlePage(chart); })
        && shoot("chart-line-middle-page.png",
                 [](TFCOMM &, TrendChart &chart) {
                     chart.FillClick();
                     middlePage(chart);
                 })
        && shoot("chart-line-last-page.png",
                 [](TFCOMM &, TrendChart &chart) {
                     chart.FillClick();
                     chart.BTlastClick();
                 })
        && shoot("chart-enlarged.png", [](TFCOMM &, TrendChart &chart) { chart.TbFdClick(); })
        && shoot("chart-enlarged-large-window.png", [](TFCOMM &w, TrendChart &chart) {
               w.resize(1100, 700);
               WindowPictures::settle(w);
               chart.TbFdClick();
           });
    return written ? 0 : 1;
}
