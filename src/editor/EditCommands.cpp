/*
 * Carries out the editor's commands on the current selection: crop and uncrop, imprinting shapes
 * and rulers, erasing and cutting out. Selections and objects are measured with y up from the
 * bottom of the cropped picture, while doc.crop and the pixels of imgSource have y down, so each
 * trip between picture and selection flips y. imgSource stays whole; a crop only replaces the
 * precompiled cut and the source rectangle, which is what lets uncrop() go back. The helpers that
 * change the document without recording leave the undo entry to their callers, so that several
 * steps can form one entry.
 */
#include "editor/EditCommands.h"

#include "analysis/BackgroundRemoval.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Document.h"
#include "document/ObjConceal.h"
#include "document/ObjImage.h"
#include "editor/EditorSession.h"
#include "ui/Notifier.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// The normalised selection, written back as the commands leave it.
Rect normalizeSelection(Document& doc) {
    doc.selection.selection = doc.selection.selection.normalized();
    return doc.selection.selection;
}

// The crop rectangle in the screenshot's pixels, when the screenshot holds it whole.
std::optional<QRect> cutRect(const Document& doc, const Rect& absolute) {
    const QRect r(int(std::lround(absolute.x1)), int(std::lround(absolute.y1)),
                  int(std::lround(absolute.width)), int(std::lround(absolute.height)));
    // The rectangle is never clipped: one pixel past the screenshot, or a size that rounds to
    // zero, gives no rectangle at all.
    if (!doc.imgSource || !r.isValid() || !doc.imgSource->rect().contains(r)) return std::nullopt;
    return r;
}

// The request is raised for this one call and dropped afterwards, unlike in imprintObject(), which
// leaves it raised.
void repaintNow(EditorSession& session) {
    session.painter.repaintRequested = 1;
    session.painter.repaint(false);
    session.painter.repaintRequested = 0;
}

// The selection as an erase-mode concealment, the selection tool off.
void eraseUnrecorded(Document& doc) {
    if (auto* o = dynamic_cast<ObjConceal*>(doc.objects.addObject("ObjConceal", doc.selection.selection))) {
        o->fillMode = ObjConceal::FillMode::Erase;
        o->reconceal();
    }
    doc.selection.reset();
}

// A new image object with the image's pixels over rect, selected.
ObjImage* addImageObject(Document& doc, const QImage& image, const Rect& rect) {
    ObjImage::registerType();
    auto* obj = dynamic_cast<ObjImage*>(doc.objects.addObject("ObjImage", rect));
    if (!obj) return nullptr;
    obj->setImage(image);
    // Set again after the image, so that the object covers exactly the given rectangle whatever
    // the steps before made of it.
    obj->rect = rect;
    obj->redraw();
    return obj;
}

// The cut-out arrives on the main thread, possibly after the document moved on.
void placeCutout(Document& doc, const BackgroundRemoval::Result& result, const Rect& rect) {
    if (ObjImage* obj = addImageObject(doc, result.image, rect)) obj->size = 0;
    doc.updateCanvasPaddings();
    // Recorded even when no image object could be added, because the erase made by cutout() is
    // still waiting for its entry.
    doc.undo.record("");
    doc.view().repaintNow(false);
    if (result.method == BackgroundRemoval::Method::Nothing)
        Notifier::shared().show("No background found", "The selection was placed as it is");
}

} // namespace

QString EditCommands::rectText(const Rect& r) {
    return QString("(%1, %2, %3, %4)").arg(r.x1).arg(r.y1).arg(r.width).arg(r.height);
}

