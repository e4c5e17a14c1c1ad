/*
 * Turns key presses into operations on the active object and moves copies through the clipboard.
 * keyDown first handles cancelling and pasting, which need no active object, then offers the key
 * to the active object, and only then tries its own shortcuts. A copied object is kept here as
 * type and dump, while the clipboard receives a marker text; images travel as pixels. insertObject
 * serves both paste and duplicate and records no undo entry itself; keyUp records one when an
 * object is active and not being edited.
 */
#include "document/ObjectKeys.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Document.h"
#include "document/ObjImage.h"
#include "document/ObjText.h"
#include "render/Transaction.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void ObjectKeys::keyDown(const KeyEvt& key) {
    ObjectHandlers& h = doc_.objects;
    const bool armed = !h.createOnClick.isEmpty() || h.anyCreating();
    // Stands before the check for an active object because a tool can be armed with nothing
    // selected. An object half drawn counts as armed too.
    if (key.code == 53 && armed) {
        if (h.active && h.validIndex(*h.active)) h.objects[*h.active]->escEvent();
        doc_.view().resetPointerMode();
        doc_.view().selectCropTool();
        return;
    }
    // While a text is edited the key falls through to the object instead of pasting here.
    if (key.code == 9 && key.command() && !h.isEditing()) {
        Telemetry::shared().preset("draw", {{"method", "toolbar"}});
        // A clipboard image wins over an object copied earlier.
        if (pasteImage()) return;
        if (copiedType && copiedString) insertObject(*copiedType, *copiedString, "paste", 10);
        return;
    }
    if (!h.active) {
        Telemetry::shared().oops("keyDown(event:key:)", "ObjectHandlers: no active layer");
        return;
    }
    if (!h.validIndex(*h.active)) {
        Telemetry::shared().oops("keyDown(event:key:)", ObjectHandlers::outOfRange);
        return;
    }
    // The object sees the key before the shortcuts do. Its handler may change the selection, so
    // active is tested again below.
    h.objects[*h.active]->keyDown(key);
    // Closing steps for the shortcuts; the returns for editing and for a lost selection leave
    // before them.
    const auto tail = [this, &h] {
        if (h.createOnClick.isEmpty() && !h.anyCreating()) doc_.view().selectCropTool();
        doc_.updateCanvasPaddings();
        doc_.view().requestRepaint(1);
    };
    if (h.createOnClick.isEmpty() && !h.anyCreating()) doc_.view().selectCropTool();
    if (!h.active) return;
    const bool editing = h.isEditing();
    if (editing && key.code == 48)
        if (auto* text = dynamic_cast<ObjText*>(h.activeObj())) text->appendText(doc_.view().colorCopyString());
    if (editing) return; // the text editor has the key
    const QString keyText = keyName(key.code, key.flags());
    ProtoObject* obj = h.activeObj();
    if (!obj) return;
    switch (key.code) {
    case 2:
        if (key.command()) {
            Telemetry::shared().preset("duplicate", {{"method", keyText}});
            duplicate(10);
        }
        break;
    case 33:
    case 30:
        if (key.command()) {
            // Code 30 steps the size up by one, 33 down by one; the view is synced afterwards to
            // show the new size.
            obj->changeSize(key.code == 30 ? 1 : -1);
            Telemetry::shared().event("edit", {{"editType", "size"},
                                               {"value", obj->size},
                                               {"object", obj->typeName()},
                                               {"method", keyText}});
            doc_.view().syncSelectedObjectUI();
            doc_.undo.record("");
        }
        break;
    case 8:
        if (key.command()) {
            Telemetry::shared().event("copyObject",
                                      {{"object", obj->typeName()}, {"method", "hotkey:" + keyText}});
            copy();
        }
        break;
    case 48:
        // Wraps around: with three objects, 2 is followed by 0.
        h.select(*h.active + 1 < int(h.objects.size()) ? *h.active + 1 : 0);
        break;
    case 51:
    case 117:
        // Reported before the removal, which destroys obj. The undo entry is written here because
        // keyUp finds no active object afterwards and returns early.
        Telemetry::shared().event("delete", {{"object", obj->typeName()}, {"method", "hotkey:" + keyText}});
        h.removeObject(*h.active);
        doc_.undo.record("");
        break;
    default:
        break;
    }
    tail();
}

// Images go out as pixels through imageCopier and leave copiedType and copiedString untouched.
void ObjectKeys::copy() {
    ProtoObject* obj = doc_.objects.activeObj();
    if (!obj) return;
    const QString type = obj->typeName();
    if (obj->kind() == ObjectKind::Image) {
        const auto* image = dynamic_cast<const ObjImage*>(obj);
        const QImage pixels = image ? image->image() : QImage();
        if (pixels.isNull()) return;
        if (!imageCopier) {
            Telemetry::shared().oops("keyDown(event:key:)", "ObjectHandlers: no image copier");
            return;
        }
        imageCopier(pixels, doc_.view().dpr());
        return;
    }
    copiedString = obj->copyDump();
    copiedType = type;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Replacing the clipboard's content drops any image on it; otherwise the next paste would take
    // that image in pasteImage and not reach the object copied here.
    clipboard->clear();
    clipboard->setText(clipboardMarker(type));
}

