#pragma once

#include "chart/ChartToolBar.h"
#include "recording/ChartData.h"
#include "recording/ChartPageView.h"
#include "recording/ChartPager.h"

#include <QFrame>
#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <memory>

class QCPGraph;
class QCPLayer;
class ChartPlot;
class MeterSession;
class QCustomPlot;
class QMenu;
class RefreshThrottle;

// The trend chart Chtshow: the readings plotted over their sequence number
// in pages, as a filled area (Series2) or a plain line (Series1), with its
// own tool bar of controls on top. The points live in ChartData; the plot
// component only ever holds the page on show, so appending, following and
// paging cost the same at ten million points as at a hundred.
class TrendChart : public QFrame
{
    Q_OBJECT
public:
    // The chart's series list: what ShowSeries takes.
    static constexpr int Series2Index = 0; // area
    static constexpr int Series1Index = 1; // line

    // The "グラフ" menu's items, created by whoever owns the menu bar.
    using MenuActions = ChartMenuActions;

    explicit TrendChart(QWidget *parent = nullptr);
    ~TrendChart() override;

    // Connects the menu's items to the chart's commands; Fill follows BtFill.
    void bindMenu(const MenuActions &actions);
    // Creates the items (with their object names) in `menu` and binds them.
    MenuActions addMenuActions(QMenu *menu);
    // Takes the chart's steps of each reading's tail from the session, and
    // gives it FollowLastPage and BtFill, which the tail reads.
    void connectTo(MeterSession &session);

    // Hides every series, then shows the one at `index` of the series list.
    void ShowSeries(int index);
    // Clears the chart: each series keeps one sample point.
    void BtNewClick();
    void btFillClick();
    void FillClick();
    void BtFirstClick();
    void BTPreviousClick();
    void BtNextClick();
    void BTlastClick();
    // Every change of the text of Maxrecord.
    void MaxrecordExit();
    // Enlarges the chart over the window, or restores it (TbFd and TbSx).
    void TbFdClick();
    // BtSave and the menu's 保存: the picture is written by the file commands.
    void BtSaveClick();
    void ComboBox1Change();

    // The decoders' tail, per reading: Series1, the follow, Series2.
    void appendSeries1(double value);
    void appendSeries2(double value);
    // Moves to the last page and writes the page number into Bt10.
    std::int64_t followLastPage();
    void setLeftAxisRange(double minimum, double maximum);
    void setFollowLastPage(bool on);

    // Draws the chart, at the size of Chtshow, into a BMP file.
    bool saveBitmap(const QString &path);

    // Window resize with the chart enlarged: back to its saved bounds first.
    void restoreIfEnlarged();
    bool isEnlarged() const { return m_enlarged; }
    QRect savedChartBounds() const { return m_savedChartBounds; }

    // State, for the window and for tests.
    const ChartPager &pager() const { return m_pager; }
    const ChartData &data() const { return m_data; }
    int shownSeries() const { return m_shown; }
    // Points of the series on show (0 when none is).
    std::int64_t shownCount() const;
    bool fillChecked() const;
    double leftAxisMinimum() const { return m_leftMin; }
    double leftAxisMaximum() const { return m_leftMax; }
    QCustomPlot *plot() const;
    QCPGraph *seriesGraph(int index) const { return m_graphs[index]; }
    // Bytes held by the chart for its points (stored values and the page
    // handed to the plot component).
    std::size_t memoryBytes() const;
    // Redraws at once instead of at the next turn of the event loop.
    void refreshNow();
    // What holds new points to a redraw or two a second (tests step its clock).
    RefreshThrottle *redrawThrottle() const { return m_redraw; }

signals:
    void saveRequested();
    // The user moved off or back to the last page, or chose the series.
    void followChanged(bool followLastPage, bool areaSeries);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createPlot();
    void createControls();
    void append(int series, double value);
    void loadPage();
    void updateBaseline();
    void resetView();
    void showPagerState();
    void afterPagerCommand();
    void reportFollow();
    // What changed since the picture was drawn: only points of the series
    // (the axes, grid and walls stay as drawn), or anything else.
    enum class Change { Points, Layout };
    void scheduleReplot(Change change = Change::Layout);
    void replotPending();
    // Draws every layer now, and shows it at once or with the window's next
    // repaint; a pending redraw is dropped.
    void replotWhole(bool showAtOnce);

    ChartData m_data;
    ChartPager m_pager;
    ChartPageView m_view;
    int m_shown = Series2Index;
    double m_leftMin = -4100.0;
    double m_leftMax = 4100.0;

    // What the plot holds: the page starting at m_loadedStart of m_loadedSeries.
    std::int64_t m_loadedStart = -1;
    int m_loadedSeries = -1;

    bool m_enlarged = false;
    QRect m_savedChartBounds;
    bool m_refusingLargePageSize = false;
    QPoint m_pressPos;

    MenuActions m_menu;

    ChartPlot *m_plot = nullptr;
    // A live stream changes the chart many times a second; the picture
    // follows twice a second.
    RefreshThrottle *m_redraw = nullptr;
    static constexpr int kRedrawIntervalMs = 500;
    bool m_layoutChanged = true;
    // The series are drawn on a layer with a buffer of its own, so that new
    // points redraw that layer only.
    QCPLayer *m_seriesLayer = nullptr;
    std::array<QCPGraph *, ChartData::SeriesCount> m_graphs{};
    QCPGraph *m_baseline = nullptr;

    std::unique_ptr<ChartToolBar> m_tools;
};
