#pragma once
// Launch at login as an XDG autostart entry: $XDG_CONFIG_HOME/autostart/glimra.desktop.
#include <QString>

class LaunchAtLogin {
public:
    static bool isEnabled();
    // False when the entry could not be written or removed.
    static bool setEnabled(bool on);
    static QString entryPath();
    // The program the entry starts: the running one.
    static QString executable();
};
