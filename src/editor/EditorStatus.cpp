#include "editor/EditorStatus.h"

#include "analysis/PixelMagic.h"
#include "app/AppLogic.h"
#include "document/Backdrop.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/ObjectHandlers.h"
#include "editor/CropTool.h"
#include "editor/Framer.h"

#include <QTimer>

#include <cmath>

EditorStatus::Window& EditorStatus::window() {
    static Window w;
    return w;
}

std::optional<QCursor> EditorStatus::cursorFor(const QString& name, bool* known) {
    if (known) *known = true;
    const auto custom = [](const QString& key) -> std::optional<QCursor> {
        const auto& cursors = AppLogic::shared().cursors;
        if (!cursors.contains(key)) return std::nullopt;
        return cursors.value(key);
    };
    // The two diagonal images serve both diagonals of their axis.
    if (name == "t-resize" || name == "b-resize") return custom("t-resize");
    if (name == "l-resize" || name == "r-resize") return custom("l-resize");
    if (name == "bl-resize" || name == "tr-resize") return custom("bl-resize");
    if (name == "br-resize" || name == "tl-resize") return custom("tl-resize");
    if (name == "point" || name == "move" || name == "zoom" || name == "pen") return custom(name);
    if (name == "open-hand") return QCursor(Qt::OpenHandCursor);
    if (name == "closed-hand") return QCursor(Qt::ClosedHandCursor);
    if (name == "crosshair") return QCursor(Qt::CrossCursor);
    if (name == "ibeam") return QCursor(Qt::IBeamCursor);
    if (name == "default") return QCursor(Qt::ArrowCursor);
    if (known) *known = false;
    return std::nullopt;
}

void EditorStatus::setCursor(const QString& cursor, bool) {
    AppLogic& app = AppLogic::shared();
    if (!app.cursorUpdating) return;
    bool known = false;
    const std::optional<QCursor> c = cursorFor(cursor, &known);
    if (!known) {
        Telemetry::shared().oops("setCursor(cursor:dontRepeat:)",
                                 "Passed unrecognized cursor type: " + cursor);
        if (window().showCursor) window().showCursor(QCursor(Qt::ArrowCursor));
        app.currentCursor = "default";
        return;
    }
    if (c && window().showCursor) window().showCursor(*c);
    app.currentCursor = cursor;
}

void EditorStatus::scheduleSelectionStatus(const QString& mode) {
    AppLogic& app = AppLogic::shared();
    if (mode == app.currentSelectionMode) return;
    // A pending update is not cancelled: it works the mode out afresh and finds nothing to do.
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setInterval(mode == "selection" ? 130 : 10);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        AppLogic& app = AppLogic::shared();
        if (app.tmrSelectionStatusChange == timer) app.tmrSelectionStatusChange = nullptr;
        timer->deleteLater();
        updateSelectionStatus();
    });
    app.tmrSelectionStatusChange = timer;
    timer->start();
}

QString EditorStatus::currentMode() {
    ObjectHandlers& objects = ObjectHandlers::shared();
    QString mode = "default";
    if (objects.active) {
        const int i = *objects.active;
        mode = i >= 0 && i < int(objects.objects.size()) ? objects.objects[i]->typeName() : QString();
    }
    if (CropTool::shared().on) mode = "selection";
    return mode;
}

void EditorStatus::updateSelectionStatus() {
    AppLogic& app = AppLogic::shared();
    const QString mode = currentMode();
    if (mode != app.currentSelectionMode || mode.contains("Obj")) {
        app.currentSelectionMode = mode;
        if (window().applyEditorMode) window().applyEditorMode(mode);
    }
}

void EditorStatus::selectCropTool() {
    ObjectHandlers::shared().createOnClick.clear();
    if (window().selectTool) window().selectTool("crop");
}

void EditorStatus::syncSelectedObjectUI() {
    ObjectHandlers& objects = ObjectHandlers::shared();
    if (!objects.active || !window().updateToolOptions) return;
    const int i = *objects.active;
    window().updateToolOptions(i >= 0 && i < int(objects.objects.size()) ? objects.objects[i]->typeName()
                                                                         : QString());
}

void EditorStatus::identifyColor(bool darkest, double x, double y) {
    timerStart("Identify Color");
    AppLogic& app = AppLogic::shared();
    const auto shot =
        PixelMagic::PixelView::of(app.imgSource.value_or(QImage()), app.pixels, app.bytesPerRow);
    const Rect& crop = Framer::shared().crop;
    const PixelMagic::Sample sample =
        darkest ? PixelMagic::avgColorFast(shot, crop, Rect(x - 10, y - 10, 20, 20), "darkest")
                : PixelMagic::pixelColor(shot, crop, x, y);
    const quint32 rgb = sample.first;
    const auto [display, copy] = PixelMagic::formatColor(rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255);
    app.colorValue = sample.second;
    app.colorCopyString = copy;
    app.colorDisplayString = display;
    updateInfoLabels();
    timerAssert("Identify Color", 10);
}

void EditorStatus::refreshColorStrings() {
    AppLogic& app = AppLogic::shared();
    const auto byte = [](float f) { return int(std::round(f * 255.0)); };
    const auto [display, copy] = PixelMagic::formatColor(
        byte(app.colorValue.redF()), byte(app.colorValue.greenF()), byte(app.colorValue.blueF()));
    app.colorCopyString = copy;
    app.colorDisplayString = display;
    updateInfoLabels();
}

EditorStatus::Labels EditorStatus::infoLabels() {
    const bool real = Settings::shared().getBool("realPixels", false);
    const double scale = real ? 1 : Framer::shared().dpr.get();
    const QString unit = real ? "px" : "pt";
    Labels labels;
    double w, h;
    const CropTool& crop = CropTool::shared();
    if (crop.on) {
        w = std::ceil(std::fabs(crop.selection.width) / scale);
        h = std::ceil(std::fabs(crop.selection.height) / scale);
        labels.sizeDescription = "Selection size";
        labels.insertEnabled = false;
    } else {
        const Rect canvas = canvasFrameWithBackdrop();
        w = std::ceil(canvas.width / scale);
        h = std::ceil(canvas.height / scale);
        labels.sizeDescription = "Image size";
    }
    labels.size =
        QString::number(qint64(w)) + QChar(0x00D7) + QString::number(qint64(h)) + QChar(0x200A) + unit;
    labels.zoom = QString::number(qint64(Framer::shared().zoom.get() * 100)) + "%";
    const AppLogic& app = AppLogic::shared();
    labels.color = app.colorDisplayString;
    labels.colorValue = app.colorValue;
    return labels;
}

void EditorStatus::updateInfoLabels() {
    if (window().showLabels) window().showLabels(infoLabels());
}
