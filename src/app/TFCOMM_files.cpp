// The data files' and the print report's place in the window: the buttons
// OpenDataFiles, saveas and BtPrint, the menu items 記録 > 保存 (Save1) and
// グラフ > 保存 (Save, the chart picture) and the chart's own BtSave.
#include "app/TFCOMM.h"

#include "files/FileCommands.h"
#include "report/LogReport.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/QtFileDialogs.h"
#include "report/ReportPreviewDialog.h"
#include "recording/Recorder.h"
#include "chart/TrendChart.h"
#include "store/LogTable.h"

#include <QAction>
#include <QToolButton>

void TFCOMM::setupFiles()
{
    m_qtFileDialogs = std::make_shared<QtFileDialogs>(this);
    setFileDialogs(nullptr);
    FileCommands &files = m_recorder->fileCommands();
    files.setChartSaver([this](const QString &path) { return m_chart->saveBitmap(path); });
    files.setPreview([this](const LogTable &log) {
        const LogReport report(log);
        ReportPreviewDialog preview(report, this);
        preview.exec();
    });
    files.setProgress([this](const QString &label) { return progressDialog(this, label); });

    connect(m_saveas, &QToolButton::clicked, this, [this] { fileCommands().saveasClick(); });
    connect(m_Save1, &QAction::triggered, this, [this] { fileCommands().saveasClick(); });
    connect(m_OpenDataFiles, &QToolButton::clicked, this, [this] { fileCommands().SpeedButton2Click(); });
    connect(m_BtPrint, &QToolButton::clicked, this, [this] { fileCommands().BtPrintClick(); });
    // The chart's BtSave and グラフ > 保存 (bound by the chart) ask for the picture.
    connect(m_chart, &TrendChart::saveRequested, this, [this] { fileCommands().BtSaveClick(); });
}

void TFCOMM::setFileDialogs(FileDialogs *dialogs)
{
    m_fileDialogs = dialogs ? dialogs : m_qtFileDialogs.get();
    m_recorder->setFileDialogs(m_fileDialogs);
}

FileCommands &TFCOMM::fileCommands()
{
    return m_recorder->fileCommands();
}
