#include "chart/TrendChart.h"

#include "acquisition/MeterSession.h"

#include "base/IntegerText.h"
#include "base/MessageSink.h"
#include "chart/ChartPlot.h"
#include "limits/DigitKeyFilter.h"
#include "base/RefreshThrottle.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QToolButton>

#include <qcustomplot.h>

#include <algorithm>
#include <vector>

namespace {

const QColor FieldColour(253, 233, 225);
const QColor PanelColour(192, 221, 248);
const QColor LeftWallColour(255, 255, 128);
const QColor AxisLineColour(0, 64, 128);
const QColor AreaColour(255, 255, 128);
const QColor AreaLineColour(0, 128, 255);
const QColor LineColour(128, 255, 0);
constexpr int LeftWallSize = 11;
constexpr int BottomWallSize = 4;
// Room above the plotting area for the chart's own tool bar.
constexpr int ToolBarHeight = 31;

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
    ChartWalls(QCustomPlot *plot, QCPAxisRect *rect)
        : QCPLayerable(plot, QStringLiteral("background"))
        , m_rect(rect)
    {
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override { painter->setAntialiasing(false); }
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

// The tool bar's glyphs, drawn here rather than shipped as pictures.
QIcon glyph(int size, const std::function<void(QPainter &)> &paint)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return QIcon(pixmap);
}

QIcon triangleGlyph(bool right, bool bar, bool doubled = false)
{
    return glyph(16, [=](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 64, 128));
        auto triangle = [&](qreal x) {
            QPolygonF t;
            if (right)
                t << QPointF(x, 3) << QPointF(x + 6, 8) << QPointF(x, 13);
            else
                t << QPointF(x + 6, 3) << QPointF(x, 8) << QPointF(x + 6, 13);
            p.drawPolygon(t);
        };
        if (bar)
            p.drawRect(right ? QRectF(11, 3, 2, 10) : QRectF(3, 3, 2, 10));
        if (doubled) {
            triangle(right ? 1 : 3);
        } else {
            triangle(right ? 5 : 5);
        }
        if (bar)
            triangle(right ? 4 : 6);
    });
}

QIcon clearGlyph()
{
    return glyph(16, [](QPainter &p) {
        p.setPen(QPen(QColor(64, 64, 64), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 1.5, 10, 13));
        p.setPen(QPen(QColor(0, 128, 255), 1));
        p.drawPolyline(QPolygonF() << QPointF(4, 11) << QPointF(6, 7) << QPointF(8, 9) << QPointF(11, 4));
        p.setPen(QPen(QColor(220, 0, 0), 2));
        p.drawLine(QPointF(8, 9), QPointF(14, 15));
        p.drawLine(QPointF(14, 9), QPointF(8, 15));
    });
}

QIcon saveGlyph()
{
    return glyph(16, [](QPainter &p) {
        p.setPen(QPen(QColor(0, 40, 90), 1));
        p.setBrush(QColor(40, 90, 170));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1, 1);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
    });
}

QIcon magnifierGlyph(bool enlarge)
{
    return glyph(20, [=](QPainter &p) {
        p.setPen(QPen(QColor(0, 64, 128), 2));
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(QRectF(2, 2, 11, 11));
        p.setPen(QPen(QColor(120, 70, 20), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 12), QPointF(18, 18));
        p.setPen(QPen(enlarge ? QColor(0, 140, 0) : QColor(200, 0, 0), 2));
        p.drawLine(QPointF(4.5, 7.5), QPointF(10.5, 7.5));
        if (enlarge)
            p.drawLine(QPointF(7.5, 4.5), QPointF(7.5, 10.5));
    });
}

