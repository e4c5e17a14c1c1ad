/*
 * Routes pointer, wheel, pinch and key events of the editor to panning and zooming, the crop
 * selection, the annotation objects and the ruler. A press chooses a mouse mode, drags and the
 * release go to the part that mode names, and the release puts the earlier mode back. Key presses
 * run through a fixed chain of steps, some of which end the event early. The held keys in the
 * session and the last pointer position are shared: they steer later presses, colour copying and
 * the cursor. Work beyond the canvas, such as copying or saving, leaves as signals.
 */
#include "editor/Handlers.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Document.h"
#include "document/ObjConceal.h"
#include "editor/EditCommands.h"
#include "editor/EditorSession.h"
#include "editor/FrameHandlers.h"
#include "editor/ToolCommands.h"
#include "editor/ViewController.h"
#include "ui/Alerts.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcKeys, "glimra.editor.keys", QtInfoMsg)

constexpr int kSpace = 49, kZ = 6, kY = 16;
constexpr int kA = 0, kC = 8, kV = 9, kX = 7, kI = 34, kK = 40, kL = 37, kO = 31, kP = 35, kQ = 12, kT = 17;
constexpr int kTab = 48, kEscape = 53, kF2 = 120, kB = 11, kDelete = 51, kForwardDelete = 117;

// Control alone: the press belongs to a drag-out.
bool controlAlone(const CanvasEvent& e) {
    return e.control() && !e.command() && !e.shift() && !e.option();
}

} // namespace

Handlers::Handlers(EditorSession& session) : session_(session) {}

// The pointer is kept without ownership and may be null; keyDown then drops Tab, and drops Escape
// unless an object is being created.
void Handlers::setPanels(ViewController* panels) {
    panels_ = panels;
}

Handlers::~Handlers() {
    // The pending callback captures this, so it must not outlive the handlers. The timer source
    // therefore has to be alive still at this point.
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
    // Only scales, without a vertical flip, so the view point has to arrive with y already running
    // upward. Pointer events sit one canvas pixel further left than gestures: x = 100 at dpr 2
    // gives 199 here and 200 in gestureToCanvas.
    return QPointF(v.x() * d - 1, v.y() * d);
}

QPointF Handlers::gestureToCanvas(QPointF v) const {
    const double d = session_.framer.dpr.get();
    return QPointF(v.x() * d, v.y() * d);
}

void Handlers::finishEvent() {
    // Handlers raise repaintRequested while they work and flush once at the end, so code that
    // changes the picture has to run before this call.
    session_.painter.flushRepaint();
}

void Handlers::mouseDown(const CanvasEvent& event, QPointF view, int button) {
    if (!session_.doc.imgSource) return;
    const QPointF point = pointerToCanvas(view);
    if (controlAlone(event)) return;
    // Saved on each press so that overlapping buttons nest. A right press during a crop drag
    // stores CropTool and switches to Pan; its release returns to CropTool, and the left release
    // then finds both equal and goes back to Default.
    mmodePrev = mmode;
    FrameHandlers& frame = session_.frameHandlers;
    Painter& painter = session_.painter;
    ObjectHandlers& objects = session_.doc.objects;
    // The order of the branches is the priority: buttons 1 and 2 pan whatever else is active, then
    // come held keys, the ruler, the objects and last a new selection.
    if (button == 1 || button == 2) {
        frame.beginPress(point);
        frame.isDragging = true;
        frame.cancelAdjustTimer();
        painter.repaintRequested = 1;
        mmode = MouseMode::Pan;
    } else if (button == 0 && anyHeld({kSpace, kZ, kY})) {
        frame.beginPress(point);
        // Space starts a pan at once. With only a zoom key held the mode is Pan too, but
        // isDragging is left alone, which keeps a zoom-key press apart from a pan.
        if (held(kSpace)) {
            frame.isDragging = true;
            frame.cancelAdjustTimer();
            painter.repaintRequested = 1;
        }
        mmode = MouseMode::Pan;
    } else if (button == 0 && session_.ruler.on) {
        // The ruler's imprint belongs to the live ruler, which owns the press; the mode stays.
        session_.ruler.imprint();
    } else if (!session_.doc.selection.on && objects.mouse.takesMouseDown(button, point)) {
        mmode = MouseMode::ObjectHandlers;
        objects.mouse.mouseDown(event, point, button);
    } else if (mmode == MouseMode::Default && (button == 0 || button == 3)) {
        // Reached only when the objects did not take the press or a selection is already on. The
        // objects get their escape before the selection starts.
        objects.escEvent();
        session_.doc.selection.mouseDown(event, point, button, timers_->now());
        mmode = MouseMode::CropTool;
    }
    // One timer at most is pending: a new press replaces the earlier one.
    if (cursorTimer_) timers_->cancel(*cursorTimer_);
    cursorTimer_ = timers_->after(0.01, [this] {
        // Cleared first, because the id is spent once the timer fires and must not be cancelled
        // later.
        cursorTimer_.reset();
        updateCursor();
    });
    // This runs before the button is marked as pressed, so with Space held it still picks the open
    // hand. The delayed update above sees the pressed button and changes it to the closed hand.
    updateCursor();
    session_.status.updateInfoLabels();
    if (button >= 0 && button < pressedMouseButtons.size()) pressedMouseButtons[button] = true;
    finishEvent();
}

