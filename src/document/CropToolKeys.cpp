// The selection's keys: nudges and edge moves by whole steps, grow and shrink, smart adjust, the copies,
// OCR, crop and clear.
#include "document/CropTool.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Document.h"

namespace {
constexpr int kLeft = 123, kRight = 124, kDown = 125, kUp = 126;
} // namespace

// Called after clamping, so it reports the size that was kept; a refused step reports the old one.
void CropTool::sendMoveResize(const QString& method) {
    Telemetry::shared().eventDedup(
        "cutterMoveResize",
        {{"method", method}, {"width", int(selection.width)}, {"height", int(selection.height)}});
}

bool CropTool::keyDown(const KeyEvt& key) {
    const QString name = keyName(key.code, key.flags());
    const double s = step(key.shift());
    Rect& r = selection;
    // Kept so that a step that would leave no width or height can be taken back whole.
    const Rect prev = r;
    bool handled = true;
    switch (key.code) {
    case kLeft:
    case kRight:
    case kDown:
    case kUp: {
        const bool horizontal = key.code == kLeft || key.code == kRight;
        const double sign = key.code == kLeft || key.code == kDown ? -1 : 1;
        // Without command the box moves. With command one edge moves: the right one for left and
        // right, the bottom one for up and down.
        if (!key.command()) {
            (horizontal ? r.x1 : r.y1) += sign * s;
        } else if (horizontal) {
            r.width += sign * s;
        } else {
            // The bottom edge moves; the top stays.
            r.y1 += sign * s;
            // Command and down with a step of 2 turns y1 50 and height 20 into 48 and 22, so the
            // top stays at 70.
            r.height -= sign * s;
        }
        if (r.width <= 0 || r.height <= 0) {
            r = prev;
        } else if (s != 0) {
            if (!key.command()) {
                // A move keeps its size at the border because the box is slid back; a resize below
                // cuts only the edge that moved.
                clampToImage();
                clampEdge(horizontal ? Edge::X : Edge::Y);
                clampEdge(horizontal ? Edge::X2 : Edge::Y2);
            } else {
                clampEdge(horizontal ? Edge::X2 : Edge::Y);
            }
        }
        refreshContrast();
        sendMoveResize(name);
        break;
    }
    case 30:
    case 25:
    case 33:
    case 28: {
        // Codes 30 and 25 grow the box by a step on each side, 33 and 28 shrink it. With a step of
        // 2, a width of 10 becomes 14 or 6; a width of 4 would shrink to 0, so the old box
        // returns.
        const double g = key.code == 30 || key.code == 25 ? s : -s;
        r = Rect(r.x1 - g, r.y1 - g, r.width + 2 * g, r.height + 2 * g);
        if (r.width <= 0 || r.height <= 0) {
            r = prev;
        } else if (s != 0) {
            clampToImage();
            for (Edge e : {Edge::X, Edge::X2, Edge::Y, Edge::Y2})
                clampEdge(e);
        }
        doc_.undo.record("");
        refreshContrast();
        sendMoveResize(name);
        break;
    }
    case 0:
        Telemetry::shared().preset("adjust", {{"method", name}});
        actionAdjust();
        doc_.undo.record("");
        break;
    case 8:
        if (key.command()) {
            emit copyAreaRequested();
        } else {
            const QColor c = PixelMagic::avgColorFast(imagePixels(), doc_.crop, selection, "average").second;
            // Two texts for one colour: `display` goes to telemetry, `copy` to the signal.
            const auto [display, copy] = PixelMagic::formatColor(c.red(), c.green(), c.blue());
            // Named without modifiers, so shift or option does not change the reported method.
            const QString plain = keyName(key.code, {});
            Telemetry::shared().event("copyColorAvg",
                                      {{"method", plain},
                                       {"color", display},
                                       {"format", Settings::shared().colorFormat()},
                                       {"width", selection.width},
                                       {"height", selection.height}});
            Telemetry::shared().preset("hide", {{"method", plain}});
            emit copyColorRequested(copy, "Average color: " + copy, "Copied to the clipboard", c);
        }
        break;
    case 31:
        // Without command nothing happens, yet keyDown still returns true for this key.
        if (key.command()) {
            Telemetry::shared().preset("ocr_api", {{"method", name}});
            Telemetry::shared().preset("hide", {{"method", name}});
            emit ocrRequested();
        }
        break;
    case 36:
    case 76:
        Telemetry::shared().preset("crop", {{"method", name}});
        emit cropRequested();
        break;
    case 53:
        reset();
        Telemetry::shared().event("resetCutter", {{"method", name}});
        doc_.undo.record("");
        break;
    default:
        handled = false;
        break;
    }
    // Reached by unhandled keys as well, so each key press asks for a repaint.
    doc_.view().requestRepaint(1);
    return handled;
}
