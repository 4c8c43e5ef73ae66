// The window's meter session (the port, the frame handler and the decoder),
// the panel it feeds and the measurement log.
#include "TFCOMM.h"

#include "acquisition/MeterSession.h"
#include "app/LevelBar.h"
#include "app/LogGrid.h"
#include "base/MessageSink.h"
#include "base/RefreshThrottle.h"
#include "display/LcdGlyphs.h"
#include "display/LcdPanel.h"
#include "recording/DigitKeyFilter.h"
#include "recording/LogTableModel.h"
#include "recording/MeasurementLog.h"
#include "store/LogTable.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

TFCOMM::~TFCOMM()
{
    // The grid lets go of the model before the table goes.
    m_DBGrid1->setModel(nullptr);
}

TSerialDriver *TFCOMM::COMM2() const
{
    return m_session->COMM2();
}

MeterDecoder *TFCOMM::decoder() const
{
    return m_session->decoder();
}

const ReadingState &TFCOMM::readingState() const
{
    return m_session->state();
}

void TFCOMM::setupLink()
{
    m_session = new MeterSession(this);
    connect(m_session, &MeterSession::displayChanged, this, &TFCOMM::displayChanged);
    connect(m_session, &MeterSession::beep, this, [] { QApplication::beep(); });
}

void TFCOMM::assignFrameHandler(char family, bool speed19200)
{
    m_frameHandlerAssigned = true;
    m_session->setFamily(family == 'B' ? MeterSession::Family::B : MeterSession::Family::A);
    if (speed19200)
        m_session->setLineSpeed19200(true);
}

void TFCOMM::displayChanged()
{
    // A delivery can hold many frames; the panel is rendered once, after the
    // last of them, when control returns to the event loop.
    if (m_displayPending)
        return;
    m_displayPending = true;
    QMetaObject::invokeMethod(this, &TFCOMM::renderDisplay, Qt::QueuedConnection);
}

void TFCOMM::renderDisplay()
{
    m_displayPending = false;
    const MeterDecoder &decoded = m_session->decoded();
    m_Panel1->render(decoded.lcd());
    auto setCaption = [](QLabel *label, const QString &text) {
        if (label->text() != text)
            label->setText(text);
    };
    setCaption(m_MinText, QString::fromStdString(decoded.MinText()));
    setCaption(m_MaxText, QString::fromStdString(decoded.MaxText()));
    setCaption(m_MinTextU, LcdGlyphs::unitScreenText(QString::fromStdString(decoded.MinTextU())));
    setCaption(m_MaxTextU, LcdGlyphs::unitScreenText(QString::fromStdString(decoded.MaxTextU())));
}

// ---------------------------------------------------------------- the log

void TFCOMM::setupLog()
{
    m_TAldaDB = std::make_unique<LogTable>();
    m_log = std::make_unique<MeasurementLog>();
    m_log->setTable(m_TAldaDB.get());
    connect(m_session, &MeterSession::INDataToTable, m_log.get(), &MeasurementLog::INDataToTable);
    m_logModel = new LogTableModel(m_TAldaDB.get(), this);
    m_DBGrid1->setLogModel(m_logModel);
    // Appends reach the grid in batches, at most once a second: a person
    // cannot read a scrolling log faster, and a fast stream would otherwise
    // spend its time scrolling the grid row by row.
    m_gridRefresh = new RefreshThrottle(kGridRefreshMs, [this] { m_logModel->rowAppended(); }, this);
    connect(m_log.get(), &MeasurementLog::rowAppended, m_gridRefresh, &RefreshThrottle::request);
    connect(m_log.get(), &MeasurementLog::cleared, m_logModel, &LogTableModel::reload);
    connect(m_logModel, &LogTableModel::currentRowChanged, this, [this] {
        // Appends come in bursts; the grid follows once the burst is over.
        if (m_followPending)
            return;
        m_followPending = true;
        QMetaObject::invokeMethod(this, &TFCOMM::followNewRow, Qt::QueuedConnection);
    });

    DigitKeyFilter::install(m_RecordSITime);
    connect(m_RepeatSet, &QCheckBox::toggled, this, [this](bool on) { m_log->RepeatSet = on; });
    connect(m_RecordSI, &QCheckBox::toggled, this, [this](bool on) { m_log->RecordSI = on; });
    connect(m_RecordSITime, &QLineEdit::textChanged, m_log.get(), &MeasurementLog::RecordSITimeChange);
    connect(m_RecordNew, &QToolButton::clicked, m_log.get(), &MeasurementLog::RecordNewClick);
    connect(m_New1, &QAction::triggered, m_log.get(), &MeasurementLog::RecordNewClick);
    m_log->RepeatSet = m_RepeatSet->isChecked();
    m_log->RecordSI = m_RecordSI->isChecked();
}

bool TFCOMM::openLogTable()
{
    if (!m_TAldaDB->open(QStringLiteral("Bremladb"))) {
        messageSink().showError(m_TAldaDB->lastError());
        m_logModel->reload();
        return false;
    }
    m_logModel->reload();
    return true;
}

void TFCOMM::resetLogCounters()
{
    m_log->RecordNo = 1;
    m_log->RecordLimit = 10000;
}

void TFCOMM::closeLogTable()
{
    if (m_TAldaDB)
        m_TAldaDB->close();
    if (m_logModel)
        m_logModel->reload();
}

void TFCOMM::followNewRow()
{
    m_followPending = false;
    m_DBGrid1->showRow(m_logModel->currentRow());
}

void TFCOMM::checkRecordLimit(int index)
{
    m_log->setRecordLimit(static_cast<MeasurementLog::RecordLimitItem>(index));
    for (int i = 0; i < int(m_recordLimitItems.size()); ++i)
        m_recordLimitItems[i]->setChecked(i == index);
}
