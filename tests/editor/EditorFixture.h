#pragma once
// An editor session with no window, for the editor's input tests: its own document, the session as the
// document's view, and the clocks of the input code on a manual timer source. setCanvas puts the canvas
// in a known state: an image of the given size shown at a zoom with its origin at canvas (bx, by), dpr 1.
#include "support/ManualTimerSource.h"

#include "core/Telemetry.h"
#include "document/Document.h"
#include "editor/EditorSession.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QVariantMap>

#include <optional>

// The session's input code reads this clock from now on. Call it while no key is held.
inline void useClock(EditorSession& session, ManualTimerSource& clock) {
    session.frameHandlers.setTimerSource(&clock);
    session.keys.setTimerSource(&clock);
    session.handlers.setTimerSource(&clock);
    session.ruler.setTimerSource(&clock);
}

// Two-colour fixture: the left half red, the right half blue.
inline QImage fixtureImage(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    return img;
}

inline void setCanvas(EditorSession& s, double imageW, double imageH, double areaW, double areaH, double zoom,
                      double bx, double by) {
    Framer& f = s.framer;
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
    s.doc.imgSource = fixtureImage(int(imageW), int(imageH));
    s.doc.imgPrecompiled = s.doc.imgSource;
}

class EditorSessionTest : public ::testing::Test {
protected:
    EditorSessionTest() {
        doc.setView(&session);
        useClock(session, clock);
    }

    void setCanvas(double imageW, double imageH, double areaW, double areaH, double zoom, double bx,
                   double by) {
        ::setCanvas(session, imageW, imageH, areaW, areaH, zoom, bx, by);
    }
    // The image point under a canvas point.
    QPointF imageAt(QPointF canvas) const { return session.framer.viewToImage(canvas); }

    // Declared first: the session's timers are cancelled on it when the session goes.
    ManualTimerSource clock;
    Document doc;
    EditorSession session{doc};
};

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
