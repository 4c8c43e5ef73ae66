// The analog scale's per-frame cost: KDrun (erase the old needle, draw the
// new one) at the stored panel size and at the panel size of a 1920 x 1080
// window, and the face redraw for comparison (it runs only on a limit change,
// a frequency switch or a resize, never per frame).
#include "scale/AnalogScale.h"
#include "protocol/ReadingState.h"

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// The panel's size for a window of the given outer size, by the window's
// resize rules (KD width = W - 303, height = round(0.37 * (H - 87))).
QSize panelForWindow(int width, int height)
{
    return QSize(width - 303, int(std::nearbyint(0.37 * (height - 87))));
}

QSize panelSize(int which)
{
    return which == 0 ? QSize(318, 137) : panelForWindow(1920, 1080);
}

// Positions as a live reading wanders over the scale, both ends included.
int positionAt(int k)
{
    return (k * 37) % 801;
}

void BM_KDrun(benchmark::State &st)
{
    ReadingState reading;
    AnalogScale scale(reading);
    scale.resize(panelSize(int(st.range(0))));
    scale.KDsetup();
    int k = 0;
    for (auto _ : st) {
        scale.KDrun(positionAt(k++));
        benchmark::DoNotOptimize(scale.bitmap().constBits());
    }
    st.SetLabel(QStringLiteral("%1x%2").arg(scale.width()).arg(scale.height()).toStdString());
}
BENCHMARK(BM_KDrun)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// KDrun and the repaint of what it changed, on a shown panel.
void BM_KDrunAndRepaint(benchmark::State &st)
{
    ReadingState reading;
    AnalogScale scale(reading);
    scale.resize(panelSize(int(st.range(0))));
    scale.show();
    scale.KDsetup();
    QCoreApplication::processEvents();
    int k = 0;
    for (auto _ : st) {
        scale.KDrun(positionAt(k++));
        QCoreApplication::processEvents();
    }
    st.SetLabel(QStringLiteral("%1x%2").arg(scale.width()).arg(scale.height()).toStdString());
}
BENCHMARK(BM_KDrunAndRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_KDsetup(benchmark::State &st)
{
    ReadingState reading;
    reading.UpperLimit = 3000.0f;
    reading.SetMaxB = true;
    AnalogScale scale(reading);
    scale.resize(panelSize(int(st.range(0))));
    for (auto _ : st) {
        scale.KDsetup();
        benchmark::DoNotOptimize(scale.bitmap().constBits());
    }
    st.SetLabel(QStringLiteral("%1x%2").arg(scale.width()).arg(scale.height()).toStdString());
}
BENCHMARK(BM_KDsetup)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
