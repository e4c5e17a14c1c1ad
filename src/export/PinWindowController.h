#pragma once
// One pin: a frameless tool window kept above ordinary windows that shows a pinned image until closed.
// It owns the image and its size at 100 % (in points: pixels / the device-pixel ratio), zooms in steps
// about its centre, snaps and bounds the user's resizes, moves with the arrow keys and closes only through
// closePin(), which ends it in the registry that made it. Its content is a PinViewController. Window
// coordinates are Qt's: global points, y down. Main thread.
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class PinCommands;
class PinViewController;

class PinWindowController : public QWidget {
    Q_OBJECT
public:
    // registry: the PinCommands that made the pin and ends it; it outlives the pin.
    explicit PinWindowController(PinCommands& registry, QWidget* parent = nullptr);
    ~PinWindowController() override;

    // Fills, sizes and places the window centred on mid (global points): image at dpr pixels per point,
    // at 100 % or 50 % by the size of the screen under mid; then shows it and makes it the key window.
    void show(const QImage& image, QPointF mid, double dpr);
    // One step of the zoom ladder in or out about the window's centre; false (nothing changed, nothing
    // sent) when the step is refused at the limits.
    bool zoom(bool in);
    // The window at percent of its natural size about its centre (the context menu's fixed sizes).
    void zoomTo(int percent);
    // What a user's drag of the window's edge to proposed does: the snapped, bounded size.
    QSizeF userResize(QSizeF proposed);
    // Closes the window, sends "pin:close" and ends the pin: the controller is deleted soon after.
    void closePin();

    const QImage& image() const { return image_; }
    double dpr() const { return dpr_; }
    // The image's size in points at 100 %.
    QSizeF naturalSize() const { return {width_, height_}; }
    // The shown size in percent of the natural size, whole (cut off).
    int currentZoom() const { return currentZoom_; }
    double pinTime() const { return pinTime_; }
    PinViewController* controller() const { return controller_; }
    PinCommands& registry() const { return registry_; }
    // The size of the window's screen, none when it has none.
    std::optional<QSizeF> screenSize() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The frame of size about the centre of the current one, bounded, set at once.
    void setSizeAboutCentre(QSizeF size);
    // Moves the window by (dx, dy) points from where it is.
    void moveBy(int dx, int dy);

    PinCommands& registry_;
    QImage image_;
    double dpr_ = 1.0;
    double width_ = 0;
    double height_ = 0;
    PinViewController* controller_ = nullptr;
    double pinTime_ = 0;
    int currentZoom_ = 100;
    bool closing_ = false;
};