void Handlers::mouseDragged(const CanvasEvent& event, QPointF view, int button) {
    if (!session_.doc.imgSource) return;
    // Tested on each drag event rather than at the press, so adding Control in mid-drag also
    // requests a drag-out. The mode and the stored pointer position stay as they were.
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
        // The object finishes its release first, and a double click is then handled on whichever
        // object is active afterwards.
        session_.doc.objects.mouse.mouseUp(event, point, button);
        if (event.clickCount == 2) dblClick(event, point, button);
    } else {
        routed = false;
    }
    // Equal modes mean there is nothing to return to, so the result is Default. A release that no
    // mode took, such as after a ruler imprint in Default mode, leaves the mode alone.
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
    // The active index is stored apart from the list, so it is checked against the current size
    // before use; a stale one is reported and the click dropped.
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
    // The ruler lives only as long as one of these keys is held. The check comes before the move
    // is passed on and before the hover test, so objects react again on the same event that ends
    // the ruler.
    if (!anyHeld({123, 124, 125, 126, 18, 19}) && ruler.on) ruler.turnOff();
    ruler.mouseMoved(point);
    CropTool& crop = session_.doc.selection;
    if (crop.on) crop.onMouseMoved(point);
    if (!ruler.on && !crop.on) session_.doc.objects.mouse.hover(point);
    // The colour readout works in image space, so the canvas point is converted with the current
    // zoom and pan.
    const QPointF image = session_.framer.viewToImage(point);
    session_.status.identifyColor(event.shift(), image.x(), image.y());
    updateCursor();
    finishEvent();
}

void Handlers::scrollWheel(const CanvasEvent& event, QPointF view) {
    // With the live ruler on, the wheel tunes the ruler's edge sensitivity.
    if (session_.ruler.on)
        session_.ruler.scroll(event.deltaY);
    else
        session_.frameHandlers.scrollWheel(event, pressedMouseButtons, gestureToCanvas(view));
    finishEvent();
}

void Handlers::onMagnify(const CanvasEvent& event, QPointF view) {
    session_.frameHandlers.magnify(event, gestureToCanvas(view));
    finishEvent();
}

