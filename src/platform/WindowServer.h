#pragma once
// The window server as the capture code sees it: screens, the on-screen window list, window and screen
// images, the pointer and the cursor image. Each call goes to the backends PlatformBackends picked for
// the session (X11, or none); what is built on them (the main screen, shadows, the drawn cursor) is here.
//
// Global coordinates: points with the origin at the top left of the first screen, y down.
#include "platform/ScreenGrabber.h"
#include "platform/WindowList.h"

#include <QImage>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

class WindowServer {
public:
    // Window levels, on the scale the capture code compares with.
    static constexpr int desktopLevel = WindowList::desktopLevel;
    static constexpr int normalLevel = WindowList::normalLevel;
    static constexpr int floatingLevel = WindowList::floatingLevel;
    static constexpr int dockLevel = WindowList::dockLevel;
    static constexpr int popupLevel = WindowList::popupLevel;

    static bool available();

    // The first is the primary screen; the others follow in the server's order.
    static QList<ScreenInfo> screens();
    // The screen the user works on: the one under the pointer, else the first.
    static std::optional<ScreenInfo> mainScreen();
    static std::optional<ScreenInfo> screenContaining(QPointF global);

    // On-screen windows, front to back. Windows of the window manager's own (its 1x1 check window) and
    // windows that lie on no screen are left out.
    static QList<WindowInfo> windowList();
    // The window manager's idea of the active window; 0 when none.
    static quint32 activeWindow();

    // What the screen shows in the rectangle (global coordinates), Format_ARGB32_Premultiplied; parts
    // outside every screen are black. Null image when the server cannot be read, or for a rectangle
    // beyond X's 16-bit coordinates.
    static QImage grabRect(const QRect& global);
    // Makes the first grab as fast as the next ones (see ScreenGrabber::prepareGrabs).
    static void prepareGrabs(bool forGrabSoon = false, int segment = -1);
    // The readied grab buffer shared with a capture tool (see ScreenGrabber::shareGrabSegment).
    static int shareGrabSegment();
    static void lendGrabSegment(bool lent);
    // See ScreenGrabber::releaseGrabMemory.
    static void releaseGrabMemory();
    // The window's frame as shown now; with shadow, on a transparent margin with a soft shadow below it,
    // the way window images come from a compositing window server. Null image for an unknown window.
    static QImage grabWindow(quint32 number, bool shadow);
    // The margin grabWindow puts around a window: left, top, right, bottom.
    static QMargins shadowMargins();
    static QImage addShadowMargin(const QImage& window);

    // The origin when the position cannot be known.
    static QPoint pointer();
    // Synthetic input for scrolling capture (SyntheticInput): false where the server takes none.
    static bool movePointer(QPoint global);
    // clicks > 0 turn the wheel down (the content moves toward its end), < 0 up.
    static bool scrollWheel(int clicks);
    static void hideCursor();
    static void showCursor();

    using CursorImage = ScreenGrabber::CursorImage;
    static std::optional<CursorImage> cursorImage();
    // Draws the current cursor into an image of the global rectangle taken at the given scale.
    static void drawCursor(QImage& image, const QRect& global, double scale = 1.0);

    // Root-window coordinates ↔ global coordinates (they differ when the first screen is not at 0,0).
    static QPoint rootToGlobal(QPoint root);
    static QPoint globalToRoot(QPoint global);
};