// With dontRepaint set, the crop is done but neither recorded nor painted; both are then up to the
// caller.
void EditCommands::cropToSelection(EditorSession& session, bool dontRepaint) {
    Document& doc = session.doc;
    const Rect s = normalizeSelection(doc);
    if (!doc.imgSource) {
        Telemetry::shared().oops("cropToSelection(dontRepaint:)",
                                 "No image to crop, selection: " + rectText(s));
        return;
    }
    if (s.width <= 0 || s.height <= 0) {
        Telemetry::shared().oops("cropToSelection(dontRepaint:)", "Selection is empty: " + rectText(s));
        return;
    }
    // Flips y and adds the present crop's offset. With a crop at (100, 50), a source height of 400
    // and the selection (10, 20, 200, 100), the result is x = 110 and y = 50 + 400 - 120 = 330.
    const Rect absolute(doc.crop.x1 + s.x1, doc.crop.y1 + (doc.source.height - (s.y1 + s.height)), s.width,
                        s.height);
    // Objects move only with a cut that works: a failed crop leaves the document as it was.
    if (!cutRect(doc, absolute)) {
        Telemetry::shared().oops("cropAbsolute(absolute:)", "Crop failed");
        return;
    }
    // The selection's corner becomes the new origin of the objects. uncrop() passes the whole
    // crop's offset with the opposite sign, which undoes this.
    for (const auto& o : doc.objects.objects)
        o->shift(s.x1, s.y1);
    cropAbsolute(session, absolute);
    doc.selection.reset();
    Telemetry::shared().event("crop",
                              {{"width", qint64(doc.crop.width)}, {"height", qint64(doc.crop.height)}});
    if (!dontRepaint) {
        doc.undo.record("");
        repaintNow(session);
    }
}

// Takes the crop in pixels of the whole screenshot, y down. Objects, selection and undo are left
// to the caller. Without an image it only stores the rectangle and succeeds.
bool EditCommands::cropAbsolute(EditorSession& session, const Rect& absolute) {
    Document& doc = session.doc;
    if (!doc.imgSource) {
        doc.crop = absolute;
        return true;
    }
    const std::optional<QRect> r = cutRect(doc, absolute);
    const QImage cut = r ? doc.imgSource->copy(*r) : QImage();
    if (cut.isNull()) {
        Telemetry::shared().oops("cropAbsolute(absolute:)", "Crop failed");
        return false;
    }
    // crop keeps its place in the whole screenshot, while source describes the cut alone and so
    // starts at 0, 0.
    doc.crop = absolute;
    doc.imgPrecompiled = cut;
    doc.source = Rect(0, 0, cut.width(), cut.height());
    doc.updateCanvasPaddings();
    Framer& f = session.framer;
    // The old zoom is read before the fit overwrites it, and minzoom is lowered first so that the
    // fit can go below the former limit.
    const double z0 = f.zoom.get();
    f.minzoom = 1.0 / 32;
    f.zoomToFit(doc.canvasFrameWithBackdrop(), false);
    // Keeps the old zoom, raised to at least 1, unless the picture would no longer fit: an old 2
    // with a fit of 0.8 gives 0.8, an old 0.5 with a fit of 3 gives 1.
    f.zoom.set(std::min(std::max(z0, 1.0), f.zoom.get()));
    f.centerCanvas();
    f.minzoom = std::min(f.zoom.get(), 1.0);
    session.status.updateInfoLabels();
    session.painter.setScreenshot(cut);
    return true;
}

bool EditCommands::uncrop(EditorSession& session) {
    Document& doc = session.doc;
    // With the crop as large as the original there is nothing to undo, and the caller gets false.
    if (doc.crop.width == doc.original.width && doc.crop.height == doc.original.height) return false;
    if (!doc.imgSource) {
        Telemetry::shared().oops("uncrop()", "No image to uncrop");
        return false;
    }
    // A copy, since doc.crop is overwritten below and the objects and the selection still need the
    // old place.
    const Rect old = doc.crop;
    const double W = doc.imgSource->width(), H = doc.imgSource->height();
    doc.imgPrecompiled = doc.imgSource;
    doc.crop = doc.source = Rect(0, 0, W, H);
    doc.objects.deselectAll();
    for (const auto& o : doc.objects.objects)
        o->shift(-old.x1, -(H - (old.y1 + old.height)));
    session.painter.setScreenshot(*doc.imgSource);
    doc.updateCanvasPaddings();
    // The old crop in y up terms. With H = 800 and an old crop of (110, 330, 200, 100), y is 800 -
    // 430 = 370. As it becomes the selection, cropping again at once gives the same crop: 800 -
    // 470 = 330.
    const Rect former(old.x1, H - (old.y1 + old.height), old.width, old.height);
    doc.selection.setSelection(former);
    Framer& f = session.framer;
    f.zoomToFit(former, false);
    const Rect& a = f.area;
    f.zoomStep(false, QPointF(a.x1 + a.width / 2, a.y1 + a.height / 2));
    f.constrainPan(false);
    // The former crop stays in the middle only where the picture is larger than the view; where the
    // whole picture fits, it sits in the middle rather than against an edge.
    f.centerWhereItFits();
    session.status.updateInfoLabels();
    repaintNow(session);
    Telemetry::shared().event("uncrop");
    doc.undo.record("");
    return true;
}