void Handlers::keyDown(const KeyEvt& key) {
    Document& doc = session_.doc;
    ObjectHandlers& objects = doc.objects;
    // The reduced copy goes to the objects and the selection, and its modifiers to the backdrop;
    // the ruler, the tool keys and the zoom keys get the event as it came.
    const KeyEvt k = key.reduced();
    // Recorded before any early return, so held() also knows keys pressed during text editing,
    // until keyUp releases them.
    session_.keys.press(key.code);
    // A text being edited takes every key, and nothing else runs.
    if (objects.active && objects.isEditing()) {
        objects.keys.keyDown(k);
        return;
    }
    qCDebug(lcKeys) << "key down" << key.code << Qt::hex << key.modifiers;
    Telemetry& tel = Telemetry::shared();
    Settings& settings = Settings::shared();
    const QString name = keyName(key.code, key.flags());
    const QString method = "hotkey:" + name;
    const bool cropOn = doc.selection.on;
    bool tabMark = false;

    if (key.code == kTab) {
        // Tab goes on only when no helper is visible. The mark then lets it copy the colour
        // further down, provided no object is active.
        if (!panels_ || panels_->isAnyHelperVisible()) return;
        tabMark = true;
    } else if (key.code == kEscape) {
        // Escape undoes one level at a time: first an object being created, then a visible helper,
        // and only with neither a selection nor an active object does it leave the editor.
        // Otherwise the key travels on to the selection and the active object below.
        if (!objects.createOnClick.isEmpty() || anyCreating()) {
            objects.keys.keyDown(k);
            return;
        }
        if (!panels_ || panels_->hideHelpers()) return;
        if (mmode == MouseMode::CropTool || mmode == MouseMode::ObjectHandlers) mmode = MouseMode::Default;
        if (!cropOn && !objects.active) {
            tel.preset("hide", {{"method", method}});
            const bool copy = settings.copyOnEsc();
            const bool save = settings.saveOnEsc();
            if (copy) {
                tel.preset("copyImage", {{"method", method}});
                Q_EMIT requests.copyImage(false, false);
            }
            if (save) Q_EMIT requests.saveImage(true, false);
            // Hiding is requested directly only when neither copying nor saving on Escape is set.
            if (!copy && !save) Q_EMIT requests.hideApp();
        }
    } else if (key.code == kC && key.command() && !cropOn && !objects.active) {
        // With a selection or an active object the copy belongs to them, further down.
        tel.preset("hide", {{"method", method}});
        tel.preset("copyImage", {{"method", method}});
        Q_EMIT requests.copyImage(false, false);
    }

    if (key.code == kQ && key.command()) Q_EMIT requests.confirmQuit(method);
    if (key.code == kF2) Q_EMIT requests.uploadImage();

    // Undo keys: plain Command+Z reaches the history through the window's undo command; here the zoom key
    // state the Z press started ends, and Shift+Command+Z redoes. The characters catch Z on any layout.
    const bool typedZ = key.chars && key.chars->size() == 1 && QStringLiteral("Zz").contains(*key.chars);
    if (key.command() && (key.code == kZ || typedZ)) {
        // Without these releases held() could stay true, and the next left press would be taken as
        // a zoom-key press instead of starting a selection.
        session_.keys.release(kZ);
        session_.keys.release(kY);
        updateCursor();
        if (key.shift()) doc.undo.redo();
        // The maximum keeps a higher request that is already waiting from being lowered to 1.
        session_.painter.repaintRequested = std::max(session_.painter.repaintRequested, 1);
    }

    if (doc.imgPrecompiled && (key.code == kI || (tabMark && !objects.active))) copyColor(key, method);

    if (key.code == kP && !key.command()) {
        tel.preset("setting-realPixels", {{"method", method}});
        session_.setRealPixels(!settings.realPixels());
    } else if (key.code == kP) {
        tel.preset("pin", {{"method", method}});
        Q_EMIT requests.pinImage();
    }
    if (key.code == kA && key.command()) Q_EMIT requests.addCapture();

    session_.ruler.handleKey(&key, key.code, key.modifiers, !cropOn && !objects.active);

    // toolKey and imprintKey share several letter codes. The first does nothing while a selection
    // is on and the second nothing while it is off, so the selection decides whether a letter
    // picks a tool or acts on the selected area.
    toolKey(key);

    // A true result means the key is used up. Going on would offer the same Delete or B to the
    // active object and the zoom keys as well.
    if (imprintKey(key)) {
        updateCursor();
        session_.status.updateInfoLabels();
        finishEvent();
        return;
    }

    diagnosticKey(key);

    if (key.code == kO && key.command() && doc.imgPrecompiled && !cropOn) {
        // The limit of 1000 per side is counted in points: at dpr 2 an image 1800 pixels wide
        // counts as 900 and passes, one of 2400 counts as 1200 and brings the alert. The dpr is
        // cut to a whole number, and the minimum of 1 prevents a division by zero.
        const int d = std::max(1, int(session_.framer.dpr.get()));
        if (doc.imgPrecompiled->width() / d <= 1000 && doc.imgPrecompiled->height() / d <= 1000) {
            tel.preset("ocr_api", {{"method", method}});
            tel.preset("hide", {{"method", method}});
            Q_EMIT requests.recognizeText();
        } else {
            showAlert("Select area first", "Select rectangle with text that you want to recognize and copy");
        }
    }

    if (doc.imgPrecompiled && !doc.selection.on && !objects.active)
        doc.backdrop.handleKey(key.code, k.modifiers, key.chars);
    // Tests the live state rather than cropOn, so a selection changed by an earlier step counts as
    // it is now.
    if (doc.selection.on) doc.selection.keyDown(k);

    // Command+V goes to the object keys even when no object is active, since a paste needs none.
    if (objects.active || (key.code == kV && key.command())) objects.keys.keyDown(k);

    session_.frameHandlers.handleZoomKey(key.code, key.modifiers, key.chars);
    updateCursor();
    session_.status.updateInfoLabels();
    finishEvent();
}

