#pragma once
// The window server as the capture code sees it, on X11: screens (RandR monitors), the on-screen window
// list (EWMH clients plus override-redirect windows, front to back), window and screen images, the pointer
// and the cursor image (XFixes).
//
// Global coordinates: points with the origin at the top left of the first screen, y down. On X11 a point
// is one root-window pixel, so every screen reports a scale of 1.
#include <QImage>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>

#include <climits>
#include <optional>

class QScreen;

struct ScreenInfo {
    QString name;
    QRect frame; // global coordinates
    double scale = 1.0;
    bool primary = false;

    bool operator==(const ScreenInfo& o) const { return name == o.name && frame == o.frame; }
    // The Qt screen with the same geometry, for placing windows; none when Qt does not know it.
    QScreen* qscreen() const;
};

struct WindowInfo {
    quint32 number = 0; // the client window's id
    QString name;       // title
    QString owner;      // application: WM_CLASS class, else the process name
    qint64 pid = 0;
    std::optional<int> layer;    // window level, 0 for ordinary windows
    std::optional<QRect> bounds; // frame (decorations included), global coordinates
    bool onscreen = true;
    double alpha = 1.0;
    QString type; // EWMH type without its prefix, lower case ("normal", "dock", …)
    bool managed =
        true; // false: an override-redirect window (menus, overlays) the window manager leaves alone
    QString describe() const;
};

class WindowServer {
public:
    // Window levels, on the scale the capture code compares with.
    static constexpr int desktopLevel = INT_MIN + 20;
    static constexpr int normalLevel = 0;
    static constexpr int floatingLevel = 3;
    static constexpr int dockLevel = 20;
    static constexpr int popupLevel = 101;

    static bool available();

    // The first is the primary screen; the others follow in the server's order.
    static QList<ScreenInfo> screens();
    // The screen the user works on: the one under the pointer, else the first.
    static std::optional<ScreenInfo> mainScreen();
    static std::optional<ScreenInfo> screenContaining(QPointF global);

    // On-screen windows, front to back. Windows of the window manager's own (its 1x1 check window) and
    // windows that lie on no screen are left out.
    static QList<WindowInfo> windowList();
    // The window manager's idea of the active window (_NET_ACTIVE_WINDOW); 0 when none.
    static quint32 activeWindow();

    // What the screen shows in the rectangle (global coordinates), Format_ARGB32_Premultiplied; parts
    // outside every screen are black. Null image when the server cannot be read.
    static QImage grabRect(const QRect& global);
    // The window's frame as shown now; with shadow, on a transparent margin with a soft shadow below it,
    // the way window images come from a compositing window server. Null image for an unknown window.
    static QImage grabWindow(quint32 number, bool shadow);
    // The margin grabWindow puts around a window: left, top, right, bottom.
    static QMargins shadowMargins();
    static QImage addShadowMargin(const QImage& window);

    static QPoint pointer();

    struct CursorImage {
        QImage image;    // Format_ARGB32_Premultiplied
        QPoint hotspot;  // within the image
        QPoint position; // global position of the hotspot
    };
    static std::optional<CursorImage> cursorImage();
    // Draws the current cursor into an image of the global rectangle taken at the given scale.
    static void drawCursor(QImage& image, const QRect& global, double scale = 1.0);

    // Root-window coordinates ↔ global coordinates (they differ when the first screen is not at 0,0).
    static QPoint rootToGlobal(QPoint root);
    static QPoint globalToRoot(QPoint global);
};
