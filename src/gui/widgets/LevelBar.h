#pragma once

#include <QHash>
#include <QPixmap>
#include <QProgressBar>

// The bar PBar2 under the LCD panel. It moves with nearly every reading, so
// its picture for each level is drawn by the style once and then reused, and
// a new level is painted with the rest of the window rather than at once.
class LevelBar : public QProgressBar
{
public:
    explicit LevelBar(QWidget *parent = nullptr);

    // Shows `level` (clamped to the bar's range).
    void setLevel(int level);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QHash<int, QPixmap> m_pictures;
};
