// The window's meter session (the port, the frame handler and the decoder),
// the panel it feeds, the link's health, and the log's controls and grid
// over the recorder's log.
#include "app/TFCOMM.h"

#include "acquisition/MeterSession.h"
#include "windows/LinkHealthWindow.h"
#include "acquisition/ModelVariant.h"
#include "scale/AnalogScale.h"
#include "log/LogGrid.h"
#include "base/MessageSink.h"
#include "base/RefreshThrottle.h"
#include "panel/LcdGlyphs.h"
#include "panel/LcdPanel.h"
#include "limits/DigitKeyFilter.h"
#include "files/FileCommands.h"
#include "recording/LogTableModel.h"
#include "recording/MeasurementLog.h"
#include "recording/Recorder.h"
#include "store/LogTable.h"
#include "protocol/FamilyProtocol.h"
#include "protocol/ProtocolRegistry.h"
#include "serial/PortChoices.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <utility>

TFCOMM::~TFCOMM()
{
    // The grid lets go of the model before the table goes.
    m_DBGrid1->setModel(nullptr);
    // The recorder may outlive the window: it lets go of what the window lent it.
    FileCommands &files = m_recorder->fileCommands();
    files.setChartSaver({});
    files.setPreview({});
    files.setProgress({});
    m_recorder->setFileDialogs(nullptr);
}

MeasurementLog *TFCOMM::log() const
{
    return &m_recorder->log();
}

LogTable *TFCOMM::TAldaDB() const
{
    return &m_recorder->table();
}

