#pragma once
// The drag handle: pressing and moving it drags the screenshot out of the program as an image file (the
// editor's toolbar, a pin's toolbar). A pin hands it its own image and name; without them the drag takes
// the current screenshot. The drag itself is done by the export room, which the app installs as
// initiateHook: this room cannot reach it. Main thread.
#include "core/Provider.h"

#include <QImage>
#include <QPoint>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

class CtrlDragOut : public QPushButton {
    Q_OBJECT
public:
    explicit CtrlDragOut(QWidget* parent = nullptr);

    // What to drag instead of the current screenshot, and the file name (without extension) to give it.
    const std::optional<QImage>& holdImage() const { return holdImage_; }
    const std::optional<QString>& holdName() const { return holdName_; }
    void setHoldImage(const QImage& image, const QString& name);
    void clearHoldImage();

    // The owner's own tooltip display: the text and the pointer's x in the window. The control's own tip
    // is taken over on the first move and never shows itself.
    std::function<void(const QString& tip, int x)> tooltipCallback;
    std::function<void()> tooltipCallbackHide;
    const QString& tooltipCached() const { return tooltipCached_; }

    // Starts the drag from view (a CtrlDragOut, a CtrlDragOutView or the editor's canvas) with the pointer
    // at pos in the view; false when no drag started (no image, no temporary folder, no file written).
    // Blocks in the drag until the drop. Installed by the app with FileDraggOut.
    static inline Provider<bool(QWidget* view, QPoint pos)> initiateHook;
    // The trigger's "dragout" telemetry preset (method), then the drag; false when none started or no
    // hook is installed (reported).
    static bool initiate(QWidget* view, QPoint pos, const QString& method);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<QImage> holdImage_;
    std::optional<QString> holdName_;
    QString tooltipCached_;
    bool tooltipTaken_ = false;
    std::optional<QPoint> pressedAt_;
    bool dragged_ = false;
};
