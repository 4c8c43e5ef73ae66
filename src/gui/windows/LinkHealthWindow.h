#pragma once

#include <QWidget>

class MeterSession;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class RefreshThrottle;

// 接続 > 回線の状態: what the link does, for whoever wants to know why a
// connected meter shows nothing. Non-modal; while shown it reads the
// session's snapshot at most twice a second. Its only action is the switch
// to the model the diagnosis names, which it offers to remember as the
// port's meter (デバイス設定), so the next run needs no switch.
class LinkHealthWindow : public QWidget
{
public:
    static constexpr int kRefreshMs = 500;
    static constexpr int kWidth = 460;

    explicit LinkHealthWindow(MeterSession &session, QWidget *parent = nullptr);

    // Reads the session now (the timer asks through the throttle).
    void refresh();
    QTimer *refreshTimer() const { return m_timer; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    MeterSession &m_session;
    QTimer *m_timer = nullptr;
    RefreshThrottle *m_throttle = nullptr;
    QLabel *m_device = nullptr;
    QLabel *m_state = nullptr;
    QLabel *m_bytes = nullptr;
    QLabel *m_frames = nullptr;
    QLabel *m_discarded = nullptr;
    QLabel *m_rate = nullptr;
    QLabel *m_age = nullptr;
    QLabel *m_captureCaption = nullptr;
    QLabel *m_capture = nullptr;
    QLabel *m_diagnosis = nullptr;
    QPushButton *m_switch = nullptr;
    QCheckBox *m_remember = nullptr;
};
