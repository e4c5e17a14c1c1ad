#pragma once
// A fixed dark grey fill behind a popover's content, in light and dark appearance alike.
#include <QWidget>

class PopoverBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit PopoverBackgroundView(QWidget* parent = nullptr);
    static QColor fill() { return QColor::fromRgbF(0.16f, 0.16f, 0.17f, 1); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
