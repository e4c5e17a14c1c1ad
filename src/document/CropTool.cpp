#include "document/CropTool.h"

#include "core/Settings.h"
#include "document/Undo.h"
#include "editor/EditorStatus.h"
#include "editor/Framer.h"
#include "editor/Painter.h"

#include <cmath>

CropTool& CropTool::shared() {
    static CropTool* instance = new CropTool();
    return *instance;
}

CropTool::CropTool() : layer(Layer::create()) {}

void CropTool::roundSelection() {
    Rect& s = selection;
    const double x2 = std::round(s.x1 + s.width), y2 = std::round(s.y1 + s.height);
    s.x1 = std::round(s.x1);
    s.y1 = std::round(s.y1);
    s.width = x2 - s.x1;
    s.height = y2 - s.y1;
    if (Settings::shared().getBool("realPixels", false)) return;
    const double oldW = s.width, oldH = s.height;
    s.width = std::floor(s.width / 2) * 2;
    s.height = std::floor(s.height / 2) * 2;
    if (mmode == "tl-resize" || mmode == "l-resize" || mmode == "bl-resize") s.x1 += oldW - s.width;
    if (mmode == "b-resize" || mmode == "bl-resize" || mmode == "br-resize") s.y1 += oldH - s.height;
}

void CropTool::setSelection(const std::optional<Rect>& rect) {
    if (!rect) {
        reset();
        return;
    }
    on = true;
    EditorStatus::scheduleSelectionStatus("selection");
    selection = *rect;
    roundSelection();
    if (selection.width == 0 || selection.height == 0) reset();
    Painter::shared().repaintRequested = 1;
}

void CropTool::reset() {
    on = false;
    mmode = "default";
    EditorStatus::scheduleSelectionStatus("default");
}

void CropTool::mouseDown(QPointF point) {
    pressImage_ = Framer::shared().viewToImage(point);
    mmode = "creating";
}

void CropTool::mouseDragged(QPointF point) {
    const QPointF p = Framer::shared().viewToImage(point);
    on = true;
    selection = Rect(pressImage_.x(), pressImage_.y(), p.x() - pressImage_.x(), p.y() - pressImage_.y());
    Painter::shared().repaintRequested = 1;
}

void CropTool::mouseUp(QPointF) {
    mmode = "default";
    if (!on) return;
    const Rect r = selection.normalized();
    setSelection(r);
    Undo::shared().record("");
}

void CropTool::onMouseMoved(QPointF) {}

QString CropTool::cursorName(QPointF) const {
    return "crosshair";
}
