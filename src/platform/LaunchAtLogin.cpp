/*
 * Passes the launch-at-login query and switch to the current desktop backend, and supplies the
 * paths of the autostart entry and of the running program.
 */
#include "platform/LaunchAtLogin.h"

#include "platform/DesktopIntegration.h"
#include "platform/PlatformBackends.h"

#include <QCoreApplication>
#include <QStandardPaths>

QString LaunchAtLogin::entryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/autostart/glimra.desktop";
}

QString LaunchAtLogin::executable() {
    return QCoreApplication::applicationFilePath();
}

bool LaunchAtLogin::isEnabled() {
    return PlatformBackends::desktop().launchAtLoginIsEnabled();
}

bool LaunchAtLogin::setEnabled(bool on, QString* why) {
    const DesktopResult result = PlatformBackends::desktop().setLaunchAtLogin(on);
    // Written on success as well, so text already in why is replaced either way.
    if (why) *why = result.reason;
    return bool(result);
}
