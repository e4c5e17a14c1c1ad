#include "editor/Handlers.h"

#include "app/AppLogic.h"
#include "core/Telemetry.h"
#include "document/ObjectHandlers.h"
#include "document/CropTool.h"
#include "editor/EditorStatus.h"
#include "editor/FrameHandlers.h"
#include "editor/Framer.h"
#include "editor/Painter.h"
#include "editor/PressedKeys.h"
#include "editor/Ruler.h"

namespace {

constexpr int kSpace = 49, kZ = 6, kY = 16;

bool held(int code) {
    return PressedKeys::shared().isPressed(code);
}

bool anyHeld(std::initializer_list<int> codes) {
    for (int c : codes)
        if (held(c)) return true;
    return false;
}

bool imageLoaded() {
    return AppLogic::shared().imgSource.has_value();
}

// Control alone: the press belongs to a drag-out.
bool controlAlone(const CanvasEvent& e) {
    return e.control() && !e.command() && !e.shift() && !e.option();
}

bool anyCreating() {
    for (const auto& o : ObjectHandlers::shared().objects)
        if (o->state == "creating") return true;
    return false;
}

} // namespace

Handlers& Handlers::shared() {
    static Handlers* instance = new Handlers();
    return *instance;
}

QPointF Handlers::pointerToCanvas(QPointF v) {
    const double d = Framer::shared().dpr.get();
    return QPointF(v.x() * d - 1, v.y() * d);
}

QPointF Handlers::gestureToCanvas(QPointF v) {
    const double d = Framer::shared().dpr.get();
    return QPointF(v.x() * d, v.y() * d);
}

void Handlers::finishEvent() {
    Painter::shared().flushRepaint();
}

void Handlers::mouseDown(const CanvasEvent& event, QPointF view, int button) {
    if (!imageLoaded()) return;
    const QPointF point = pointerToCanvas(view);
    if (controlAlone(event)) return;
    mmodePrev = mmode;
    FrameHandlers& frame = FrameHandlers::shared();
    Painter& painter = Painter::shared();
    ObjectHandlers& objects = ObjectHandlers::shared();
    if (button == 1 || button == 2) {
        frame.beginPress(point);
        frame.isDragging = true;
        frame.cancelAdjustTimer();
        painter.repaintRequested = 1;
        mmode = "pan";
    } else if (button == 0 && anyHeld({kSpace, kZ, kY})) {
        frame.beginPress(point);
        if (held(kSpace)) {
            frame.isDragging = true;
            frame.cancelAdjustTimer();
            painter.repaintRequested = 1;
        }
        mmode = "pan";
    } else if (button == 0 && Ruler::shared().on) {
        // The ruler's imprint belongs to the live ruler, which owns the press; the mode stays.
    } else if (!CropTool::shared().on && objects.takesMouseDown(button, point)) {
        mmode = "objectHandlers";
        objects.mouseDown(event, point, button);
    } else if (mmode == "default" && (button == 0 || button == 3)) {
        objects.escEvent();
        CropTool::shared().mouseDown(point);
        mmode = "croptool";
    }
    timers_->after(0.01, [] { Handlers::shared().updateCursor(); });
    updateCursor();
    EditorStatus::updateInfoLabels();
    if (button >= 0 && button < pressedMouseButtons.size()) pressedMouseButtons[button] = true;
    finishEvent();
}

void Handlers::mouseDragged(const CanvasEvent& event, QPointF view, int button) {
    if (!imageLoaded()) return;
    if (controlAlone(event)) {
        Telemetry::shared().preset("dragout", {{"method", "ctrl+drag"}});
        if (dragOut) dragOut();
        return;
    }
    const QPointF point = pointerToCanvas(view);
    mouseDX = point.x();
    mouseDY = point.y();
    if (mmode == "pan")
        FrameHandlers::shared().mouseDragged(button, point);
    else if (mmode == "croptool")
        CropTool::shared().mouseDragged(point);
    else if (mmode == "objectHandlers")
        ObjectHandlers::shared().mouseDrag(event, point, button);
    updateCursor();
    EditorStatus::updateInfoLabels();
    finishEvent();
}

void Handlers::mouseUp(const CanvasEvent& event, QPointF view, int button) {
    if (!imageLoaded()) return;
    const QPointF point = pointerToCanvas(view);
    bool routed = true;
    if (mmode == "pan") {
        FrameHandlers::shared().mouseUp(button, point);
    } else if (mmode == "croptool") {
        CropTool::shared().mouseUp(point);
    } else if (mmode == "objectHandlers") {
        ObjectHandlers::shared().mouseUp(event, point, button);
        if (event.clickCount == 2) dblClick(event, point, button);
    } else {
        routed = false;
    }
    if (routed) mmode = mmode == mmodePrev ? QString("default") : mmodePrev;
    if (button >= 0 && button < pressedMouseButtons.size()) pressedMouseButtons[button] = false;
    updateCursor();
    EditorStatus::updateInfoLabels();
    finishEvent();
}

