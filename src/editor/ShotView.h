#pragma once
// The canvas view of the editor: it draws nothing of its own (its backing layer holds the canvas layer
// stack) and turns Qt's mouse, wheel, pinch and drop events into the dispatcher's events, with points in
// view points, y up. It also keeps the checkerboard in step with the light or dark palette.
#include "document/CanvasEvent.h"
#include "render/LayerHost.h"

#include <QWidget>

class EditorSession;
class QMouseEvent;
class QWheelEvent;
class QNativeGestureEvent;

class ShotView : public QWidget {
    Q_OBJECT
public:
    ShotView(EditorSession& session, QWidget* parent);

    LayerHost host;
    bool forceTouchFired = false;

    // Qt's events as the dispatcher's records.
    static CanvasEvent pointerEvent(const QMouseEvent& event, int clickCount);
    static CanvasEvent scrollEvent(const QWheelEvent& event);
    // The dispatcher's button number of a Qt button: left 0, right 1, middle 2, back 3, forward 4.
    static int buttonNumber(Qt::MouseButton button);
    // Whether a dropped file with this name is an image the editor opens.
    static bool acceptsFile(const QString& path);
    // A widget position as a view point (y up).
    QPointF viewPoint(QPointF widget) const;

Q_SIGNALS:
    // An image file was dropped on the canvas at a point in canvas pixels (y up, as a pointer press
    // reads it).
    void imageDropped(const QString& path, QPointF canvasPoint);
    // After the view changed size.
    void resized();
    // A frame was painted; it reaches the screen once the event that painted it is done.
    void framePainted();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void appearanceChanged();
    void press(QMouseEvent* event, int clickCount);
    EditorSession& session_;
    int dragButton_ = -1;
    int clickCount_ = 1;
    // Wheel notches received in parts (fine-resolution wheels) and not yet passed on.
    double wheelNotches_ = 0;
};
