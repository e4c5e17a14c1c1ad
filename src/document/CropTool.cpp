/*
 * Holds the canvas's selection rectangle and turns pointer gestures into changes to it. mouseDown
 * picks a mode from where the press lands and stores the press point and the rectangle;
 * mouseDragged rebuilds the rectangle from those on each event; mouseUp settles it, records the
 * undo entry, restarts the contrast scan and puts the mode back to Default. The active mode also
 * steers rounding, since it tells which edge must stay put, so it has to remain set until the last
 * roundSelection of a gesture. Y grows upwards, so y1 is the bottom edge.
 */
#include "document/CropTool.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/CanvasEvent.h"
#include "document/Document.h"

#include <cmath>

namespace {

constexpr int kSpaceKey = 49;

// True for the modes that drag the left edge. The right edge is then the anchor, so a pixel lost
// to rounding has to come off the left side.
bool keepsRightEdge(CropTool::Mode m) {
    using M = CropTool::Mode;
    return m == M::TL || m == M::L || m == M::BL;
}

// The vertical counterpart: y1 is the bottom edge, so dragging the bottom leaves the top as the
// anchor.
bool keepsTopEdge(CropTool::Mode m) {
    using M = CropTool::Mode;
    return m == M::B || m == M::BL || m == M::BR;
}

// The four tests below split a mode into edges: TL answers to both movesLeft and movesTop, L to
// movesLeft alone, and Move and Select to none of them.
bool movesLeft(CropTool::Mode m) {
    using M = CropTool::Mode;
    return m == M::L || m == M::TL || m == M::BL;
}
bool movesRight(CropTool::Mode m) {
    using M = CropTool::Mode;
    return m == M::R || m == M::TR || m == M::BR;
}
bool movesBottom(CropTool::Mode m) {
    using M = CropTool::Mode;
    return m == M::B || m == M::BL || m == M::BR;
}
bool movesTop(CropTool::Mode m) {
    using M = CropTool::Mode;
    return m == M::T || m == M::TL || m == M::TR;
}

// Thickness of the grab strip inside each edge, in canvas pixels: an extent of 200 gives 30, 100
// gives 20, and 30 gives 0. With 0 the whole inside of a small box means Move, and its edges are
// grabbed from outside.
double band(double extent) {
    if (extent > 150) return 30;
    if (extent >= 36) return extent / 5;
    return 0;
}

} // namespace

CropTool::CropTool(Document& doc) : doc_(doc) {
    pool_.setMaxThreadCount(2);
    // The pointer methods and redraw use the layers without a null check, so they must exist
    // before the constructor returns.
    buildLayers();
}

CropTool::~CropTool() {
    // A scan still reads the document's pixels: it must end before they go.
    pool_.waitForDone();
}

QString CropTool::modeName(Mode mode) {
    // No default label, so a compiler can warn when a new Mode has no name here; the last return
    // covers values outside the enum.
    switch (mode) {
    case Mode::Default:
        return "default";
    case Mode::Select:
        return "select";
    case Mode::Units:
        return "units";
    case Mode::Move:
        return "move";
    case Mode::L:
        return "l-resize";
    case Mode::R:
        return "r-resize";
    case Mode::T:
        return "t-resize";
    case Mode::B:
        return "b-resize";
    case Mode::TL:
        return "tl-resize";
    case Mode::TR:
        return "tr-resize";
    case Mode::BL:
        return "bl-resize";
    case Mode::BR:
        return "br-resize";
    }
    return "default";
}

double CropTool::dpr() const {
    return doc_.view().dpr();
}

bool CropTool::realPixels() const {
    return Settings::shared().realPixels();
}

// Length of one key step in image pixels: 1 when counting real pixels, otherwise one point, which
// is 2 pixels at a scale of 2. Shift makes it ten times as long.
double CropTool::step(bool shift) const {
    const double s = realPixels() ? 1 : dpr();
    return shift ? s * 10 : s;
}

// --- The model
// ----------------------------------------------------------------------------------------------

