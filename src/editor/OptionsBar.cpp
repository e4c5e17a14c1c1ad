/*
 * Shows the options of the selected object as a bar of controls and carries values both ways
 * between those controls and the object's text properties. updateToolOptions picks the controls
 * for a type name, loads them from the active object and ends in relayout, which wraps them into
 * rows and sizes the panel around them. In the other direction a control's signal leads to
 * setProperty on the document's objects, and several handlers then call flushRepaint to draw what
 * the change requested. Segment controls rely on code tables whose order must match their labels.
 */
#include "editor/OptionsBar.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "editor/ColorPicker.h"
#include "editor/EditorSession.h"
#include "ui/CtrlColorButton.h"
#include "ui/CtrlHelper.h"
#include "ui/CtrlTooltippedSegments.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <vector>

// In each table a code's position is its segment's index, so labels and codes must be reordered
// together: segment 1 of arrowType stores "4". The first code is also what showSegValue falls back
// to when the object has no value.
const OptionsBar::SegCodes OptionsBar::lineType{"lineType", {"line", "dash"}};
const OptionsBar::SegCodes OptionsBar::arrowType{"arrowType", {"0", "4", "1", "2"}};
const OptionsBar::SegCodes OptionsBar::concealType{"concealType",
                                                   {"pixelate", "pixelate-text", "erase", "erase-text"}};
const OptionsBar::SegCodes OptionsBar::rulerPixels{"rulerPixels", {"px", "pt"}};
const OptionsBar::SegCodes OptionsBar::fill{"fill", {"-1", "0", "40", "100"}};
const OptionsBar::SegCodes OptionsBar::shape{"shape", {"rect", "oval"}};
// The property key here is "style", unlike the other tables, where key and table name agree.
const OptionsBar::SegCodes OptionsBar::text{"style", {"0", "1"}};
const OptionsBar::SegCodes OptionsBar::correction{"correction", {"x", "s", "c"}};

OptionsBar::OptionsBar(EditorSession& session, CtrlHelper* panel)
    : QWidget(panel), session_(session), panel_(panel) {
    setObjectName("optionsBar");
    sliderSize = new QSlider(Qt::Horizontal, this);
    sliderSize->setRange(0, 7);
    sliderSize->setPageStep(1);
    sliderSize->setFixedWidth(90);
    sliderSize->setToolTip(tr("Size"));
    scLineType = segments({tr("Solid"), tr("Dotted")}, lineType);
    // In code order: the filled template arrow, the hand-drawn one, one open head, open heads at both ends.
    scArrowType = segments({tr("Filled"), tr("Hand-drawn"), tr("Open"), tr("Double")}, arrowType);
    btnArrowStyle = new QPushButton(tr("Style"), this);
    scConcealType =
        segments({tr("Pixelate"), tr("Pixelate text"), tr("Erase"), tr("Erase text")}, concealType);
    btnColor = new CtrlColorButton(this);
    btnColor->setFixedSize(22, 22);
    btnColor->setToolTip(tr("Color"));
    scRulerPixels = segments({"px", "pt"}, rulerPixels);
    btnTransparency = new QCheckBox(tr("Transparency"), this);
    btnGIF = new QPushButton(tr("Before/After"), this);
    // "-1" is the hand-drawn outline, "0" no fill, "100" an opaque fill.
    scFill = segments({tr("Hand-drawn"), tr("Outline"), tr("40%"), tr("Solid")}, fill);
    scShape = segments({tr("Rectangle"), tr("Oval")}, shape);
    // "0" the boxed callout, "1" the hand-lettered text without a box.
    scText = segments({tr("Box"), tr("Handwritten")}, text);
    // "x" none, "s" pulls toward a rectangle, "c" toward an oval.
    scShapeCorrection = segments({tr("Off"), tr("Rectangle"), tr("Oval")}, correction);
    btnUnselect = new QPushButton(tr("Done"), this);
    // This order is the left-to-right order on screen. relayout walks only this list, so a control
    // left out of it would get no place.
    controls_ = {sliderSize, scLineType,    scArrowType,       btnArrowStyle, scConcealType,
                 btnColor,   scRulerPixels, btnTransparency,   btnGIF,        scFill,
                 scShape,    scText,        scShapeCorrection, btnUnselect};
    for (QWidget* w : controls_)
        w->setFocusPolicy(Qt::NoFocus); // the keys stay with the canvas
    // valueChanged also fires when code moves the slider, which is why updateToolOptions blocks
    // its signals. isSliderDown tells a drag in progress from a finished step.
    connect(sliderSize, &QSlider::valueChanged, this, [this] { editorSetSize(sliderSize->isSliderDown()); });
    // The general handler made in segments() skips this table, so the value is stored once, here.
    // It has to be stored before updateToolOptions reads arrowType back to set the style button.
    connect(scArrowType, &CtrlTooltippedSegments::segmentClicked, this, [this] {
        setSegValue(scArrowType, arrowType);
        updateToolOptions("ObjArrow"); // the style button follows the type
    });
    connect(btnArrowStyle, &QPushButton::clicked, this, [this] { editorChangeArrowStyle(); });
    connect(btnColor, &CtrlColorButton::clicked, this, [this] {
        const Qt::KeyboardModifiers m = QApplication::keyboardModifiers();
        editorPickColor(m & (Qt::AltModifier | Qt::ControlModifier));
    });
    // clicked, unlike toggled, stays silent on setChecked, so loading the box from an object does
    // not write the value back.
    connect(btnTransparency, &QCheckBox::clicked, this, [this] { editorSetTransparency(); });
    connect(btnGIF, &QPushButton::clicked, this, [this] { editorGIF(); });
    connect(btnUnselect, &QPushButton::clicked, this, [this] { editorUnselect(); });
}

