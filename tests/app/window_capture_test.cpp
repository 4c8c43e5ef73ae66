// A recorded capture played into the real window through the session, the
// path a live port takes from the frame handler on: the panel, the log and
// the chart end as the capture's last frames left them, and the log holds
// exactly what `dmmlink --decode` prints for the same file.
#include "acquisition/DemoSequence.h"
#include "acquisition/MeterSession.h"
#include "app/TFCOMM.h"
#include "panel/LcdPanel.h"
#include "recording/LogTableModel.h"
#include "recording/MeasurementLog.h"
#include "chart/TrendChart.h"
#include "recording/ChartData.h"

#include "PtyPair.h"
#include "TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(WindowCapture, PlaysThroughTheSessionAsALivePortWould)
{
    RecordingMessageSink sink;
    LogTableFolder folder;
    ASSERT_TRUE(folder.isValid()) << folder.error().toStdString();

    // Two rounds of the family-A demonstration as one capture file.
    const QString capture = folder.filePath(QStringLiteral("capture.bin"));
    const auto round1 = DemoSequence::familyA(1), round2 = DemoSequence::familyA(2);
    const int frames = int(round1.size() + round2.size());
    ASSERT_TRUE(writeBytes(capture, bytesOf(round1) + bytesOf(round2)));

    TFCOMM w;
    ASSERT_TRUE(w.frameHandlerAssigned());
    w.log()->RepeatSet = false;
    w.log()->limitessClick();
    MeterSession *session = w.session();
    QSignalSpy finished(session, &MeterSession::sourceFinished);
    QString error;
    ASSERT_TRUE(session->openSource(capture, &error)) << error.toStdString();
    session->startSource();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30000));
    EXPECT_EQ(session->framesDecoded(), std::uint64_t(frames));
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();

    // What --decode prints for the file, line by line, is what the log holds.
    QStringList expected;
    for (const QByteArrayList &fields : decodedLogRows(capture))
        expected << QString::fromUtf8(fields[0] + '|' + fields[1] + '|' + fields[2] + '|' + fields[3]);
    ASSERT_GT(expected.size(), 100);
    LogTableModel *model = w.logModel();
    model->reload();
    ASSERT_EQ(model->rowCount(), expected.size());
    for (int row = 0; row < model->rowCount(); ++row) {
        const auto text = [&](int column) { return model->data(model->index(row, column)).toString(); };
        ASSERT_EQ(text(LogTableModel::ColumnValue) + '|' + text(LogTableModel::ColumnDcAc) + '|'
                      + text(LogTableModel::ColumnUnit) + '|' + text(LogTableModel::ColumnAuto),
                  expected[row])
            << "row " << row;
    }

    // The panel and the chart took the same frames.
    ASSERT_TRUE(waitUntil([&] { return w.panel()->caption(LcdElement::LcdDa) == QString::fromStdString(session->decoded().lcd().digits[0]); }));
    EXPECT_GT(w.chart()->data().count(0), 0);
}
