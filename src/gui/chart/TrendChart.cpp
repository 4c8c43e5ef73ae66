/*
 * Runs the trend chart: a framed panel holding a ChartPlot and the ChartToolBar, fed values by
 * MeterSession signals and paged by ChartPager. Every value is stored in m_data, and it is added
 * to the plotted graph through ChartPageView only when it lands on the loaded page of the shown
 * series. Paging and series changes reload the page through loadPage instead. Redraws go through a
 * RefreshThrottle: scheduleReplot notes whether the layout changed, and replotPending later
 * redraws either the whole plot or only the series layer. At most one series is visible: Series2
 * as an area filled down to a flat baseline graph, or Series1 as a line.
 */
#include "chart/TrendChart.h"

#include "acquisition/MeterSession.h"

#include "base/IntegerText.h"
#include "base/MessageSink.h"
#include "chart/ChartPictureFile.h"
#include "chart/ChartPlot.h"
#include "chart/ChartToolBar.h"
#include "base/RefreshThrottle.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include <qcustomplot.h>

#include <algorithm>
#include <vector>

namespace {

const QColor PanelColour(192, 221, 248);
const QColor LeftWallColour(255, 255, 128);
const QColor AxisLineColour(0, 64, 128);
const QColor AreaColour(255, 255, 128);
const QColor AreaLineColour(0, 128, 255);
const QColor LineColour(128, 255, 0);
// Pixel widths of the two wall bands. The axes are offset by the same amounts, so the walls fill
// exactly the gap between the axis rect and its axes.
constexpr int LeftWallSize = 11;
constexpr int BottomWallSize = 4;

// The value axis always has four minor ticks between major ticks.
class FourMinorTicks : public QCPAxisTicker
{
protected:
    int getSubTickCount(double) override { return 4; }
};

// The walls of the chart: a band along the value axis and one under the
// bottom axis, in the gap the axes leave by their offset.
class ChartWalls : public QCPLayerable
{
public:
    // Sits on the plot's "background" layer, so it is drawn beneath the grid, series and axes.
    ChartWalls(QCustomPlot *plot, QCPAxisRect *rect)
        : QCPLayerable(plot, QStringLiteral("background"))
        , m_rect(rect)
    {
    }

protected:
    // The walls are axis-aligned integer rectangles, so antialiasing stays off to keep their edges
    // sharp.
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override { painter->setAntialiasing(false); }
    // Reads the axis rect on every draw so the walls follow resizes. For example, a rect at left
    // 40, top 31, 200×150 gives a left band over x 29–39, y 31–184, running past the rect's bottom
    // to cover the corner, and a bottom band over x 40–239, y 181–184.
    void draw(QCPPainter *painter) override
    {
        const QRect r = m_rect->rect();
        painter->setPen(Qt::NoPen);
        painter->setBrush(LeftWallColour);
        painter->drawRect(QRect(r.left() - LeftWallSize, r.top(), LeftWallSize, r.height() + BottomWallSize));
        painter->setBrush(Qt::white);
        painter->drawRect(QRect(r.left(), r.bottom() + 1, r.width(), BottomWallSize));
    }

private:
    QCPAxisRect *m_rect;
};

} // namespace

// The order matters here. m_redraw must exist before ShowSeries, whose loadPage requests a redraw,
// and createPlot must run before it to create m_graphs and m_baseline. Starting on Series2 matches
// BtFill being checked at first.
TrendChart::TrendChart(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Chtshow"));
    setGeometry(292, 173, 320, 233);
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, PanelColour);
    setPalette(pal);

    // Redraw requests go to m_redraw, constructed with kRedrawIntervalMs, which later calls
    // replotPending.
    m_redraw = new RefreshThrottle(kRedrawIntervalMs, [this] { replotPending(); }, this);
    createPlot();
    createControls();
    m_data.clear();
    ShowSeries(Series2Index);
    showPagerState();
}

TrendChart::~TrendChart() = default;

