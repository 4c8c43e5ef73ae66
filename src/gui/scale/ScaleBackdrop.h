#pragma once

#include <QWidget>

// KD2: the textured strip behind the analog scale panel. It sits a few pixels
// right of and below KD, so only its right and bottom edges show.
class ScaleBackdrop : public QWidget
{
public:
    explicit ScaleBackdrop(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
