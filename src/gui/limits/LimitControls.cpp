#include "limits/LimitControls.h"

#include "base/MessageSink.h"
#include "recording/Limits.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

QFont captionFont(const QString &family, const QString &fallback)
{
    QFont font;
    // The Windows face first where it exists; fontconfig has the Japanese
    // Noto faces otherwise.
    font.setFamilies({family, fallback});
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

} // namespace

LimitControls::LimitControls(QWidget *panel)
    : QObject(panel)
{
    setObjectName(QStringLiteral("LimitControls"));

    auto field = [this, panel](const char *name, int top) {
        auto *edit = new QLineEdit(QStringLiteral("0"), panel);
        edit->setObjectName(QLatin1String(name));
        edit->setGeometry(208, top, 65, 21);
        // Only digits and signs may be typed; an input method would bypass
        // the key filter.
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        edit->installEventFilter(this);
        return edit;
    };
    m_Setmax = field("Setmax", 3);
    m_SetMin = field("SetMin", 26);

    m_SetMaxB = new QCheckBox(QStringLiteral("上限設定"), panel);
    m_SetMaxB->setObjectName(QStringLiteral("SetMaxB"));
    m_SetMaxB->setGeometry(132, 6, 77, 17);
    m_SetMaxB->setFont(captionFont(QStringLiteral("ＭＳ 明朝"), QStringLiteral("Noto Serif CJK JP")));
    m_SetMinB = new QCheckBox(QStringLiteral("下限設定"), panel);
    m_SetMinB->setObjectName(QStringLiteral("SetMinB"));
    m_SetMinB->setGeometry(132, 32, 77, 14);
    m_SetMinB->setFont(captionFont(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("Noto Sans CJK JP")));

    // The initial "0" texts do not set the limits: connected after them.
    connect(m_Setmax, &QLineEdit::textChanged, this, &LimitControls::SetmaxExit);
    connect(m_SetMin, &QLineEdit::textChanged, this, &LimitControls::SetMinExit);
    // The alarm follows the check state as soon as it changes.
    connect(m_SetMaxB, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.upperActive = on;
        emit limitsChanged(m_settings);
    });
    connect(m_SetMinB, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.lowerActive = on;
        emit limitsChanged(m_settings);
    });
    connect(m_SetMaxB, &QCheckBox::clicked, this, &LimitControls::SetmaxExit);
    connect(m_SetMinB, &QCheckBox::clicked, this, &LimitControls::SetMinExit);
    m_settings.upperActive = m_SetMaxB->isChecked();
    m_settings.lowerActive = m_SetMinB->isChecked();
}

void LimitControls::SetmaxExit()
{
    limitExit(m_Setmax, m_SetMaxB, m_settings.upper, m_settings.upperActive);
}

void LimitControls::SetMinExit()
{
    limitExit(m_SetMin, m_SetMinB, m_settings.lower, m_settings.lowerActive);
}

void LimitControls::limitExit(QLineEdit *field, QCheckBox *box, float &limit, bool &active)
{
    active = box->isChecked();
    Limits::Outcome outcome = Limits::evaluate(field->text());
    if (outcome.kind == Limits::Outcome::Refill) {
        // Setting the text runs this handler again for "0"; this run then
        // goes on with the text the field now holds.
        field->setText(QStringLiteral("0"));
        outcome = Limits::evaluate(field->text());
    }
    switch (outcome.kind) {
    case Limits::Outcome::Refill: // cannot happen twice: the field holds "0"
    case Limits::Outcome::SetLimit:
        limit = outcome.limit;
        break;
    case Limits::Outcome::TooLarge:
        // The check box's state counts at once, as the alarm reads it.
        emit limitsChanged(m_settings);
        messageSink().showMessage(QString::fromUtf8(Limits::kTooLargeMessage));
        // The new text runs this handler again and sets the limit 999999.
        field->setText(QString::fromLatin1(Limits::kTooLargeRefill));
        return;
    case Limits::Outcome::Invalid:
        messageSink().showError(invalidIntegerText(field->text()));
        // The limit stays; the face is still redrawn, since a click of the
        // check box may have switched the limit on or off.
        break;
    }
    emit limitsChanged(m_settings);
    emit faceChanged();
}

void LimitControls::SetmaxKeyPress(QChar &key)
{
    if (!Limits::keyAllowed(key))
        key = QChar();
}

bool LimitControls::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_Setmax && watched != m_SetMin))
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Shortcuts (copy, paste, undo), the cursor keys, Delete and the focus
    // keys are no typed characters and pass.
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        break;
    }
    const QString text = key->text();
    for (QChar c : text) {
        SetmaxKeyPress(c);
        if (c.isNull())
            return true;
    }
    return false;
}
