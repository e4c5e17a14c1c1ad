#include "document/CropTool.h"

#include "core/Settings.h"
#include "document/Document.h"

#include <cmath>

CropTool::CropTool(Document& doc) : layer(Layer::create()), doc_(doc) {}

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
    using E = ObjectState::Edge;
    if (mmode && mmode->isResizeOf({E::TL, E::L, E::BL})) s.x1 += oldW - s.width;
    if (mmode && mmode->isResizeOf({E::B, E::BL, E::BR})) s.y1 += oldH - s.height;
}

void CropTool::setSelection(const std::optional<Rect>& rect) {
    if (!rect) {
        reset();
        return;
    }
    on = true;
    doc_.view().scheduleSelectionStatus("selection");
    selection = *rect;
    roundSelection();
    if (selection.width == 0 || selection.height == 0) reset();
    doc_.view().requestRepaint(1);
}

void CropTool::reset() {
    on = false;
    mmode.reset();
    doc_.view().scheduleSelectionStatus("default");
}

void CropTool::mouseDown(QPointF point) {
    pressImage_ = doc_.view().viewToImage(point);
    mmode = ObjectState::Creating;
}

void CropTool::mouseDragged(QPointF point) {
    const QPointF p = doc_.view().viewToImage(point);
    on = true;
    selection = Rect(pressImage_.x(), pressImage_.y(), p.x() - pressImage_.x(), p.y() - pressImage_.y());
    doc_.view().requestRepaint(1);
}

void CropTool::mouseUp(QPointF) {
    mmode.reset();
    if (!on) return;
    const Rect r = selection.normalized();
    setSelection(r);
    doc_.undo.record("");
}

void CropTool::onMouseMoved(QPointF) {}

QString CropTool::cursorName(QPointF) const {
    return "crosshair";
}
