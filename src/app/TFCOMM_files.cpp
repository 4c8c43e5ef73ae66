// The data files' and the print report's place in the window: the buttons
// OpenDataFiles, saveas and BtPrint, the menu items 記録 > 保存 (Save1) and
// グラフ > 保存 (Save, the chart picture) and the chart's own BtSave.
#include "TFCOMM.h"

#include "files/FileCommands.h"
#include "files/FileDialogs.h"
#include "recording/LogTableModel.h"
#include "store/LogTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QImage>
#include <QToolButton>

#if __has_include("recording/TrendChart.h")
#include "recording/TrendChart.h"
#define DMM_HAVE_TREND_CHART 1
#endif

void TFCOMM::setupFiles()
{
    m_qtFileDialogs = std::make_shared<QtFileDialogs>();
    m_fileDialogs = m_qtFileDialogs.get();

    connect(m_saveas, &QToolButton::clicked, this, [this] { saveasClick(); });
    connect(m_Save1, &QAction::triggered, this, [this] { saveasClick(); });
    connect(m_OpenDataFiles, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(m_BtPrint, &QToolButton::clicked, this, [this] { BtPrintClick(); });

    // The chart's BtSave and the menu item it binds ask for the picture
    // through saveRequested; without the chart the menu item asks directly.
    bool chartAsks = false;
#ifdef DMM_HAVE_TREND_CHART
    if (auto *chart = qobject_cast<TrendChart *>(m_Chtshow)) {
        connect(chart, &TrendChart::saveRequested, this, [this] { BtSaveClick(); });
        chartAsks = true;
    }
#endif
    if (!chartAsks)
        connect(m_Save, &QAction::triggered, this, [this] { BtSaveClick(); });
    // There is no drive C here: the hint names the real place of the picture.
    if (m_Chtshow) {
        if (auto *button = m_Chtshow->findChild<QAbstractButton *>(QStringLiteral("BtSave")))
            button->setToolTip(FileCommands::chartPicturePath() + QStringLiteral("に保存"));
    }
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
        m_fileCommands = std::make_shared<FileCommands>(table, *m_fileDialogs, this);
        m_fileCommands->setRefreshGrid([this] {
            if (m_logModel)
                m_logModel->reload();
        });
        m_fileCommands->setChartSaver([this](const QString &path) { return saveChartPicture(path); });
    }
    return *m_fileCommands;
}

bool TFCOMM::saveChartPicture(const QString &path)
{
#ifdef DMM_HAVE_TREND_CHART
    if (auto *chart = qobject_cast<TrendChart *>(m_Chtshow))
        return chart->saveBitmap(path);
#endif
    if (!m_Chtshow)
        return false;
    return m_Chtshow->grab().toImage().convertToFormat(QImage::Format_RGB888).save(path, "BMP");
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