// Has to stay in step with keyDown: the Command keys claimed here are acted on there or passed on
// to the selection and the objects. Command+Z is not claimed, in keeping with undo arriving
// through the window's command. C and O depend on an image being loaded.
bool Handlers::takesShortcut(const KeyEvt& key) {
    const Document& doc = session_.doc;
    ObjectHandlers& objects = session_.doc.objects;
    // A text being typed has its own field, which claims the keys it edits with.
    if (objects.active && objects.isEditing()) return false;
    if (key.shift() && FrameHandlers::isZoomKey(key.code)) return true;
    if (!key.command()) return false;
    switch (key.code) {
    case kC: return bool(doc.imgSource); // the image, the selected area or the active object
    case kO: return bool(doc.imgPrecompiled); // text recognition of the image or of the selection
    case kV: return true; // paste into the annotations
    case kQ:
    case kP:
    case kA: return true;
    default: return false;
    }
}

// Returns true only when the key is finished with. The letters create their object and still
// return false, so the rest of keyDown runs for them.
bool Handlers::imprintKey(const KeyEvt& key) {
    Document& doc = session_.doc;
    if (!doc.selection.on) return false;
    const QString name = keyName(key.code, key.flags());
    static const QMap<int, ObjectKind> letters{{1, ObjectKind::Spotlight},
                                               {15, ObjectKind::Rectangle},
                                               {31, ObjectKind::Oval},
                                               {46, ObjectKind::Magnifier}};
    if (letters.contains(key.code) && !key.shift() && !key.command() && !key.option()) {
        EditCommands::imprintObject(session_, letters.value(key.code), key.code, key.modifiers & KeyEvt::kControl);
        return false;
    }
    if (key.code == kB) {
        // The concealment covers the selection at once, filled in from the screenshot.
        auto* conceal = dynamic_cast<ObjConceal*>(doc.objects.addObject("ObjConceal", doc.selection.selection));
        if (!conceal) return false;
        // The order matters: the object is created from the selection rectangle before the reset
        // clears the selection, and the undo step is recorded last so that it holds the filled
        // concealment.
        conceal->reconceal();
        doc.selection.reset();
        Telemetry::shared().event("draw", {{"object", "ObjConceal"}, {"method", "imprint:" + name}});
        doc.undo.record("");
        session_.painter.repaintRequested = std::max(session_.painter.repaintRequested, 1);
        return true;
    }
    if (key.code == kDelete || key.code == kForwardDelete) {
        EditCommands::eraseSelection(session_);
        Telemetry::shared().event("erase", {{"object", "ObjConceal"}, {"method", "imprint:" + name}});
        session_.painter.repaintRequested = std::max(session_.painter.repaintRequested, 1);
        return true;
    }
    return false;
}

void Handlers::copyColor(const KeyEvt& key, const QString& method) {
    Telemetry& tel = Telemetry::shared();
    EditorStatus& status = session_.status;
    const QString format = Settings::shared().colorFormat();
    // Without Shift the strings already held by the status are copied; nothing is sampled again,
    // so they match the last colour identified under the pointer.
    if (!key.shift()) {
        tel.event("copyColor",
                  {{"method", method}, {"color", status.colorDisplayString}, {"format", format}});
        tel.preset("hide", {{"method", method}});
        Q_EMIT requests.copyTextWithNotice(status.colorCopyString, status.colorCopyString,
                                           "Copied to the clipboard", status.colorValue);
        return;
    }
    Document& doc = session_.doc;
    const QPointF p = session_.framer.viewToImage(QPointF(mouseDX, mouseDY));
    PixelMagic::Sample sample;
    {
        // The lock covers just the pixel reading. It ends with this block, so formatting,
        // telemetry and the signal run without holding it.
        std::lock_guard<std::mutex> lock(doc.lockImageData);
        const auto shot =
            PixelMagic::PixelView::of(doc.imgSource.value_or(QImage()), doc.pixels, doc.bytesPerRow);
        // Samples a box of 20 by 20 image pixels centred on the pointer: a pointer at (100, 50)
        // gives the box from (90, 40) to (110, 60).
        sample = PixelMagic::avgColorFast(shot, doc.crop, Rect(p.x() - 10, p.y() - 10, 20, 20), "darkest");
    }
    const quint32 rgb = sample.first;
    // The channels are unpacked from the lowest byte up: 0x332211 is passed on as 17, 34 and 51.
    const auto [display, copy] = PixelMagic::formatColor(rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255);
    tel.event("copyColorDark", {{"method", method}, {"color", display}, {"format", format}});
    tel.preset("hide", {{"method", method}});
    Q_EMIT requests.copyTextWithNotice(copy, "Darkest color: " + copy, "Copied to the clipboard",
                                       sample.second);
}

