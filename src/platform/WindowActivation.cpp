#include "platform/WindowActivation.h"

#include "platform/DesktopIntegration.h"
#include "platform/PlatformBackends.h"

#include <QGuiApplication>

// Qt knows this on every platform: no backend needed.
bool WindowActivation::applicationIsActive() {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool WindowActivation::forceActivate(QWidget* window) {
    return bool(PlatformBackends::desktop().forceActivate(window));
}
