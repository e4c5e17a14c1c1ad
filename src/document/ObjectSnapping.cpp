/*
 * Compares the four edges of a dragged object with the edges of the others and of the image, hands
 * the nearest match per edge to the object, and shows a guide for each edge it reports as snapped.
 * Distances are measured in image coordinates, while the guides are placed in view coordinates.
 * The object's own drag must have run first, since its current rectangle is what gets compared.
 */
#include "document/ObjectSnapping.h"

#include "core/Settings.h"
#include "document/Document.h"

#include <QPainterPath>

#include <cmath>

ObjectSnapping::ObjectSnapping(Document& doc, const LayerPtr& controls) : doc_(doc) {
    for (auto& guide : lsnap) {
        guide = ShapeLayer::create();
        guide->setStrokeColor(QColor::fromRgbF(1, 0, 0.55f, 1));
        guide->setFillColor(Qt::transparent);
        guide->setLineWidth(1);
        guide->setLineDashPattern({3, 2});
        controls->addSublayer(guide);
    }
}

void ObjectSnapping::hideSnapGuides() {
    for (auto& guide : lsnap)
        guide->setHidden(true);
}

void ObjectSnapping::dragWithSnapping(int index) {
    ObjectHandlers& h = doc_.objects;
    const qint64 mode = Settings::shared().snappingMode();
    if (mode <= 0 || !h.validIndex(index)) return;
    const CanvasView& f = doc_.view();
    // Five view points expressed in image pixels: 2.5 at dpr 2 and zoom 4, so the pull feels the
    // same at any zoom.
    const double threshold = 5 * f.dpr() / f.zoom();
    ProtoObject& dragged = *h.objects[index];
    const Rect& e = dragged.rect;
    // Left, top, right, bottom; best, value and snapped use the same order. Even indices are
    // compared with x values, odd ones with y values.
    const double edges[4] = {e.x1, e.y1, e.x1 + e.width, e.y1 + e.height};
    double best[4] = {threshold, threshold, threshold, threshold};
    std::optional<double> value[4];
    const auto compare = [&](const Rect& r) {
        const double xs[2] = {r.x1, r.x1 + r.width}, ys[2] = {r.y1, r.y1 + r.height};
        for (int edge = 0; edge < 4; ++edge) {
            const double* candidates = edge % 2 == 0 ? xs : ys;
            for (int c = 0; c < 2; ++c) {
                const double dist = std::fabs(edges[edge] - candidates[c]);
                // Strictly nearer: a distance equal to the threshold does not snap, and of two
                // equal matches the first stays.
                if (dist < best[edge]) {
                    best[edge] = dist;
                    value[edge] = candidates[c];
                }
            }
        }
    };
    const ObjectKind kind = dragged.kind();
    for (int i = 0; i < int(h.objects.size()); ++i) {
        if (i == index) continue;
        if (mode == 2 && h.objects[i]->kind() != kind) continue;
        compare(h.objects[i]->snapRect());
    }
    // The image counts in either mode. Coming last, it loses a tie to an object.
    compare(doc_.source);
    const std::array<bool, 4> snapped = dragged.snap(value[0], value[1], value[2], value[3]);
    const double d = f.dpr();
    // The 0 only fills in for an edge without a match; a coordinate is drawn only where snap()
    // reported its edge.
    const QPointF v1 = f.imageToView(QPointF(value[0].value_or(0), value[1].value_or(0)));
    const QPointF v2 = f.imageToView(QPointF(value[2].value_or(0), value[3].value_or(0)));
    if (snapped[1])
        drawSnapGuides(0, std::nullopt, v1.y() / d);
    else
        lsnap[0]->setHidden(true);
    if (snapped[3])
        drawSnapGuides(1, std::nullopt, v2.y() / d);
    else
        lsnap[1]->setHidden(true);
    if (snapped[0])
        drawSnapGuides(2, v1.x() / d, std::nullopt);
    else
        lsnap[2]->setHidden(true);
    if (snapped[2])
        drawSnapGuides(3, v2.x() / d, std::nullopt);
    else
        lsnap[3]->setHidden(true);
}

// The missing coordinate stretches the line across the view area: y alone gives a horizontal
// guide, x alone a vertical one.
void ObjectSnapping::drawSnapGuides(int guide, std::optional<double> x, std::optional<double> y) {
    if (guide < 0 || guide >= int(lsnap.size())) return;
    const Rect& a = doc_.view().area();
    const QPointF from(x.value_or(a.x1), y.value_or(a.y1));
    const QPointF to(x.value_or(a.x1 + a.width), y.value_or(a.y1 + a.height));
    QPainterPath path;
    path.moveTo(from);
    path.lineTo(to);
    lsnap[guide]->setPath(path);
    lsnap[guide]->setHidden(false);
}