void CropTool::roundSelection() {
    Rect& s = selection;
    // Rounds the two edges, not position and size: x1 10.4 with width 5.3 ends at 15.7, so the
    // edges become 10 and 16 and the width 6. Rounding the width by itself would give 5 and shift
    // the far edge.
    const double x2 = std::round(s.x1 + s.width), y2 = std::round(s.y1 + s.height);
    s.x1 = std::round(s.x1);
    s.y1 = std::round(s.y1);
    s.width = x2 - s.x1;
    s.height = y2 - s.y1;
    if (realPixels()) return;
    const double oldW = s.width, oldH = s.height;
    // floor goes towards minus infinity, so a width of 7 becomes 6 but -7, from a drag to the
    // left, becomes -8. A side of 1 becomes 0, which callers have to expect.
    s.width = std::floor(s.width / 2) * 2;
    s.height = std::floor(s.height / 2) * 2;
    // The far edge would move by the lost pixel: with x1 10 and width 7 cut to 6, x1 becomes 11
    // and the right edge stays at 17.
    if (keepsRightEdge(mmode)) s.x1 += oldW - s.width;
    if (keepsTopEdge(mmode)) s.y1 += oldH - s.height;
}

void CropTool::clampToImage() {
    // Slides one axis into 0..limit; the size shrinks only when it exceeds the limit. With limit
    // 100, position 90 and size 30 become 70 and 30. For a negative size p is the high end, so 10
    // and -30 become 30 and -30. A zero size takes the second branch, which pulls a point outside
    // onto the border.
    const auto axis = [](double& p, double& size, double limit) {
        const double e = std::min(std::abs(size), limit);
        if (size > 0) {
            if (p < 0) {
                p = 0;
                size = e;
            } else if (p + size > limit) {
                p = limit - e;
                size = e;
            }
        } else {
            if (p + size < 0) {
                p = e;
                size = -e;
            }
            if (p > limit) {
                p = limit;
                size = -e;
            }
        }
    };
    axis(selection.x1, selection.width, doc_.source.width);
    axis(selection.y1, selection.height, doc_.source.height);
}

// Cuts one edge back to the source while the opposite edge stays, so the size changes, unlike in
// clampToImage: x1 -5 with width 25 becomes 0 and 20.
void CropTool::clampEdge(Edge edge) {
    const Rect& src = doc_.source;
    Rect& s = selection;
    const auto clamp = [](double v, double lo, double size) { return std::min(std::max(v, lo), lo + size); };
    switch (edge) {
    case Edge::X: {
        const double right = s.x1 + s.width;
        s.x1 = clamp(s.x1, src.x1, src.width);
        s.width = right - s.x1;
        break;
    }
    case Edge::X2:
        s.width = clamp(s.x1 + s.width, src.x1, src.width) - s.x1;
        break;
    case Edge::Y: {
        const double top = s.y1 + s.height;
        s.y1 = clamp(s.y1, src.y1, src.height);
        s.height = top - s.y1;
        break;
    }
    case Edge::Y2:
        s.height = clamp(s.y1 + s.height, src.y1, src.height) - s.y1;
        break;
    }
}

void CropTool::setSelection(const std::optional<Rect>& rect) {
    if (!rect) {
        reset();
    } else {
        on = true;
        doc_.view().scheduleSelectionStatus("selection");
        selection = *rect;
        roundSelection();
        // Tested after rounding because a side of one pixel drops to 0 when sizes must be even.
        if (selection.width == 0 || selection.height == 0) reset();
    }
    doc_.view().requestRepaint(1);
    refreshContrast();
}

// Clears by switching `on` off. The numbers in `selection` stay, so ask `on` before using them.
// Repainting and the undo entry are left to the caller.
void CropTool::reset() {
    on = false;
    mmode = Mode::Default;
    doc_.view().scheduleSelectionStatus("default");
    contrast.reset();
    ++contrastGeneration_; // a scan still running belongs to what was cleared
}

void CropTool::expandSelection() {
    const double g = 10 * dpr();
    const Rect prev = selection;
    selection = Rect(prev.x1 - g, prev.y1 - g, prev.width + 2 * g, prev.height + 2 * g);
    if (selection.width <= 0 || selection.height <= 0) {
        selection = prev;
    } else if (g != 0) {
        // Sliding comes first, so a box at the border keeps its grown size: 0 to 50 grown by 20 is
        // -20 to 70 and ends as 0 to 90. The edge cuts then hold each side within the source.
        clampToImage();
        for (Edge e : {Edge::X, Edge::X2, Edge::Y, Edge::Y2})
            clampEdge(e);
    }
    doc_.undo.record("");
    doc_.view().repaintNow(false);
}