void EditCommands::imprintObject(EditorSession& session, ObjectKind kind, int keyCode, quint32 modifiers) {
    Document& doc = session.doc;
    const QString type = kindName(kind);
    if (!doc.selection.on) return;
    doc.objects.addObject(type, doc.selection.selection);
    doc.selection.reset();
    const KeyEvt k{keyCode, modifiers, std::nullopt};
    Telemetry::shared().event("draw", {{"object", type},
                                       {"color", Settings::shared().defaultColor()},
                                       {"method", "imprint:" + keyName(keyCode, k.flags())}});
    doc.undo.record("");
    session.painter.repaintRequested = 1;
}

void EditCommands::eraseSelection(EditorSession& session) {
    Document& doc = session.doc;
    if (!doc.selection.on) return;
    eraseUnrecorded(doc);
    // An entry of its own, so the next edit does not merge with the erase.
    doc.undo.record("");
}

void EditCommands::cutout(EditorSession& session, const QString& method) {
    Document& doc = session.doc;
    if (!doc.selection.on) return;
    const Rect sel = normalizeSelection(doc);
    if (sel.width <= 0 || sel.height <= 0) {
        Telemetry::shared().oops("preCrop(image:)", "Selection is empty: " + rectText(sel));
        return;
    }
    if (!doc.imgSource) {
        Telemetry::shared().oops("preCrop(image:)", "No image to crop, selection: " + rectText(sel));
        return;
    }
    // The piece is cut from the uncropped screenshot (y down).
    const Rect absolute(doc.crop.x1 + sel.x1, doc.crop.y1 + (doc.source.height - (sel.y1 + sel.height)),
                        sel.width, sel.height);
    // A selection reaching past the screenshot (over annotations beyond it) keeps its size: the part
    // outside is transparent, as removed background would be.
    const QRect r(int(std::lround(absolute.x1)), int(std::lround(absolute.y1)),
                  int(std::lround(absolute.width)), int(std::lround(absolute.height)));
    // copy() of a rectangle wholly outside would return a blank image, not a null one, and of a
    // null rectangle the whole screenshot. The intersection test turns both into the null piece
    // handled below.
    const QImage piece = r.intersects(doc.imgSource->rect()) ? doc.imgSource->copy(r) : QImage();
    if (piece.isNull()) {
        Telemetry::shared().oops("preCrop(image:)", "Selection misses the image: " + rectText(sel));
        Notifier::shared().show("Nothing to cut out", "The selection lies outside the screenshot");
        return;
    }
    eraseUnrecorded(doc);
    doc.objects.deselectAll();
    // The erase and the cut-out become one undo entry when the cut-out lands. The job dies with the
    // screenshot it was cut from (a new image, or the document itself); after a crop meanwhile the
    // cut-out still lands on its place on the picture.
    auto* job = new QObject(&doc);
    // deleteLater() leaves the job alive until the event loop runs again; the stale flag covers
    // that gap.
    QObject::connect(&doc, &Document::imageChanged, job, [job] {
        job->setProperty("stale", true);
        job->deleteLater();
    });
    QPointer<QObject> alive(job);
    const Rect cropAtStart = doc.crop;
    auto land = [alive, &doc, cropAtStart, sel](const BackgroundRemoval::Result& result) {
        // This test comes before doc is touched: the job is a child of the document, so a null
        // pointer can mean that the document itself is gone.
        if (!alive || alive->property("stale").toBool()) return;
        delete alive.data();
        const Rect& c = doc.crop;
        // Moves the place by what a crop took off on the left and at the bottom meanwhile. For a
        // selection at (300, 200) in a crop of (0, 0, 1000, 800) that became (100, 50, 500, 700),
        // x is 300 - 100 = 200 and y is 200 + 750 - 800 = 150.
        const Rect at(sel.x1 - (c.x1 - cropAtStart.x1),
                      sel.y1 + (c.y1 + c.height) - (cropAtStart.y1 + cropAtStart.height), sel.width,
                      sel.height);
        placeCutout(doc, result, at);
    };
    BackgroundRemoval::cutOut(piece, land);
    Telemetry::shared().event(
        "draw", {{"method", method}, {"object", "cutout"}, {"width", sel.width}, {"height", sel.height}});
}

