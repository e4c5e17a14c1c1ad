#pragma once
// A desktop a test makes up: screens it names, a desktop picture it paints (global coordinates, one
// pixel a point), a window list it scripts, a pointer and cursor it places, shortcuts it presses, and a
// record of what the program asked of the desktop. Install it with
//   auto installed = PlatformBackends::install(fake.backends());
// and everything above the platform interfaces (WindowServer, Hotkeys, Workspace, …) runs on it.
#include "platform/DesktopIntegration.h"
#include "platform/GlobalShortcuts.h"
#include "platform/PlatformBackends.h"
#include "platform/ScreenGrabber.h"
#include "platform/WindowList.h"

#include <QList>
#include <QStringList>

class FakeDesktop : public GlobalShortcuts,
                    public ScreenGrabber,
                    public WindowList,
                    public DesktopIntegration {
public:
    // Screens at the given global frames; the first is primary. The desktop picture covers them all.
    explicit FakeDesktop(const QList<QRect>& screenFrames = {QRect(0, 0, 400, 300)});

    PlatformBackends::Set backends() { return {this, this, this, this}; }

    // What the screens show; paint into it (global coordinates from the origin, so screens left of or
    // above the first one are not painted).
    QImage picture;
    QList<ScreenInfo> screenList;
    // Front to back; grabWindow cuts the window's bounds out of the picture.
    QList<WindowInfo> windows;
    quint32 frontmost = 0;
    std::optional<QPoint> pointerAt;
    std::optional<CursorImage> cursor;
    QPoint origin; // root coordinates of the global origin

    // Shortcuts another program holds: registering them is a conflict.
    QList<Shortcut> heldElsewhere;
    QList<Shortcut> registered() const { return registered_; }
    // Presses and releases the keys as the user would; false when nothing is registered for them (the
    // keys then go to whoever else has them, as on a real desktop).
    bool press(const Shortcut& shortcut);

    QStringList revealed;
    bool launchAtLogin = false;
    QList<QWidget*> activated;

    // ScreenGrabber
    bool available() override { return true; }
    QList<ScreenInfo> screens() override { return screenList; }
    QImage grabRect(const QRect& global) override;
    std::optional<QPoint> pointer() override { return pointerAt; }
    std::optional<CursorImage> cursorImage() override { return cursor; }
    QPoint rootOrigin() override { return origin; }

    // WindowList
    QList<WindowInfo> windowList() override { return windows; }
    quint32 activeWindow() override { return frontmost; }
    QImage grabWindow(quint32 number) override;

    // GlobalShortcuts
    ShortcutGrab registerShortcut(const Shortcut& shortcut) override;
    void unregisterShortcut(const Shortcut& shortcut) override { registered_.removeOne(shortcut); }

    // DesktopIntegration
    QString desktopImageURL(int) override { return wallpaperFile; }
    QImage rootPixmapImage(const QRect& global) override;
    DesktopResult revealFile(const QString& path) override;
    bool launchAtLoginIsEnabled() override { return launchAtLogin; }
    DesktopResult setLaunchAtLogin(bool on) override;
    DesktopResult forceActivate(QWidget* window) override;
    // The pointer is always free here: every grab is granted.
    bool grabPointer(QWidget*) override { return true; }
    void releasePointer(QWidget*) override {}

    QString wallpaperFile;
    QImage wallpaper; // global coordinates, like the picture; null: the desktop paints none

private:
    QList<Shortcut> registered_;
};
