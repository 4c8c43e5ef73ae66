/*
 * Builds and runs the program's main window. It sets up fixed-position controls on a coloured
 * client widget, menus, a port selector, the log grid and min/max labels, and then the scale,
 * chart, file, link, log, statistics and link-health parts, all wired to one MeterSession and one
 * Recorder. The window either borrows the session and recorder or owns them through
 * OwnedWindowModel. build creates everything in a set order and ends in FormCreate, which opens
 * the log table and applies the checked model boxes. Each change of outer frame size reruns the
 * resizeLayout rules. Connect and disconnect keep the menus, panels and ConnectionControl in step,
 * and closing goes through BtExit1Click or endBySignal.
 */
#include "TFCOMM.h"

#include "widgets/ClickPanel.h"
#include "dialogs/DeviceSetupDialog.h"
#include "widgets/LevelBar.h"
#include "log/LogGrid.h"
#include "base/MessageSink.h"
#include "acquisition/MeterSession.h"
#include "scale/AnalogScale.h"
#include "chart/TrendChart.h"
#include "recording/MeasurementLog.h"
#include "recording/Recorder.h"
#include "store/LogTable.h"
#include "acquisition/ModelVariant.h"
#include "app/ResizeRules.h"
#include "widgets/WindowIcons.h"
#include "panel/LcdGlyphs.h"
#include "panel/LcdPanel.h"
#include "files/FileCommands.h"
#include "protocol/ProtocolRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

const QColor kWindowColor(192, 221, 248);
const QColor kTopPanelColor(0, 128, 255);

// Fonts take a pixel size, matching the controls' fixed pixel geometry rather than a point size
// that scales with the screen's resolution.
QFont pixelFont(const QString &family, int pixels, bool bold = false, bool italic = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// The port panels' captions in the symbol font and what they read as.
const char *const kPortCaptions[4] = {"COM /", "COM ,", "COM <", "COM >"};

} // namespace

// Each action gets an object name, so it can be looked up by that name with findChild.
QAction *TFCOMM::addItem(QMenu *menu, const char *objectName, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(objectName));
    return action;
}

QAction *TFCOMM::addSeparator(QMenu *menu, const char *objectName)
{
    QAction *separator = menu->addSeparator();
    separator->setObjectName(QLatin1String(objectName));
    return separator;
}

