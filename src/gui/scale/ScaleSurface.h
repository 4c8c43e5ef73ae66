#pragma once

#include <QImage>
#include <QWidget>

// KD1: shows the scale's bitmap stretched to the widget's size (1:1 while the
// bitmap follows the panel, as it does here).
class ScaleSurface : public QWidget
{
public:
    explicit ScaleSurface(QWidget *parent = nullptr);

    QImage &image() { return m_image; }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
