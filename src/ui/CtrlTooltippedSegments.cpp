/*
 * Draws a row of equal segments, tracks the selected one and hands segment tooltips to callbacks.
 * Painting and hovering take a segment's pixels from rectForSegment(), while segmentAt() turns a
 * point back into an index; both mirror in right-to-left layouts. Tooltip texts start in tips_ and
 * move to tooltipsCache on the first pointer move. Call setSegments() before setSegmentToolTip(),
 * since it resets the texts and fixes how many there are. findTooltip() does a similar takeover
 * for a tree of ordinary widgets.
 */
#include "ui/CtrlTooltippedSegments.h"

#include "analysis/AppearanceGrey.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

CtrlTooltippedSegments::CtrlTooltippedSegments(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves arrive only while a button is held, so plain hovering would not
    // reach tooltipCallback.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize CtrlTooltippedSegments::sizeHint() const {
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString& l : labels_)
        widest = std::max(widest, fm.horizontalAdvance(l));
    return QSize(int(labels_.size()) * (widest + 24), fm.height() + 10);
}

void CtrlTooltippedSegments::setSegments(const QStringList& labels) {
    labels_ = labels;
    tips_ = QStringList();
    // tips_ keeps one entry per label, because mouseMoveEvent() indexes it by segment number.
    for (int i = 0; i < labels.size(); ++i)
        tips_.append(QString());
    updateGeometry();
    update();
}

void CtrlTooltippedSegments::setSegmentToolTip(int i, const QString& tip) {
    if (i >= 0 && i < tips_.size()) tips_[i] = tip;
}

void CtrlTooltippedSegments::setSelectedSegment(int i) {
    selected_ = i;
    update();
}

// Edges are floored so that neighbours share them without gaps: 100 pixels in three segments split
// at 33 and 66, and the last segment is 34 wide. With one label or none, segment 0 is the whole
// widget; an index out of range gives a null rectangle.
QRect CtrlTooltippedSegments::rectForSegment(int i) const {
    int n = segmentCount();
    if (n <= 1) {
        if (i != 0) return QRect();
        n = 1;
    } else if (i < 0 || i >= n) {
        return QRect();
    }
    const double W = width(), H = height(), w = W / n;
    double x, right;
    if (layoutDirection() == Qt::RightToLeft) {
        x = std::floor(W - (i + 1) * w);
        right = std::floor(W - i * w);
    } else {
        x = std::floor(i * w);
        right = i == n - 1 ? W : std::floor((i + 1) * w);
    }
    return QRect(int(x), 0, int(std::max(right - x, 0.0)), int(H));
}

std::optional<int> CtrlTooltippedSegments::segmentAt(QPointF p) const {
    const double W = width(), H = height();
    if (p.x() < 0 || p.x() > W || p.y() < 0 || p.y() > H) return std::nullopt;
    const int n = std::max(1, segmentCount());
    const double w = W / n;
    if (w <= 0) return std::nullopt;
    const double x = layoutDirection() == Qt::RightToLeft ? W - p.x() : p.x();
    // The far edge counts as inside, so x = W divides to n and needs the clamp to n - 1.
    return std::clamp(int(std::floor(x / w)), 0, n - 1);
}

bool CtrlTooltippedSegments::event(QEvent* event) {
    // The system's tooltip for a segment, until the first move takes them over.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Once mouseMoveEvent() has emptied tips_, this test fails, so an earlier text still set
        // on the widget is not shown.
        if (auto seg = segmentAt(help->pos()); seg && !tips_.value(*seg).isEmpty()) {
            setToolTip(tips_.value(*seg));
            return QWidget::event(event);
        }
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void CtrlTooltippedSegments::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (tooltipsCache.isEmpty()) {
        for (int i = 0; i < segmentCount(); ++i) {
            tooltipsCache.append(tips_.value(i));
            tips_[i] = QString();
        }
    }
    if (!tooltipCallback || !window()->isActiveWindow()) return;
    const auto seg = segmentAt(event->position());
    if (!seg) return;
    const QRect r = rectForSegment(*seg);
    const double cx = r.x() + r.width() / 2.0 + mapTo(window(), QPoint(0, 0)).x();
    tooltipCallback(tooltipsCache.value(*seg), int(std::round(cx)));
}

void CtrlTooltippedSegments::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (tooltipCallbackHide) tooltipCallbackHide();
}

void CtrlTooltippedSegments::mousePressEvent(QMouseEvent* event) {
    if (auto seg = segmentAt(event->position()); seg && event->button() == Qt::LeftButton) {
        // The selection changes before the signal, so a slot reading selectedSegment() gets the
        // new index.
        setSelectedSegment(*seg);
        Q_EMIT segmentClicked(*seg);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CtrlTooltippedSegments::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(frame, appearanceGrey(this, 0.06));
    for (int i = 0; i < segmentCount(); ++i) {
        const QRect r = rectForSegment(i);
        if (i == selected_) {
            QPainterPath sel;
            sel.addRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
            p.fillPath(sel, appearanceGrey(this, 0.1));
        }
        // No separator touches the selected segment. In right-to-left layouts segment i - 1 lies
        // to the right, so the shared edge is just past r.right().
        if (i > 0 && i != selected_ && i - 1 != selected_) {
            p.setPen(QPen(appearanceGrey(this, 0.12), 1));
            const int x = layoutDirection() == Qt::RightToLeft ? r.right() + 1 : r.left();
            p.drawLine(QPointF(x + 0.5, 5), QPointF(x + 0.5, height() - 5));
        }
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignCenter, labels_.value(i));
    }
}

namespace {

QHash<const QWidget*, QString>& findTooltipCache() {
    static QHash<const QWidget*, QString> cache;
    return cache;
}

} // namespace

// The point stays in the outermost coordinates while ox and oy add up the parents' positions: for
// point (50, 40) and a parent at (20, 10), children are tested at (30, 30). Children are searched
// after their parent and siblings in list order, so a deeper or later match overwrites result.
void findTooltip(const QList<QWidget*>& views, QPointF point, QString& result, double ox, double oy) {
    auto& cache = findTooltipCache();
    for (QWidget* view : views) {
        if (!view) continue;
        const QPointF local(point.x() - ox, point.y() - oy);
        if (!view->isHidden() && QRectF(view->geometry()).contains(local)) {
            // A tooltip set again later is non-empty here, so it replaces the cached text and is
            // taken away too.
            if (!view->toolTip().isEmpty()) {
                cache.insert(view, view->toolTip());
                view->setToolTip(QString());
            }
            if (auto it = cache.constFind(view); it != cache.cend()) result = *it;
        }
        const auto children = view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        if (!children.isEmpty()) findTooltip(children, point, result, ox + view->x(), oy + view->y());
    }
}
