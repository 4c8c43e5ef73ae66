#pragma once

#include <QWidget>

#include <cstdint>

class MeasurementStatistics;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

// The window "統計" (記録 > 統計): the statistics of the span since the last
// change of unit or range beside those of the whole log, one column per
// unit. Not modal: it stays open beside the main window and follows the
// readings, redrawn at most twice a second and only when a figure changed.
// The texts come from StatisticsTable; this only shows them.
class StatisticsWindow : public QWidget
{
public:
    static constexpr int kRefreshMs = 500;

    explicit StatisticsWindow(const MeasurementStatistics &statistics, QWidget *parent = nullptr);

    // The refresh timer's handler (tests call it directly).
    void refresh();
    // The copy button: the figures as tab-separated text on the clipboard.
    void BtCopyClick();

    QTableWidget *figures() const { return m_figures; }
    QProgressBar *progress() const { return m_progress; }
    QLabel *note() const { return m_note; }
    QPushButton *copyButton() const { return m_copy; }
    QTimer *refreshTimer() const { return m_timer; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    const MeasurementStatistics &m_statistics;
    QTableWidget *m_figures = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_copy = nullptr;
    QTimer *m_timer = nullptr;
    bool m_drawn = false;
    std::uint64_t m_drawnRevision = 0;
    std::int64_t m_drawnProgress = -1;
    int m_drawnColumns = 0;
};
