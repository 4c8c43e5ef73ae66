#include "windows/LinkHealthWindow.h"

#include "acquisition/MeterSession.h"
#include "base/MessageSink.h"
#include "base/RefreshThrottle.h"
#include "serial/PortChoices.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QFormLayout>
#include <QLayout>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel *valueLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long state or device wraps instead of widening the window past the
    // screen; a path with nowhere to break is still read whole in the
    // tooltip.
    label->setWordWrap(true);
    return label;
}

void setText(QLabel *label, const QString &text)
{
    if (label->text() == text)
        return;
    label->setText(text);
    label->setToolTip(text);
}

} // namespace

LinkHealthWindow::LinkHealthWindow(MeterSession &session, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_session(session)
{
    setObjectName(QStringLiteral("LinkHealthWindow"));
    setWindowTitle(QStringLiteral("回線の状態"));

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    m_device = valueLabel("LinkDevice", this);
    m_state = valueLabel("LinkState", this);
    m_bytes = valueLabel("LinkBytes", this);
    m_frames = valueLabel("LinkFrames", this);
    m_discarded = valueLabel("LinkDiscarded", this);
    m_rate = valueLabel("LinkRate", this);
    m_age = valueLabel("LinkAge", this);
    m_capture = valueLabel("LinkCapture", this);
    m_capture->setWordWrap(true);
    form->addRow(QStringLiteral("デバイス:"), m_device);
    form->addRow(QStringLiteral("状態:"), m_state);
    form->addRow(QStringLiteral("受信したバイト:"), m_bytes);
    form->addRow(QStringLiteral("受け付けたフレーム:"), m_frames);
    form->addRow(QStringLiteral("再同期で捨てたバイト:"), m_discarded);
    form->addRow(QStringLiteral("フレーム/秒:"), m_rate);
    form->addRow(QStringLiteral("最後のフレームから:"), m_age);
    m_captureCaption = new QLabel(QStringLiteral("キャプチャ:"), this);
    form->addRow(m_captureCaption, m_capture);

    // The diagnosis: what to do, in a box of its own below the figures.
    auto *box = new QFrame(this);
    box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto *boxLayout = new QVBoxLayout(box);
    m_diagnosis = valueLabel("LinkDiagnosis", box);
    m_diagnosis->setWordWrap(true);
    m_diagnosis->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    QFont bold = m_diagnosis->font();
    bold.setBold(true);
    m_diagnosis->setFont(bold);
    // Room for three lines, the longest advice, so the window keeps its size.
    m_diagnosis->setMinimumHeight(3 * QFontMetrics(bold).lineSpacing());
    boxLayout->addWidget(m_diagnosis);
    m_switch = new QPushButton(box);
    m_switch->setObjectName(QStringLiteral("SwitchModel"));
    m_switch->hide();
    // Unchecked unless asked: remembering changes the next runs.
    m_remember = new QCheckBox(box);
    m_remember->setObjectName(QStringLiteral("RememberModel"));
    m_remember->hide();
    auto *switchRow = new QHBoxLayout;
    switchRow->addWidget(m_switch);
    switchRow->addWidget(m_remember);
    switchRow->addStretch(1);
    boxLayout->addLayout(switchRow);
    connect(m_switch, &QPushButton::clicked, this, [this] {
        const std::optional<LinkHealth::Suggestion> suggestion = m_session.linkHealth().suggestion();
        const bool remember = m_remember->isChecked() && !m_session.replay();
        const int port = m_session.COMM2()->ComPort() + 1;
        if (m_session.applySuggestion() && suggestion && remember) {
            QString error;
            if (!PortChoices::setMeter(port, suggestion->model, &error))
                messageSink().showError(QStringLiteral("メーターの設定を保存できませんでした: %1").arg(error));
        }
        m_throttle->request();
    });

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
    // Advice of one line or three: the box keeps its place, the rest of
    // the height goes below it.
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(kWidth);

    m_throttle = new RefreshThrottle(kRefreshMs, [this] { refresh(); }, this);
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::CoarseTimer);
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, m_throttle, &RefreshThrottle::request);
    refresh();
    // The wrapped advice asks for its height at the window's width.
    resize(kWidth, layout->totalHeightForWidth(kWidth));
}

void LinkHealthWindow::refresh()
{
    const LinkHealth::Snapshot s = m_session.linkSnapshot();
    const QLocale locale(QLocale::Japanese, QLocale::Japan);
    setText(m_device, s.device);
    setText(m_state, s.stateText);
    setText(m_bytes, locale.toString(qulonglong(s.bytesReceived)));
    setText(m_frames, locale.toString(qulonglong(s.framesAccepted)));
    setText(m_discarded, locale.toString(qulonglong(s.bytesDiscarded)));
    setText(m_rate, QString::number(s.framesPerSecond, 'f', 1));
    setText(m_age, s.lastFrameAgeMs ? QStringLiteral("%1 秒").arg(double(*s.lastFrameAgeMs) / 1000.0, 0, 'f', 1)
                                    : QStringLiteral("—"));
    m_captureCaption->setVisible(!s.capture.isEmpty());
    m_capture->setVisible(!s.capture.isEmpty());
    setText(m_capture, s.capture);
    setText(m_diagnosis, s.diagnosisText);
    if (s.suggestion)
        m_switch->setText(QStringLiteral("%1 に切り替え").arg(s.suggestion->model));
    m_switch->setVisible(s.suggestion.has_value());
    // A replay has no port to remember a meter for.
    m_remember->setText(QStringLiteral("%1 で記憶する").arg(m_session.COMM2()->portName()));
    m_remember->setVisible(s.suggestion.has_value() && !m_session.replay());
    // A text that wrapped onto more lines gets them: the window grows down.
    if (QLayout *box = layout()) {
        box->activate(); // the labels' new texts, measured now
        const int needed = box->totalHeightForWidth(width());
        if (needed > height())
            resize(width(), needed);
    }
}

void LinkHealthWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_throttle->request();
    m_timer->start();
}

void LinkHealthWindow::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}