// show comes first, because a hidden window cannot be raised or take the focus.
void TFCOMM::bringToFront(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

// The caller keeps ownership of the session and the recorder; both must outlive the window.
TFCOMM::TFCOMM(MeterSession &session, Recorder &recorder, Options options, QWidget *parent)
    : QMainWindow(parent), m_options(std::move(options)), m_session(&session), m_recorder(&recorder)
{
    build();
}

void TFCOMM::placeBeside(QWidget *window) const
{
    QScreen *screen = this->screen();
    // Without a screen the window stays where it is.
    if (!screen)
        return;
    // The new window's frame is unknown until the window manager has framed
    // it: taken to be as thick as this window's.
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    // Example: a frame with a 30 px title bar and 1 px borders gives margins of 1, 30, 1 and 1, so
    // a 400 by 300 window is placed as a 402 by 331 frame.
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    // A window that has never been resized takes its size hint first, so its size is meaningful.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QSize outer = window->size().grownBy(margins);
    // move() places a window's frame, decorations included.
    window->move(besideWindow(frame, outer, screen->availableGeometry()));
}

TFCOMM::TFCOMM(Options options, QWidget *parent)
    : TFCOMM(makeWindowModel(), std::move(options), parent)
{
}

// Bases are built before members, so owned already holds the model when m_session and m_recorder
// take its raw pointers. Those pointers stay valid for the window's whole life.
TFCOMM::TFCOMM(WindowModel own, Options options, QWidget *parent)
    : OwnedWindowModel{std::move(own)}
    , QMainWindow(parent)
    , m_options(std::move(options))
    , m_session(owned.session.get())
    , m_recorder(owned.recorder.get())
{
    build();
}

// The order matters. The menus must exist before createControls, whose applyPortSelection checks
// the port items. The timers start before the window shows, and FormCreate runs last, when every
// control it reads is in place.
void TFCOMM::build()
{
    setObjectName(QStringLiteral("TFCOMM"));
    // Minimise only: the title bar offers no close box where the window
    // manager honours the hint; closing it anyway ends the program as "閉じる".
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowMinimizeButtonHint);
    setWindowIcon(WindowIcons::programIcon());
    // Stays empty until walkModelBoxes sets a checked model's title.
    setWindowTitle(QString());

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    m_client->setAutoFillBackground(true);
    QPalette pal = m_client->palette();
    pal.setColor(QPalette::Window, kWindowColor);
    m_client->setPalette(pal);
    m_client->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11, true));
    m_client->setMinimumSize(1, 1);
    setCentralWidget(m_client);

    createMenus();
    setupLink();
    createControls();
    setupLog();
    setupStatistics();
    setupLinkHealth();

    // Every 100 ms the session's data-alive tick is polled. Every second the log's recording timer
    // runs directly on the MeasurementLog, not through the window.
    m_ConTimer = new QTimer(this);
    m_ConTimer->setObjectName(QStringLiteral("ConTimer"));
    m_ConTimer->setInterval(100);
    connect(m_ConTimer, &QTimer::timeout, this, &TFCOMM::ConTimerTimer);
    m_ConTimer->start();
    m_Trecord = new QTimer(this);
    m_Trecord->setObjectName(QStringLiteral("Trecord"));
    m_Trecord->setInterval(1000);
    connect(m_Trecord, &QTimer::timeout, &m_recorder->log(), &MeasurementLog::TrecordTimer);
    m_Trecord->start();

    // The size is the client area plus the menu bar's height, since the menu bar sits above the
    // central widget.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    FormCreate();
}

// ---------------------------------------------------------------- layout