PixelMagic::PixelView CropTool::imagePixels() const {
    // The main thread is the one that replaces the screenshot: it reads the image itself, no copy needed.
    if (!doc_.imgSource) return {};
    const QImage& img = *doc_.imgSource;
    // constBits does not detach the QImage. The view points into its memory, so use it at once and
    // don't keep it.
    return PixelMagic::PixelView::of(img, img.constBits(), img.bytesPerLine());
}

// A name other than "left", "right" or "bottom" is taken as the top.
Rect CropTool::snapSide(const Rect& r, const QString& side) const {
    const PixelMagic::PixelView px = imagePixels();
    if (side == "left") return PixelMagic::snapMinX(px, doc_.crop, r);
    if (side == "right") return PixelMagic::snapMaxX(px, doc_.crop, r);
    if (side == "bottom") return PixelMagic::snapMinY(px, doc_.crop, r);
    return PixelMagic::snapMaxY(px, doc_.crop, r);
}

// Reads from the inside out: each snap starts from the rectangle the one before it returned.
Rect CropTool::snapAll(const Rect& r) const {
    return snapSide(snapSide(snapSide(snapSide(r, "left"), "right"), "bottom"), "top");
}

void CropTool::adjust(const QString& side) {
    if (!on) return;
    selection = snapSide(selection, side);
    roundSelection();
    clampToImage();
    doc_.view().repaintNow(true);
    Telemetry::shared().event("adjust:" + side, {{"width", selection.width}, {"height", selection.height}});
    doc_.undo.record("");
    refreshContrast();
}

void CropTool::actionAdjust() {
    if (!on) return;
    Telemetry::shared().event("intention", {{"method", "actionAdjust"}});
    timerStart("Smart Adjust");
    selection = snapAll(selection);
    timerEnd("Smart Adjust");
    roundSelection();
    clampToImage();
    doc_.view().repaintNow(true);
    Telemetry::shared().event("adjust", {{"width", selection.width}, {"height", selection.height}});
    refreshContrast();
}

void CropTool::floodFillSelect(QPointF point) {
    Telemetry::shared().event("intention", {{"method", "floodfill"}});
    const QPointF p = doc_.view().viewToImage(point);
    // A point outside the original image leaves the current selection as it is.
    if (p.x() < 0 || p.x() > doc_.original.width || p.y() < 0 || p.y() > doc_.original.height) return;
    setSelection(PixelMagic::floodFillSelect(imagePixels(), doc_.crop, std::floor(p.x()), std::floor(p.y())));
    // With Default set, the drag events and the release that follow this press return at once and
    // cannot alter the new selection.
    mmode = Mode::Default;
}

// --- Pointer input
// ------------------------------------------------------------------------------------------

CropTool::Mode CropTool::hitTest(QPointF point) const {
    if (!on) return Mode::Default;
    const CanvasView& v = doc_.view();
    const QPointF a = v.imageToView(QPointF(selection.x1, selection.y1));
    const QPointF b = v.imageToView(QPointF(selection.x1 + selection.width, selection.y1 + selection.height));
    // Sizes may be negative during a drag, so the corners are sorted before they are compared.
    const double minX = std::min(a.x(), b.x()), maxX = std::max(a.x(), b.x());
    const double minY = std::min(a.y(), b.y()), maxY = std::max(a.y(), b.y());
    const double bx = band(maxX - minX), by = band(maxY - minY);
    const double x = point.x(), y = point.y();
    // The handles reach 30 canvas pixels beyond the box; further out a press starts a new
    // selection.
    if (x < minX - 30 || x > maxX + 30 || y < minY - 30 || y > maxY + 30) return Mode::Default;
    // Splits the box into a three by three grid. For a box of 200 by 200 the strips are 30 wide,
    // so x 100, y 100 is Move, x 10, y 100 is L and x 10, y 190 is TL. An outside point within the
    // margin counts with the nearest strip.
    const bool inX = minX + bx <= x && x <= maxX - bx;
    const bool inY = minY + by <= y && y <= maxY - by;
    const bool nearLeft = std::abs(x - minX) < std::abs(x - maxX);
    if (inX && inY) return Mode::Move;
    if (inX) return std::abs(y - minY) < std::abs(y - maxY) ? Mode::B : Mode::T;
    if (inY) return nearLeft ? Mode::L : Mode::R;
    if (y >= maxY - by) return nearLeft ? Mode::TL : Mode::TR;
    if (y <= minY + by) return nearLeft ? Mode::BL : Mode::BR;
    return Mode::Default;
}

