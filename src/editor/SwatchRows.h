#pragma once
// A grid of equally sized children laid in rows from the top left, as many to a row as its width holds;
// it asks the layout for the height its rows need.
#include <QWidget>

class SwatchRows : public QWidget {
    Q_OBJECT
public:
    explicit SwatchRows(QWidget* parent = nullptr);

    void setMetrics(double subWidth, double subHeight, double gap);
    double subWidth = 40, subHeight = 40, gap = 10;

    void addSwatch(QWidget* w);
    // The children in the order they were added.
    const QList<QWidget*>& swatches() const { return items_; }
    // Columns of a width: the most whose children and inner gaps fit (0 when not one does).
    int columnsFor(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    QList<QWidget*> items_;
};
