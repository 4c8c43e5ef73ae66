/*
 * Builds the chart's tool bar controls as children of the chart widget, and separately the chart
 * menu's actions. Each glyph is painted at run time into a transparent square pixmap by glyph(),
 * with helpers for the paging triangles and the clear, save and magnifier pictures. The
 * constructor fixes every control at its own rectangle. showPager, showPageLabel and showEnlarged
 * then change only enabled state, text and visibility, so the chart has to call them after its
 * pager or zoom state changes.
 */
#include "chart/ChartToolBar.h"

#include "limits/DigitKeyFilter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <functional>

namespace {

// The shared fill for BtFill and Maxrecord, which fieldPalette applies to the window, base and
// button roles.
const QColor FieldColour(253, 233, 225);

// Fills a size×size pixmap with transparency before `paint` runs, so only what the lambda draws is
// opaque. Antialiasing is switched on before the lambda is called.
QIcon glyph(int size, const std::function<void(QPainter &)> &paint)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return QIcon(pixmap);
}

// Arrowheads 6 pixels wide and 10 tall in a 16-pixel square. `bar` adds a 2-pixel bar on the side
// the arrow points to, plus a second triangle drawn against it. For example, triangleGlyph(true,
// true) puts the bar at x 11–13 and a triangle whose tip reaches x 10.
QIcon triangleGlyph(bool right, bool bar, bool doubled = false)
{
    return glyph(16, [=](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 64, 128));
        // x is the left edge of the triangle's 6-pixel box. The tip sits at x+6 when pointing
        // right or at x when pointing left, always at mid height y 8.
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

// A white page with a blue trace, crossed by a red X in its lower right corner.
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

// A 20-pixel lens with a handle. It carries a green plus when `enlarge` is set and a red minus
// otherwise, which is all that tells TbFd's icon from TbSx's.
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

// Common setup for the command and paging buttons. NoFocus leaves keyboard focus where it was when
// one of them is clicked.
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

// setAutoFillBackground is needed for the Window colour to be painted behind the widget at all.
// Base and Button colour the field's own text and indicator areas.
void fieldPalette(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, FieldColour);
    pal.setColor(QPalette::Base, FieldColour);
    pal.setColor(QPalette::Button, FieldColour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

// Each control is parented to `chart`, which owns and deletes it. This object only keeps the
// pointers, so they must not be used once the chart is gone.
ChartToolBar::ChartToolBar(QWidget *chart)
{
    Bevel1 = new QFrame(chart);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(2, 2, 40, 20);
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    // Starts checked, so the chart begins on the filled series. TrendChart's fillChecked reads
    // this box.
    BtFill = new QCheckBox(QStringLiteral("フル"), chart);
    BtFill->setObjectName(QStringLiteral("BtFill"));
    BtFill->setGeometry(5, 5, 44, 17);
    BtFill->setToolTip(QStringLiteral("Graphic Fill"));
    BtFill->setChecked(true);
    fieldPalette(BtFill);

    // Starts with the text 100. TrendChart takes every change of this text as a new page size.
    Maxrecord = new QLineEdit(QStringLiteral("100"), chart);
    Maxrecord->setObjectName(QStringLiteral("Maxrecord"));
    Maxrecord->setGeometry(48, 3, 41, 21);
    fieldPalette(Maxrecord);
    DigitKeyFilter::install(Maxrecord);

    BtNew = toolButton(chart, "BtNew", QRect(91, 3, 35, 21), QStringLiteral("記録消去"));
    BtNew->setIcon(clearGlyph());

    // Linux has no drive C: the picture goes to the home directory, and the
    // hint names the real place.
    BtSave = toolButton(chart, "BtSave", QRect(125, 3, 35, 21), QDir::homePath() + QStringLiteral("/databmp.bmpに保存"));
    BtSave->setIcon(saveGlyph());

    BtFirst = toolButton(chart, "BtFirst", QRect(163, 3, 25, 21), QStringLiteral("先頭"));
    BtFirst->setIcon(triangleGlyph(false, true));

    BTPrevious = toolButton(chart, "BTPrevious", QRect(187, 3, 25, 21), QStringLiteral("前へ"));
    BTPrevious->setIcon(triangleGlyph(false, false));

    // Bt10 shows the page label as text rather than an icon, and showPageLabel overwrites the
    // initial "1". A small pixel font and blue button text set it apart from the glyph buttons.
    Bt10 = toolButton(chart, "Bt10", QRect(211, 3, 25, 21), QStringLiteral("ページ数"));
    Bt10->setText(QStringLiteral("1"));
    QFont pageFont = Bt10->font();
    pageFont.setPixelSize(11);
    Bt10->setFont(pageFont);
    QPalette pagePalette = Bt10->palette();
    pagePalette.setColor(QPalette::ButtonText, Qt::blue);
    Bt10->setPalette(pagePalette);

    BtNext = toolButton(chart, "BtNext", QRect(235, 3, 25, 21), QStringLiteral("次ぎ"));
    BtNext->setIcon(triangleGlyph(true, false));

    BTlast = toolButton(chart, "BTlast", QRect(259, 3, 25, 21), QStringLiteral("末尾"));
    BTlast->setIcon(triangleGlyph(true, true));

    TbFd = toolButton(chart, "TbFd", QRect(288, 3, 25, 25), QStringLiteral("グラフ拡大"));
    TbFd->setIcon(magnifierGlyph(true));
    TbFd->setIconSize(QSize(20, 20));

    // TbSx shares TbFd's rectangle. Only one of them is meant to be visible, so TbSx starts hidden
    // and showEnlarged swaps the two.
    TbSx = toolButton(chart, "TbSx", QRect(288, 3, 25, 25), QStringLiteral("戻る"));
    TbSx->setIcon(magnifierGlyph(false));
    TbSx->setIconSize(QSize(20, 20));
    TbSx->hide();

    // Never shown here. Its two items give indexes 0 and 1, which TrendChart passes to ShowSeries
    // as a series index.
    ComboBox1 = new QComboBox(chart);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("atile"), QStringLiteral("btile")});
    ComboBox1->hide();
}

