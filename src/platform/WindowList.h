#pragma once
// The on-screen windows as the capture code sees them: front to back, with names, owners, types and
// levels, their images and the frontmost one. One backend per session kind; WindowServer forwards to it.
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <climits>
#include <optional>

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

class WindowList {
public:
    // Window levels, on the scale the capture code compares with.
    static constexpr int desktopLevel = INT_MIN + 20;
    static constexpr int normalLevel = 0;
    static constexpr int floatingLevel = 3;
    static constexpr int dockLevel = 20;
    static constexpr int popupLevel = 101;

    virtual ~WindowList() = default;

    // On-screen windows, front to back; empty when none can be listed. Windows of the window manager's
    // own and windows that lie on no screen are left out.
    virtual QList<WindowInfo> windowList() = 0;
    // The frontmost (active) window; 0 when none.
    virtual quint32 activeWindow() = 0;
    // The window's frame as shown now, without any margin; null image for an unknown window.
    virtual QImage grabWindow(quint32 number) = 0;
};