void TrendChart::createPlot()
{
    m_plot = new ChartPlot(this);
    m_plot->setObjectName(QStringLiteral("ChtshowPlot"));
    m_plot->setGeometry(contentsRect());
    m_plot->setCursor(Qt::CrossCursor);
    // A redraw is painted with the rest of the window, not on its own at once.
    m_plot->setPlottingHint(QCP::phImmediateRefresh, false);
    // The series are drawn on the "main" layer. Buffered mode gives that layer its own paint
    // buffer, which replotLayer can redraw without redrawing the other layers.
    m_seriesLayer = m_plot->layer(QStringLiteral("main"));
    m_seriesLayer->setMode(QCPLayer::lmBuffered);

    QLinearGradient gradient(0, 0, 0, 1);
    // ObjectMode makes the 0–1 coordinates relative to the filled area, so the gradient runs from
    // top to bottom at any plot size.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, QColor(255, 255, 164));
    gradient.setColorAt(1, QColor(255, 221, 221));
    m_plot->setBackground(QBrush(gradient));
    m_plot->legend->setVisible(false);

    QCPAxisRect *rect = m_plot->axisRect();
    // The left and bottom margins follow the axis labels. The top margin is fixed at the tool
    // bar's height and the right one at 10 pixels, so plotting starts below the tool bar.
    rect->setAutoMargins(QCP::msLeft | QCP::msBottom);
    rect->setMargins(QMargins(0, ChartToolBar::Height, 10, 0));
    // No axis-rect brush, so the plot's gradient shows through.
    rect->setBackground(Qt::NoBrush);

    QCPAxis *left = m_plot->yAxis;
    left->setOffset(LeftWallSize);
    left->setTicker(QSharedPointer<QCPAxisTicker>(new FourMinorTicks));
    left->setBasePen(QPen(AxisLineColour, 1, Qt::DashLine));
    left->setTickLength(0, 3);
    left->setSubTickLength(0, 3);
    // The initial range is m_leftMin to m_leftMax, the same pair that resetView restores after a
    // zoom.
    left->setRange(m_leftMin, m_leftMax);
    left->setPadding(1);

    QCPAxis *bottom = m_plot->xAxis;
    bottom->setOffset(BottomWallSize);
    bottom->setTickLength(0, 3);
    bottom->setSubTickLength(0, 3);
    bottom->setPadding(1);
    bottom->ticker()->setTickCount(4);
    bottom->ticker()->setTickStepStrategy(QCPAxisTicker::tssReadability);

    new ChartWalls(m_plot, rect);

    // The series list: Series2 (area) first, Series1 (line) second. The
    // area is filled down to the bottom of the value axis through a flat
    // baseline of its own.
    m_graphs[Series2Index] = m_plot->addGraph();
    m_graphs[Series2Index]->setName(QStringLiteral("Series2"));
    m_graphs[Series2Index]->setPen(QPen(AreaLineColour, 1));
    m_graphs[Series2Index]->setBrush(AreaColour);
    m_graphs[Series1Index] = m_plot->addGraph();
    m_graphs[Series1Index]->setName(QStringLiteral("Series1"));
    m_graphs[Series1Index]->setPen(QPen(LineColour, 1));
    // An invisible graph that serves only as Series2's fill target. It is not in m_graphs, so
    // ShowSeries, loadPage and memoryBytes leave it alone.
    m_baseline = m_plot->addGraph();
    m_baseline->setPen(Qt::NoPen);
    m_baseline->setSelectable(QCP::stNone);
    m_graphs[Series2Index]->setChannelFillGraph(m_baseline);
    for (QCPGraph *graph : m_graphs) {
        graph->setLineStyle(QCPGraph::lsLine);
        graph->setScatterStyle(QCPScatterStyle::ssNone);
        graph->setSelectable(QCP::stNone);
        // Adaptive sampling thins a dense page down to what the plot's pixel width can show.
        graph->setAdaptiveSampling(true);
        // Crisp one-pixel lines in the series' own colours.
        graph->setAntialiased(false);
        graph->setAntialiasedFill(false);
    }
    // Any change of the value range, whether from a zoom, setLeftAxisRange or resetView, moves the
    // baseline to the new lower bound, so the fill always reaches the bottom of the axis.
    connect(left, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this] { updateBaseline(); });

    // Zoom by dragging a rectangle with the mouse, in one step. Dragging it
    // leftwards, or a double click, returns to the whole page.
    m_plot->setSelectionRectMode(QCP::srmZoom);
    // The press position is kept so the accepted selection can tell whether the drag went
    // leftwards.
    connect(m_plot, &QCustomPlot::mousePress, this, [this](QMouseEvent *event) { m_pressPos = event->pos(); });
    connect(m_plot->selectionRect(), &QCPSelectionRect::accepted, this, [this](const QRect &, QMouseEvent *event) {
        if (event->pos().x() < m_pressPos.x()) {
            resetView();
            scheduleReplot();
        }
    });
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent *) {
        resetView();
        scheduleReplot();
    });
}