void TFCOMM::createControls()
{
    // All four port panels share one rectangle, and applyPortSelection keeps only the chosen
    // port's panel visible. A click on it selects the next port, in the order
    // ConnectionControl::portAfter gives.
    QWidget *c = m_client;

    // The port selector: four panels at one place, the chosen port's shown.
    for (int i = 0; i < 4; ++i) {
        auto *panel = new ClickPanel(QStringLiteral("BtCOM%1").arg(i + 1),
                                     QString::fromLatin1(kPortCaptions[i]), c);
        panel->setDisplayText(QStringLiteral("COM%1").arg(i + 1));
        panel->setGeometry(5, 2, 84, 26);
        QFont font = LcdGlyphs::letteringFont(19, true);
        font.setItalic(true);
        panel->setFont(font);
        panel->setColors(Qt::yellow, kTopPanelColor);
        panel->setRaised(false);
        panel->setToolTip(QString());
        // Clicking the visible panel steps to the next port.
        connect(panel, &ClickPanel::clicked, this,
                [this, i] { selectPort(ConnectionControl::portAfter(i + 1)); });
        m_BtCOM[i] = panel;
    }

    const QFont topFont = pixelFont(QStringLiteral("ＭＳ Ｐゴシック"), 17, true, true);
    // The connect and disconnect panels share one place. Only one of them is shown at a time;
    // BTCon1Click and BtDiscon1Click swap them.
    auto topPanel = [&](const char *name, const QString &caption, int left, int width) {
        auto *panel = new ClickPanel(QLatin1String(name), caption, c);
        panel->setGeometry(left, 2, width, 26);
        panel->setFont(topFont);
        panel->setColors(Qt::yellow, kTopPanelColor);
        panel->setRaised(true);
        return panel;
    };
    m_BTCon = topPanel("BTCon", QStringLiteral("接続"), 448, 81);
    m_BtDiscon = topPanel("BtDiscon", QStringLiteral("切断"), 448, 81);
    m_BtExit = topPanel("BtExit", QStringLiteral("閉じる"), 544, 65);
    connect(m_BTCon, &ClickPanel::clicked, this, &TFCOMM::BTCon1Click);
    connect(m_BtDiscon, &ClickPanel::clicked, this, &TFCOMM::BtDiscon1Click);
    connect(m_BtExit, &ClickPanel::clicked, this, &TFCOMM::BtExit1Click);

    m_Panel1 = new LcdPanel(c);

    m_PBar2 = new LevelBar(c);
    m_PBar2->setObjectName(QStringLiteral("PBar2"));
    m_PBar2->setGeometry(3, 161, 283, 12);
    // Starts at 30 on a 0..40 scale until the session moves it through setBarPosition.
    m_PBar2->setRange(0, 40);
    m_PBar2->setValue(30);
    m_PBar2->setTextVisible(false);
    // The first two digits reach 99 while the bar ends at 40: the bar fills
    // up like a meter's, where QProgressBar would ignore the value and freeze.
    connect(m_session, &MeterSession::setBarPosition, m_PBar2, &LevelBar::setLevel);

    m_Panel3 = new QFrame(c);
    m_Panel3->setObjectName(QStringLiteral("Panel3"));
    m_Panel3->setGeometry(3, 177, 283, 56);
    m_Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_Panel3->setAutoFillBackground(true);
    QPalette pal3 = m_Panel3->palette();
    pal3.setColor(QPalette::Window, QColor(0xA5, 0xC4, 0xD1));
    m_Panel3->setPalette(pal3);

    auto label = [&](const char *name, const QString &caption, int left, int top, const QFont &font) {
        // The labels belong to Panel3, so their positions are measured inside it.
        auto *l = new QLabel(caption, m_Panel3);
        l->setObjectName(QLatin1String(name));
        l->setFont(font);
        l->move(left, top);
        l->adjustSize();
        return l;
    };
    const QFont uiFont = pixelFont(QStringLiteral("Noto Sans CJK JP"), 13, true);
    label("Label11", QStringLiteral("最小:"), 8, 9, uiFont);
    label("Label12", QStringLiteral("最大:"), 8, 29, uiFont);
    const QFont valueFont = pixelFont(QStringLiteral("Arial"), 14, false, true);
    m_MinText = label("MinText", QStringLiteral("4001"), 48, 9, valueFont);
    m_MaxText = label("MaxText", QStringLiteral("-4001"), 48, 29, valueFont);
    const QFont unitFont = LcdGlyphs::letteringFont(14, false);
    m_MinTextU = label("MinTextU", LcdGlyphs::unitScreenText(QStringLiteral("*")), 96, 9, unitFont);
    m_MaxTextU = label("MaxTextU", LcdGlyphs::unitScreenText(QStringLiteral("*")), 96, 29, unitFont);
    // All four labels get the same 46 px width and stay hidden until the first connect shows them.
    for (QLabel *l : {m_MinText, m_MaxText, m_MinTextU, m_MaxTextU}) {
        l->resize(46, l->height());
        // Filled with the panel's colour, a new minimum or maximum repaints
        // the label alone, not the panel and its frame beneath.
        l->setAutoFillBackground(true);
        l->hide();
    }

    createLogControls();

    m_DBGrid1 = new LogGrid(c);

    m_Memo1 = new QPlainTextEdit(c);
    m_Memo1->setObjectName(QStringLiteral("Memo1"));
    m_Memo1->setGeometry(16, 359, 305, 41);
    m_Memo1->setReadOnly(true);
    m_Memo1->hide();

    auto *speedButton1 = new QToolButton(c);
    speedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    speedButton1->setGeometry(512, 255, 30, 25);
    speedButton1->setEnabled(false);
    speedButton1->hide();

    createModelBoxes();

    // Stored start state: COM1 chosen, "接続" shown.
    m_BtDiscon->hide();
    applyPortSelection();

    setupScale();
    setupChart();
    setupFiles();
}

