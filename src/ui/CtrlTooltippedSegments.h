#pragma once
// A segmented control whose segment tooltips go to the owner's own tooltip panel: it takes the
// tooltips away from the system on the first pointer move and reports the hovered segment's text and
// centre x (window coordinates) to tooltipCallback; leaving calls tooltipCallbackHide.
#include <QHash>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class CtrlTooltippedSegments : public QWidget {
    Q_OBJECT
public:
    explicit CtrlTooltippedSegments(QWidget* parent = nullptr);

    QStringList tooltipsCache;
    std::function<void(const QString&, int)> tooltipCallback;
    std::function<void()> tooltipCallbackHide;

    // Segments, each with a label and the tooltip the system would show.
    void setSegments(const QStringList& labels);
    int segmentCount() const { return int(labels_.size()); }
    QString label(int i) const { return labels_.value(i); }
    void setSegmentToolTip(int i, const QString& tip);
    QString segmentToolTip(int i) const { return tips_.value(i); }
    int selectedSegment() const { return selected_; }
    void setSelectedSegment(int i);

    QRect rectForSegment(int i) const;
    // Equal segments, each wide enough for the longest label.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    std::optional<int> segmentAt(QPointF p) const;

Q_SIGNALS:
    void segmentClicked(int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStringList labels_;
    QStringList tips_;
    int selected_ = -1;
};

// Finds the tooltip of the innermost, last visible view under point (in the coordinates of the views'
// parent), taking it from the system the first time (into a cache kept per view). result is left
// alone when nothing is found.
void findTooltip(const QList<QWidget*>& views, QPointF point, QString& result, double ox = 0, double oy = 0);