QString ObjectKeys::clipboardMarker(const QString& typeName) {
    // remove() edits in place, hence the copy of the name; "ObjArrow" contributes "Arrow".
    return "Glimra " + QString(typeName).remove("Obj");
}

// False means no image was inserted, and keyDown then falls back to the copied object.
bool ObjectKeys::pasteImage() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return false;
    QImage image;
    if (data->hasImage()) {
        image = qvariant_cast<QImage>(data->imageData());
    } else {
        // What the exporter and other programs put there: encoded image data under an image type.
        for (const QString& format : data->formats())
            if (format.startsWith("image/") && image.isNull()) image = QImage::fromData(data->data(format));
    }
    if (image.isNull()) return false;
    ObjectHandlers& h = doc_.objects;
    h.deselectAll();
    auto* obj = dynamic_cast<ObjImage*>(h.makeObject("ObjImage"));
    if (!obj) return false;
    h.createOnClick.clear();
    // makeObject appends, so the new object is the last one. It is made active directly, without
    // going through select.
    h.active = int(h.objects.size()) - 1;
    obj->setImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    Telemetry::shared().event("draw", {{"object", obj->typeName()}});
    doc_.updateCanvasPaddings();
    doc_.undo.record("");
    doc_.view().requestRepaint(1);
    return true;
}

// Records undo on release, except during text editing, so typing does not add an entry for each
// key.
void ObjectKeys::keyUp(const KeyEvt& key) {
    ObjectHandlers& h = doc_.objects;
    if (!h.active) {
        Telemetry::shared().oops("keyUp(event:key:)", "ObjectHandlers: no active layer");
        return;
    }
    if (!h.validIndex(*h.active)) {
        Telemetry::shared().oops("keyUp(event:key:)", ObjectHandlers::outOfRange);
        return;
    }
    h.objects[*h.active]->keyUp(key);
    if (!h.isEditing()) doc_.undo.record("");
}

void ObjectKeys::duplicate(int shift) {
    ObjectHandlers& h = doc_.objects;
    if (!h.active) {
        Telemetry::shared().oops("duplicate(shift:)", "ObjectHandlers: no active layer");
        return;
    }
    if (!h.validIndex(*h.active)) {
        Telemetry::shared().oops("duplicate(shift:)", ObjectHandlers::outOfRange);
        return;
    }
    const ProtoObject& o = *h.objects[*h.active];
    // The dump is taken before insertObject deselects, which would delete the source if it were
    // empty.
    insertObject(o.typeName(), o.dump(), "duplicate", shift);
}

void ObjectKeys::insertObject(const QString& type, const QString& json, const QString& source, int offset) {
    ObjectHandlers& h = doc_.objects;
    Transaction t;
    t.setDisableActions(true);
    h.createOnClick.clear();
    h.prevCreated.clear();
    ProtoObject* obj = h.makeObject(type);
    if (!obj) return;
    obj->load(json);
    // The offset counts view points unless real pixels are set: 10 at a dpr of 2 moves the copy by
    // 20 image pixels, otherwise by 10. load has to come first, as the shift starts from the
    // stored position.
    double d = offset;
    if (!Settings::shared().realPixels()) d *= doc_.view().dpr();
    obj->translate(d, -d);
    const CanvasView& f = doc_.view();
    const QPointF p0 = f.viewToImage(QPointF(0, 0));
    const QPointF p1 = f.viewToImage(QPointF(f.area().maxX(), f.area().maxY()));
    const Rect& r = obj->rect;
    // Only a copy wholly outside the visible part is moved; one that touches its edge stays. It is
    // then centred: a view from 0 to 800 and a width of 100 give x1 = 350. r refers to the
    // object's own rect, so it already includes the shift.
    if (p0.x() > r.maxX() || p0.y() > r.maxY() || r.minX() > p1.x() || r.minY() > p1.y()) {
        obj->rect.x1 = (p0.x() + p1.x()) / 2 - r.width / 2;
        obj->rect.y1 = (p0.y() + p1.y()) / 2 - r.height / 2;
    }
    // select drops the object if it loaded empty, which is why activeObj is tested for the report
    // below.
    h.select(int(h.objects.size()) - 1);
    doc_.updateCanvasPaddings();
    Telemetry::shared().event(source, {{"object", h.activeObj() ? h.activeObj()->typeName() : QString()}});
}
