#pragma once
// A canvas in a known state for the editor's input tests: an image of the given size shown at a zoom with
// its origin at canvas (bx, by), dpr 1, the clocks of the input code on a manual timer source.
#include "support/ManualTimerSource.h"

#include "app/AppLogic.h"
#include "core/Telemetry.h"
#include "editor/FrameHandlers.h"
#include "editor/Framer.h"
#include "editor/Handlers.h"
#include "editor/PressedKeys.h"

#include <QImage>
#include <QPainter>
#include <QVariantMap>

#include <optional>

inline ManualTimerSource& editorClock() {
    static ManualTimerSource* clock = new ManualTimerSource();
    return *clock;
}

inline void useEditorClock() {
    FrameHandlers::shared().setTimerSource(&editorClock());
    PressedKeys::shared().setTimerSource(&editorClock());
    Handlers::shared().setTimerSource(&editorClock());
}

// Two-colour fixture: the left half red, the right half blue.
inline QImage fixtureImage(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    return img;
}

inline void setCanvas(double imageW, double imageH, double areaW, double areaH, double zoom, double bx, double by) {
    Framer& f = Framer::shared();
    f.dpr.set(1);
    f.source = f.crop = f.original = Rect(0, 0, imageW, imageH);
    f.area = Rect(0, 0, areaW, areaH);
    f.minzoom = 1.0 / 32;
    f.zoom.set(zoom);
    f.bpx = bx;
    f.bpy = by;
    f.bx.set(bx);
    f.by.set(by);
    f.updateDestFull();
    AppLogic::shared().imgSource = fixtureImage(int(imageW), int(imageH));
    AppLogic::shared().imgPrecompiled = AppLogic::shared().imgSource;
}

// The image point under a canvas point.
inline QPointF imageAt(QPointF canvas) {
    return Framer::shared().viewToImage(canvas);
}

// The newest queued telemetry event of a type.
inline std::optional<QVariantMap> lastEvent(const QString& type) {
    const QVariantList q = Telemetry::shared().queueSnapshot();
    for (auto it = q.rbegin(); it != q.rend(); ++it)
        if (it->toMap().value("type").toString() == type) return it->toMap();
    return std::nullopt;
}

inline int eventCount(const QString& type) {
    int n = 0;
    for (const QVariant& e : Telemetry::shared().queueSnapshot())
        n += e.toMap().value("type").toString() == type;
    return n;
}
