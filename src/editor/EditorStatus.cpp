/*
 * Translates the session's state into signals for the window: pointer shape, editor mode, tool
 * options and labels. A mode change passes through a short timer, and the mode is worked out again
 * when it fires, so what gets announced is the state at that moment and not the one that was asked
 * for. Colour sampling stores the colour with its two texts, and the labels are then rebuilt from
 * the settings, the viewport and the selection.
 */
#include "editor/EditorStatus.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Document.h"
#include "editor/EditorCursors.h"
#include "editor/EditorSession.h"

#include <QTimer>

#include <cmath>

EditorStatus::EditorStatus(EditorSession& session) : cursors(EditorCursors::load()), session_(session) {}

// `known` and the result answer different questions: a valid name whose image is missing gives no
// cursor but known = true. setCursor() needs that to report only names it has never heard of.
std::optional<QCursor> EditorStatus::cursorFor(const QString& name, bool* known) const {
    if (known) *known = true;
    const auto custom = [this](const QString& key) -> std::optional<QCursor> {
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
    // While updating is off the request is dropped and not remembered; currentCursor keeps its
    // former name as well.
    if (!cursorUpdating) return;
    bool known = false;
    const std::optional<QCursor> c = cursorFor(cursor, &known);
    if (!known) {
        Telemetry::shared().oops("setCursor(cursor:dontRepeat:)",
                                 "Passed unrecognized cursor type: " + cursor);
        Q_EMIT showCursor(QCursor(Qt::ArrowCursor));
        // Records what is really shown, the arrow, and not the name that was refused.
        currentCursor = "default";
        return;
    }
    if (c) Q_EMIT showCursor(*c);
    currentCursor = cursor;
}

void EditorStatus::scheduleSelectionStatus(const QString& mode) {
    if (mode == currentSelectionMode) return;
    // A pending update is not cancelled: it works the mode out afresh and finds nothing to do.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // A selection waits longer than other modes. One that is started and gone again within 130 ms
    // is never announced, since the timer finds the former mode in force.
    timer->setInterval(mode == "selection" ? 130 : 10);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        // A later call may have put its own timer here, so only the timer that is still the
        // current one clears the field. deleteLater() is used because the timer is in the middle
        // of emitting its own signal.
        if (tmrSelectionStatusChange == timer) tmrSelectionStatusChange = nullptr;
        timer->deleteLater();
        updateSelectionStatus();
    });
    tmrSelectionStatusChange = timer;
    timer->start();
}

QString EditorStatus::currentMode() const {
    const ObjectHandlers& objects = session_.doc.objects;
    QString mode = "default";
    if (objects.active) {
        const int i = *objects.active;
        // An index outside the list yields an empty name instead of a read past the end.
        mode = i >= 0 && i < int(objects.objects.size()) ? objects.objects[i]->typeName() : QString();
    }
    // Comes last so that a selection outranks an active object.
    if (session_.doc.selection.on) mode = "selection";
    return mode;
}

void EditorStatus::updateSelectionStatus() {
    const QString mode = currentMode();
    // Object modes are sent even when the name is the same: two objects of one type share a name,
    // so an equal name does not prove that the same object is active.
    if (mode != currentSelectionMode || ObjectRegistry::kindOf(mode)) {
        currentSelectionMode = mode;
        Q_EMIT applyEditorMode(mode);
    }
}

void EditorStatus::selectCropTool() {
    session_.doc.objects.createOnClick.clear();
    Q_EMIT selectTool("crop");
}

void EditorStatus::syncSelectedObjectUI() {
    const ObjectHandlers& objects = session_.doc.objects;
    if (!objects.active) return;
    const int i = *objects.active;
    Q_EMIT updateToolOptions(i >= 0 && i < int(objects.objects.size()) ? objects.objects[i]->typeName()
                                                                       : QString());
}

void EditorStatus::identifyColor(bool darkest, double x, double y) {
    timerStart("Identify Color");
    Document& doc = session_.doc;
    const auto shot =
        PixelMagic::PixelView::of(doc.imgSource.value_or(QImage()), doc.pixels, doc.bytesPerRow);
    const Rect& crop = doc.crop;
    // The darkest variant looks at a 20x20 square centred on the point: for (100, 60) it spans x
    // 90 to 110 and y 50 to 70. The other reads the single pixel.
    const PixelMagic::Sample sample =
        darkest ? PixelMagic::avgColorFast(shot, crop, Rect(x - 10, y - 10, 20, 20), "darkest")
                : PixelMagic::pixelColor(shot, crop, x, y);
    const quint32 rgb = sample.first;
    // Red sits in the lowest byte, the reverse of Qt's QRgb: 0x0080FF gives red 255, green 128,
    // blue 0.
    const auto [display, copy] = PixelMagic::formatColor(rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255);
    colorValue = sample.second;
    colorCopyString = copy;
    colorDisplayString = display;
    updateInfoLabels();
    timerAssert("Identify Color", 10);
}

void EditorStatus::refreshColorStrings() {
    // Rounds to the nearest byte, as cutting off would turn a value just under a whole number into
    // the byte below: 0.5 gives 127.5 and so 128.
    const auto byte = [](float f) { return int(std::round(f * 255.0)); };
    const auto [display, copy] =
        PixelMagic::formatColor(byte(colorValue.redF()), byte(colorValue.greenF()), byte(colorValue.blueF()));
    colorCopyString = copy;
    colorDisplayString = display;
    updateInfoLabels();
}

EditorStatus::Labels EditorStatus::infoLabels() const {
    const bool real = Settings::shared().realPixels();
    // Sizes are held in pixels; points divide by the device ratio and round up. 301 pixels at
    // ratio 2 are 150.5, shown as 151 pt.
    const double scale = real ? 1 : session_.framer.dpr.get();
    const QString unit = real ? "px" : "pt";
    Labels labels;
    double w, h;
    const CropTool& crop = session_.doc.selection;
    if (crop.on) {
        // The sign is dropped, so a selection with width -300 reads as 300.
        w = std::ceil(std::fabs(crop.selection.width) / scale);
        h = std::ceil(std::fabs(crop.selection.height) / scale);
        labels.sizeDescription = "Selection size";
        labels.insertEnabled = false;
    } else {
        const Rect canvas = session_.doc.canvasFrameWithBackdrop();
        w = std::ceil(canvas.width / scale);
        h = std::ceil(canvas.height / scale);
        labels.sizeDescription = "Image size";
    }
    // Whole numbers keep the text plain; a double of seven digits would be printed with an
    // exponent.
    labels.size =
        QString::number(qint64(w)) + QChar(0x00D7) + QString::number(qint64(h)) + QChar(0x200A) + unit;
    // Cut off, not rounded: a zoom of 0.335 shows 33%.
    labels.zoom = QString::number(qint64(session_.framer.zoom.get() * 100)) + "%";
    labels.color = colorDisplayString;
    labels.colorValue = colorValue;
    return labels;
}

void EditorStatus::updateInfoLabels() {
    Q_EMIT showLabels(infoLabels());
}
