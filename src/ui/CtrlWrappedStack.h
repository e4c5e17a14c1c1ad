#pragma once
// A grid of equal-sized child widgets laid in rows from the top left, as many per row as fit the width;
// the last row may be partial and stays left-aligned. Its height follows the number of rows, so a panel
// around it grows with its children (heightForWidth). It knows nothing about what the children are.
#include <QWidget>

class CtrlWrappedStack : public QWidget {
    Q_OBJECT
public:
    explicit CtrlWrappedStack(QWidget* parent = nullptr);

    double subWidth = 40;
    double subHeight = 40;
    double gap = 10;

    // The most columns whose children and inner gaps fit in `width`; 0 when not even one child does.
    static int columns(double width, double subWidth, double gap);
    // The height the rows of `count` children need at `width`. A grid too narrow for one child keeps
    // every child in its one row; an empty grid needs no height.
    static double rowsHeight(int count, double width, double subWidth, double subHeight, double gap);

    // Places every visible child; call it after changing a metric (it also asks the layout again).
    void layoutSubviewsInRows();
    QList<QWidget*> subviews() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
