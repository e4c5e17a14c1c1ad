/*
 * Measures the distance between colour edges around the pointer and draws it as a line with a
 * label. handleKey picks direction, persistence and guide mode from the held keys and calls
 * measure, which stores rect, value and text and asks for a repaint; mouseMoved repeats the
 * measurement while the ruler is on. repaint turns the stored values into layer geometry through
 * drawRuler and labelOrigin, and imprint makes an annotation from the same values. The on flag
 * governs it all: each measurement restarts a timer that clears it, and turnOff or a changed zoom
 * clears it too.
 */
#include "editor/Ruler.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "document/KeyEvt.h"
#include "document/ObjRuler.h"
#include "editor/EditorSession.h"

#include <QGuiApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// These are compared with the codes held in PressedKeys, so both must use the same numbering.
constexpr int kLeft = 123, kRight = 124, kDown = 125, kUp = 126, kOne = 18, kTwo = 19;

QString shortNumber(double v) {
    // Whole values print without a fraction, 60.0 as "60"; others get the shortest digits that
    // read back to the same double, such as "60.5".
    if (v == std::round(v)) return QString::number(qint64(std::round(v)));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

Ruler::Ruler(EditorSession& session)
    : layer(Layer::create()), lshape(ShapeLayer::create()), ltext(TextLayer::create()), session_(session) {
    // There is no colour catalogue: the ruler's own red.
    lshape->setFillColor(QColor::fromRgbF(0.95f, 0.25f, 0.12f));
    lshape->setStrokeColor(Qt::transparent);
    // Line, ticks and pill are all filled rectangles in one path, so no stroke is wanted.
    lshape->setLineWidth(0);
    ltext->setForegroundColor(Qt::white);
    QFont font = QGuiApplication::font();
    font.setWeight(QFont::Medium);
    ltext->setFont(font);
    ltext->setFontSize(11);
    layer->addSublayer(lshape);
    layer->addSublayer(ltext);
    layer->setHidden(true);
}

Ruler::~Ruler() {
    // The timer's callback captures this and must not run once the ruler is gone.
    if (timerHide_) timers_->cancel(*timerHide_);
}

void Ruler::handleKey(const KeyEvt* event, int keyCode, quint32 modifiers, bool enabled) {
    PressedKeys& keys = session_.keys;
    const auto anyOf = [&keys](std::initializer_list<int> codes) {
        return std::any_of(codes.begin(), codes.end(), [&keys](int c) { return keys.isPressed(c); });
    };
    // Looks at the held keys and not at keyCode, so pressing another key, say Shift, while an
    // arrow is down measures again with the new modifiers.
    if (!anyOf({kLeft, kRight, kDown, kUp, kOne, kTwo})) return;
    // The latest key decides the direction.
    if (keyCode == kDown || keyCode == kUp || keyCode == kOne) {
        // Letting go of the other axis's keys leaves one direction in the held set, which the
        // vertical test below relies on.
        for (int c : {kLeft, kRight, kTwo})
            keys.release(c);
    } else if (keyCode == kLeft || keyCode == kRight || keyCode == kTwo) {
        for (int c : {kDown, kUp, kOne})
            keys.release(c);
    }
    if (!enabled) {
        turnOff();
        return;
    }
    const bool g = event && event->option();
    const bool v = anyOf({kDown, kUp, kOne});
    const int p = modifiers & KeyEvt::kShift ? 1 : 0;
    measure(v, p, g, keys.pressedText());
}

void Ruler::turnOff() {
    on = false;
    sensitivity = kDefaultSensitivity;
    // max keeps an animated request (2) that is already pending; a plain assignment of 1 would
    // downgrade it. The layer itself is hidden by the repaint that follows.
    session_.painter.repaintRequested = std::max(session_.painter.repaintRequested, 1);
}

void Ruler::mouseMoved(QPointF to) {
    // Stored even while the ruler is off, because the next key press measures at the last known
    // point.
    point = to;
    pointSource = session_.framer.viewToImage(to);
    validZoom = session_.framer.zoom.get();
    if (on) measure(vertical, persistence, guide, session_.keys.pressedText());
}

void Ruler::scroll(double deltaY) {
    if (!on) return;
    // The new value counts from the next measurement on; nothing is measured again here.
    sensitivity = std::clamp(sensitivity + deltaY, 0.0, 20.0);
    Telemetry::shared().eventDedup("ruler:sensitivity", {{"value", sensitivity}});
}

void Ruler::measure(bool v, int p, bool g, const QString& keys) {
    Document& doc = session_.doc;
    if (!doc.imgPrecompiled) return;
    on = true;
    validZoom = session_.framer.zoom.get();
    if (timerHide_) timers_->cancel(*timerHide_);
    // Each measurement replaces the pending timer, so the ruler goes 0.8 s after the last one. The
    // callback resets the id first, as a fired timer has nothing to cancel, and repaints directly
    // instead of leaving a request. Unlike turnOff it keeps the tuned sensitivity.
    timerHide_ = timers_->after(kHideAfter, [this] {
        timerHide_.reset();
        if (!on) return;
        on = false;
        session_.painter.repaint(false);
    });
    vertical = v;
    persistence = p;
    guide = g;

    const QPointF image = session_.framer.viewToImage(point);
    const double x = std::floor(image.x()), y = std::floor(image.y());
    const Rect& crop = doc.crop;
    // Positions count from the crop's corner, hence the test against 0 and the crop's size.
    // Outside it the previous rect and text stay as they were and no repaint is requested.
    if (x < 0 || y < 0 || x >= long(crop.width) || y >= long(crop.height)) return;
    std::pair<long, long> bounds;
    if (vertical) {
        // A guide spans the whole crop, otherwise the edges come from scout. With x = 25 and
        // bounds (40, 160) the rect is x1 25, y1 40, width 0, height 120, and the distance is 120.
        bounds = guide ? std::pair<long, long>{0, long(crop.height)} : scout(x, y, true, persistence);
        rect = Rect(x, bounds.first, 0, bounds.second - bounds.first);
    } else {
        bounds = guide ? std::pair<long, long>{0, long(crop.width)} : scout(x, y, false, persistence);
        rect = Rect(bounds.first, y, bounds.second - bounds.first, 0);
    }
    const double distance = double(bounds.second - bounds.first);
    format(distance);
    Telemetry::shared().eventDedup(
        guide ? "guide" : "ruler",
        {{"distance", distance}, {"vertical", vertical}, {"persistence", persistence}, {"method", keys}});
    session_.painter.repaintRequested = std::max(session_.painter.repaintRequested, 1);
}

std::pair<long, long> Ruler::scout(double sx, double sy, bool v, int p) const {
    Document& doc = session_.doc;
    // The threshold grows with the square, which makes low settings finer: 3.54 gives 25, the
    // upper limit 20 gives 800, and 0 gives 0.
    const int threshold = int(2 * sensitivity * sensitivity);
    // The capture prepares the pixels in the background; a key pressed before that shares them now.
    doc.ensurePixelData();
    // Held until the scan returns, because the view reads the document's pixels in place.
    std::lock_guard<std::mutex> lock(doc.lockImageData);
    const auto view =
        PixelMagic::PixelView::of(doc.imgSource.value_or(QImage()), doc.pixels, doc.bytesPerRow);
    // The shared scout takes the row above a whole y as the pixel's: half a pixel in keeps it on the
    // pixel (floor(sx), floor(sy)).
    return PixelMagic::scout(view, doc.crop, std::floor(sx), std::floor(sy) + 0.5, v, p, threshold);
}

void Ruler::format(double distance) {
    // value stays in image pixels whatever unit the text uses. A distance of 121 reads "121px"
    // with real pixels set, or "60.5pt" at a display scale of 2.
    value = distance;
    if (Settings::shared().realPixels()) {
        text = QString::number(qint64(std::floor(distance))) + "px";
        return;
    }
    const double d = session_.framer.dpr.get();
    text = shortNumber(distance / d) + "pt";
}

QPointF Ruler::labelOrigin(double x, double y) const {
    const Framer& f = session_.framer;
    const double d = f.dpr.get();
    const QPointF image = f.viewToImage(point);
    // Flooring in image space and mapping back ties the label to the measured pixel, so it moves
    // in step with the line and not with each pointer move inside a pixel.
    const QPointF p = f.imageToView(QPointF(std::floor(image.x()), std::floor(image.y())));
    const double ax = f.area.x1 / d, ay = f.area.y1 / d;
    if (vertical) {
        // The label goes to the other side when fewer than 60 points remain. In an area 800 points
        // wide, a line at 700 gets its label at 720, while a line at 750 gets it at 690.
        const double lx = x - ax + 60 < f.area.width / d ? x + 20 : x - 60;
        return QPointF(lx, std::round(p.y()) / d - 10);
    }
    const double ly = y - ay + 30 < f.area.height / d ? y + 10 : y - 30;
    return QPointF(std::round(p.x()) / d - 20, ly);
}

std::pair<QPainterPath, QRectF> Ruler::drawRuler() const {
    const Framer& f = session_.framer;
    const double d = f.dpr.get(), zoom = f.zoom.get();
    const QPointF o = f.imageToView(QPointF(rect.x1, rect.y1));
    const QSizeF s(rect.width * zoom, rect.height * zoom);
    // h moves the line from the pixel's edge to its middle, and c is a further half point at scale
    // 1 so that the line fills whole pixels. Take a vertical line with o.x = 100 and zoom 4: X is
    // 102; at scale 2 LX is 50.5, centring the line on 51 points, and at scale 1 LX is 101.
    const QPointF h = vertical ? QPointF(0.5, 0) : QPointF(0, 0.5);
    const QPointF c = d == 1 ? (vertical ? QPointF(0.5, 0) : QPointF(0, 0.5)) : QPointF(0, 0);
    const double X = std::round(o.x() + zoom * h.x()), Y = std::round(o.y() + zoom * h.y());
    const double LX = X / d - h.x() - c.x(), LY = Y / d - h.y() - c.y();
    // The rect has zero extent across the line, so the minimum of 1 point is what gives it its
    // thickness.
    const double LW = std::max(1.0, std::round(s.width()) / d),
                 LH = std::max(1.0, std::round(s.height()) / d);
    QPainterPath path;
    path.addRect(QRectF(LX, LY, LW, LH));
    QRectF label;
    if (!guide) {
        if (vertical) {
            // End ticks reach 3 points to either side of the line, and the far one is pulled back
            // by 1 so it ends within the measured length.
            path.addRect(QRectF(LX - 3, LY, 7, 1));
            path.addRect(QRectF(LX - 3, LY + LH - 1, 7, 1));
        } else {
            path.addRect(QRectF(LX, LY - 3, 1, 7));
            path.addRect(QRectF(LX + LW - 1, LY - 3, 1, 7));
        }
        const QPointF l = labelOrigin(LX, LY);
        // Needs the current text and scale already set on ltext, which repaint does before calling
        // here. A 30 × 14 text gets a 38 × 18 pill with 4 points of padding at the sides and 2
        // above and below.
        const QSizeF t = ltext->preferredFrameSize();
        path.addRoundedRect(QRectF(l.x(), l.y(), t.width() + 8, t.height() + 4), 2, 2);
        label = QRectF(l.x() + 4, l.y() + 2, t.width(), t.height());
    }
    // The layers sit in the canvas area; the geometry above is in view points.
    const QPointF origin(f.area.x1 / d, f.area.y1 / d);
    path.translate(-origin);
    if (!label.isEmpty()) label.translate(-origin);
    return {path, label};
}

void Ruler::repaint() {
    const Framer& f = session_.framer;
    // The measurement belongs to the zoom it was taken at. Exact comparison works because
    // validZoom is a copy of that value.
    if (f.zoom.get() != validZoom) on = false;
    if (!on) {
        layer->setHidden(true);
        return;
    }
    layer->setHidden(false);
    const double d = f.dpr.get();
    const QRectF area(f.area.x1 / d, f.area.y1 / d, f.area.width / d, f.area.height / d);
    layer->setFrame(area);
    lshape->setFrame(QRectF(QPointF(0, 0), area.size()));
    ltext->setContentsScale(d);
    ltext->setString(text);
    const auto [path, label] = drawRuler();
    lshape->setPath(path);
    ltext->setFrame(label);
    ltext->setHidden(guide);
}

void Ruler::imprint() {
    Document& doc = session_.doc;
    if (!doc.imgPrecompiled) return;
    Settings& settings = Settings::shared();
    const QString colour = settings.defaultColor();
    const double d = session_.framer.dpr.get();
    bool made = false;
    if (guide) {
        const double a = d == 1 ? 0 : 1;
        // A copy, so the shift of one image pixel at display scales other than 1 leaves the live
        // ruler's rect alone.
        Rect r = rect;
        (vertical ? r.x1 : r.y1) += a;
        if (ProtoObject* line = doc.objects.addObject("ObjLine", r)) {
            line->size = 0;
            made = true;
            Telemetry::shared().event(
                "draw",
                {{"object", "ObjLine"}, {"color", colour}, {"method", "imprint"}, {"vertical", vertical}});
        }
    } else if (auto* ruler = dynamic_cast<ObjRuler*>(doc.objects.addObject("ObjRuler", rect))) {
        ruler->setVertical(vertical);
        // The label stays level with the pointer; a zero length keeps it in the middle.
        const double length = vertical ? rect.height : rect.width;
        const double along = vertical ? pointSource.y() - rect.y1 : pointSource.x() - rect.x1;
        // With rect.y1 = 40, a height of 120 and the pointer at 70, this is 30 / 120 = 0.25.
        ruler->tperc = length != 0 ? along / length : 0.5;
        ruler->tdist = 12;
        // Follows the same choice of unit as format().
        ruler->dpr = settings.realPixels() ? 1 : d;
        ruler->flipIfNeeded = true;
        made = true;
        Telemetry::shared().event("draw", {{"object", "ObjRuler"},
                                           {"color", colour},
                                           {"method", "imprint"},
                                           {"distance", value},
                                           {"vertical", vertical},
                                           {"persistence", persistence}});
    }
    // Recorded once the object's properties are set, so the single undo entry covers them too;
    // when no object was made there is no entry.
    if (made) doc.undo.record("");
    doc.objects.deselectAll();
    session_.painter.repaint(false);
}