QToolButton *toolButton(QWidget *parent, const char *name, const QRect &geometry, const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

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
    m_seriesLayer = m_plot->layer(QStringLiteral("main"));
    m_seriesLayer->setMode(QCPLayer::lmBuffered);

    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, QColor(255, 255, 164));
    gradient.setColorAt(1, QColor(255, 221, 221));
    m_plot->setBackground(QBrush(gradient));
    m_plot->legend->setVisible(false);

    QCPAxisRect *rect = m_plot->axisRect();
    rect->setAutoMargins(QCP::msLeft | QCP::msBottom);
    rect->setMargins(QMargins(0, ToolBarHeight, 10, 0));
    rect->setBackground(Qt::NoBrush);

    QCPAxis *left = m_plot->yAxis;
    left->setOffset(LeftWallSize);
    left->setTicker(QSharedPointer<QCPAxisTicker>(new FourMinorTicks));
    left->setBasePen(QPen(AxisLineColour, 1, Qt::DashLine));
    left->setTickLength(0, 3);
    left->setSubTickLength(0, 3);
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
    m_baseline = m_plot->addGraph();
    m_baseline->setPen(Qt::NoPen);
    m_baseline->setSelectable(QCP::stNone);
    m_graphs[Series2Index]->setChannelFillGraph(m_baseline);
    for (QCPGraph *graph : m_graphs) {
        graph->setLineStyle(QCPGraph::lsLine);
        graph->setScatterStyle(QCPScatterStyle::ssNone);
        graph->setSelectable(QCP::stNone);
        graph->setAdaptiveSampling(true);
        // Crisp one-pixel lines in the series' own colours.
        graph->setAntialiased(false);
        graph->setAntialiasedFill(false);
    }
    connect(left, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, [this] { updateBaseline(); });

    // Zoom by dragging a rectangle with the mouse, in one step. Dragging it
    // leftwards, or a double click, returns to the whole page.
    m_plot->setSelectionRectMode(QCP::srmZoom);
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
    auto fieldPalette = [](QWidget *w) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, FieldColour);
        pal.setColor(QPalette::Base, FieldColour);
        pal.setColor(QPalette::Button, FieldColour);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    };

    m_Bevel1 = new QFrame(this);
    m_Bevel1->setObjectName(QStringLiteral("Bevel1"));
    m_Bevel1->setGeometry(2, 2, 40, 20);
    m_Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    m_BtFill = new QCheckBox(QStringLiteral("フル"), this);
    m_BtFill->setObjectName(QStringLiteral("BtFill"));
    m_BtFill->setGeometry(5, 5, 44, 17);
    m_BtFill->setToolTip(QStringLiteral("Graphic Fill"));
    m_BtFill->setChecked(true);
    fieldPalette(m_BtFill);
    connect(m_BtFill, &QCheckBox::clicked, this, &TrendChart::btFillClick);

    m_Maxrecord = new QLineEdit(QStringLiteral("100"), this);
    m_Maxrecord->setObjectName(QStringLiteral("Maxrecord"));
    m_Maxrecord->setGeometry(48, 3, 41, 21);
    fieldPalette(m_Maxrecord);
    DigitKeyFilter::install(m_Maxrecord);
    connect(m_Maxrecord, &QLineEdit::textChanged, this, &TrendChart::MaxrecordExit);

    m_BtNew = toolButton(this, "BtNew", QRect(91, 3, 35, 21), QStringLiteral("記録消去"));
    m_BtNew->setIcon(clearGlyph());
    connect(m_BtNew, &QToolButton::clicked, this, &TrendChart::BtNewClick);

    // Linux has no drive C: the picture goes to the home directory, and the
    // hint names the real place.
    m_BtSave = toolButton(this, "BtSave", QRect(125, 3, 35, 21),
                          QDir::homePath() + QStringLiteral("/databmp.bmpに保存"));
    m_BtSave->setIcon(saveGlyph());
    connect(m_BtSave, &QToolButton::clicked, this, &TrendChart::BtSaveClick);

    m_BtFirst = toolButton(this, "BtFirst", QRect(163, 3, 25, 21), QStringLiteral("先頭"));
    m_BtFirst->setIcon(triangleGlyph(false, true));
    connect(m_BtFirst, &QToolButton::clicked, this, &TrendChart::BtFirstClick);

    m_BTPrevious = toolButton(this, "BTPrevious", QRect(187, 3, 25, 21), QStringLiteral("前へ"));
    m_BTPrevious->setIcon(triangleGlyph(false, false));
    connect(m_BTPrevious, &QToolButton::clicked, this, &TrendChart::BTPreviousClick);

    m_Bt10 = toolButton(this, "Bt10", QRect(211, 3, 25, 21), QStringLiteral("ページ数"));
    m_Bt10->setText(QStringLiteral("1"));
    QFont pageFont = m_Bt10->font();
    pageFont.setPixelSize(11);
    m_Bt10->setFont(pageFont);
    QPalette pagePalette = m_Bt10->palette();
    pagePalette.setColor(QPalette::ButtonText, Qt::blue);
    m_Bt10->setPalette(pagePalette);

    m_BtNext = toolButton(this, "BtNext", QRect(235, 3, 25, 21), QStringLiteral("次ぎ"));
    m_BtNext->setIcon(triangleGlyph(true, false));
    connect(m_BtNext, &QToolButton::clicked, this, &TrendChart::BtNextClick);

    m_BTlast = toolButton(this, "BTlast", QRect(259, 3, 25, 21), QStringLiteral("末尾"));
    m_BTlast->setIcon(triangleGlyph(true, true));
    connect(m_BTlast, &QToolButton::clicked, this, &TrendChart::BTlastClick);

    m_TbFd = toolButton(this, "TbFd", QRect(288, 3, 25, 25), QStringLiteral("グラフ拡大"));
    m_TbFd->setIcon(magnifierGlyph(true));
    m_TbFd->setIconSize(QSize(20, 20));
    connect(m_TbFd, &QToolButton::clicked, this, &TrendChart::TbFdClick);

    m_TbSx = toolButton(this, "TbSx", QRect(288, 3, 25, 25), QStringLiteral("戻る"));
    m_TbSx->setIcon(magnifierGlyph(false));
    m_TbSx->setIconSize(QSize(20, 20));
    m_TbSx->hide();
    connect(m_TbSx, &QToolButton::clicked, this, &TrendChart::TbFdClick);

    m_ComboBox1 = new QComboBox(this);
    m_ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    m_ComboBox1->addItems({QStringLiteral("atile"), QStringLiteral("btile")});
    m_ComboBox1->hide();
    connect(m_ComboBox1, &QComboBox::activated, this, &TrendChart::ComboBox1Change);
}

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
    auto item = [menu](const char *name, const QString &text) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    MenuActions actions;
    actions.First = item("First", QStringLiteral("先頭"));
    actions.Previous = item("Previous", QStringLiteral("前へ"));
    actions.Next = item("Next", QStringLiteral("次ぎ"));
    actions.Last = item("Last", QStringLiteral("末尾"));
    menu->addSeparator()->setObjectName(QStringLiteral("N1"));
    actions.New = item("New", QStringLiteral("新規"));
    actions.Save = item("Save", QStringLiteral("保存"));
    menu->addSeparator()->setObjectName(QStringLiteral("N2"));
    actions.Fill = item("Fill", QStringLiteral("データー数"));
    bindMenu(actions);
    return actions;
}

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
    return m_BtFill->isChecked();
}