void TFCOMM::createLogControls()
{
    QWidget *c = m_client;
    m_RepeatSet = new QCheckBox(QStringLiteral("連続"), c);
    m_RepeatSet->setObjectName(QStringLiteral("RepeatSet"));
    m_RepeatSet->setToolTip(QStringLiteral("Repeage Record"));
    m_RepeatSet->setGeometry(6, 234, 50, 19);
    m_RepeatSet->setChecked(true);

    m_RecordSI = new QCheckBox(QStringLiteral("サンプリング           'S"), c);
    m_RecordSI->setObjectName(QStringLiteral("RecordSI"));
    m_RecordSI->setGeometry(58, 234, 140, 19);

    // The interval field covers the blank run of the check box's caption.
    QStyleOptionButton option;
    option.initFrom(m_RecordSI);
    option.text = m_RecordSI->text();
    // Example: a check box at x 58 whose text starts 20 px in gives textLeft 78. If the word
    // measures 72 px, and the word with its spaces 110 px, the field spans 152 to 186, which is 34
    // px wide; it is never narrower than 22 px.
    const int textLeft = m_RecordSI->x()
                         + style()->subElementRect(QStyle::SE_CheckBoxContents, &option, m_RecordSI).left();
    const QFontMetrics fm(m_RecordSI->font());
    const int fieldLeft = textLeft + fm.horizontalAdvance(QStringLiteral("サンプリング")) + 2;
    const int fieldRight = textLeft + fm.horizontalAdvance(QStringLiteral("サンプリング           ")) - 2;
    m_RecordSITime = new QLineEdit(QStringLiteral("10"), c);
    m_RecordSITime->setObjectName(QStringLiteral("RecordSITime"));
    m_RecordSITime->setGeometry(fieldLeft, 233, qMax(22, fieldRight - fieldLeft), 20);
    m_RecordSITime->setFrame(true);
    m_RecordSITime->setAlignment(Qt::AlignRight);
    QPalette pal = m_RecordSITime->palette();
    pal.setColor(QPalette::Base, QColor(253, 233, 225));
    m_RecordSITime->setPalette(pal);
    // The check box's caption runs on after the field ("'S").
    m_RecordSI->setMinimumWidth(m_RecordSI->sizeHint().width());
    // Widened to its size hint where 140 px is too narrow, so the text after the field is not
    // clipped.
    m_RecordSI->resize(qMax(m_RecordSI->width(), m_RecordSI->sizeHint().width()), 19);

    auto tool = [&](const char *name, const QString &hint, int left, const QIcon &icon) {
        auto *b = new QToolButton(c);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setIcon(icon);
        b->setAutoRaise(true);
        // The four buttons sit edge to edge, 22 px apart, starting at x 200.
        b->setGeometry(left, 234, 22, 20);
        return b;
    };
    m_RecordNew = tool("RecordNew", QStringLiteral("新規"), 200, WindowIcons::newLog());
    m_OpenDataFiles = tool("OpenDataFiles", QStringLiteral("開く"), 222, WindowIcons::openFile());
    m_saveas = tool("saveas", QStringLiteral("保存"), 244, WindowIcons::saveFile());
    m_BtPrint = tool("BtPrint", QStringLiteral("印刷プレビュー"), 266, WindowIcons::printPreview());
}

void TFCOMM::createModelBoxes()
{
    // The boxes are never shown: hidden and 30 by 2 px, they only hold the checked state taken
    // from the model option, which walkModelBoxes and the session read.
    for (int i = 0; i < kModelBoxCount; ++i) {
        const ModelBoxInfo &info = modelBoxInfo(static_cast<ModelBox>(i));
        auto *box = new QCheckBox(QString::fromUtf8(info.caption), m_client);
        box->setObjectName(QLatin1String(info.name));
        box->setGeometry(300 + i * 30, 0, 30, 2);
        box->setChecked(m_options.model.isChecked(static_cast<ModelBox>(i)));
        box->hide();
        m_modelBoxes[i] = box;
    }
    // The decoders read two of the boxes on every frame.
    m_session->setModelFlags(m_modelBoxes[static_cast<int>(ModelBox::IFRendo)]->isChecked(),
                             m_modelBoxes[static_cast<int>(ModelBox::IFPardo)]->isChecked());
}

