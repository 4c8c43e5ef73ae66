#pragma once

#include "acquisition/ConnectionControl.h"
#include "app/CommandLine.h"
#include "app/RunWindow.h"
#include "protocol/ReadingState.h"

#include <QMainWindow>
#include <QSize>

#include <array>
#include <cstdint>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QToolButton;

class AnalogScale;
class ClickPanel;
class FileCommands;
class FileDialogs;
class LcdPanel;
class LevelBar;
class LinkHealthWindow;
class LimitControls;
class LogGrid;
class LogTable;
class LogTableModel;
class MeasurementLog;
class MeasurementStatistics;
class MeterDecoder;
class MeterSession;
struct MeterModel;
class Recorder;
class RefreshThrottle;
class StatisticsWindow;
class TSerialDriver;
class TrendChart;

// The pair of a window that was given none (tests, benchmarks). A base of
// the window, so it is destroyed after the window's widgets, as a pair
// made by RunWindow outlives its window.
struct OwnedWindowModel
{
    WindowModel owned;
};

// The one window of the program. It lays out the controls, wires them to the
// meter session beneath it (the port, the frame assembly and the decoder,
// whose common tail each widget subscribes to) and to the recorder (the log
// table, the log, its model, the statistics and the file commands), and
// forwards the user's actions. Both are made by RunWindow (makeWindowModel)
// and handed in; the window makes neither. The handlers that are the
// window's own keep the names of their controls and events so they can be
// called directly (tests do); those of a component (the scale's KDrun, the
// chart's BtNewClick, the log's TrecordTimer, the session's frame handlers)
// are called on it.
//
// The class is split over several files: TFCOMM.cpp (layout, start-up,
// connection control, the panel, the log's controls), TFCOMM_link.cpp (the
// session, its link health and the log) and one file per component that
// wires itself in (TFCOMM_scale.cpp, TFCOMM_chart.cpp, TFCOMM_files.cpp,
// TFCOMM_stats.cpp), each declaring its members in its section below.
class TFCOMM : private OwnedWindowModel, public QMainWindow
{
public:
    // Client area of the stored layout, below the menu bar.
    static constexpr int kClientWidth = 618;
    static constexpr int kClientHeight = 418;

    // Creates the window from its layout over the session and the recorder
    // (connected to it, outliving the window) and runs FormCreate.
    TFCOMM(MeterSession &session, Recorder &recorder, Options options = Options(), QWidget *parent = nullptr);
    // The same over a pair of its own, made by makeWindowModel.
    explicit TFCOMM(Options options = Options(), QWidget *parent = nullptr);
    ~TFCOMM() override;

    // Start-up, resize and exit.
    void FormCreate();
    void FormResize();
    void BtExit1Click();
    // A logout, a hang-up or Ctrl+C (QuitSignals): nobody is there to answer
    // a question. The rows not yet committed are committed, the run file is
    // kept for the next start's question, and the program ends with status
    // 128 + the signal's number.
    void endBySignal(int signal);

    // Connection control: the port panels and menu, connect, disconnect, the
    // data indicator's time-out.
    void COM11Click() { selectPort(1); }
    void COM21Click() { selectPort(2); }
    void COM31Click() { selectPort(3); }
    void COM41Click() { selectPort(4); }
    void BTCon1Click();
    void BtDiscon1Click();
    void ConTimerTimer();
    int selectedPort() const { return m_connection.port(); }
    // ポート > デバイス設定...: which device each port stands for.
    void openDeviceSetup();

    // The record limit menu: sets the limit and moves the check mark.
    void N10001Click() { checkRecordLimit(0); }
    void N50001Click() { checkRecordLimit(1); }
    void N100001Click() { checkRecordLimit(2); }
    void N500001Click() { checkRecordLimit(3); }
    void N1000001Click() { checkRecordLimit(4); }
    void limitessClick() { checkRecordLimit(5); }

