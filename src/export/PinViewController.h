#pragma once
// The content of a pin window: the image with rounded corners, a small dark toolbar while the pointer is
// over the pin (close, drag handle, Edit, Copy and the zoom badge), the context menu (Edit, Copy, 50 %,
// 100 %, 200 %, transparency, Close), transparency, scroll-wheel zoom, and moving and resizing the
// frameless window by dragging the image and its edges. Without a compositor the rounded corners are cut
// by a window shape and a see-through pin shows over an opaque tint. One per pin window. Main thread.
#include "ui/CtrlMouseListener.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <optional>

class CtrlButton;
class CtrlDragOut;
class PinCommands;
class PinWindowController;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;

class PinViewController : public CtrlMouseListener {
    Q_OBJECT
public:
    // registry: the one that made the window, for what the pins ask of the application.
    PinViewController(PinCommands& registry, PinWindowController* window);

    // The image shown and held by the drag handle, under a name from the file-name template.
    void setImage(const QImage& image);
    void clearImage();
    // Shows a whole percentage in the badge; the toolbar hides 0.4 s later.
    void showZoom(int percent);
    // The image's opacity in percent; the context menu's item is checked below 100.
    void setTransparency(int percent);
    // Loads the pinned image into the editor and closes the pin, loaded or not.
    void edit();
    // The trigger's "pin:edit" preset, then edit().
    void edit(const QString& method);
    // Puts the pinned image on the clipboard; the pin stays open.
    void copyImage(const QString& method);
    // The context menu's 50, 100 and 200 %.
    void zoomTo(int percent);
    // The context menu's transparency item: 100 becomes 50, anything else 100.
    void menuTransparency();

    int transparency() const { return transparency_; }
    double totalScrollDelta() const { return totalScrollDelta_; }
    bool toolbarVisible() const;
    void hideToolbar();

    // The controls, for the window's look and the tests that press them.
    QWidget* viewToolbar = nullptr;
    CtrlButton* btnClose = nullptr;
    CtrlDragOut* btnDragger = nullptr;
    CtrlButton* btnEdit = nullptr;
    CtrlButton* btnCopy = nullptr;
    QWidget* viewZoom = nullptr;
    QLabel* textZoom = nullptr;
    QMenu* menuContextual = nullptr;
    QAction* miTransparency = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showToolbar();
    void hideToolbarSoon();
    void layoutToolbar();
    void updateShape();
    // Which edges of the pin lie under pos (Qt::Edges), none inside.
    Qt::Edges edgesAt(QPoint pos) const;

    PinCommands& registry_;
    PinWindowController* window_;
    QImage image_;
    bool nearest_ = false;
    int transparency_ = 100;
    double totalScrollDelta_ = 0;
    QTimer tmrHideToolbar_;
    bool composited_ = true;

    // A press on the image moves the window; one on its edges resizes it.
    std::optional<QPoint> pressGlobal_;
    QRect pressFrame_;
    Qt::Edges pressEdges_;
};