void TrendChart::createControls()
{
    // The tool bar's widgets are created after m_plot, so as later siblings they lie above it.
    m_tools = std::make_unique<ChartToolBar>(this);
    connect(m_tools->BtFill, &QCheckBox::clicked, this, &TrendChart::btFillClick);
    connect(m_tools->Maxrecord, &QLineEdit::textChanged, this, &TrendChart::MaxrecordExit);
    connect(m_tools->BtNew, &QToolButton::clicked, this, &TrendChart::BtNewClick);
    connect(m_tools->BtSave, &QToolButton::clicked, this, &TrendChart::BtSaveClick);
    connect(m_tools->BtFirst, &QToolButton::clicked, this, &TrendChart::BtFirstClick);
    connect(m_tools->BTPrevious, &QToolButton::clicked, this, &TrendChart::BTPreviousClick);
    connect(m_tools->BtNext, &QToolButton::clicked, this, &TrendChart::BtNextClick);
    connect(m_tools->BTlast, &QToolButton::clicked, this, &TrendChart::BTlastClick);
    connect(m_tools->TbFd, &QToolButton::clicked, this, &TrendChart::TbFdClick);
    // TbFd and TbSx share one handler, and TbFdClick decides from m_enlarged which way to go.
    connect(m_tools->TbSx, &QToolButton::clicked, this, &TrendChart::TbFdClick);
    // activated fires only on a user's choice, so BtNewClick's setCurrentIndex does not call
    // ComboBox1Change.
    connect(m_tools->ComboBox1, &QComboBox::activated, this, &TrendChart::ComboBox1Change);
}

// Null actions are skipped, so a menu may supply only some items. Fill becomes checkable and
// starts in step with BtFill; btFillClick and FillClick keep the two in step after that. m_menu
// keeps the actions for those later updates.
void TrendChart::bindMenu(const MenuActions &actions)
{
    m_menu = actions;
    auto bind = [this](QAction *action, void (TrendChart::*handler)()) {
        if (action)
            connect(action, &QAction::triggered, this, handler);
    };
    bind(actions.First, &TrendChart::BtFirstClick);
    bind(actions.Previous, &TrendChart::BTPreviousClick);
    bind(actions.Next, &TrendChart::BtNextClick);
    bind(actions.Last, &TrendChart::BTlastClick);
    bind(actions.New, &TrendChart::BtNewClick);
    bind(actions.Save, &TrendChart::BtSaveClick);
    bind(actions.Fill, &TrendChart::FillClick);
    if (actions.Fill) {
        actions.Fill->setCheckable(true);
        actions.Fill->setChecked(fillChecked());
    }
}

TrendChart::MenuActions TrendChart::addMenuActions(QMenu *menu)
{
    const MenuActions actions = ChartToolBar::addMenuItems(menu);
    bindMenu(actions);
    return actions;
}