    // Components, for the wiring of the other parts and for tests.
    MeterSession *session() const { return m_session; }
    Recorder *recorder() const { return m_recorder; }
    TSerialDriver *COMM2() const;
    MeterDecoder *decoder() const;
    MeasurementLog *log() const;
    LogTable *TAldaDB() const;
    LogTableModel *logModel() const;
    // What holds new rows to the grid's refresh (tests wait for it).
    RefreshThrottle *gridRefresh() const { return m_gridRefresh; }
    // The values that live from frame to frame (the session's), read by the
    // scale; the limits and the chart set theirs through the session.
    const ReadingState &readingState() const;
    LcdPanel *panel() const { return m_Panel1; }
    // False when start-up stopped at the log table: no frame handler then.
    bool frameHandlerAssigned() const { return m_frameHandlerAssigned; }

    // ---- scale (TFCOMM_scale.cpp): the analog scale KD with KD2 behind it,
    // the data indicator pictures, the alarm panel and the limit fields on Panel3.
    bool dataIndicatorShown() const;
    AnalogScale *scale() const { return m_scale; }
    LimitControls *limitControls() const { return m_limits; }
    // ---- end scale

    // ---- chart (TFCOMM_chart.cpp): the trend chart Chtshow and the "グラフ" menu.
    TrendChart *chart() const { return m_chart; }
    // ---- end chart

    // ---- link health (TFCOMM_link.cpp): 接続 > 回線の状態, the data
    // indicator's hint, the switch to the model the diagnosis names, and
    // --capture / --replay handed to the session.
    void openLinkHealth();
    LinkHealthWindow *linkHealthWindow() const { return m_linkHealthWindow; }
    // ---- end link health

    // ---- files (TFCOMM_files.cpp): save, open, print and the chart picture
    // (the commands' handlers, saveasClick and the rest, are FileCommands').
    FileCommands &fileCommands();
    // The file dialogs the commands ask (not owned); nullptr: the real ones.
    void setFileDialogs(FileDialogs *dialogs);
    // ---- end files

    // ---- statistics (TFCOMM_stats.cpp): 記録 > 統計 and its window.
    MeasurementStatistics *statistics() const;
    // Null until first opened.
    StatisticsWindow *statisticsWindow() const { return m_statisticsWindow; }
    void Statistics1Click();
    // ---- end statistics

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TFCOMM(WindowModel own, Options options, QWidget *parent);
    // The constructors' common part.
    void build();

    // A menu item or separator named for tests and the menu's wiring.
    static QAction *addItem(QMenu *menu, const char *objectName, const QString &caption);
    static QAction *addSeparator(QMenu *menu, const char *objectName);
    // Shows a window of the program's own and brings it to the front.
    static void bringToFront(QWidget *window);
    // Puts a window of the program's own beside this one (besideWindow), on
    // this window's screen; for its first showing, so a place the user gave
    // it later stays.
    void placeBeside(QWidget *window) const;

    void createControls();
    void createMenus();
    void createLogControls();
    void createModelBoxes();
    // Each component wiring file creates its widgets here (in z-order).
    void setupScale();
    void setupChart();
    void setupFiles();
    void setupStatistics();
    // TFCOMM_link.cpp: the session, the panel it feeds, and the log.
    void setupLink();
    void setupLog();
    void setupLinkHealth();
    void updateLinkHint();
    void switchModel(const QString &model);
    bool openLogTable();
    void assignFrameHandler(char family, bool speed19200);
    // Start-up's walk over the model boxes: the title and the frame handler.
    void walkModelBoxes();
    // The window reads MODEL: its protocol and line, its title (the
    // program's own models: their boxes, as the switch sets them).
    void useMeter(const MeterModel &model);
    // Before a connect: the meter chosen for the port in デバイス設定, unless
    // the command line named one; 自動 goes back to the start-up choice.
    void applyPortMeter();
    // Start-up's chart reset (the steps of BtNewClick, then ShowSeries).
    void resetChart();

    void selectPort(int port);
    void applyPortSelection();
    void displayChanged();
    void renderDisplay();
    void followNewRow();
    void closeLogTable();
    // The record limit menu, in menu order: sets the limit, moves the check mark.
    void checkRecordLimit(int index);

