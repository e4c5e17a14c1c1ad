/*
 * Lays equal-sized child widgets out in rows and reports the height those rows need. Placement and
 * height both count columns with columns(), so they agree on where rows break. Added or removed
 * children, layout requests and resizes each lead to a new placement.
 */
#include "ui/CtrlWrappedStack.h"

#include <QChildEvent>
#include <QEvent>

#include <cmath>

CtrlWrappedStack::CtrlWrappedStack(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The quotient plus one can be one too many, as the last child needs no gap after it. With 40-wide
// children and a gap of 10, width 190 gives 3 + 1 = 4, which takes exactly 190, while 189 drops to
// 3. The negated tests also turn away NaN.
int CtrlWrappedStack::columns(double width, double subWidth, double gap) {
    if (!(subWidth + gap > 0) || !(width >= 0)) return 0;
    int n = int(std::floor(width / (subWidth + gap))) + 1;
    if (n * subWidth + (n - 1) * gap > width) --n;
    return std::max(n, 0);
}

double CtrlWrappedStack::rowsHeight(int count, double width, double subWidth, double subHeight, double gap) {
    if (count <= 0) return 0;
    const int n = columns(width, subWidth, gap);
    // No column fits: the children never wrap, so they make one row (rather than dividing by zero).
    const int rows = n > 0 ? (count + n - 1) / n : 1;
    // Five children in four columns make (5 + 3) / 4 = 2 rows, so 2 * 40 + 10 = 90 with the
    // default metrics.
    return rows * subHeight + (rows - 1) * gap;
}

// Cells follow the order of children(), so raise() or lower() on a child changes its cell at the
// next layout. Child windows take no cell.
QList<QWidget*> CtrlWrappedStack::subviews() const {
    QList<QWidget*> out;
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) out.append(w);
    return out;
}

void CtrlWrappedStack::layoutSubviewsInRows() {
    const int n = columns(width(), subWidth, gap);
    const int w = int(std::lround(subWidth)), h = int(std::lround(subHeight));
    double x = 0, y = 0;
    int inRow = 0;
    for (QWidget* child : subviews()) {
        // Positions are summed unrounded and rounded only here, so fractional metrics do not drift
        // along a row.
        child->setGeometry(int(std::lround(x)), int(std::lround(y)), w, h);
        x += subWidth + gap;
        if (n > 0 && ++inRow == n) {
            inRow = 0;
            x = 0;
            y += subHeight + gap;
        }
    }
    // A child shown after it was added changes the rows without telling the layout.
    if (heightForWidth(width()) != height()) updateGeometry();
}

int CtrlWrappedStack::heightForWidth(int width) const {
    return int(std::ceil(rowsHeight(int(subviews().size()), width, subWidth, subHeight, gap)));
}

QSize CtrlWrappedStack::sizeHint() const {
    const int w = std::max(width(), int(std::ceil(subWidth)));
    return QSize(w, heightForWidth(w));
}

QSize CtrlWrappedStack::minimumSizeHint() const {
    return QSize(int(std::ceil(subWidth)), 0);
}

bool CtrlWrappedStack::event(QEvent* event) {
    const bool done = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::LayoutRequest:
        updateGeometry();
        layoutSubviewsInRows();
        break;
    default:
        break;
    }
    return done;
}

void CtrlWrappedStack::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutSubviewsInRows();
    // Another width may need another number of rows.
    updateGeometry();
}