QString CropTool::cursorName(QPointF point) const {
    if (mmode == Mode::Select || mmode == Mode::Units) return "default";
    // Pointer positions are in canvas pixels and layer frames in points relative to the container,
    // so the point is scaled and the frames are shifted by its origin.
    const QPointF q = point / dpr();
    const QPointF origin = layer->frame().topLeft();
    if (ltextbg->frame().translated(origin).contains(q) ||
        ltextbgContrast->frame().translated(origin).contains(q))
        return "default";
    return modeName(hitTest(point));
}

void CropTool::mouseDown(const CanvasEvent& event, QPointF point, int button, double now) {
    mousePressed = true;
    tmMouseDown = now;
    if (button == 3 || (button == 0 && event.command())) {
        floodFillSelect(point);
        return;
    }
    // The labels are tested before hitTest: they sit just outside the box, inside its 30 pixel
    // margin, and would otherwise be taken as an edge drag.
    if (on) {
        const QPointF q = point / dpr() - layer->frame().topLeft();
        if (ltextbg->frame().contains(q)) {
            mmode = Mode::Units;
            return;
        }
        // The label keeps its last frame while hidden, so a result must exist before a press there
        // counts.
        if (contrast && ltextbgContrast->frame().contains(q)) {
            const bool apca = Settings::shared().contrastType() == Choice::ContrastType::Apca;
            if (event.option()) {
                Settings::shared().setContrastType(apca ? Choice::ContrastType::Wcag2 : Choice::ContrastType::Apca);
                doc_.view().requestRepaint(1);
            } else {
                emit alertRequested(
                    "WCAG 2.0 Contrast Ratio: " + numberText(contrast->first) +
                        " \n APCA Contrast Ratio: " + numberText(contrast->second),
                    "Contrast ratio within the selection box. W3C accessibility guidelines "
                    "recommend WCAG contrast ratio of at least 4.5 for regular text and 3.0 for "
                    "large text and UI elements.");
                Telemetry::shared().event("inlinehelp", {{"method", "Contrast"}});
            }
            // mmode is still the Default left by the last release, so the rest of this click does
            // nothing.
            return;
        }
    }
    mmode = hitTest(point);
    const QPointF p = doc_.view().viewToImage(point);
    mdsx = p.x();
    mdsy = p.y();
    // A press away from the box starts a new one with zero size at that point. `on` is set by
    // mouseDragged once both sides have a length.
    if (mmode == Mode::Default) {
        selection = Rect(mdsx, mdsy, 0, 0);
        roundSelection();
        clampToImage();
        mmode = Mode::Select;
        doc_.view().scheduleSelectionStatus("selection");
    }
    mouseDownSelection = selection;
    contrast.reset();
    ++contrastGeneration_; // the label stays away for the drag, whatever scan ends meanwhile
}