LogTableModel *TFCOMM::logModel() const
{
    return &m_recorder->model();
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

void TFCOMM::useMeter(const MeterModel &model)
{
    ProtocolRegistry &registry = ProtocolRegistry::instance();
    const Protocol *protocol = registry.protocol(model.protocol);
    if (!protocol)
        return;
    const QString id = QString::fromUtf8(model.id.data(), qsizetype(model.id.size()));
    m_frameHandlerAssigned = true;
    if (const FamilyProtocol *family = FamilyProtocol::asFamily(protocol)) {
        ModelVariant boxes;
        for (int i = 0; i < kModelBoxCount; ++i)
            boxes.checked[i] = m_modelBoxes[i]->isChecked();
        if (const std::optional<ModelVariant> variant = boxes.switchedTo(id)) {
            for (int i = 0; i < kModelBoxCount; ++i)
                m_modelBoxes[i]->setChecked(variant->checked[i]);
            m_session->setModelFlags(variant->isChecked(ModelBox::IFRendo), variant->isChecked(ModelBox::IFPardo));
            const ModelVariant::Selection selection = variant->select();
            setWindowTitle(selection.title);
            m_session->setFamily(family->family());
            m_session->setLineSpeed19200(selection.speed19200);
            return;
        }
        m_session->setFamily(family->family());
        m_session->setLineSpeed19200(registry.line(model).baud == 19200);
    } else {
        m_session->setProtocol(*protocol, registry.line(model));
    }
    setWindowTitle(QStringLiteral("%1 %2").arg(QString::fromUtf8(model.maker.data(), qsizetype(model.maker.size())),
                                               QString::fromUtf8(model.model.data(), qsizetype(model.model.size()))));
}

void TFCOMM::applyPortMeter()
{
    // The command line's meter holds for its run: --model ID, or old names
    // that check other boxes than the stored layout does.
    if (!m_options.modelId.isEmpty() || m_options.model.checked != ModelVariant::stored().checked)
        return;
    const QString chosen = PortChoices::meter(m_connection.port());
    const MeterModel *model = chosen.isEmpty() ? nullptr : ProtocolRegistry::instance().model(chosen.toStdString());
    if (model) {
        useMeter(*model);
        m_portMeterInUse = true;
    } else if (m_portMeterInUse) {
        // 自動 on this port: the start-up choice again.
        m_portMeterInUse = false;
        for (int i = 0; i < kModelBoxCount; ++i)
            m_modelBoxes[i]->setChecked(m_options.model.isChecked(static_cast<ModelBox>(i)));
        m_session->setModelFlags(m_options.model.isChecked(ModelBox::IFRendo), m_options.model.isChecked(ModelBox::IFPardo));
        m_session->setFamily(MeterSession::Family::A);
        m_session->setLineSpeed19200(false);
        walkModelBoxes();
    }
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

// ---------------------------------------------------------------- the link's health

void TFCOMM::setupLinkHealth()
{
    // Below the connect commands: the window that explains the link.
    addSeparator(m_Connect1, "NLinkHealth");
    m_LinkHealth1 = addItem(m_Connect1, "LinkHealth1", QStringLiteral("回線の状態"));
    connect(m_LinkHealth1, &QAction::triggered, this, &TFCOMM::openLinkHealth);

    // The data indicator's hint follows the link, at most twice a second.
    m_linkHint = new RefreshThrottle(500, [this] { updateLinkHint(); }, this);
    connect(m_session, &MeterSession::linkChanged, m_linkHint, &RefreshThrottle::request);
    connect(m_session, &MeterSession::modelSwitched, this,
            [this](const LinkHealth::Suggestion &model) { switchModel(model.model); });
    // Announced after the delivery that met it, so a box is safe here.
    connect(m_session, &MeterSession::captureFailed, this,
            [](const QString &message) { messageSink().showError(message); });

    if (m_options.replayBytes) {
        // Read before the window was made; the session keeps the only copy.
        m_session->setReplay(m_options.replayFile, std::move(*m_options.replayBytes), m_options.replaySpeed);
        m_options.replayBytes.reset();
    } else if (!m_options.replayFile.isEmpty()) {
        QString error;
        if (!m_session->setReplay(m_options.replayFile, m_options.replaySpeed, &error))
            messageSink().showError(error);
    }
    if (!m_options.captureFile.isEmpty()) {
        // Said once, at start-up; connecting stays silent and the port is
        // read all the same.
        QString error;
        if (!m_session->setCaptureFile(m_options.captureFile, &error))
            messageSink().showError(error);
    }
    updateLinkHint();
}

void TFCOMM::updateLinkHint()
{
    m_scale->setDataIndicatorHint(m_session->linkSnapshot().summary);
}

void TFCOMM::openLinkHealth()
{
    if (!m_linkHealthWindow) {
        m_linkHealthWindow = new LinkHealthWindow(*m_session, this);
        placeBeside(m_linkHealthWindow);
    }
    bringToFront(m_linkHealthWindow);
}

void TFCOMM::switchModel(const QString &model)
{
    // The window as if started with --model MODEL: its title, and the boxes
    // (the session has switched the two its decoders read the same way).
    ModelVariant boxes;
    for (int i = 0; i < kModelBoxCount; ++i)
        boxes.checked[i] = m_modelBoxes[i]->isChecked();
    const std::optional<ModelVariant> variant = boxes.switchedTo(model);
    if (!variant)
        return;
    for (int i = 0; i < kModelBoxCount; ++i)
        m_modelBoxes[i]->setChecked(variant->checked[i]);
    setWindowTitle(variant->select().title);
    m_linkHint->request();
}

// ---------------------------------------------------------------- the log

void TFCOMM::setupLog()
{
    MeasurementLog *log = &m_recorder->log();
    LogTableModel *model = &m_recorder->model();
    // Said after the frame that met it: the readings go on under the box.
    connect(m_recorder, &Recorder::problem, this, [](const QString &text) { messageSink().showError(text); });
    m_DBGrid1->setLogModel(model);
    // Appends reach the grid in batches, at most once a second: a person
    // cannot read a scrolling log faster, and a fast stream would otherwise
    // spend its time scrolling the grid row by row.
    m_gridRefresh = new RefreshThrottle(kGridRefreshMs, [model] { model->rowAppended(); }, this);
    connect(log, &MeasurementLog::rowAppended, m_gridRefresh, &RefreshThrottle::request);
    connect(model, &LogTableModel::currentRowChanged, this, [this] {
        // Appends come in bursts; the grid follows once the burst is over.
        if (m_followPending)
            return;
        m_followPending = true;
        QMetaObject::invokeMethod(this, &TFCOMM::followNewRow, Qt::QueuedConnection);
    });

    DigitKeyFilter::install(m_RecordSITime);
    connect(m_RepeatSet, &QCheckBox::toggled, this, [log](bool on) { log->RepeatSet = on; });
    connect(m_RecordSI, &QCheckBox::toggled, this, [log](bool on) { log->RecordSI = on; });
    connect(m_RecordSITime, &QLineEdit::textChanged, log, &MeasurementLog::RecordSITimeChange);
    connect(m_RecordNew, &QToolButton::clicked, log, &MeasurementLog::RecordNewClick);
    connect(m_New1, &QAction::triggered, log, &MeasurementLog::RecordNewClick);
    log->RepeatSet = m_RepeatSet->isChecked();
    log->RecordSI = m_RecordSI->isChecked();
}

bool TFCOMM::openLogTable()
{
    const QString name = QStringLiteral("Bremladb");
    bool opened = m_recorder->openTable(name);
    const QString path = LogTable::resolveFileName(name);
    if (!opened && !QFileInfo::exists(path)) {
        // A first start (from the desktop menu, in a new folder) finds no
        // table: said in the window's language, with the way out offered.
        // No leaves the folder as it is, and the window runs without a log.
        const QFileInfo file(path);
        const QString question =
            QStringLiteral("記録用のテーブル %1 がこのフォルダにありません:\n%2\n\n"
                           "テーブルがないと、測定値は記録されません。\n"
                           "このフォルダにテーブルを作成しますか?")
                .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
        if (messageSink().askYesNo(question, false)) {
            QString error;
            if (!LogTable::createFile(path, &error))
                messageSink().showError(QStringLiteral("テーブルを作成できませんでした: %1").arg(error));
            else
                opened = m_recorder->openTable(name);
            if (!opened && error.isEmpty())
                messageSink().showError(m_recorder->table().lastError());
        }
    } else if (!opened) {
        messageSink().showError(m_recorder->table().lastError());
    }
    return opened;
}

void TFCOMM::closeLogTable()
{
    m_recorder->closeTable();
}

void TFCOMM::followNewRow()
{
    m_followPending = false;
    m_DBGrid1->showRow(m_recorder->model().currentRow());
}

void TFCOMM::checkRecordLimit(int index)
{
    m_recorder->log().setRecordLimit(static_cast<MeasurementLog::RecordLimitItem>(index));
    for (int i = 0; i < int(m_recordLimitItems.size()); ++i)
        m_recordLimitItems[i]->setChecked(i == index);
}
