#pragma once
// The program's own area selector: a borderless overlay over the screen under the pointer that follows
// the pointer across screens, shows dashed guides before the press, dims everything outside the dragged
// cut-out, can show a frozen image of the screen, and reports the selection in global coordinates
// (points, origin top left of the first screen). Escape cancels with the zero rectangle.
//
// Internally the cut-out is kept in window coordinates with the origin at the bottom left of the covered
// screen, y up, so that the pixel rules of the selection stay what they are on every screen.
#include "core/Provider.h"
#include "platform/WindowServer.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class CrosshairView;
class QPainter;

class RegionSelector : public QWidget {
public:
    enum class State { selectingScreen, dragging, scrolling };

    // freeze: show a still image of each screen the overlay covers, taken before the overlay appears there.
    explicit RegionSelector(bool freeze = false);
    ~RegionSelector() override;

    virtual void followMouseScreen();
    virtual void activate();
    virtual void redraw();
    // The hint text, or none to keep the current one; shown only once the selection is finished.
    virtual void showHint(const std::optional<QString>& text);

    std::optional<QPointF> mouseLocation; // global coordinates, y down
    QPointF dragStart;
    QRectF currentCutout;
    std::function<void(const QRectF&)> onSelection;
    bool screenFreeze = false;
    QImage frozenImg;
    State state = State::selectingScreen;
    QString currentScreenStamp;
    bool viewSet = false;
    QString hintText;

    // Window picking, for the capture tool: Space switches between the area and a click on a window.
    bool allowWindowPick = false;
    bool pickingWindow = false;
    std::function<void(const WindowInfo&)> onWindowPicked;
    std::optional<WindowInfo> hoveredWindow;

    std::optional<ScreenInfo> screen() const { return screen_; }
    void finishSelection();
    // The monitor body: what a pointer move or a key press anywhere does.
    void pointerMoved(QPointF global);
    void escapePressed();
    void paintContent(QPainter& painter);
    // Lets go of the pointer grab of the selection (taken once the overlay shows, let go with the mouse up).
    void releasePointer();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Event position → window coordinates (origin bottom left, y up).
    QPointF windowLocation(const QPointF& local) const;
    QRectF toWidget(const QRectF& windowRect) const;
    double pixelAlignment() const;
    void updateHover();
    void holdPointer();

    CrosshairView* view_ = nullptr;
    std::optional<ScreenInfo> screen_;
    QTimer monitor_;
    QList<WindowInfo> pickList_;
    QRectF hintFrame_;
    bool pointerHeld_ = false;
};

// The one selector open now; opening a new one closes it.
extern QPointer<RegionSelector> currentRegionSelector;

RegionSelector* showRegionSelector(bool freeze, std::function<void(const QRectF&)> onSelection);
// A frozen selector opened next cuts its screens from this image of the desktop (global rectangle rect)
// instead of grabbing them, unless the pointer is to be drawn in; closing the selector forgets it.
void setFrozenDesktop(const QImage& desktop, const QRect& rect);
// Closes the open selector and lets it go.
void closeRegionSelector();
// The frozen image under the cut-out of the open selector, in pixels; null without one.
QImage croppedFrozenImage();
QImage frozenScreenImage(const ScreenInfo& screen);
QImage captureFrozenScreen(const ScreenInfo& screen);
// A frozen screen taken the caller's own way (the capture-cursor setting): none leaves it to the selector,
// which cuts it from the desktop image given to setFrozenDesktop, else grabs it. The program and the capture
// tool each install theirs, so that the selector itself reads no settings.
inline Provider<std::optional<QImage>(const ScreenInfo& screen)> frozenScreenSource;