// Defined here, where ColorPicker is a complete type, because the unique_ptr holding the picker
// must be able to delete it.
OptionsBar::~OptionsBar() = default;

// The table is captured by reference and recognised by its address, so pass one of the static
// tables, not a temporary or a copy.
CtrlTooltippedSegments* OptionsBar::segments(const QStringList& labels, const SegCodes& codes) {
    auto* s = new CtrlTooltippedSegments(this);
    s->setSegments(labels);
    connect(s, &CtrlTooltippedSegments::segmentClicked, this, [this, s, &codes] {
        if (&codes != &arrowType) setSegValue(s, codes);
    });
    return s;
}

QString OptionsBar::activeType() const {
    ObjectHandlers& objects = session_.doc.objects;
    const ProtoObject* obj = objects.activeObj();
    return obj ? obj->typeName() : QString();
}

// An empty result means either that no object is active or that the active one has no such
// property; callers supply the fallback for both.
std::optional<QString> OptionsBar::activeValue(const QString& key) const {
    const ProtoObject* obj = session_.doc.objects.activeObj();
    return obj ? obj->getProperty(key) : std::nullopt;
}

// The type decides which controls show, but the values come from the active object, so the two
// should belong together. Without an active object the fallbacks appear: first segment, black,
// size 0.
void OptionsBar::updateToolOptions(const QString& type) {
    const auto hideAll = [](std::initializer_list<QWidget*> ws) {
        for (QWidget* w : ws)
            w->hide();
    };
    if (ObjectRegistry::kindOf(type) == ObjectKind::Line)
        showSegValue(scLineType, lineType);
    else
        hideAll({scLineType});
    if (ObjectRegistry::kindOf(type) == ObjectKind::Arrow) {
        showSegValue(scArrowType, arrowType);
        const QString t = activeValue("arrowType").value_or(QString());
        btnArrowStyle->show();
        btnArrowStyle->setEnabled(t == "0" || t == "4");
    } else {
        hideAll({scArrowType, btnArrowStyle});
    }
    // This must follow the arrow branch, which has just hidden the style button for every type
    // that is not an arrow.
    if (ObjectRegistry::kindOf(type) == ObjectKind::Counter) {
        btnArrowStyle->show();
        btnArrowStyle->setEnabled(true);
    }
    if (ObjectRegistry::kindOf(type) == ObjectKind::Conceal) {
        showSegValue(scConcealType, concealType);
        btnColor->hide();
    } else {
        scConcealType->hide();
        btnColor->show();
        QColor c = PixelMagic::colorFromHex(activeValue("color").value_or("#000000"), 1);
        btnColor->backgroundColor = c.isValid() ? c : QColor(Qt::black);
        btnColor->repaint();
    }
    if (ObjectRegistry::kindOf(type) == ObjectKind::Ruler) {
        sliderSize->hide();
        showSegValue(scRulerPixels, rulerPixels);
    } else {
        scRulerPixels->hide();
        sliderSize->show();
        // Without the blocker, setValue would emit valueChanged and editorSetSize would write the
        // size back to the object. The slider also clamps to its range, so a stored 9 shows as 7
        // and must not replace the original.
        const QSignalBlocker quiet(sliderSize);
        sliderSize->setValue(activeValue("size").value_or("0").toInt());
    }
    if (ObjectRegistry::kindOf(type) == ObjectKind::Image) {
        btnTransparency->show();
        btnGIF->show();
        btnTransparency->setChecked(activeValue("transparency").value_or("false") == "true");
    } else {
        hideAll({btnTransparency, btnGIF});
    }
    if (const auto kind = ObjectRegistry::kindOf(type); kind && offersFill(*kind))
        showSegValue(scFill, fill);
    else
        scFill->hide();
    if (const auto kind = ObjectRegistry::kindOf(type); kind && offersAreaShape(*kind))
        showSegValue(scShape, shape);
    else
        scShape->hide();
    if (ObjectRegistry::kindOf(type) == ObjectKind::Freehand)
        showSegValue(scShapeCorrection, correction);
    else
        scShapeCorrection->hide();
    if (ObjectRegistry::kindOf(type) == ObjectKind::Text)
        showSegValue(scText, text);
    else
        scText->hide();
    // Has to come last, since the layout depends on which controls were just shown or hidden.
    relayout();
}

