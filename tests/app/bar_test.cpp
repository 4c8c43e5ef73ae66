#include "acquisition/MeterSession.h"
#include "app/TFCOMM.h"

#include "TestSupport.h"

#include <QProgressBar>

#include <gtest/gtest.h>

// Readings such as 4.567 give the bar 45 while it ends at 40: it must show
// full, as the meter's own bar would, not stay where the last reading left it.
TEST(Bar, FillsUpForReadingsBeyondItsEnd)
{
    RecordingMessageSink sink; // no log table here: start-up reports it and goes on
    TFCOMM w;
    auto *bar = w.findChild<QProgressBar *>(QStringLiteral("PBar2"));
    ASSERT_NE(bar, nullptr);
    const struct { int position; int shown; } cases[] = {{12, 12}, {45, 40}, {99, 40}, {1, 1}, {40, 40}};
    for (const auto &c : cases) {
        emit w.session()->setBarPosition(c.position); // the tail's bar step
        EXPECT_EQ(bar->value(), c.shown) << c.position;
    }
}

namespace {

// Largest difference of a colour channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

} // namespace

// The bar keeps a picture per level; each must be the one the style draws
// (give or take the rounding of its soft edges, drawn onto a transparent
// picture first).
TEST(Bar, LooksLikeAPlainProgressBarAtEveryLevel)
{
    RecordingMessageSink sink;
    TFCOMM w;
    w.show();
    auto *bar = w.findChild<QProgressBar *>(QStringLiteral("PBar2"));
    ASSERT_NE(bar, nullptr);
    // A plain one beside it, in the same parent: the same palette and font.
    QProgressBar &plain = *new QProgressBar(bar->parentWidget());
    plain.setGeometry(bar->geometry().translated(0, 20));
    plain.setRange(bar->minimum(), bar->maximum());
    plain.setTextVisible(false);
    plain.show();
    for (int level : {12, 40, 0, 12, 25}) {
        emit w.session()->setBarPosition(level); // the tail's bar step
        plain.setValue(level);
        EXPECT_LE(largestDifference(bar->grab().toImage(), plain.grab().toImage()), 3) << level;
    }
    // A disabled bar draws differently: the pictures kept so far must go.
    bar->setEnabled(false);
    plain.setEnabled(false);
    EXPECT_LE(largestDifference(bar->grab().toImage(), plain.grab().toImage()), 3);
}
