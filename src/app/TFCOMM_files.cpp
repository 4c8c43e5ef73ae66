// The data files' and the print report's place in the window: the buttons
// OpenDataFiles, saveas and BtPrint, the menu items 記録 > 保存 (Save1) and
// グラフ > 保存 (Save, the chart picture) and the chart's own BtSave.
#include "TFCOMM.h"

#include "files/FileCommands.h"
#include "files/LogReport.h"
#include "files/ProgressDialog.h"
#include "files/QtFileDialogs.h"
#include "files/ReportPreviewDialog.h"
#include "recording/LogTableModel.h"
#include "recording/TrendChart.h"
#include "store/LogTable.h"

#include <QAction>
#include <QToolButton>

void TFCOMM::setupFiles()
{
    m_qtFileDialogs = std::make_shared<QtFileDialogs>(this);
    m_fileDialogs = m_qtFileDialogs.get();

    connect(m_saveas, &QToolButton::clicked, this, [this] { saveasClick(); });
    connect(m_Save1, &QAction::triggered, this, [this] { saveasClick(); });
    connect(m_OpenDataFiles, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(m_BtPrint, &QToolButton::clicked, this, [this] { BtPrintClick(); });

    // The chart's BtSave and グラフ > 保存 (bound by the chart) ask for the picture.
    connect(m_chart, &TrendChart::saveRequested, this, [this] { BtSaveClick(); });
}

void TFCOMM::setFileDialogs(FileDialogs *dialogs)
{
    m_fileDialogs = dialogs ? dialogs : m_qtFileDialogs.get();
    m_fileCommands.reset();
}

FileCommands &TFCOMM::fileCommands()
{
    if (!m_fileCommands) {
        static LogTable noTable; // never opened: the commands see an empty, closed log
        LogTable &table = m_TAldaDB ? *m_TAldaDB : noTable;
        m_fileCommands = std::make_shared<FileCommands>(table, *m_fileDialogs);
        m_fileCommands->setRefreshGrid([this] {
            if (m_logModel)
                m_logModel->reload();
        });
        m_fileCommands->setChartSaver([this](const QString &path) { return saveChartPicture(path); });
        m_fileCommands->setPreview([this](const LogTable &log) {
            const LogReport report(log);
            ReportPreviewDialog preview(report, this);
            preview.exec();
        });
        m_fileCommands->setProgress([this](const QString &label) { return progressDialog(this, label); });
    }
    return *m_fileCommands;
}

bool TFCOMM::saveChartPicture(const QString &path)
{
    return m_chart->saveBitmap(path);
}

void TFCOMM::saveasClick()
{
    fileCommands().saveasClick();
}

void TFCOMM::SpeedButton2Click()
{
    fileCommands().SpeedButton2Click();
}

void TFCOMM::BtSaveClick()
{
    fileCommands().BtSaveClick();
}

void TFCOMM::BtPrintClick()
{
    fileCommands().BtPrintClick();
}

void TFCOMM::recoverUnsavedRuns()
{
    fileCommands().recoverUnsavedRuns();
}
