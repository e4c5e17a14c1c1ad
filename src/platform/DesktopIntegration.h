#pragma once
// The desktop's services around the program: the desktop picture, showing a file in the file manager,
// starting at login and bringing a window of ours to the front. One backend per session kind; Workspace,
// LaunchAtLogin and WindowActivation forward to it.
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

// What a request to the desktop came to: done (asked, where the desktop answers later), or why not.
struct DesktopResult {
    bool done = false;
    QString reason; // empty when done

    static DesktopResult ok() { return {true, {}}; }
    static DesktopResult notAvailable(const QString& why) { return {false, why}; }
    explicit operator bool() const { return done; }
};

class DesktopIntegration {
public:
    virtual ~DesktopIntegration() = default;

    // The desktop picture file of the screen (index into the screen list); empty when none is known.
    virtual QString desktopImageURL(int screenIndex) = 0;
    // The desktop picture the display server paints under the rectangle (global coordinates); null when
    // it paints none.
    virtual QImage rootPixmapImage(const QRect& global) = 0;
    // Shows the file selected in the desktop's file manager.
    virtual DesktopResult revealFile(const QString& path) = 0;
    // Shows the files selected in the file manager, in one window where the backend can; nothing for none.
    virtual DesktopResult revealFiles(const QStringList& paths) {
        DesktopResult result = DesktopResult::ok();
        for (const QString& path : paths)
            result = revealFile(path);
        return result;
    }
    virtual bool launchAtLoginIsEnabled() = 0;
    virtual DesktopResult setLaunchAtLogin(bool on) = 0;
    // Activates one of our windows past the window manager's focus-stealing rules.
    virtual DesktopResult forceActivate(QWidget* window) = 0;
    // Takes the pointer for one of our windows: its presses and moves go to it alone until released. False
    // when the server refuses (another client holds the pointer, the window is not viewable yet), as the
    // server answers: Qt's own grab on X11 reports success either way.
    virtual bool grabPointer(QWidget* window) = 0;
    virtual void releasePointer(QWidget* window) = 0;
};