void CropTool::mouseDragged(const CanvasEvent& event, QPointF point) {
    if (mmode == Mode::Default || mmode == Mode::Units) return;
    const QPointF p = doc_.view().viewToImage(point);
    Rect& s = selection;
    if (mmode == Mode::Select) {
        if (doc_.view().isKeyPressed(kSpaceKey)) {
            // Holding the key moves the box instead of sizing it, with the free corner kept under
            // the pointer: a width of 40 with the pointer at 100 gives x1 60.
            s.x1 = p.x() - s.width;
            s.y1 = p.y() - s.height;
            clampToImage();
        } else {
            s.width = p.x() - s.x1;
            s.height = p.y() - s.y1;
            if (event.shift()) {
                // Shift makes a square from the longer side and keeps the direction of each: 30
                // and -50 become 50 and -50. The side is made even here so that rounding leaves
                // both alike.
                double side = std::max(std::abs(s.width), std::abs(s.height));
                if (!realPixels()) side = std::floor(side / 2) * 2;
                s.width = s.width < 0 ? -side : side;
                s.height = s.height < 0 ? -side : side;
            }
            clampEdge(Edge::X2);
            clampEdge(Edge::Y2);
        }
        roundSelection();
        if (s.width != 0 && s.height != 0) {
            on = true;
            doc_.view().scheduleSelectionStatus("selection");
        }
    } else {
        const double dx = p.x() - mdsx, dy = p.y() - mdsy;
        // Starts again from the rectangle at the press and applies the whole offset, so rounding
        // errors cannot add up. Three moves of 0.4 pixel make 1.2 and round to 1; added to an
        // already rounded box, each would be lost.
        s = mouseDownSelection;
        if (mmode == Mode::Move) {
            s.x1 += dx;
            s.y1 += dy;
            if (dx != 0 || dy != 0) {
                clampToImage();
                if (dx != 0) {
                    clampEdge(Edge::X);
                    clampEdge(Edge::X2);
                }
                if (dy != 0) {
                    clampEdge(Edge::Y);
                    clampEdge(Edge::Y2);
                }
            }
        } else {
            // Position and size change by opposite amounts, so the right edge rests: x1 10 and
            // width 50 dragged by 5 become 15 and 45. Dragged by 60 the width is -10, which
            // mouseUp turns round.
            if (movesLeft(mmode)) {
                s.x1 += dx;
                s.width -= dx;
            }
            if (movesRight(mmode)) s.width += dx;
            if (movesBottom(mmode)) {
                s.y1 += dy;
                s.height -= dy;
            }
            if (movesTop(mmode)) s.height += dy;
            if (dx != 0 && movesLeft(mmode)) clampEdge(Edge::X);
            if (dx != 0 && movesRight(mmode)) clampEdge(Edge::X2);
            if (dy != 0 && movesBottom(mmode)) clampEdge(Edge::Y);
            if (dy != 0 && movesTop(mmode)) clampEdge(Edge::Y2);
        }
        roundSelection();
    }
    // Only a preview: the selection itself is not snapped until the release, when mouseUp calls
    // actionAdjust.
    if (on && event.option()) {
        timerStart("Smart Adjust");
        suggestion = snapAll(selection);
        timerEnd("Smart Adjust");
    } else {
        suggestion.reset();
    }
    doc_.view().requestRepaint(1);
}

void CropTool::mouseUp(const CanvasEvent& event, QPointF point, double now) {
    mousePressed = false;
    if (mmode == Mode::Default) return;
    const QPointF p = doc_.view().viewToImage(point);
    const double held = now - tmMouseDown;
    // Counts as a click when the pointer ends less than 6 image pixels away, both axes added,
    // within 0.3 seconds. On a side it snaps that side; corners and Move are not in the map and go
    // on below.
    if (std::abs(mdsx - p.x()) + std::abs(mdsy - p.y()) < 6 && held < 0.3) {
        static const QMap<Mode, QString> sides{
            {Mode::L, "left"}, {Mode::R, "right"}, {Mode::B, "bottom"}, {Mode::T, "top"}};
        if (sides.contains(mmode)) {
            const QString side = sides.value(mmode);
            mmode = Mode::Default;
            adjust(side);
            return;
        }
    }
    const double d = dpr();
    // A quick press that hardly moved clears the selection. The limit is on the squared diagonal,
    // about 17 points: at a scale of 1, 10 by 10 gives 200 and is dropped, 20 by 10 gives 500 and
    // stays.
    if (mmode == Mode::Select && held < 0.1 &&
        selection.width * selection.width + selection.height * selection.height < 300 * d * d) {
        reset();
        doc_.view().requestRepaint(1);
        return;
    }
    if (mmode == Mode::Units) {
        Telemetry::shared().preset("setting-realPixels", {{"method", "crop-label"}});
        // Set before the signal, because directly connected slots run inside the emit.
        mmode = Mode::Default;
        emit realPixelsToggleRequested();
        return;
    }
    selection = selection.normalized();
    roundSelection();
    // After a reset `on` is false, so the snap and the telemetry below are skipped, but the undo
    // entry is still recorded.
    if (selection.width == 0 || selection.height == 0) reset();
    suggestion.reset();
    // Runs before the record below, so drag and snap share one undo entry.
    if (event.option()) actionAdjust();
    if (on) {
        const QVariantMap size{{"width", int(selection.width)}, {"height", int(selection.height)}};
        if (mmode == Mode::Select) {
            Telemetry::shared().eventDedup("setCutter", size);
        } else {
            QVariantMap data = size;
            data.insert("method", "mouse:" + modeName(mmode));
            Telemetry::shared().eventDedup("cutterMoveResize", data);
        }
    }
    // Comes after the rounding and the telemetry, which both still need the gesture's mode.
    mmode = Mode::Default;
    doc_.undo.record("");
    doc_.view().requestRepaint(1);
    refreshContrast();
}
