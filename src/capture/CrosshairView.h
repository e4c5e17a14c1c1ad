#pragma once
// The selector's content view: shows the crosshair cursor over its whole area and paints what the
// selector draws. Mouse events pass through to the selector.
#include <QWidget>

class RegionSelector;

class CrosshairView : public QWidget {
public:
    explicit CrosshairView(RegionSelector* selector);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    RegionSelector* selector_;
};