// Polishing first applies the style, on which the size hint depends. The fixed limits win over the
// hint, so the color button stays 22 by 22.
QSize OptionsBar::controlSize(QWidget* w) {
    w->ensurePolished();
    return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
}

void OptionsBar::relayout() {
    if (!panel_) return;
    const QWidget* canvas = panel_->parentWidget();
    // The panel keeps 4 px from the canvas's edges.
    const int room = canvas ? std::max(0, canvas->width() - 2 * kPanelInset - 2 * kMarginX) : QWIDGETSIZE_MAX;
    // Each control gets the size its texts need; a control that does not fit on a row starts the next row
    // (the overflow row), so nothing is squeezed or drawn over its neighbour.
    struct Placed {
        QWidget* w;
        QSize size;
        int row;
    };
    std::vector<Placed> placed;
    std::vector<int> rowWidth{0}, rowHeight{0};
    for (QWidget* w : controls_) {
        // isHidden rather than !isVisible: a control that was shown inside a still hidden panel is
        // not visible yet but needs its place.
        if (w->isHidden()) continue;
        const QSize s = controlSize(w);
        int& used = rowWidth.back();
        // The used > 0 test keeps a control wider than the room on the current empty row instead
        // of leaving a blank row above it. With room 300 and 250 used, a control 60 wide starts a
        // new row.
        if (used > 0 && used + kSpacing + s.width() > room) {
            rowWidth.push_back(0);
            rowHeight.push_back(0);
        }
        // Reads back() again because the push_back above may have moved the vector's storage and
        // left the reference used dangling.
        rowWidth.back() += (rowWidth.back() > 0 ? kSpacing : 0) + s.width();
        rowHeight.back() = std::max(rowHeight.back(), s.height());
        placed.push_back({w, s, int(rowWidth.size()) - 1});
    }
    // There is at least one row, even with no control showing, so the maximum exists and the panel
    // shrinks to its margins.
    const int width = *std::max_element(rowWidth.begin(), rowWidth.end());
    std::vector<int> rowTop{kMarginY}, rowX(rowWidth.size(), kMarginX);
    for (size_t r = 1; r < rowHeight.size(); ++r)
        rowTop.push_back(rowTop[r - 1] + rowHeight[r - 1] + kSpacing);
    // Rows hang from the right, like the bar itself.
    for (size_t r = 0; r < rowWidth.size(); ++r)
        rowX[r] = kMarginX + width - rowWidth[r];
    for (const Placed& p : placed) {
        int& x = rowX[size_t(p.row)];
        // Centres the control in its row: one 22 high in a row of 26 sits 2 px down.
        const int y = rowTop[size_t(p.row)] + (rowHeight[size_t(p.row)] - p.size.height()) / 2;
        p.w->setGeometry(x, y, p.size.width(), p.size.height());
        x += p.size.width() + kSpacing;
    }
    const QSize total(width + 2 * kMarginX, rowTop.back() + rowHeight.back() + kMarginY);
    setGeometry(QRect(QPoint(0, 0), total));
    panel_->resize(total);
    // The bar hangs from the canvas's top right corner: it grows to the left.
    if (canvas) panel_->move(canvas->width() - kPanelInset - total.width(), kPanelInset);
}

