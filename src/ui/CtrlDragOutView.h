#pragma once
// The thumbnail's picture: the image scaled to fit, keeping its proportions; dragging it drags the
// current screenshot out as a file (telemetry method "preview"). The open hand shows over it, the arrow
// over the top-left 15 × 15 square when it is wider than 100 points (where the thumbnail's close button
// sits). A click without a move is the owner's: clicked().
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <optional>

class CtrlDragOutView : public QWidget {
    Q_OBJECT
public:
    explicit CtrlDragOutView(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    void clearImage();
    // The rectangle the arrow shows over (widget coordinates); empty when the view is 100 points or
    // narrower.
    QRect arrowRect() const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateCursorAt(QPoint pos, bool pressed);
    QImage image_;
    std::optional<QPoint> pressedAt_;
    bool dragged_ = false;
};
