// The window's serial link, frame handler, decoder and measurement log.
#include "TFCOMM.h"

#include "acquisition/FrameAssembler.h"
#include "app/LogGrid.h"
#include "base/MessageSink.h"
#include "display/LcdGlyphs.h"
#include "display/LcdPanel.h"
#include "display/MeterDecoder.h"
#include "base/RefreshThrottle.h"
#include "recording/DigitKeyFilter.h"
#include "recording/LogTableModel.h"
#include "recording/MeasurementLog.h"
#include "serial/TSerialDriver.h"
#include "store/LogTable.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

TFCOMM::~TFCOMM()
{
    // The grid lets go of the model before the table goes.
    m_DBGrid1->setModel(nullptr);
}

ReadingState &TFCOMM::readingState()
{
    return m_decoder->state();
}

void TFCOMM::setupLink()
{
    // COMM2 as stored: COM1 at 2400 bit/s, closed until the user connects.
    m_COMM2 = std::make_unique<TSerialDriver>();
    m_COMM2->setObjectName(QStringLiteral("COMM2"));
    m_COMM2->setComPort(TSerialDriver::pnCOM1);
    m_COMM2->setComPortSpeed(TSerialDriver::br2400);

    m_decoder = std::make_unique<MeterDecoder>(*this);
    // A frame goes to the decoder of the family whose handler assembled it.
    m_assembler = std::make_unique<FrameAssembler>();
    m_assembler->setFrameHook([this](const std::string &frameHex) {
        ++m_framesDecoded;
        if (m_frameFamily == 'B')
            m_decoder->LcdDisplayBremla(frameHex);
        else
            m_decoder->LcdDisplayAlda(frameHex);
    });
}

void TFCOMM::assignFrameHandler(char family, bool speed19200)
{
    m_frameHandlerAssigned = true;
    if (family == 'B')
        m_COMM2->setOnReceiveData([this](TSerialDriver *sender, const std::uint8_t *data, int size) {
            HBremlaRData(sender, data, size);
        });
    else
        m_COMM2->setOnReceiveData([this](TSerialDriver *sender, const std::uint8_t *data, int size) {
            HAldaRData(sender, data, size);
        });
    if (speed19200)
        m_COMM2->setComPortSpeed(TSerialDriver::br19200);
}

void TFCOMM::HAldaRData(TSerialDriver *, const std::uint8_t *data, int size)
{
    m_frameFamily = 'A';
    if (size > 0)
        m_assembler->HAldaRData(data, static_cast<std::size_t>(size));
}

void TFCOMM::HBremlaRData(TSerialDriver *, const std::uint8_t *data, int size)
{
    m_frameFamily = 'B';
    if (size > 0)
        m_assembler->HBremlaRData(data, static_cast<std::size_t>(size));
}

void TFCOMM::setDriverPort(int port)
{
    m_COMM2->setComPort(static_cast<TSerialDriver::TComPortNumber>(port - 1));
}

void TFCOMM::connectPort()
{
    m_COMM2->Connect();
}

void TFCOMM::disconnectPort()
{
    m_COMM2->Disconnect();
}

void TFCOMM::renderDisplay()
{
    m_displayPending = false;
    m_Panel1->render(m_decoder->lcd());
    auto setCaption = [](QLabel *label, const QString &text) {
        if (label->text() != text)
            label->setText(text);
    };
    setCaption(m_MinText, QString::fromStdString(m_decoder->MinText()));
    setCaption(m_MaxText, QString::fromStdString(m_decoder->MaxText()));
    setCaption(m_MinTextU, LcdGlyphs::unitScreenText(QString::fromStdString(m_decoder->MinTextU())));
    setCaption(m_MaxTextU, LcdGlyphs::unitScreenText(QString::fromStdString(m_decoder->MaxTextU())));
}

// ---------------------------------------------------------------- the log

void TFCOMM::setupLog()
{
    m_TAldaDB = std::make_unique<LogTable>();
    m_log = std::make_unique<MeasurementLog>();
    m_log->setTable(m_TAldaDB.get());
    m_logModel = new LogTableModel(m_TAldaDB.get(), this);
    m_DBGrid1->setLogModel(m_logModel);
    // Appends reach the grid in batches, at most twice a second: a person
    // cannot read faster, and a fast stream would otherwise spend its time
    // scrolling the grid row by row.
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
    connect(m_RecordSITime, &QLineEdit::textChanged, this, &TFCOMM::RecordSITimeChange);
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

void TFCOMM::INDataToTable()
{
    m_log->INDataToTable(m_decoder->reading());
}

void TFCOMM::TrecordTimer()
{
    m_log->TrecordTimer();
}

void TFCOMM::RecordSITimeChange(const QString &text)
{
    m_log->RecordSITimeChange(text);
}

void TFCOMM::RecordNewClick()
{
    m_log->RecordNewClick();
}

void TFCOMM::checkRecordLimit(int index)
{
    m_log->setRecordLimit(static_cast<MeasurementLog::RecordLimitItem>(index));
    for (int i = 0; i < int(m_recordLimitItems.size()); ++i)
        m_recordLimitItems[i]->setChecked(i == index);
}
