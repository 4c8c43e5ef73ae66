// Renders the main window with the analog scale in the states worth looking
// at and writes one PNG per state into the folder given as the first argument
// (default "."). Run it under a real X server (Xvfb) so the fonts are those
// the program shows: xvfb-run -a build/tests/display/scale_screenshots DIR
#include "protocol/FrameEncoder.h"
#include "app/TFCOMM.h"
#include "protocol/MeterDecoder.h"
#include "limits/LimitControls.h"

#include "WindowPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <string>

namespace {

// Builds the hex text of an encoded family-A frame. By default the frame is an auto-ranged DC volt
// reading with point 1. Passing hertz turns it into a frequency reading with point 0 and no DC
// flag.
std::string frame(const char *digits, bool minus = false, bool hertz = false)
{
    return FrameEncoder::frameHexOf(FrameEncoder::encodeAlda({.digits = digits,
                                                             .minus = minus,
                                                             .point = hertz ? 0 : 1,
                                                             .dc = !hertz,
                                                             .autoRange = true,
                                                             .volt = !hertz,
                                                             .hertz = hertz}));
}

void setLimit(LimitControls *limits, bool upper, const char *text, bool active)
{
    // upper picks the Setmax field and its SetMaxB box, and otherwise picks SetMin and SetMinB.
    QLineEdit *field = upper ? limits->Setmax() : limits->SetMin();
    QCheckBox *box = upper ? limits->SetMaxB() : limits->SetMinB();
    field->setText(QString::fromLatin1(text));
    // The box is clicked only when its state differs from active, so calling this twice leaves the
    // limit on. The click emits the signals a user's click would emit.
    if (box->isChecked() != active)
        box->click();
}

} // namespace

// Each shot is attempted only if every earlier one succeeded, because && stops at the first false.
// A failed or unready picture set therefore skips the remaining states and ends in exit code 1.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without an argument an empty QString is passed.
    WindowPictures pictures(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    const bool written = pictures.isReady()
        && pictures.shoot("scale-zero.png", [](TFCOMM &) {})
        && pictures.shoot("scale-full-positive.png", [](TFCOMM &w) { w.decoder()->LcdDisplayAlda(frame(" 0L ")); })
        && pictures.shoot("scale-full-negative.png",
                          [](TFCOMM &w) { w.decoder()->LcdDisplayAlda(frame(" 0L ", true)); })
        && pictures.shoot("scale-limits.png",
                          [](TFCOMM &w) {
                              // Both limits are switched on before the reading 1234 arrives, so
                              // that reading lies between -1999 and 3001.
                              setLimit(w.limitControls(), true, "3001", true);
                              setLimit(w.limitControls(), false, "-1999", true);
                              w.decoder()->LcdDisplayAlda(frame("1234"));
                          })
        && pictures.shoot("scale-frequency.png",
                          [](TFCOMM &w) { w.decoder()->LcdDisplayAlda(frame("2500", false, true)); })
        && pictures.shoot("scale-alarm.png",
                          [](TFCOMM &w) {
                              setLimit(w.limitControls(), true, "3001", true);
                              // 3456 lies beyond the upper limit 3001 set just before it, the
                              // state this picture records.
                              w.decoder()->LcdDisplayAlda(frame("3456"));
                          })
        && pictures.shoot("scale-large-window.png", [](TFCOMM &w) {
               // Resizing and settling come first, so the limit and the frame reach the scale at
               // its new size.
               w.resize(1280, 800);
               WindowPictures::settle(w);
               setLimit(w.limitControls(), true, "2501", true);
               w.decoder()->LcdDisplayAlda(frame("1875", true));
           });
    // Widths at which the "0" of the face comes where the caption "x100" sits.
    bool widths = written;
    for (int width : {850, 880, 930}) {
        const std::string name = "scale-window-" + std::to_string(width) + ".png";
        // Starting from written means no width is tried after an earlier failure. The width is
        // captured by value, because the lambda reads it when the shot runs.
        widths = widths && pictures.shoot(name.c_str(), [width](TFCOMM &w) {
            w.resize(width, w.height());
            WindowPictures::settle(w);
            w.decoder()->LcdDisplayAlda(frame("0250"));
        });
    }
    // The result is 0 only when every picture, including each width, was written.
    return widths ? 0 : 1;
}
