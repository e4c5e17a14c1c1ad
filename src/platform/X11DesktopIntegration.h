#pragma once
// The desktop around the program on an X11 session: the desktop picture from the desktop's settings
// (GNOME, KDE Plasma) or the root pixmap simpler desktops paint (_XROOTPMAP_ID), reveal through
// org.freedesktop.FileManager1 (else the file's folder opens), launch at login as an XDG autostart entry,
// and activation through EWMH _NET_ACTIVE_WINDOW.
#include "platform/DesktopIntegration.h"

class X11ScreenGrabber;

class X11DesktopIntegration : public DesktopIntegration {
public:
    explicit X11DesktopIntegration(X11ScreenGrabber& screens);

    QString desktopImageURL(int screenIndex) override;
    QImage rootPixmapImage(const QRect& global) override;
    DesktopResult revealFile(const QString& path) override;
    DesktopResult revealFiles(const QStringList& paths) override;
    bool launchAtLoginIsEnabled() override;
    DesktopResult setLaunchAtLogin(bool on) override;
    DesktopResult forceActivate(QWidget* window) override;
    bool grabPointer(QWidget* window) override;
    void releasePointer(QWidget* window) override;

private:
    X11ScreenGrabber& screens_;
};