void OptionsBar::showSegValue(CtrlTooltippedSegments* view, const SegCodes& codes) {
    view->show();
    const QString value = activeValue(codes.key).value_or(codes.codes.value(0));
    // A value missing from the table gives index -1, which is raised to 0, so the first segment
    // lights up; the object itself is not changed.
    view->setSelectedSegment(std::max(0, int(codes.codes.indexOf(value))));
}

// Writes the code at the selected segment's index, so segment 2 of concealType stores "erase".
// With no valid selection the problem is reported and the object keeps its value.
void OptionsBar::setSegValue(CtrlTooltippedSegments* view, const SegCodes& codes) {
    const int i = view->selectedSegment();
    if (i < 0 || i >= codes.codes.size()) {
        Telemetry::shared().oops("setSegValue(view:key:codes:)",
                                 "codes[] doesn't have element #" + QString::number(i));
        return;
    }
    session_.doc.objects.setProperty(codes.key, codes.codes[i]);
    flushRepaint();
}

void OptionsBar::flushRepaint() {
    Painter& painter = session_.painter;
    // Zero means nothing to draw; a request of 2 passes true to repaint, other positive values
    // pass false. The reset afterwards keeps the next flush from drawing the same change again.
    if (painter.repaintRequested > 0) painter.repaint(painter.repaintRequested == 2);
    painter.repaintRequested = 0;
}

void OptionsBar::editorSetSize(bool dragging) {
    session_.doc.objects.setProperty("size", QString::number(sliderSize->value()), dragging);
    flushRepaint();
}

void OptionsBar::editorChangeArrowStyle() {
    session_.doc.objects.setProperty("changeStyle", "");
    flushRepaint();
}

void OptionsBar::editorSetTransparency() {
    session_.doc.objects.setProperty("transparency", btnTransparency->isChecked() ? "true" : "false");
    flushRepaint();
}

void OptionsBar::editorGIF() {
    session_.doc.objects.setProperty("saveGIF", "");
}

void OptionsBar::editorUnselect() {
    session_.doc.objects.deselectAll();
    session_.status.selectCropTool();
    // Draws at once, whether or not deselecting asked for it, and clears the request so that a
    // later flush does not repeat it.
    session_.painter.repaintRequested = 1;
    session_.painter.repaint(false);
    session_.painter.repaintRequested = 0;
}

void OptionsBar::editorPickColor(bool direct) {
    // Made on first use and kept, so the palette and consumer are set again at each opening to
    // suit the object active then.
    if (!colorPicker) colorPicker = std::make_unique<ColorPicker>(this);
    const QString consumer = activeType();
    colorPicker->setPalette(session_.doc.objects.activePalette(), consumer);
    colorPicker->show(btnColor, consumer, direct,
                      [this](const QColor& c, bool continuous) { applyPickedColor(c, continuous); });
}

void OptionsBar::applyPickedColor(const QColor& color, bool continuous) {
    const QString hex = PixelMagic::hexString(color);
    // A picked color also becomes the default color, except for a highlighter, whose color leaves
    // that setting alone.
    if (ObjectRegistry::kindOf(activeType()) != ObjectKind::Highlighter)
        Settings::shared().setString(hex, "defaultColor");
    session_.doc.objects.setProperty("color", hex, continuous);
}

void OptionsBar::muteOptionsBarSoon() {
    // A timer already held by the panel means dimming is under way, so repeated calls during a
    // drag do not restart the 300 ms wait.
    if (!panel_ || panel_->muteTimer) return;
    if (!muteTimer_) {
        muteTimer_ = new QTimer(this);
        muteTimer_->setSingleShot(true);
        connect(muteTimer_, &QTimer::timeout, this, [this] {
            if (panel_) panel_->mute();
        });
    }
    // The panel keeps the timer until mouse-up (unmute), so one drag dims the bar once.
    panel_->muteTimer = muteTimer_;
    muteTimer_->start(300);
}
