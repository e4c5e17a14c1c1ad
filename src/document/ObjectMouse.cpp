/*
 * Runs press, drag and release as one gesture on the active object, with hover and cursor shape in
 * between. getResponder() picks the object by depth; mouseDown() makes the armed kind or chooses
 * the object hit, mouseDrag() moves it and then snaps it, and mouseUp() drops empty objects and
 * records the undo step. The steps share createOnClick, prevCreated and active in ObjectHandlers:
 * a press moves the armed type to prevCreated, and the release may arm it again. Drag and release
 * need the active index left by the press and only report an error without it.
 */
#include "document/ObjectMouse.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <vector>

// Finds the topmost object under the point, then lets the armed tool and the active object
// overrule it. The result is an index into the object list, good only until that list changes.
std::optional<int> ObjectMouse::getResponder(QPointF point) {
    ObjectHandlers& h = doc_.objects;
    if (const auto armed = h.armedKind(); armed && drawsOverObjects(*armed)) return std::nullopt;
    std::vector<std::pair<double, int>> keyed;
    // Depth counts first and list position breaks ties: object 2 at depth 1 gets 1002 and beats
    // object 5 at depth 0 with 5. This holds for whole depths and fewer than 1000 objects.
    for (int i = 0; i < int(h.objects.size()); ++i)
        keyed.emplace_back(i + 1000 * h.objects[i]->layer->zPosition(), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::optional<int> candidate;
    for (const auto& [key, i] : keyed) {
        const ProtoObject& o = *h.objects[i];
        // The loop runs from bottom to top without stopping, so the last hit is the topmost. An
        // object still being created counts as hit wherever the point is.
        if (o.state == ObjectState::Creating || o.handleName(point.x(), point.y())) candidate = i;
    }
    // An armed counter does not block existing objects: a press on one takes it instead of placing
    // a new counter.
    const bool otherTool = !h.createOnClick.isEmpty() && h.armedKind() != ObjectKind::Counter;
    if (!h.active) return otherTool ? std::nullopt : candidate;
    // With another tool armed, only the active object can still take the press, and only where it
    // is topmost. Elsewhere the press creates.
    if (otherTool && (!candidate || *candidate != *h.active)) return std::nullopt;
    if (!h.validIndex(*h.active)) {
        Telemetry::shared().oops("getResponder(point:)", "ObjectHandlers: Active index is out of range");
        return candidate;
    }
    const ProtoObject& a = *h.objects[*h.active];
    // The "move" cursor means the body, not a handle. A large image that is active would otherwise
    // swallow presses meant for the drawings above it, while its handles still win below.
    if (keepsFixedDepth(a.kind()) && candidate && a.getCursor(point.x(), point.y()) == "move")
        return candidate;
    if (a.state == ObjectState::Creating) return *h.active;
    if (a.handleName(point.x(), point.y())) return *h.active;
    return candidate;
}

// An armed tool or an object in creation claims a press of any button, anywhere. Otherwise only
// button 0 counts, and only on an object; depth does not matter for this yes or no.
bool ObjectMouse::takesMouseDown(int button, QPointF point) {
    ObjectHandlers& h = doc_.objects;
    if (!h.createOnClick.isEmpty()) return true;
    if (h.anyCreating()) return true;
    if (button != 0) return false;
    for (const auto& o : h.objects)
        if (o->state == ObjectState::Creating || o->handleName(point.x(), point.y())) return true;
    return false;
}

QString ObjectMouse::getCursor(QPointF point) {
    ObjectHandlers& h = doc_.objects;
    const bool creates = !h.createOnClick.isEmpty() || h.anyCreating();
    const std::optional<int> r = getResponder(point);
    if (creates && !r) {
        if (h.armedKind() == ObjectKind::Text) return "ibeam";
        if (h.armedKind() == ObjectKind::Freehand) return "pen";
        return "crosshair";
    }
    if (!h.active) return "default";
    if (!h.validIndex(*h.active)) {
        Telemetry::shared().oops("getCursor(dx:dy:)", "ObjectHandlers: Active index is out of range");
        return "default";
    }
    // Where no object responds, the active one still names the cursor for the point.
    const int i = r && h.validIndex(*r) ? *r : *h.active;
    return h.objects[i]->getCursor(point.x(), point.y());
}

void ObjectMouse::mouseDown(const CanvasEvent& event, QPointF point, int button) {
    ObjectHandlers& h = doc_.objects;
    pointer = point;
    tsMouseDown = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    h.layers.lplaceholder->setHidden(true);
    doc_.view().requestRepaint(1);
    std::optional<int> r = getResponder(point);
    // Saved before createOnClick is cleared below, because mouseUp() compares the finished object
    // with it to keep the tool armed.
    h.prevCreated = h.createOnClick;
    if (!h.createOnClick.isEmpty() && !r) {
        const QString type = h.createOnClick;
        h.deselectAll();
        if (h.makeObject(type)) {
            h.active = int(h.objects.size()) - 1;
            r = h.active;
        } else {
            h.deselectAll();
            // Nothing was made, so the tool must not stay armed in the view. Returning here also
            // leaves the press without an active object.
            doc_.view().resetPointerMode();
            return;
        }
    }
    // Cleared even when the press hit an existing object, so choosing one disarms the tool.
    h.createOnClick.clear();
    if (!r) return;
    // A freshly made object is already active and skips this block: its creating state must not be
    // overwritten with Move.
    if (!h.active || *r != *h.active) {
        h.select(*r);
        if (!h.active || !h.validIndex(*h.active)) return;
        ProtoObject& o = *h.objects[*h.active];
        // A newly chosen object moves, wherever on it the press landed.
        o.state = ObjectState::Move;
        if (!keepsFixedDepth(o.kind())) {
            // The object's own depth is included and the floor is 0. Depths 0 and 3 give the
            // chosen object 4, even if it was the one at 3.
            qreal top = 0;
            for (const auto& other : h.objects)
                top = std::max(top, other->layer->zPosition());
            o.layer->setZPosition(1 + top);
        }
    }
    ProtoObject* obj = h.activeObj();
    if (!obj) return;
    obj->mouseDown(event, point.x(), point.y(), button);
    for (const auto& o : h.objects)
        if (o->state == ObjectState::Highlighted) o->state = ObjectState::Unselected;
    doc_.view().requestRepaint(1);
    // Tested after the object has handled the press, since that decides between moving and
    // resizing. The copy gets the same press again so that the following drag has its starting
    // point and the original stays behind.
    if (event.option() && obj->state == ObjectState::Move) {
        Telemetry::shared().preset("duplicate", {{"method", "Opt+Drag"}});
        h.keys.duplicate(0);
        if (ProtoObject* copy = h.activeObj()) {
            copy->state = ObjectState::Move;
            copy->mouseDown(event, point.x(), point.y(), button);
        }
    }
    doc_.updateCanvasPaddings();
}

void ObjectMouse::mouseDrag(const CanvasEvent& event, QPointF point, int button) {
    ObjectHandlers& h = doc_.objects;
    if (!h.active) {
        Telemetry::shared().oops("mouseDrag(event:point:button:)", "ObjectHandlers: no active layer");
        return;
    }
    if (!h.validIndex(*h.active)) {
        Telemetry::shared().oops("mouseDrag(event:point:button:)",
                                 "ObjectHandlers: Active index is out of range");
        return;
    }
    pointer = point;
    ProtoObject& o = *h.objects[*h.active];
    o.mouseDrag(event, point.x(), point.y(), button);
    // Command or Shift switches snapping off for as long as it is held. Snapping comes after the
    // object's own drag because it corrects the rectangle that drag has just set.
    if (!event.command() && !event.shift() && Settings::shared().snappingMode() > 0)
        h.snapping.dragWithSnapping(*h.active);
    else
        h.snapping.hideSnapGuides();
    const CanvasView& f = doc_.view();
    const double d = f.dpr(), z = f.zoom();
    // The zone is the bottom 60 by right 300 points, in device pixels. A 1600 by 1000 area at dpr
    // 2 starts it at x 1000 and y 880.
    const double top = f.area().height - 60 * d, right = f.area().width - 300 * d;
    const QPointF v = f.imageToView(QPointF(o.rect.x1, o.rect.y1));
    const bool pointerInZone = point.y() > top && point.x() > right;
    const bool objectInZone =
        std::max(v.y(), v.y() + o.rect.height * z) > top && std::max(v.x(), v.x() + o.rect.width * z) > right;
    if (pointerInZone || objectInZone) doc_.view().muteOptionsBarSoon();
    doc_.updateCanvasPaddings();
}

void ObjectMouse::mouseUp(const CanvasEvent&, QPointF, int) {
    ObjectHandlers& h = doc_.objects;
    if (!h.active) {
        Telemetry::shared().oops("mouseUp(event:point:button:)", "ObjectHandlers: no active layer");
        return;
    }
    if (!h.validIndex(*h.active)) {
        Telemetry::shared().oops("mouseUp(event:point:button:)", ObjectHandlers::outOfRange);
        return;
    }
    h.snapping.hideSnapGuides();
    ProtoObject* obj = h.objects[*h.active].get();
    const ObjectState prevState = obj->state;
    // Read before obj->mouseUp(), which may end the creating state; prevState is kept for the same
    // reason.
    const bool wasCreating = !h.createOnClick.isEmpty() || h.anyCreating();
    obj->mouseUp();
    const CanvasView& f = doc_.view();
    const double d = f.dpr(), z = f.zoom();
    // A press shorter than a second that drew less than 5 points each way is a click, not a
    // drawing. At dpr 2 and zoom 1 a width of 8 is 4 points and becomes 0; isEmpty() then decides
    // whether the object goes. Freehand is exempt, so a small dot survives.
    if (wasCreating && obj->kind() != ObjectKind::Freehand &&
        QDateTime::currentMSecsSinceEpoch() / 1000.0 - tsMouseDown < 1 &&
        std::fabs(obj->rect.width) / d * z < 5 && std::fabs(obj->rect.height) / d * z < 5) {
        obj->rect.width = 0;
        obj->rect.height = 0;
    }
    // Backwards, so that a removal does not shift the indices still to be visited.
    for (int i = int(h.objects.size()) - 1; i >= 0; --i)
        if (h.objects[i]->isEmpty()) h.removeObject(i);
    doc_.view().unmuteOptionsBar();
    // Fetched again because the loop may have removed the object the old pointer named.
    obj = h.activeObj();
    if (obj) {
        // Editing goes on after the release, so this path returns without an undo record and
        // without arming the tool again.
        if (obj->state == ObjectState::Editing) {
            doc_.view().selectCropTool();
            return;
        }
        const QString type = obj->typeName();
        if (wasCreating)
            Telemetry::shared().event("draw", {{"object", type},
                                               {"color", PixelMagic::hexString(obj->color)},
                                               {"width", obj->rect.width},
                                               {"height", obj->rect.height}});
        else
            Telemetry::shared().event("edit", {{"editType", prevState.name()},
                                               {"object", type},
                                               {"width", obj->rect.width},
                                               {"height", obj->rect.height}});
        const std::optional<ObjectKind> prevKind = ObjectRegistry::kindOf(h.prevCreated);
        // Arms the tool again only if this gesture really made the newest object of that kind. An
        // unknown type gives no kind and never equals one; text is left out.
        if (h.continuousCreation && prevKind != ObjectKind::Text && prevKind == obj->kind() &&
            *h.active == int(h.objects.size()) - 1) {
            h.createOnClick = h.prevCreated;
            h.prevCreated.clear();
        }
    }
    if (h.createOnClick.isEmpty()) doc_.view().selectCropTool();
    doc_.updateCanvasPaddings();
    doc_.undo.record("");
}

// Moves the highlight to the object a click would take. Only Unselected and Highlighted are
// swapped, so a selected or edited object keeps its state. The stored pointer also places the
// highlighter's brush tip in layoutAll().
void ObjectMouse::hover(QPointF point) {
    ObjectHandlers& h = doc_.objects;
    pointer = point;
    const std::optional<int> r = getResponder(point);
    for (int i = 0; i < int(h.objects.size()); ++i) {
        ProtoObject& o = *h.objects[i];
        if ((!r || *r != i) && o.state == ObjectState::Highlighted) o.state = ObjectState::Unselected;
        if (r && *r == i && o.state == ObjectState::Unselected) o.state = ObjectState::Highlighted;
    }
    doc_.view().requestRepaint(1);
    if (h.active && h.validIndex(*h.active)) h.objects[*h.active]->highlightKnob(point.x(), point.y());
    h.snapping.hideSnapGuides();
}
