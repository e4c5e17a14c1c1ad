#pragma once
// The size slider: its track is a wedge, thin on the left and thick on the right, without tick marks;
// the knob is the style's.
#include <QPainterPath>
#include <QSlider>

class cellSliderSize : public QSlider {
    Q_OBJECT
public:
    explicit cellSliderSize(QWidget* parent = nullptr);

    QPainterPath barPath() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