// Call this after every pager change; until then the buttons keep their previous enabled state.
void ChartToolBar::showPager(const ChartPager &pager)
{
    const ChartPager::Buttons &b = pager.buttons();
    BtFirst->setEnabled(b.BtFirst);
    BTPrevious->setEnabled(b.BTPrevious);
    BtNext->setEnabled(b.BtNext);
    BTlast->setEnabled(b.BTlast);
    showPageLabel(pager.label());
}

void ChartToolBar::showPageLabel(std::int64_t label)
{
    Bt10->setText(QString::number(label));
}

// Either branch leaves exactly one of the two buttons visible.
void ChartToolBar::showEnlarged(bool enlarged)
{
    if (enlarged) {
        TbFd->hide();
        TbSx->show();
    } else {
        TbSx->hide();
        TbFd->show();
    }
}

// Static, because it needs only the menu and no tool bar. Items are appended after whatever the
// menu already holds, in the order First, Previous, Next, Last, separator N1, New, Save, separator
// N2, Fill. The returned actions are owned by the menu.
ChartMenuActions ChartToolBar::addMenuItems(QMenu *menu)
{
    auto item = [menu](const char *name, const QString &text) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    ChartMenuActions actions;
    actions.First = item("First", QStringLiteral("先頭"));
    actions.Previous = item("Previous", QStringLiteral("前へ"));
    actions.Next = item("Next", QStringLiteral("次ぎ"));
    actions.Last = item("Last", QStringLiteral("末尾"));
    menu->addSeparator()->setObjectName(QStringLiteral("N1"));
    actions.New = item("New", QStringLiteral("新規"));
    actions.Save = item("Save", QStringLiteral("保存"));
    menu->addSeparator()->setObjectName(QStringLiteral("N2"));
    actions.Fill = item("Fill", QStringLiteral("データー数"));
    return actions;
}
