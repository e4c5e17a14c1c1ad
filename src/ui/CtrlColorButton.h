#pragma once
// A rounded colour swatch. A togglable swatch that is on shows, from the outside in, a 1.5-point
// text-coloured border, a 1.5-point ring in the window colour, a faint dark ring, and the colour.
#include <QAbstractButton>
#include <QColor>

class CtrlColorButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CtrlColorButton(QWidget* parent = nullptr);

    QColor backgroundColor = QColor(Qt::transparent);
    bool togglable = false;
    double radius = 6;

    // The look of the last repaint.
    struct Look {
        QColor fill;
        QColor border;
        double borderWidth = 0;
        bool ringsShown = false;
        QRectF inner;  // 1.5 inside the edge
        QRectF inner2; // 3 inside the edge
    };
    Look repaint();
    Look look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
};