std::int64_t TrendChart::shownCount() const
{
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

void TrendChart::BtNewClick()
{
    m_data.clear();
    m_ComboBox1->setCurrentIndex(0);
    ShowSeries(Series2Index);
    ShowSeries(fillChecked() ? Series2Index : Series1Index);
}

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
        m_BtFill->setChecked(false);
        btFillClick();
        ShowSeries(Series1Index);
    } else {
        if (m_menu.Fill)
            m_menu.Fill->setChecked(true);
        m_BtFill->setChecked(true);
        btFillClick();
        ShowSeries(Series2Index);
    }
}

void TrendChart::ComboBox1Change()
{
    ShowSeries(m_ComboBox1->currentIndex());
}

void TrendChart::append(int series, double value)
{
    const float v = static_cast<float>(value);
    m_data.append(series, v);
    if (series != m_shown || m_loadedSeries != series || m_loadedStart != m_pager.pageStart())
        return;
    const std::int64_t index = m_data.count(series) - 1;
    if (index >= m_loadedStart && index < m_loadedStart + m_pager.pointsPerPage()) {
        const ChartPageView::Update update = m_view.append(index, v);
        QCPGraphDataContainer &plotted = *m_graphs[series]->data();
        // Keys are whole numbers; removeAfter keeps a point at exactly its key.
        if (update.replace)
            plotted.removeAfter(update.from - 0.5);
        for (int i = 0; i < update.count; ++i)
            plotted.add(QCPGraphData(update.points[i].key, update.points[i].value));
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

std::int64_t TrendChart::followLastPage()
{
    const std::int64_t page = m_pager.followToLastPage(shownCount());
    m_Bt10->setText(QString::number(m_pager.label()));
    if (m_pager.pageStart() != m_loadedStart)
        loadPage();
    return page;
}

void TrendChart::setFollowLastPage(bool on)
{
    m_pager.setFollowLastPage(on);
    reportFollow();
}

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

void TrendChart::afterPagerCommand()
{
    showPagerState();
    reportFollow();
    if (m_pager.pageStart() != m_loadedStart)
        loadPage();
}

void TrendChart::MaxrecordExit()
{
    const QString text = m_Maxrecord->text();
    const ChartPager::PageSizeInput input = ChartPager::readPageSizeText(text);
    switch (input.kind) {
    case ChartPager::PageSizeInput::Accepted:
        m_pager.setPointsPerPage(input.value, shownCount());
        loadPage();
        break;
    case ChartPager::PageSizeInput::NotANumber:
        messageSink().showError(invalidIntegerText(text));
        break;
    case ChartPager::PageSizeInput::TooLarge:
        // The replacement text is itself too large; its own change must not
        // show the message a second time.
        if (m_refusingLargePageSize)
            break;
        messageSink().showMessage(input.message);
        m_refusingLargePageSize = true;
        m_Maxrecord->setText(input.replacement);
        m_refusingLargePageSize = false;
        break;
    case ChartPager::PageSizeInput::TooSmall:
        messageSink().showMessage(input.message);
        m_Maxrecord->setText(input.replacement);
        break;
    }
}

void TrendChart::showPagerState()
{
    const ChartPager::Buttons &b = m_pager.buttons();
    m_BtFirst->setEnabled(b.BtFirst);
    m_BTPrevious->setEnabled(b.BTPrevious);
    m_BtNext->setEnabled(b.BtNext);
    m_BTlast->setEnabled(b.BTlast);
    m_Bt10->setText(QString::number(m_pager.label()));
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
    m_plot->xAxis->setRange(start, start + m_pager.pointsPerPage() - 1);
    m_plot->yAxis->setRange(m_leftMin, m_leftMax);
    updateBaseline();
}

void TrendChart::updateBaseline()
{
    const double start = static_cast<double>(m_pager.pageStart());
    const double base = m_plot->yAxis->range().lower;
    QVector<QCPGraphData> line{QCPGraphData(start, base),
                               QCPGraphData(start + m_pager.pointsPerPage() - 1, base)};
    m_baseline->data()->set(line, true);
}

void TrendChart::scheduleReplot(Change change)
{
    if (change == Change::Layout)
        m_layoutChanged = true;
    m_redraw->request();
}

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

void TrendChart::replotWhole(bool showAtOnce)
{
    m_redraw->refreshed();
    m_layoutChanged = false;
    m_plot->replot(showAtOnce ? QCustomPlot::rpImmediateRefresh : QCustomPlot::rpQueuedRefresh);
}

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
        m_TbFd->hide();
        m_TbSx->show();
        m_savedChartBounds = geometry();
        m_enlarged = true;
        const QSize outer = window()->frameGeometry().size();
        setGeometry(2, 28, outer.width() - 12, outer.height() - 85);
        raise();
    } else {
        m_TbSx->hide();
        m_TbFd->show();
        m_enlarged = false;
        setGeometry(m_savedChartBounds);
    }
}

void TrendChart::restoreIfEnlarged()
{
    if (m_enlarged && y() < 100)
        TbFdClick();
}

void TrendChart::BtSaveClick()
{
    emit saveRequested();
}

bool TrendChart::saveBitmap(const QString &path)
{
    const QPixmap picture = m_plot->toPixmap(width(), height());
    if (picture.isNull())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!picture.save(&file, "BMP")) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
