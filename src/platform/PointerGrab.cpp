/*
 * Forwards taking and releasing the pointer to the desktop backend now in place; keeps no state
 * itself.
 */
#include "platform/PointerGrab.h"

#include "platform/DesktopIntegration.h"
#include "platform/PlatformBackends.h"

bool PointerGrab::take(QWidget* window) {
    return PlatformBackends::desktop().grabPointer(window);
}

void PointerGrab::release(QWidget* window) {
    PlatformBackends::desktop().releasePointer(window);
}