void TFCOMM::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    m_ComSetup1 = bar->addMenu(QStringLiteral("ポート"));
    m_ComSetup1->setObjectName(QStringLiteral("ComSetup1"));
    const char *const comNames[4] = {"COM11", "COM21", "COM31", "COM41"};
    for (int i = 0; i < 4; ++i) {
        m_COMmenu[i] = addItem(m_ComSetup1, comNames[i], QStringLiteral("COM%1").arg(i + 1));
        m_COMmenu[i]->setCheckable(true);
        connect(m_COMmenu[i], &QAction::triggered, this, [this, i] { selectPort(i + 1); });
    }
    // COM1 starts checked; applyPortSelection keeps the items in step with the chosen port from
    // then on.
    m_COMmenu[0]->setChecked(true);
    // Below the stored items: a real device for a port, without --port.
    addSeparator(m_ComSetup1, "NDeviceSetup");
    m_DeviceSetup1 = addItem(m_ComSetup1, "DeviceSetup1", QStringLiteral("デバイス設定..."));
    connect(m_DeviceSetup1, &QAction::triggered, this, &TFCOMM::openDeviceSetup);

    m_Connect1 = bar->addMenu(QStringLiteral("接続"));
    m_Connect1->setObjectName(QStringLiteral("Connect1"));
    m_START1 = addItem(m_Connect1, "START1", QStringLiteral("スタート"));
    m_STOP1 = addItem(m_Connect1, "STOP1", QStringLiteral("ストップ"));
    // Start is disabled while connected and Stop while disconnected; BTCon1Click and
    // BtDiscon1Click swap both.
    m_START1->setCheckable(true);
    m_STOP1->setCheckable(true);
    m_STOP1->setEnabled(false);
    connect(m_START1, &QAction::triggered, this, &TFCOMM::BTCon1Click);
    connect(m_STOP1, &QAction::triggered, this, &TFCOMM::BtDiscon1Click);

    // The chart's menu: its actions are connected by the chart's wiring.
    m_Graphic = bar->addMenu(QStringLiteral("グラフ"));
    m_Graphic->setObjectName(QStringLiteral("Graphic"));
    m_First = addItem(m_Graphic, "First", QStringLiteral("先頭"));
    m_Previous = addItem(m_Graphic, "Previous", QStringLiteral("前へ"));
    m_Next = addItem(m_Graphic, "Next", QStringLiteral("次ぎ"));
    m_Last = addItem(m_Graphic, "Last", QStringLiteral("末尾"));
    addSeparator(m_Graphic, "N1");
    m_New = addItem(m_Graphic, "New", QStringLiteral("新規"));
    m_Save = addItem(m_Graphic, "Save", QStringLiteral("保存"));
    addSeparator(m_Graphic, "N2");
    m_Fill = addItem(m_Graphic, "Fill", QStringLiteral("データー数"));
    m_Fill->setCheckable(true);
    m_Fill->setChecked(true);

    m_Record1 = bar->addMenu(QStringLiteral("記録"));
    m_Record1->setObjectName(QStringLiteral("Record1"));
    m_New1 = addItem(m_Record1, "New1", QStringLiteral("記録消去"));
    m_Save1 = addItem(m_Record1, "Save1", QStringLiteral("保存"));
    addSeparator(m_Record1, "N3");
    // The record limits, as the log has them.
    static_assert(MeasurementLog::RecordLimitItemCount == std::tuple_size_v<decltype(m_recordLimitItems)>);
    const MeasurementLog &log = m_recorder->log();
    // Each item starts from the log's check state and hands its index to checkRecordLimit.
    for (int i = 0; i < MeasurementLog::RecordLimitItemCount; ++i) {
        const auto limit = static_cast<MeasurementLog::RecordLimitItem>(i);
        const MeasurementLog::RecordLimitEntry &entry = MeasurementLog::recordLimitEntry(limit);
        QAction *item = addItem(m_Record1, entry.objectName, QString::fromUtf8(entry.caption));
        item->setCheckable(true);
        item->setChecked(log.isRecordLimitChecked(limit));
        connect(item, &QAction::triggered, this, [this, i] { checkRecordLimit(i); });
        m_recordLimitItems[i] = item;
    }

    // "閉じる" is a menu without items: choosing it closes the program.
    m_EXIT1 = bar->addAction(QStringLiteral("閉じる"));
    m_EXIT1->setObjectName(QStringLiteral("EXIT1"));
    connect(m_EXIT1, &QAction::triggered, this, &TFCOMM::BtExit1Click);
}

