// The window's serial link, frame handler, decoder and measurement log.
#include "TFCOMM.h"

#include "app/LogGrid.h"
#include "app/MessageSink.h"
#include "display/LcdGlyphs.h"
#include "display/LcdPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "app/TFCOMMParts.h"

TFCOMM::~TFCOMM()
{
#ifdef DMM_HAVE_LOG
    delete m_TAldaDB;
#endif
}

ReadingState &TFCOMM::readingState()
{
#ifdef DMM_HAVE_DECODER
    if (m_decoder)
        return m_decoder->state();
#endif
    return m_fallbackState;
}

void TFCOMM::setupLink()
{
#ifdef DMM_HAVE_DRIVER
    // COMM2 as stored: COM1 at 2400 bit/s, closed until the user connects.
    m_COMM2 = std::make_unique<TSerialDriver>();
    m_COMM2->setObjectName(QStringLiteral("COMM2"));
    m_COMM2->setComPort(TSerialDriver::pnCOM1);
    m_COMM2->setComPortSpeed(TSerialDriver::br2400);
#endif
    m_assembler = std::make_unique<FrameAssembler>();
#ifdef DMM_HAVE_DECODER
    m_decoder = std::make_unique<MeterDecoder>(*this);
    m_assembler->setFrameHook([this](const std::string &frameHex) {
        if (m_assembler->family() == FrameAssembler::Family::B)
            m_decoder->LcdDisplayBremla(frameHex);
        else
            m_decoder->LcdDisplayAlda(frameHex);
    });
#endif
}

void TFCOMM::assignFrameHandler(char family, bool speed19200)
{
    m_frameHandlerAssigned = true;
    m_assembler = std::make_unique<FrameAssembler>(family == 'B' ? FrameAssembler::Family::B
                                                                 : FrameAssembler::Family::A);
#ifdef DMM_HAVE_DECODER
    m_assembler->setFrameHook([this](const std::string &frameHex) {
        if (m_assembler->family() == FrameAssembler::Family::B)
            m_decoder->LcdDisplayBremla(frameHex);
        else
            m_decoder->LcdDisplayAlda(frameHex);
    });
#endif
#ifdef DMM_HAVE_DRIVER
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
#else
    Q_UNUSED(speed19200);
#endif
}

void TFCOMM::HAldaRData(TSerialDriver *, const std::uint8_t *data, int size)
{
    if (size > 0)
        m_assembler->HAldaRData(data, static_cast<std::size_t>(size));
}

void TFCOMM::HBremlaRData(TSerialDriver *, const std::uint8_t *data, int size)
{
    if (size > 0)
        m_assembler->HBremlaRData(data, static_cast<std::size_t>(size));
}

void TFCOMM::setDriverPort(int port)
{
#ifdef DMM_HAVE_DRIVER
    m_COMM2->setComPort(static_cast<TSerialDriver::TComPortNumber>(port - 1));
#else
    Q_UNUSED(port);
#endif
}

void TFCOMM::connectPort()
{
#ifdef DMM_HAVE_DRIVER
    m_COMM2->Connect();
#endif
}

void TFCOMM::disconnectPort()
{
#ifdef DMM_HAVE_DRIVER
    m_COMM2->Disconnect();
#endif
}

void TFCOMM::renderDisplay()
{
    m_displayPending = false;
#ifdef DMM_HAVE_DECODER
    m_Panel1->render(m_decoder->lcd());
    auto setCaption = [](QLabel *label, const QString &text) {
        if (label->text() != text)
            label->setText(text);
    };
    setCaption(m_MinText, QString::fromStdString(m_decoder->MinText()));
    setCaption(m_MaxText, QString::fromStdString(m_decoder->MaxText()));
    setCaption(m_MinTextU, LcdGlyphs::unitScreenText(QString::fromStdString(m_decoder->MinTextU())));
    setCaption(m_MaxTextU, LcdGlyphs::unitScreenText(QString::fromStdString(m_decoder->MaxTextU())));
#endif
}

// ---------------------------------------------------------------- the log

void TFCOMM::setupLog()
{
#ifdef DMM_HAVE_LOG
    m_TAldaDB = new LogTable;
    m_log = std::make_unique<MeasurementLog>();
    m_log->setTable(m_TAldaDB);
    m_logModel = new LogTableModel(m_TAldaDB, this);
    m_DBGrid1->setLogModel(m_logModel);
    connect(m_log.get(), &MeasurementLog::rowAppended, m_logModel, &LogTableModel::rowAppended);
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
#endif
}

bool TFCOMM::openLogTable()
{
#ifdef DMM_HAVE_LOG
    if (!m_TAldaDB->open(QStringLiteral("Bremladb"))) {
        messageSink().showError(m_TAldaDB->lastError());
        m_logModel->reload();
        return false;
    }
    m_logModel->reload();
#endif
    return true;
}

void TFCOMM::resetLogCounters()
{
#ifdef DMM_HAVE_LOG
    m_log->RecordNo = 1;
    m_log->RecordLimit = 10000;
#endif
}

void TFCOMM::closeLogTable()
{
#ifdef DMM_HAVE_LOG
    if (m_TAldaDB)
        m_TAldaDB->close();
    if (m_logModel)
        m_logModel->reload();
#endif
}

void TFCOMM::followNewRow()
{
    m_followPending = false;
#ifdef DMM_HAVE_LOG
    m_DBGrid1->showRow(m_logModel->currentRow());
#endif
}

void TFCOMM::INDataToTable()
{
#if defined(DMM_HAVE_LOG) && defined(DMM_HAVE_DECODER)
    m_log->INDataToTable(m_decoder->reading());
#endif
}

void TFCOMM::TrecordTimer()
{
#ifdef DMM_HAVE_LOG
    m_log->TrecordTimer();
#endif
}

void TFCOMM::RecordSITimeChange(const QString &text)
{
#ifdef DMM_HAVE_LOG
    m_log->RecordSITimeChange(text);
#else
    Q_UNUSED(text);
#endif
}

void TFCOMM::RecordNewClick()
{
#ifdef DMM_HAVE_LOG
    m_log->RecordNewClick();
#endif
}

void TFCOMM::checkRecordLimit(int index)
{
#ifdef DMM_HAVE_LOG
    m_log->setRecordLimit(static_cast<MeasurementLog::RecordLimitItem>(index));
#endif
    for (int i = 0; i < int(m_recordLimitItems.size()); ++i)
        m_recordLimitItems[i]->setChecked(i == index);
}
