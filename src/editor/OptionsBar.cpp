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
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

const OptionsBar::SegCodes OptionsBar::lineType{"lineType", {"line", "dash"}};
const OptionsBar::SegCodes OptionsBar::arrowType{"arrowType", {"0", "4", "1", "2"}};
const OptionsBar::SegCodes OptionsBar::concealType{"concealType",
                                                   {"pixelate", "pixelate-text", "erase", "erase-text"}};
const OptionsBar::SegCodes OptionsBar::rulerPixels{"rulerPixels", {"px", "pt"}};
const OptionsBar::SegCodes OptionsBar::fill{"fill", {"-1", "0", "40", "100"}};
const OptionsBar::SegCodes OptionsBar::shape{"shape", {"rect", "oval"}};
const OptionsBar::SegCodes OptionsBar::text{"style", {"0", "1"}};
const OptionsBar::SegCodes OptionsBar::correction{"correction", {"x", "s", "c"}};

OptionsBar::OptionsBar(EditorSession& session, CtrlHelper* panel)
    : QWidget(panel), session_(session), panel_(panel) {
    setObjectName("optionsBar");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    sliderSize = new QSlider(Qt::Horizontal, this);
    sliderSize->setRange(0, 7);
    sliderSize->setPageStep(1);
    sliderSize->setFixedWidth(90);
    sliderSize->setToolTip(tr("Size"));
    scLineType = segments({tr("Line"), tr("Dash")}, lineType);
    scArrowType = segments({tr("Arrow"), tr("Double"), tr("Line"), tr("Curve")}, arrowType);
    btnArrowStyle = new QPushButton(tr("Style"), this);
    scConcealType =
        segments({tr("Pixelate"), tr("Pixelate text"), tr("Erase"), tr("Erase text")}, concealType);
    btnColor = new CtrlColorButton(this);
    btnColor->setFixedSize(22, 22);
    btnColor->setToolTip(tr("Color"));
    scRulerPixels = segments({"px", "pt"}, rulerPixels);
    btnTransparency = new QCheckBox(tr("Transparency"), this);
    btnGIF = new QPushButton(tr("Before/After"), this);
    scFill = segments({tr("Outline"), tr("Solid"), tr("40%"), tr("Fill")}, fill);
    scShape = segments({tr("Rectangle"), tr("Oval")}, shape);
    scText = segments({tr("Plain"), tr("Box")}, text);
    scShapeCorrection = segments({tr("Off"), tr("Smooth"), tr("Shapes")}, correction);
    btnUnselect = new QPushButton(tr("Done"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{
             sliderSize, scLineType, scArrowType, btnArrowStyle, scConcealType, btnColor, scRulerPixels,
             btnTransparency, btnGIF, scFill, scShape, scText, scShapeCorrection, btnUnselect}) {
        // The keys stay with the canvas.
        w->setFocusPolicy(Qt::NoFocus);
        row->addWidget(w);
    }
    connect(sliderSize, &QSlider::valueChanged, this, [this] { editorSetSize(sliderSize->isSliderDown()); });
    connect(scArrowType, &CtrlTooltippedSegments::segmentClicked, this, [this] {
        setSegValue(scArrowType, arrowType);
        updateToolOptions("ObjArrow"); // the style button follows the type
    });
    connect(btnArrowStyle, &QPushButton::clicked, this, [this] { editorChangeArrowStyle(); });
    connect(btnColor, &CtrlColorButton::clicked, this, [this] {
        const Qt::KeyboardModifiers m = QApplication::keyboardModifiers();
        editorPickColor(m & (Qt::AltModifier | Qt::ControlModifier));
    });
    connect(btnTransparency, &QCheckBox::clicked, this, [this] { editorSetTransparency(); });
    connect(btnGIF, &QPushButton::clicked, this, [this] { editorGIF(); });
    connect(btnUnselect, &QPushButton::clicked, this, [this] { editorUnselect(); });
    panel->setLayout(new QHBoxLayout);
    panel->layout()->setContentsMargins(0, 0, 0, 0);
    panel->layout()->addWidget(this);
}

OptionsBar::~OptionsBar() = default;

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

std::optional<QString> OptionsBar::activeValue(const QString& key) const {
    const ProtoObject* obj = session_.doc.objects.activeObj();
    return obj ? obj->getProperty(key) : std::nullopt;
}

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
    if (panel_) {
        // The bar hangs from the canvas's top right corner: it grows to the left.
        const int right = panel_->geometry().right();
        panel_->adjustSize();
        panel_->move(right - panel_->width() + 1, panel_->y());
    }
}

void OptionsBar::showSegValue(CtrlTooltippedSegments* view, const SegCodes& codes) {
    view->show();
    const QString value = activeValue(codes.key).value_or(codes.codes.value(0));
    view->setSelectedSegment(std::max(0, int(codes.codes.indexOf(value))));
}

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
    session_.painter.repaintRequested = 1;
    session_.painter.repaint(false);
    session_.painter.repaintRequested = 0;
}

void OptionsBar::editorPickColor(bool direct) {
    if (!colorPicker) colorPicker = std::make_unique<ColorPicker>(this);
    const QString consumer = activeType();
    colorPicker->setPalette(session_.doc.objects.activePalette(), consumer);
    colorPicker->show(btnColor, consumer, direct,
                      [this](const QColor& c, bool continuous) { applyPickedColor(c, continuous); });
}

void OptionsBar::applyPickedColor(const QColor& color, bool continuous) {
    const QString hex = PixelMagic::hexString(color);
    if (ObjectRegistry::kindOf(activeType()) != ObjectKind::Highlighter)
        Settings::shared().setString(hex, "defaultColor");
    session_.doc.objects.setProperty("color", hex, continuous);
}

void OptionsBar::muteOptionsBarSoon() {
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
