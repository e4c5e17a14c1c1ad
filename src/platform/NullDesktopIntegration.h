#pragma once
// The desktop of a session the program has no backend for: no desktop picture, and every request
// answers that it is not available.
#include "platform/DesktopIntegration.h"

#include <QWidget>
#include <QWindow>

class NullDesktopIntegration : public DesktopIntegration {
public:
    QString desktopImageURL(int) override { return {}; }
    QImage rootPixmapImage(const QRect&) override { return {}; }
    DesktopResult revealFile(const QString&) override { return unavailable(); }
    bool launchAtLoginIsEnabled() override { return false; }
    DesktopResult setLaunchAtLogin(bool) override { return unavailable(); }
    DesktopResult forceActivate(QWidget*) override { return unavailable(); }
    bool grabPointer(QWidget* window) override {
        return window && window->windowHandle() && window->windowHandle()->setMouseGrabEnabled(true);
    }
    void releasePointer(QWidget* window) override {
        if (window && window->windowHandle()) window->windowHandle()->setMouseGrabEnabled(false);
    }

private:
    static DesktopResult unavailable() {
        return DesktopResult::notAvailable(QStringLiteral("Not available in this session"));
    }
};
