#include "editor/Handlers.h"

#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Document.h"
#include "editor/EditorSession.h"
#include "editor/ToolCommands.h"

namespace {

constexpr int kSpace = 49, kZ = 6, kY = 16;

// Control alone: the press belongs to a drag-out.
bool controlAlone(const CanvasEvent& e) {
    return e.control() && !e.command() && !e.shift() && !e.option();
}

} // namespace

Handlers::Handlers(EditorSession& session) : session_(session) {}

Handlers::~Handlers() {
    if (cursorTimer_) timers_->cancel(*cursorTimer_);
}

bool Handlers::held(int code) const {
    return session_.keys.isPressed(code);
}

bool Handlers::anyHeld(std::initializer_list<int> codes) const {
    for (int c : codes)
        if (held(c)) return true;
    return false;
}

bool Handlers::anyCreating() const {
    for (const auto& o : session_.doc.objects.objects)
        if (o->state == ObjectState::Creating) return true;
    return false;
}

QPointF Handlers::pointerToCanvas(QPointF v) const {
    const double d = session_.framer.dpr.get();
    return QPointF(v.x() * d - 1, v.y() * d);
}

QPointF Handlers::gestureToCanvas(QPointF v) const {
    const double d = session_.framer.dpr.get();
    return QPointF(v.x() * d, v.y() * d);
}

void Handlers::finishEvent() {
    session_.painter.flushRepaint();
}

void Handlers::mouseDown(const CanvasEvent& event, QPointF view, int button) {
    if (!session_.doc.imgSource) return;
    const QPointF point = pointerToCanvas(view);
    if (controlAlone(event)) return;
    mmodePrev = mmode;
    FrameHandlers& frame = session_.frameHandlers;
    Painter& painter = session_.painter;
    ObjectHandlers& objects = session_.doc.objects;
    if (button == 1 || button == 2) {
        frame.beginPress(point);
        frame.isDragging = true;
        frame.cancelAdjustTimer();
        painter.repaintRequested = 1;
        mmode = MouseMode::Pan;
    } else if (button == 0 && anyHeld({kSpace, kZ, kY})) {
        frame.beginPress(point);
        if (held(kSpace)) {
            frame.isDragging = true;
            frame.cancelAdjustTimer();
            painter.repaintRequested = 1;
        }
        mmode = MouseMode::Pan;
    } else if (button == 0 && session_.ruler.on) {
        // The ruler's imprint belongs to the live ruler, which owns the press; the mode stays.
    } else if (!session_.doc.selection.on && objects.mouse.takesMouseDown(button, point)) {
        mmode = MouseMode::ObjectHandlers;
        objects.mouse.mouseDown(event, point, button);
    } else if (mmode == MouseMode::Default && (button == 0 || button == 3)) {
        objects.escEvent();
        session_.doc.selection.mouseDown(event, point, button, timers_->now());
        mmode = MouseMode::CropTool;
    }
    if (cursorTimer_) timers_->cancel(*cursorTimer_);
    cursorTimer_ = timers_->after(0.01, [this] {
        cursorTimer_.reset();
        updateCursor();
    });
    updateCursor();
    session_.status.updateInfoLabels();
    if (button >= 0 && button < pressedMouseButtons.size()) pressedMouseButtons[button] = true;
    finishEvent();
}

void Handlers::mouseDragged(const CanvasEvent& event, QPointF view, int button) {
    if (!session_.doc.imgSource) return;
    if (controlAlone(event)) {
        Telemetry::shared().preset("dragout", {{"method", "ctrl+drag"}});
        Q_EMIT session_.dragOutRequested();
        return;
    }
    const QPointF point = pointerToCanvas(view);
    mouseDX = point.x();
    mouseDY = point.y();
    if (mmode == MouseMode::Pan)
        session_.frameHandlers.mouseDragged(button, point);
    else if (mmode == MouseMode::CropTool)
        session_.doc.selection.mouseDragged(event, point);
    else if (mmode == MouseMode::ObjectHandlers)
        session_.doc.objects.mouse.mouseDrag(event, point, button);
    updateCursor();
    session_.status.updateInfoLabels();
    finishEvent();
}

void Handlers::mouseUp(const CanvasEvent& event, QPointF view, int button) {
    if (!session_.doc.imgSource) return;
    const QPointF point = pointerToCanvas(view);
    bool routed = true;
    if (mmode == MouseMode::Pan) {
        session_.frameHandlers.mouseUp(button, point);
    } else if (mmode == MouseMode::CropTool) {
        session_.doc.selection.mouseUp(event, point, timers_->now());
    } else if (mmode == MouseMode::ObjectHandlers) {
        session_.doc.objects.mouse.mouseUp(event, point, button);
        if (event.clickCount == 2) dblClick(event, point, button);
    } else {
        routed = false;
    }
    if (routed) mmode = mmode == mmodePrev ? MouseMode::Default : mmodePrev;
    if (button >= 0 && button < pressedMouseButtons.size()) pressedMouseButtons[button] = false;
    updateCursor();
    session_.status.updateInfoLabels();
    finishEvent();
}