// ---------------------------------------------------------------- start-up and exit

void TFCOMM::FormCreate()
{
    // The reading state is reset before anything else, even when the log table then fails to open.
    m_session->resetReadingState();

    // Without the log table start-up goes no further: the window opens, but
    // no frame handler is assigned and the title stays empty.
    if (!openLogTable())
        return;

    m_scale->KDsetup();
    m_scale->KDrun(400);

    m_recorder->resetCounters();
    resetChart();

    // After the resets, the checked boxes set the title and the frame handler. A --model id that
    // no box stands for is applied after them, so its setup comes last.
    walkModelBoxes();
    // --model ID of a meter no box stands for.
    if (!m_options.modelId.isEmpty())
        if (const MeterModel *model = ProtocolRegistry::instance().model(m_options.modelId.toStdString()))
            useMeter(*model);
}

void TFCOMM::walkModelBoxes()
{
    for (int i = 0; i < kModelBoxCount; ++i) {
        const ModelBoxInfo &info = modelBoxInfo(static_cast<ModelBox>(i));
        // Unchecked boxes and boxes of family 0 are skipped. When several boxes are checked, each
        // one's title and handler are set in turn, and the last one's title stays.
        if (!m_modelBoxes[i]->isChecked() || info.family == 0)
            continue;
        setWindowTitle(QString::fromUtf8(info.title));
        assignFrameHandler(info.family, info.raisesSpeed);
    }
}

void TFCOMM::FormResize()
{
    const QSize outer = frameGeometry().size();
    // Recorded first, so event() lays the window out again only when the outer size differs from
    // this one.
    m_laidOutFor = outer;
    // Before the resize rules: an enlarged chart goes back to SavedChartBounds.
    m_chart->restoreIfEnlarged();
    const ResizeLayout l = resizeLayout(outer.width(), outer.height());
    m_BtExit->move(l.BtExitLeft, m_BtExit->y());
    m_BTCon->move(l.BTConLeft, m_BTCon->y());
    m_BtDiscon->move(l.BTConLeft, m_BtDiscon->y());
    // qMax keeps sizes from going negative in a small window: an outer height of 300 gives a grid
    // height of -11, which is held at 0.
    m_DBGrid1->resize(m_DBGrid1->width(), qMax(0, l.DBGrid1Height));
    // Widths are set before heights, and each resize keeps the other dimension. The chart, KD and
    // KD2 are skipped while they do not exist.
    if (m_Chtshow)
        m_Chtshow->resize(qMax(0, l.ChtshowWidth), m_Chtshow->height());
    if (m_KD)
        m_KD->resize(qMax(0, l.KDWidth), m_KD->height());
    if (m_KD2)
        m_KD2->resize(qMax(0, l.KD2Width), m_KD2->height());
    if (m_KD)
        m_KD->resize(m_KD->width(), qMax(0, l.KDHeight));
    if (m_KD2)
        m_KD2->resize(m_KD2->width(), qMax(0, l.KD2Height));
    if (m_Chtshow) {
        m_Chtshow->resize(m_Chtshow->width(), qMax(0, l.ChtshowHeight));
        m_Chtshow->move(m_Chtshow->x(), l.ChtshowTop);
    }
}

void TFCOMM::BtExit1Click()
{
    // Cancelling the question about the unsaved run leaves everything as it was, with m_closing
    // still false.
    if (!fileCommands().confirmDiscardingRun())
        return;
    closeLogTable();
    // Set before quit, so the closeEvent that follows accepts without asking again.
    m_closing = true;
    QCoreApplication::quit();
}

