#pragma once
// Launch at login, through the session's desktop-integration backend; on X11 an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/glimra.desktop.
#include <QString>

class LaunchAtLogin {
public:
    static bool isEnabled();
    // False when the entry could not be written or removed, or the session starts nothing at login; why
    // then says which (a failed write leaves the earlier entry as it was).
    static bool setEnabled(bool on, QString* why = nullptr);
    static QString entryPath();
    // The program the entry starts: the running one.
    static QString executable();
};
