/*
 * Lays out children of one fixed size row by row and reports the height a given width needs. Both
 * calculations start from columnsFor. New metrics or a new child place everything again and tell
 * the layout that the size has changed; a resize only places.
 */
#include "editor/SwatchRows.h"

#include <QResizeEvent>

#include <cmath>

SwatchRows::SwatchRows(QWidget* parent) : QWidget(parent) {
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

void SwatchRows::setMetrics(double w, double h, double g) {
    subWidth = w;
    subHeight = h;
    gap = g;
    place();
    updateGeometry();
}

void SwatchRows::addSwatch(QWidget* w) {
    w->setParent(this);
    items_.append(w);
    // setParent hides a widget, so it must be shown again.
    w->show();
    place();
    updateGeometry();
}

int SwatchRows::columnsFor(int width) const {
    // One column too many is tried, then checked without the last gap. With 40 wide and 10 apart,
    // 190 gives 4 and fits exactly; 189 also gives 4, needs 190 and drops to 3.
    int n = int(std::floor(width / (subWidth + gap))) + 1;
    if (n * subWidth + (n - 1) * gap > width) --n;
    return std::max(n, 0);
}

int SwatchRows::heightForWidth(int width) const {
    if (items_.isEmpty()) return 0;
    const int n = std::max(columnsFor(width), 1);
    // Rounds up: 7 children in 3 columns take 3 rows.
    const int rows = int((items_.size() + n - 1) / n);
    return int(std::ceil(rows * subHeight + (rows - 1) * gap));
}

QSize SwatchRows::sizeHint() const {
    // Six to a row unless the layout gives another width.
    const int w = int(std::ceil(6 * subWidth + 5 * gap));
    return QSize(w, heightForWidth(w));
}

QSize SwatchRows::minimumSizeHint() const {
    // The height follows the width the layout gives (heightForWidth); one row is the least.
    return QSize(int(std::ceil(subWidth)), int(std::ceil(subHeight)));
}

void SwatchRows::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place();
}

void SwatchRows::place() {
    const int n = columnsFor(width());
    double x = 0, y = 0;
    int inRow = 0;
    for (QWidget* w : items_) {
        // Only the placed values are rounded; x and y stay fractional, so errors don't add up
        // along a row.
        w->setGeometry(int(std::round(x)), int(std::round(y)), int(std::round(subWidth)), int(std::round(subHeight)));
        x += subWidth + gap;
        if (n > 0 && ++inRow == n) {
            inRow = 0;
            x = 0;
            y += subHeight + gap;
        }
    }
}
