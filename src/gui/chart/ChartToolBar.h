#pragma once

#include "recording/ChartPager.h"

#include <cstdint>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QMenu;
class QToolButton;
class QWidget;

// The "グラフ" menu's items, created by whoever owns the menu bar.
struct ChartMenuActions
{
    QAction *First = nullptr;
    QAction *Previous = nullptr;
    QAction *Next = nullptr;
    QAction *Last = nullptr;
    QAction *New = nullptr;
    QAction *Save = nullptr;
    QAction *Fill = nullptr;
};

// The chart's own tool bar along its top edge, with glyphs drawn here
// rather than shipped as pictures. The controls are children of the chart
// itself, made over the plot, so that the plot takes every mouse event
// outside them; the chart connects them to its commands.
class ChartToolBar
{
public:
    // Room above the plotting area for the tool bar.
    static constexpr int Height = 31;

    // Makes the controls on `chart`, in their order and at their places.
    explicit ChartToolBar(QWidget *chart);

    // Enables the paging buttons as the pager says and writes its page
    // number into Bt10.
    void showPager(const ChartPager &pager);
    void showPageLabel(std::int64_t label);
    // TbSx in place of TbFd while the chart is enlarged, and back.
    void showEnlarged(bool enlarged);

    // Creates the menu's items, with their object names, in `menu`.
    static ChartMenuActions addMenuItems(QMenu *menu);

    QFrame *Bevel1 = nullptr;
    QCheckBox *BtFill = nullptr;
    QLineEdit *Maxrecord = nullptr;
    QToolButton *BtNew = nullptr;
    QToolButton *BtSave = nullptr;
    QToolButton *BtFirst = nullptr;
    QToolButton *BTPrevious = nullptr;
    QToolButton *Bt10 = nullptr;
    QToolButton *BtNext = nullptr;
    QToolButton *BTlast = nullptr;
    QToolButton *TbFd = nullptr;
    QToolButton *TbSx = nullptr;
    QComboBox *ComboBox1 = nullptr;
};