// The reportFollow call at the end hands the session the current follow and fill flags at once,
// instead of waiting for the next change.
void TrendChart::connectTo(MeterSession &session)
{
    connect(&session, &MeterSession::ShowSeries, this, &TrendChart::ShowSeries);
    connect(&session, &MeterSession::BtNewClick, this, &TrendChart::BtNewClick);
    connect(&session, &MeterSession::appendSeries1, this, &TrendChart::appendSeries1);
    connect(&session, &MeterSession::followLastPage, this, &TrendChart::followLastPage);
    connect(&session, &MeterSession::appendSeries2, this, &TrendChart::appendSeries2);
    connect(&session, &MeterSession::setLeftAxisRange, this, &TrendChart::setLeftAxisRange);
    connect(this, &TrendChart::followChanged, &session, &MeterSession::setChartFollow);
    reportFollow();
}

QCustomPlot *TrendChart::plot() const
{
    return m_plot;
}

bool TrendChart::fillChecked() const
{
    return m_tools->BtFill->isChecked();
}

std::int64_t TrendChart::shownCount() const
{
    // With no series shown (m_shown is -1), the pager is given zero points.
    return m_shown >= 0 ? m_data.count(m_shown) : 0;
}

// ------------------------------------------------------------------ series

void TrendChart::ShowSeries(int index)
{
    for (QCPGraph *graph : m_graphs)
        graph->setVisible(false);
    if (index >= 0 && index < ChartData::SeriesCount) {
        m_graphs[index]->setVisible(true);
        m_shown = index;
    } else {
        m_shown = -1;
    }
    loadPage();
}

// Empties the stored data and resets the combo box to its first item, then chooses the series from
// BtFill's state.
void TrendChart::BtNewClick()
{
    m_data.clear();
    m_tools->ComboBox1->setCurrentIndex(0);
    ShowSeries(Series2Index);
    ShowSeries(fillChecked() ? Series2Index : Series1Index);
}

// Reached from BtFill's clicked signal and also called directly by FillClick. It keeps the menu's
// Fill check in step, switches the series and sends the session the new fill flag.
void TrendChart::btFillClick()
{
    const bool fill = fillChecked();
    if (m_menu.Fill)
        m_menu.Fill->setChecked(fill);
    ShowSeries(fill ? Series2Index : Series1Index);
    reportFollow();
}

void TrendChart::FillClick()
{
    // Setting BtFill from the program counts as its click, as it does for
    // the user, so btFillClick runs in between.
    if (fillChecked()) {
        if (m_menu.Fill)
            m_menu.Fill->setChecked(false);
        m_tools->BtFill->setChecked(false);
        btFillClick();
        ShowSeries(Series1Index);
    } else {
        if (m_menu.Fill)
            m_menu.Fill->setChecked(true);
        m_tools->BtFill->setChecked(true);
        btFillClick();
        ShowSeries(Series2Index);
    }
}

void TrendChart::ComboBox1Change()
{
    ShowSeries(m_tools->ComboBox1->currentIndex());
}

// Stores every value, but plots it only when its series is shown and loaded, the loaded page still
// starts where the pager's does, and its index falls within that page. For example, with 100
// points per page starting at 200, point 250 is plotted and point 300 is only stored.
void TrendChart::append(int series, double value)
{
    // The value is stored and plotted as a float, not as the original double.
    const float v = static_cast<float>(value);
    m_data.append(series, v);
    if (series != m_shown || m_loadedSeries != series || m_loadedStart != m_pager.pageStart())
        return;
    const std::int64_t index = m_data.count(series) - 1;
    if (index >= m_loadedStart && index < m_loadedStart + m_pager.pointsPerPage()) {
        const ChartPageView::Update update = m_view.append(index, v);
        // m_view says which plotted points change. With update.replace set and a `from` of 7,
        // removeAfter(6.5) drops keys 7 and up and keeps 6 before the new points are added.
        QCPGraphDataContainer &plotted = *m_graphs[series]->data();
        // Keys are whole numbers; removeAfter keeps a point at exactly its key.
        if (update.replace)
            plotted.removeAfter(update.from - 0.5);
        for (int i = 0; i < update.count; ++i)
            plotted.add(QCPGraphData(update.points[i].key, update.points[i].value));
        // Only points changed, so the throttled redraw can repaint just the series layer.
        scheduleReplot(Change::Points);
    }
}

