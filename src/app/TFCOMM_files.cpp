// The data files' and the print report's place in the window: the buttons
// OpenDataFiles, saveas and BtPrint, the menu items 記録 > 保存 (Save1) and
// グラフ > 保存 (Save, the chart picture) and the chart's own BtSave.
#include "app/TFCOMM.h"

#include "files/FileCommands.h"
#include "report/LogReport.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/QtFileDialogs.h"
#include "report/ReportPreviewDialog.h"
#include "recording/LogTableModel.h"
#include "chart/TrendChart.h"
#include "store/LogTable.h"

#include <QAction>
#include <QToolButton>

void TFCOMM::setupFiles()
{
    m_qtFileDialogs = std::make_shared<QtFileDialogs>(this);
    m_fileDialogs = m_qtFileDialogs.get();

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
    m_fileCommands.reset();
}

// Made on first use, with the dialogs then in force.
FileCommands &TFCOMM::fileCommands()
{
    if (!m_fileCommands) {
        m_fileCommands = std::make_shared<FileCommands>(*m_TAldaDB, *m_fileDialogs);
        m_fileCommands->setRefreshGrid([this] { m_logModel->reload(); });
        m_fileCommands->setChartSaver([this](const QString &path) { return m_chart->saveBitmap(path); });
        m_fileCommands->setPreview([this](const LogTable &log) {
            const LogReport report(log);
            ReportPreviewDialog preview(report, this);
            preview.exec();
        });
        m_fileCommands->setProgress([this](const QString &label) { return progressDialog(this, label); });
    }
    return *m_fileCommands;
}