void TFCOMM::endBySignal(int signal)
{
    LogTable &table = m_recorder->table();
    // No question is asked here. The run file is kept, and a failure to keep it is reported on
    // standard error; the exit goes ahead either way.
    if (!table.keepRunFile())
        std::fprintf(stderr, "dmmlink: %s\n", table.lastError().toLocal8Bit().constData());
    m_closing = true;
    // The exit status is 128 plus the signal number, as shells report a signal: SIGTERM (15) gives
    // 143.
    QCoreApplication::exit(128 + signal);
}

bool TFCOMM::event(QEvent *event)
{
    // The base class handles the event first and its result is returned unchanged; the layout
    // check is only added after it.
    const bool result = QMainWindow::event(event);
    // The rules work on the outer size, which the window manager's frame
    // changes too (it arrives after the first resize), so a move or a show
    // that changes it lays the window out again.
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
        // Compared with the size of the last layout, so repeated events at the same size cost
        // nothing.
        if (frameGeometry().size() != m_laidOutFor)
            FormResize();
        break;
    default:
        break;
    }
    return result;
}

// m_closing is already set when the close follows the close panel, the close menu or endBySignal,
// so no second question is asked.
void TFCOMM::closeEvent(QCloseEvent *event)
{
    // Closed by the window manager (Alt+F4): the program ends as after "閉じる".
    if (!m_closing)
        BtExit1Click();
    // キャンセル in the question about unsaved rows: the program goes on.
    if (m_closing)
        event->accept();
    else
        event->ignore();
}

// ---------------------------------------------------------------- connection control

void TFCOMM::selectPort(int port)
{
    // ConnectionControl gets the request first. The menu, the panels and the session then follow
    // its port, not the argument.
    m_connection.selectPort(port);
    applyPortSelection();
    m_session->selectPort(m_connection.port());
}

void TFCOMM::applyPortSelection()
{
    const int selected = m_connection.port();
    for (int i = 0; i < 4; ++i) {
        // Only the chosen port's menu item is checked, and only its panel is visible.
        m_COMmenu[i]->setChecked(i + 1 == selected);
        m_BtCOM[i]->setVisible(i + 1 == selected);
    }
}

void TFCOMM::BTCon1Click()
{
    // The port menu is disabled while connected, so the device cannot change under an open port.
    m_ComSetup1->menuAction()->setEnabled(false);
    m_START1->setChecked(true);
    m_START1->setEnabled(false);
    m_STOP1->setEnabled(true);
    m_STOP1->setChecked(false);
    // The chosen port's meter settings are applied before the session opens the port.
    applyPortMeter();
    m_session->connectPort();
    m_BTCon->hide();
    m_BtDiscon->show();
    // The port panels are disabled while connected. The min and max labels appear at the first
    // connect and are not hidden again by a disconnect.
    for (ClickPanel *panel : m_BtCOM)
        panel->setEnabled(false);
    for (QLabel *l : {m_MinText, m_MinTextU, m_MaxText, m_MaxTextU})
        l->show();
    // ConnectionControl learns of the connection only after the session has opened the port.
    m_connection.setConnected(true);
}

void TFCOMM::BtDiscon1Click()
{
    // Undoes BTCon1Click's menu and panel changes; the session closes the port before the connect
    // panel returns.
    m_ComSetup1->menuAction()->setEnabled(true);
    m_START1->setChecked(false);
    m_START1->setEnabled(true);
    m_STOP1->setEnabled(false);
    m_STOP1->setChecked(true);
    m_session->disconnectPort();
    m_BTCon->show();
    m_BtDiscon->hide();
    for (ClickPanel *panel : m_BtCOM)
        panel->setEnabled(true);
    m_connection.setConnected(false);
}

void TFCOMM::openDeviceSetup()
{
    // The port is closed here: the menu is disabled while connected, and
    // the next connect opens the device chosen.
    DeviceSetupDialog dialog(SerialDeviceScan(), this);
    // Modal: exec returns when the dialog closes, and its result is not used here.
    dialog.exec();
}

void TFCOMM::ConTimerTimer()
{
    // Runs every 100 ms. When the session's tick reports true, the scale's data indicator goes
    // off.
    if (m_session->dataAliveTick())
        m_scale->setDataIndicator(false);
}
