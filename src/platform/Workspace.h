#pragma once
// The desktop's workspace services, through the session's desktop-integration backend. Desktop picture:
// the file the desktop's settings name (GNOME org.gnome.desktop.background, KDE Plasma's desktop
// configuration), and the root pixmap that simpler X desktops paint (_XROOTPMAP_ID).
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

class Workspace {
public:
    // The desktop picture file of the screen (index into WindowServer::screens()); empty when the desktop
    // names none or the file does not exist.
    static QString desktopImageURL(int screenIndex);
    // The part of the X root pixmap under the rectangle (global coordinates); null when no root pixmap is
    // set.
    static QImage rootPixmapImage(const QRect& global);

    // Shows the file selected in the desktop's file manager (org.freedesktop.FileManager1 ShowItems);
    // without one, opens the file's folder. False when the session has no file manager to ask.
    static bool revealFile(const QString& path);
    // The files selected together; nothing for none.
    static bool revealFiles(const QStringList& paths);
    static inline const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

    // The two setting readers, apart for tests.
    static QString gnomeDesktopImage();
    static QString kdeDesktopImage(const QString& appletsrcPath, int screenIndex);
};
