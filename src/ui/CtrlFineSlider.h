#pragma once
// A horizontal slider over real values: the range and value are doubles, held as hundredths.
#include <QSlider>

class CtrlFineSlider : public QSlider {
    Q_OBJECT
public:
    explicit CtrlFineSlider(double minimum, double maximum, QWidget* parent = nullptr);

    static constexpr int kSteps = 100; // positions per unit
    double valueF() const { return value() / double(kSteps); }
    // Clamped to the range, to the nearest hundredth; emits no signal.
    void setValueF(double v);

Q_SIGNALS:
    // The user moved the slider (drag, click, keys) to this value.
    void movedTo(double value);
};