void Handlers::dblClick(const CanvasEvent&, QPointF, int) {
    ObjectHandlers& objects = ObjectHandlers::shared();
    if (!objects.active) {
        Telemetry::shared().oops("dblClick(event:point:button:)", "ObjectHandlers: no active layer");
        return;
    }
    if (*objects.active < 0 || *objects.active >= int(objects.objects.size())) {
        Telemetry::shared().oops("dblClick(event:point:button:)", "ObjectHandlers: Active index is out fo range");
        return;
    }
    objects.objects[*objects.active]->dblClick();
}

void Handlers::mouseMoved(const CanvasEvent& event, QPointF view) {
    if (!imageLoaded()) return;
    const QPointF point = pointerToCanvas(view);
    mouseDX = point.x();
    mouseDY = point.y();
    Ruler& ruler = Ruler::shared();
    if (!anyHeld({123, 124, 125, 126, 18, 19}) && ruler.on) {
        ruler.on = false;
        Painter::shared().repaintRequested = 1;
    }
    CropTool& crop = CropTool::shared();
    if (crop.on) crop.onMouseMoved(point);
    if (!ruler.on && !crop.on) ObjectHandlers::shared().hover(point);
    const QPointF image = Framer::shared().viewToImage(point);
    EditorStatus::identifyColor(event.shift(), image.x(), image.y());
    updateCursor();
    finishEvent();
}

void Handlers::scrollWheel(const CanvasEvent& event, QPointF view) {
    // With the live ruler on, the wheel tunes the ruler; it has no sensitivity to tune yet.
    if (!Ruler::shared().on) FrameHandlers::shared().scrollWheel(event, pressedMouseButtons, gestureToCanvas(view));
    finishEvent();
}

void Handlers::onMagnify(const CanvasEvent& event, QPointF view) {
    FrameHandlers::shared().magnify(event, gestureToCanvas(view));
    finishEvent();
}

void Handlers::keyDown(const KeyEvt& key) {
    PressedKeys::shared().press(key.code);
    ObjectHandlers& objects = ObjectHandlers::shared();
    const KeyEvt k = key.reduced();
    bool taken = false;
    if (key.code == 53) {
        if (!objects.createOnClick.isEmpty() || anyCreating() || objects.active) {
            objects.keyDown(k);
            taken = true;
        } else if (CropTool::shared().on) {
            CropTool::shared().reset();
            Painter::shared().repaintRequested = 1;
            taken = true;
        }
        mmode = "default";
    } else if (objects.active || objects.isEditing()) {
        objects.keyDown(k);
        taken = objects.isEditing();
    }
    if (!taken) FrameHandlers::shared().handleZoomKey(key.code, key.modifiers, key.chars);
    updateCursor();
    finishEvent();
}

void Handlers::keyUp(const KeyEvt& key) {
    PressedKeys::shared().release(key.code);
    if (key.code == 54) FrameHandlers::shared().scheduleConstraintCheck();
    if (!anyHeld({123, 124, 125, 126, 1, 2, 18, 19}) && Ruler::shared().on) {
        Ruler::shared().on = false;
        Painter::shared().repaintRequested = 1;
    }
    ObjectHandlers& objects = ObjectHandlers::shared();
    if (objects.active) objects.keyUp(key.reduced());
    updateCursor();
    finishEvent();
}

void Handlers::updateCursor() {
    const FrameHandlers& frame = FrameHandlers::shared();
    const CropTool& crop = CropTool::shared();
    ObjectHandlers& objects = ObjectHandlers::shared();
    QString name;
    if (held(kSpace) && !pressedMouseButtons[0] && !pressedMouseButtons[1] && !pressedMouseButtons[2])
        name = "open-hand";
    else if (held(kZ) || held(kY))
        name = "zoom";
    else if (mmode == "pan")
        name = frame.isDragging ? "closed-hand" : "default";
    else if (crop.on)
        name = crop.cursorName(QPointF(mouseDX, mouseDY));
    else if (!objects.active && objects.createOnClick.isEmpty() && !anyCreating())
        name = "default";
    else
        name = objects.getCursor(QPointF(mouseDX, mouseDY));
    EditorStatus::setCursor(name);
}