void TrendChart::appendSeries1(double value)
{
    append(Series1Index, value);
}

void TrendChart::appendSeries2(double value)
{
    append(Series2Index, value);
}

// Asks the pager to follow to the last page of the shown series' count, refreshes the label, and
// reloads only if the page start moved. It returns whatever the pager returns.
std::int64_t TrendChart::followLastPage()
{
    const std::int64_t page = m_pager.followToLastPage(shownCount());
    m_tools->showPageLabel(m_pager.label());
    if (m_pager.pageStart() != m_loadedStart)
        loadPage();
    return page;
}

void TrendChart::setFollowLastPage(bool on)
{
    m_pager.setFollowLastPage(on);
    reportFollow();
}

// Kept in m_leftMin and m_leftMax so that resetView comes back to this range after a zoom. Setting
// the range also moves the baseline through rangeChanged.
void TrendChart::setLeftAxisRange(double minimum, double maximum)
{
    m_leftMin = minimum;
    m_leftMax = maximum;
    m_plot->yAxis->setRange(minimum, maximum);
    scheduleReplot();
}

// ------------------------------------------------------------------ paging

void TrendChart::BtFirstClick()
{
    m_pager.first(shownCount());
    afterPagerCommand();
}

void TrendChart::BTPreviousClick()
{
    m_pager.previous(shownCount());
    afterPagerCommand();
}

void TrendChart::BtNextClick()
{
    m_pager.next(shownCount());
    afterPagerCommand();
}

void TrendChart::BTlastClick()
{
    m_pager.last(shownCount());
    afterPagerCommand();
}

// Updates the buttons first, then sends the follow state to the session, and reloads only when the
// page start changed, so a click that stays on the same page costs no reload.
void TrendChart::afterPagerCommand()
{
    showPagerState();
    reportFollow();
    if (m_pager.pageStart() != m_loadedStart)
        loadPage();
}

// Runs on every text change of the field, not only when focus leaves it. An accepted size changes
// the pager and reloads the page at once.
void TrendChart::MaxrecordExit()
{
    const QString text = m_tools->Maxrecord->text();
    const ChartPager::PageSizeInput input = ChartPager::readPageSizeText(text);
    switch (input.kind) {
    case ChartPager::PageSizeInput::Accepted:
        m_pager.setPointsPerPage(input.value, shownCount());
        loadPage();
        break;
    case ChartPager::PageSizeInput::NotANumber:
        // Shows an error and leaves both the text and the page size as they were.
        messageSink().showError(invalidIntegerText(text));
        break;
    case ChartPager::PageSizeInput::TooLarge:
        // The replacement text is itself too large; its own change must not
        // show the message a second time.
        if (m_refusingLargePageSize)
            break;
        messageSink().showMessage(input.message);
        m_refusingLargePageSize = true;
        m_tools->Maxrecord->setText(input.replacement);
        m_refusingLargePageSize = false;
        break;
    case ChartPager::PageSizeInput::TooSmall:
        messageSink().showMessage(input.message);
        m_tools->Maxrecord->setText(input.replacement);
        break;
    }
}

void TrendChart::showPagerState()
{
    m_tools->showPager(m_pager);
}

void TrendChart::reportFollow()
{
    emit followChanged(m_pager.followLastPage(), fillChecked());
}

// ------------------------------------------------------------------ plot data

void TrendChart::loadPage()
{
    const std::int64_t start = m_pager.pageStart();
    const int perPage = m_pager.pointsPerPage();
    for (int i = 0; i < ChartData::SeriesCount; ++i)
        if (i != m_shown)
            m_graphs[i]->data()->clear();
    if (m_shown >= 0) {
        const std::vector<ChartPageView::Point> view = m_view.load(m_data, m_shown, start, perPage);
        QVector<QCPGraphData> points(static_cast<qsizetype>(view.size()));
        for (qsizetype i = 0; i < points.size(); ++i)
            points[i] = QCPGraphData(view[static_cast<std::size_t>(i)].key, view[static_cast<std::size_t>(i)].value);
        // The true flag tells the container the points are already sorted by key.
        m_graphs[m_shown]->data()->set(points, true);
    }
    m_loadedStart = start;
    m_loadedSeries = m_shown;
    resetView();
    scheduleReplot();
}

