#include "ui/CtrlFineSlider.h"

#include <QSignalBlocker>

#include <cmath>

CtrlFineSlider::CtrlFineSlider(double minimum, double maximum, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(int(std::lround(minimum * kSteps)), int(std::lround(maximum * kSteps)));
    setSingleStep(kSteps / 4);
    setPageStep(kSteps);
    // Each position the user reaches, not only where a drag ends.
    setTracking(true);
    connect(this, &QSlider::actionTriggered, this, [this] {
        // The action's position is where the slider is about to go.
        Q_EMIT movedTo(sliderPosition() / double(kSteps));
    });
}

void CtrlFineSlider::setValueF(double v) {
    const QSignalBlocker block(this);
    setValue(int(std::lround(v * kSteps)));
}