void Handlers::dblClick(const CanvasEvent&, QPointF, int) {
    ObjectHandlers& objects = session_.doc.objects;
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
    if (!session_.doc.imgSource) return;
    const QPointF point = pointerToCanvas(view);
    mouseDX = point.x();
    mouseDY = point.y();
    Ruler& ruler = session_.ruler;
    if (!anyHeld({123, 124, 125, 126, 18, 19}) && ruler.on) {
        ruler.on = false;
        session_.painter.repaintRequested = 1;
    }
    CropTool& crop = session_.doc.selection;
    if (crop.on) crop.onMouseMoved(point);
    if (!ruler.on && !crop.on) session_.doc.objects.mouse.hover(point);
    const QPointF image = session_.framer.viewToImage(point);
    session_.status.identifyColor(event.shift(), image.x(), image.y());
    updateCursor();
    finishEvent();
}

void Handlers::scrollWheel(const CanvasEvent& event, QPointF view) {
    // With the live ruler on, the wheel tunes the ruler; it has no sensitivity to tune yet.
    if (!session_.ruler.on)
        session_.frameHandlers.scrollWheel(event, pressedMouseButtons, gestureToCanvas(view));
    finishEvent();
}

void Handlers::onMagnify(const CanvasEvent& event, QPointF view) {
    session_.frameHandlers.magnify(event, gestureToCanvas(view));
    finishEvent();
}

void Handlers::keyDown(const KeyEvt& key) {
    session_.keys.press(key.code);
    ObjectHandlers& objects = session_.doc.objects;
    const KeyEvt k = key.reduced();
    bool taken = false;
    if (key.code == 53) {
        if (!objects.createOnClick.isEmpty() || anyCreating() || objects.active) {
            objects.keys.keyDown(k);
            taken = true;
        } else if (session_.doc.selection.on) {
            taken = session_.doc.selection.keyDown(k);
        }
        mmode = MouseMode::Default;
    } else if (objects.isEditing()) {
        objects.keys.keyDown(k);
        taken = true;
    } else if (toolKey(key)) {
        taken = true;
    } else if (session_.doc.selection.on) {
        taken = session_.doc.selection.keyDown(k);
    } else if (objects.active) {
        objects.keys.keyDown(k);
    }
    if (!taken) session_.frameHandlers.handleZoomKey(key.code, key.modifiers, key.chars);
    updateCursor();
    finishEvent();
}

bool Handlers::toolKey(const KeyEvt& key) {
    Document& doc = session_.doc;
    if (pressedMouseButtons[0] || !doc.imgPrecompiled || key.shift() || key.command() || doc.selection.on)
        return false;
    static const QMap<int, QString> letters{{0, "ObjArrow"},      {1, "ObjSpotlight"}, {2, "ObjFreehand"},
                                            {4, "ObjHighlighter"}, {8, "ObjCounter"},   {11, "ObjConceal"},
                                            {15, "ObjRectangle"},  {17, "ObjText"},     {31, "ObjOval"},
                                            {37, "ObjLine"}};
    const QString name = keyName(key.code, key.flags());
    if (letters.contains(key.code)) {
        ToolCommands::selectTool(session_, letters.value(key.code), "hotkey:bypass:" + name);
        return true;
    }
    if (key.code == 9) {
        Telemetry::shared().event("DefaultTool", {{"method", name}});
        doc.objects.deselectAll();
        session_.status.selectCropTool();
        mmode = MouseMode::Default;
        return true;
    }
    return false;
}

void Handlers::keyUp(const KeyEvt& key) {
    session_.keys.release(key.code);
    if (key.code == 54) session_.frameHandlers.scheduleConstraintCheck();
    if (!anyHeld({123, 124, 125, 126, 1, 2, 18, 19}) && session_.ruler.on) {
        session_.ruler.on = false;
        session_.painter.repaintRequested = 1;
    }
    ObjectHandlers& objects = session_.doc.objects;
    if (objects.active) objects.keys.keyUp(key.reduced());
    updateCursor();
    finishEvent();
}

void Handlers::updateCursor() {
    const FrameHandlers& frame = session_.frameHandlers;
    const CropTool& crop = session_.doc.selection;
    ObjectHandlers& objects = session_.doc.objects;
    QString name;
    if (held(kSpace) && !pressedMouseButtons[0] && !pressedMouseButtons[1] && !pressedMouseButtons[2])
        name = "open-hand";
    else if (held(kZ) || held(kY))
        name = "zoom";
    else if (mmode == MouseMode::Pan)
        name = frame.isDragging ? "closed-hand" : "default";
    else if (crop.on)
        name = crop.cursorName(QPointF(mouseDX, mouseDY));
    else if (!objects.active && objects.createOnClick.isEmpty() && !anyCreating())
        name = "default";
    else
        name = objects.mouse.getCursor(QPointF(mouseDX, mouseDY));
    session_.status.setCursor(name);
}
