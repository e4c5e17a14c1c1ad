#pragma once
// Where the latest capture came from, in global coordinates (points): its screen, the application and
// window it showed, the area the user selected (what Repeat Area captures again) and whether a window's
// background was laid under it. Every capture writes it; the screenshot it makes reads it. One for the
// run, owned by the capture part of the hub and handed by reference to what writes or reads it, so the
// area capture and text recognition's capture share it. Main thread.
#include "platform/WindowServer.h"

#include <QRectF>
#include <QString>

#include <optional>

struct LastCapture {
    std::optional<ScreenInfo> screen;
    QString app;
    QString window;
    std::optional<QRectF> area;
    bool backdropApplied = false;
};