    Options m_options;
    ConnectionControl m_connection;
    QSize m_laidOutFor;
    bool m_frameHandlerAssigned = false;
    // A port's chosen meter replaced the start-up choice.
    bool m_portMeterInUse = false;
    bool m_displayPending = false;
    bool m_followPending = false;
    bool m_closing = false;

    // Components.
    MeterSession *m_session = nullptr;
    Recorder *m_recorder = nullptr;
    QTimer *m_ConTimer = nullptr;
    QTimer *m_Trecord = nullptr;
    // The grid takes in new log rows at most this often. Under a stream of
    // changing readings every refresh brings a screenful of new rows, each
    // cell's text drawn afresh: the grid was a third of the window's work.
    // The panel, the needle and the bar still follow every reading.
    static constexpr int kGridRefreshMs = 1000;
    RefreshThrottle *m_gridRefresh = nullptr;

    // Controls of the window.
    QWidget *m_client = nullptr;
    std::array<ClickPanel *, 4> m_BtCOM{};
    ClickPanel *m_BTCon = nullptr;
    ClickPanel *m_BtDiscon = nullptr;
    ClickPanel *m_BtExit = nullptr;
    LcdPanel *m_Panel1 = nullptr;
    LevelBar *m_PBar2 = nullptr;
    QFrame *m_Panel3 = nullptr;
    QLabel *m_MinText = nullptr;
    QLabel *m_MinTextU = nullptr;
    QLabel *m_MaxText = nullptr;
    QLabel *m_MaxTextU = nullptr;
    QCheckBox *m_RepeatSet = nullptr;
    QCheckBox *m_RecordSI = nullptr;
    QLineEdit *m_RecordSITime = nullptr;
    QToolButton *m_RecordNew = nullptr;
    QToolButton *m_OpenDataFiles = nullptr;
    QToolButton *m_saveas = nullptr;
    QToolButton *m_BtPrint = nullptr;
    LogGrid *m_DBGrid1 = nullptr;
    QPlainTextEdit *m_Memo1 = nullptr;
    std::array<QCheckBox *, 10> m_modelBoxes{};

    // Menus.
    QMenu *m_ComSetup1 = nullptr;
    std::array<QAction *, 4> m_COMmenu{};
    QAction *m_DeviceSetup1 = nullptr;
    QMenu *m_Connect1 = nullptr;
    QAction *m_START1 = nullptr;
    QAction *m_STOP1 = nullptr;
    QMenu *m_Graphic = nullptr;
    QAction *m_First = nullptr;
    QAction *m_Previous = nullptr;
    QAction *m_Next = nullptr;
    QAction *m_Last = nullptr;
    QAction *m_New = nullptr;
    QAction *m_Save = nullptr;
    QAction *m_Fill = nullptr;
    QMenu *m_Record1 = nullptr;
    QAction *m_New1 = nullptr;
    QAction *m_Save1 = nullptr;
    std::array<QAction *, 6> m_recordLimitItems{};
    QAction *m_EXIT1 = nullptr;

    // ---- scale members
    AnalogScale *m_scale = nullptr;   // KD
    QWidget *m_KD = nullptr;          // the same panel, for the resize rules
    QWidget *m_KD2 = nullptr;
    LimitControls *m_limits = nullptr;
    // ---- end scale members

    // ---- chart members
    QWidget *m_Chtshow = nullptr;
    TrendChart *m_chart = nullptr; // the same widget as m_Chtshow
    // ---- end chart members

    // ---- link health members
    QAction *m_LinkHealth1 = nullptr;
    LinkHealthWindow *m_linkHealthWindow = nullptr;
    RefreshThrottle *m_linkHint = nullptr;
    // ---- end link health members

    // ---- files members
    std::shared_ptr<FileDialogs> m_qtFileDialogs;
    FileDialogs *m_fileDialogs = nullptr;
    // ---- end files members

    // ---- statistics members
    StatisticsWindow *m_statisticsWindow = nullptr;
    QAction *m_Statistics1 = nullptr;
    // ---- end statistics members
};