void TrendChart::resetView()
{
    const double start = static_cast<double>(m_pager.pageStart());
    // The page spans pointsPerPage whole keys; for example, start 200 with 100 per page gives 200
    // to 299.
    m_plot->xAxis->setRange(start, start + m_pager.pointsPerPage() - 1);
    m_plot->yAxis->setRange(m_leftMin, m_leftMax);
    updateBaseline();
}

// Two points, at the page's first and last key, at the value axis's lower bound, so the area fill
// reaches the bottom whatever the current range.
void TrendChart::updateBaseline()
{
    const double start = static_cast<double>(m_pager.pageStart());
    const double base = m_plot->yAxis->range().lower;
    QVector<QCPGraphData> line{QCPGraphData(start, base),
                               QCPGraphData(start + m_pager.pointsPerPage() - 1, base)};
    m_baseline->data()->set(line, true);
}

// A layout change is remembered until replotPending runs, so a later points-only request cannot
// reduce it to a layer redraw.
void TrendChart::scheduleReplot(Change change)
{
    if (change == Change::Layout)
        m_layoutChanged = true;
    m_redraw->request();
}

// While hidden, m_layoutChanged stays set; showEvent's replotWhole then draws everything.
void TrendChart::replotPending()
{
    // A hidden chart is drawn when it shows again.
    if (!m_plot->isVisible())
        return;
    if (m_layoutChanged) {
        m_layoutChanged = false;
        m_plot->replot();
    } else {
        // Redraws the whole plot by itself when other buffers are stale.
        m_plot->replotLayer(m_seriesLayer);
    }
}

void TrendChart::refreshNow()
{
    replotWhole(true);
}

// A full replot covers both kinds of change, so the throttle is marked refreshed and
// m_layoutChanged is cleared. showAtOnce chooses between an immediate and a queued repaint.
void TrendChart::replotWhole(bool showAtOnce)
{
    m_redraw->refreshed();
    m_layoutChanged = false;
    m_plot->replot(showAtOnce ? QCustomPlot::rpImmediateRefresh : QCustomPlot::rpQueuedRefresh);
}

// Counts the stored data plus the plotted points of each series graph; the baseline's two points
// are left out.
std::size_t TrendChart::memoryBytes() const
{
    std::size_t bytes = m_data.memoryBytes();
    for (QCPGraph *graph : m_graphs)
        bytes += static_cast<std::size_t>(graph->data()->size()) * sizeof(QCPGraphData);
    return bytes;
}

// ------------------------------------------------------------------ size

void TrendChart::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The plot fills the contents rect, inside the frame's sunken border.
    m_plot->setGeometry(contentsRect());
}

void TrendChart::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // What changed while hidden is drawn before the first paint.
    replotWhole(false);
}

void TrendChart::TbFdClick()
{
    // Which of TbFd and TbSx is on show tells the state; the top coordinate
    // alone can mislead in a very small window.
    if (!m_enlarged) {
        m_tools->showEnlarged(true);
        m_savedChartBounds = geometry();
        m_enlarged = true;
        const QSize outer = window()->frameGeometry().size();
        // The enlarged size is taken from the window's frame size, and raise puts the chart above
        // its sibling widgets.
        setGeometry(2, 28, outer.width() - 12, outer.height() - 85);
        raise();
    } else {
        m_tools->showEnlarged(false);
        m_enlarged = false;
        setGeometry(m_savedChartBounds);
    }
}

void TrendChart::restoreIfEnlarged()
{
    // Since TbFdClick toggles, this call only ever undoes an enlargement.
    if (m_enlarged && y() < 100)
        TbFdClick();
}

void TrendChart::BtSaveClick()
{
    emit saveRequested();
}

bool TrendChart::saveBitmap(const QString &path)
{
    // The picture takes the frame's size rather than the plot's own.
    return saveChartPicture(m_plot, size(), path);
}
