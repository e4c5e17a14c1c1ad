#pragma once
// The window of the in-app notice: borderless, translucent, above other windows and never activated.
// It paints the notice's shadow plate, and lets the user flick the notice away: a vertical drag moves
// and fades it, and 30 points of drag hide it at once; a shorter drag snaps back.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>

class Notifier;
class QParallelAnimationGroup;

class WinNotifier : public QWidget {
    Q_OBJECT
public:
    explicit WinNotifier(QWidget* parent = nullptr);

    double closeThreshold = 30;
    double minAlphaDuringDrag = 0.05;
    double snapBackDuration = 0.15;
    Notifier* manager = nullptr;
    bool isDragging = false;
    QPoint dragStartScreenPoint;
    QRect dragStartFrame;
    double totalDeltaY = 0; // positive upward
    double originalAlpha = 1;

    // The shadow plate under the notification view (the view's frame grown by 0.5).
    QRectF plateRect;
    QColor plateFill = QColor(0, 0, 0, qRound(0.1 * 255));
    double plateShadowRadius = 20;
    double plateShadowOpacity = 0.45;
    QPointF plateShadowOffset = QPointF(0, 10);
    static constexpr double plateCornerRadius = 16.8;

    // End of a drag: close when it went far enough, else snap back.
    void closeAnimated();
    void animateFrame(const QRect& frame, double alpha, double duration);
    // The alpha for a drag of dy points.
    double dragAlpha(double dy) const;
    // Without a compositing manager the transparent margins would show black: the window is cut to the
    // rounded plate instead (no shadow). With one, the translucent look. Asked at every show.
    void updateShape();
    bool shaped() const { return shaped_; }
    // The rounded plate as a window region.
    QRegion plateRegion() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QParallelAnimationGroup* snapBack_ = nullptr;
    QImage shadow_;
    bool shaped_ = false;
    QString shadowKey_;
};