void EditCommands::imprintSelectionSize(EditorSession& session) {
    Document& doc = session.doc;
    if (!doc.selection.on) return;
    const Rect s = doc.selection.selection;
    const double d = session.framer.dpr.get();
    const QString unit = QString::number(Settings::shared().realPixels() ? 1 : d);
    // The rulers lie just outside the selection, one to its right and one below it. With d = 2 and
    // the selection (100, 50, 300, 200) they are (406, 50, 2, 200) and (100, 42, 300, 2).
    const Rect vertical(s.maxX() + 3 * d, s.minY(), d, std::abs(s.height));
    const Rect horizontal(s.minX(), s.minY() - 4 * d, std::abs(s.width), d);
    int i = 0;
    for (const Rect& r : {vertical, horizontal}) {
        // Relies on the vertical ruler being first in the list.
        const bool isVertical = i++ == 0;
        ProtoObject* o = doc.objects.addObject("ObjRuler", r);
        if (!o) continue;
        o->setProperty("dpr", unit);
        o->setProperty("vertical", isVertical ? "true" : "false");
        o->setProperty("tperc", "0.5");
        o->setProperty("tdist", isVertical ? "12" : "-20");
        o->setProperty("flipIfNeeded", "true");
    }
    doc.selection.reset();
    doc.objects.deselectAll();
    Telemetry::shared().event("draw", {{"object", "ObjRuler"},
                                       {"color", Settings::shared().defaultColor()},
                                       {"method", "imprintSelectionSize"}});
    doc.undo.record("");
}

// Returns whether the tag stands for a command here; 2 falls to the default like unknown tags.
// Expanding records no undo entry at this point, and the cut-out gets its entry only when it
// lands.
bool EditCommands::selectionSegment(EditorSession& session, int tag) {
    Document& doc = session.doc;
    CropTool& crop = doc.selection;
    switch (tag) {
    case 0:
        Telemetry::shared().preset("adjust", {{"method", "toolbar"}});
        crop.actionAdjust();
        doc.undo.record("");
        return true;
    case 1:
        crop.expandSelection();
        Telemetry::shared().event("cutterMoveResize", {{"method", "toolbar"},
                                                       {"width", int(crop.selection.width)},
                                                       {"height", int(crop.selection.height)}});
        return true;
    case 3:
        imprintSelectionSize(session);
        repaintNow(session);
        repaintNow(session);
        return true;
    case 4:
        eraseSelection(session);
        Telemetry::shared().event("erase", {{"object", "ObjConceal"}, {"method", "toolbar:erase"}});
        repaintNow(session);
        return true;
    case 5:
        cutout(session, "toolbar");
        // Shows the erased area without waiting for the cut-out, which repaints by itself when it
        // is placed.
        repaintNow(session);
        return true;
    default:
        return false;
    }
}
