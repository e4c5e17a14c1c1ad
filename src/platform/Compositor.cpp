/*
 * Asks the X server afresh on each call who owns the default screen's compositing selection;
 * screen 0 gives _NET_WM_CM_S0.
 */
#include "platform/Compositor.h"

#include <QByteArray>
#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <X11/Xlib.h>

std::optional<bool> Compositor::running() {
    auto* app = qGuiApp;
    if (!app) return std::nullopt;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return std::nullopt;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    // False creates a missing atom, so the owner query below always gets a valid one.
    const Atom atom = XInternAtom(display, name.constData(), False);
    return XGetSelectionOwner(display, atom) != None;
}