void Handlers::diagnosticKey(const KeyEvt& key) {
    if (key.code == kX && key.command() && key.option() && key.control()) {
        const QVariantMap common = Telemetry::shared().commonData();
        showAlert("Glimra", Telemetry::shared().uid() + "\n" + common.value("os").toString() + "\n" +
                                common.value("appv").toString() + " (" +
                                QCoreApplication::applicationVersion() + ")");
    } else if (key.code == kT && key.command() && key.option() && key.control()) {
        switchTelemetryDumping();
    } else if (key.code == kL && key.shift() && key.command() && key.control()) {
        // Every setting goes, so the user says yes first.
        showConfirm("Reset all settings?", "Every setting goes back to its default. This cannot be undone.",
                    [](bool ok) {
                        // The reset happens in the answer to the question, not when the key is
                        // pressed. The callback captures nothing, so it does not depend on this
                        // object still existing.
                        if (!ok) return;
                        qCInfo(lcKeys) << "Reset all settings";
                        Settings::shared().resetAll();
                    });
    } else if (key.code == kK && key.shift() && key.command()) {
        Telemetry::shared().printQueue();
        for (auto it = session_.doc.metadata.cbegin(); it != session_.doc.metadata.cend(); ++it)
            qCInfo(lcKeys).noquote() << it.key() << "=" << it.value();
    }
}

void Handlers::toolKey(const KeyEvt& key) {
    Document& doc = session_.doc;
    // A tool change in the middle of a left drag would pull the object from under it, so keys wait
    // for the button. Excluding Command keeps Command+C and Command+V apart from the tools on the
    // same keys.
    if (pressedMouseButtons[0] || !doc.imgPrecompiled || key.shift() || key.command() || doc.selection.on)
        return;
    static const QMap<int, ObjectKind> letters{
        {0, ObjectKind::Arrow},   {1, ObjectKind::Spotlight},  {2, ObjectKind::Freehand},
        {4, ObjectKind::Highlighter}, {8, ObjectKind::Counter}, {11, ObjectKind::Conceal},
        {15, ObjectKind::Rectangle},  {17, ObjectKind::Text},   {31, ObjectKind::Oval},
        {37, ObjectKind::Line},       {46, ObjectKind::Magnifier}};
    const QString name = keyName(key.code, key.flags());
    if (letters.contains(key.code)) {
        ToolCommands::selectTool(session_, letters.value(key.code), "hotkey:bypass:" + name);
    } else if (key.code == kV) {
        Telemetry::shared().event("DefaultTool", {{"method", name}});
        doc.objects.deselectAll();
        session_.status.selectCropTool();
        // The mode is reset along with the tool, because mouseDown starts a selection only from
        // Default.
        mmode = MouseMode::Default;
    } else if (key.code == kK || key.chars == QStringLiteral("k")) {
        doc.objects.deselectAll();
        session_.status.selectCropTool();
        mmode = MouseMode::Default;
        Q_EMIT requests.toggleBackdrop("hotkey:" + name);
    }
}

void Handlers::keyUp(const KeyEvt& key) {
    // Released before the tests below, so that they see the keys still held without this one: the
    // ruler stays on until the last of its keys is up.
    session_.keys.release(key.code);
    if (key.code == 54) session_.frameHandlers.scheduleConstraintCheck();
    if (!anyHeld({123, 124, 125, 126, 1, 2, 18, 19}) && session_.ruler.on) session_.ruler.turnOff();
    ObjectHandlers& objects = session_.doc.objects;
    if (objects.active) objects.keys.keyUp(key.reduced());
    updateCursor();
    finishEvent();
}

// The first match wins: a free Space, a zoom key, a pan, the selection, then the objects. With
// Space held and the left button down the first test fails, and the running pan shows the closed
// hand. The objects are asked only when one is active, waiting for a click or being created.
// pressedMouseButtons needs at least three entries here.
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
