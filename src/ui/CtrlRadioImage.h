#pragma once
// A selectable swatch for radio-style choices: a solid colour, a vertical gradient with stops, or the
// button's own image. The chosen one (state on) shows a 2-point accent border with two inner rings.
#include <QAbstractButton>
#include <QColor>
#include <QList>

class CtrlRadioImage : public QAbstractButton {
    Q_OBJECT
public:
    explicit CtrlRadioImage(QWidget* parent = nullptr);

    QColor backgroundColor = QColor(Qt::transparent);
    QList<QColor> gradColors; // top to bottom
    QList<double> gradStops;

    // The stops the gradient uses: 0 put in front, then 1.0 at the end, while there are fewer stops
    // than colours.
    static QList<double> effectiveStops(const QList<QColor>& colors, const QList<double>& stops);

    struct Look {
        bool gradientShown = false;
        QList<double> stops;
        QColor border;
        double borderWidth = 0;
        bool ringsShown = false;
        QColor shading;
        QRectF inner, inner2;
    };
    Look updateLayers();
    Look look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};
