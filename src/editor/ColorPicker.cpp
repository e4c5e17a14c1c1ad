/*
 * Offers a colour for a launcher button, either from a popup of swatches or from a colour dialog,
 * and hands the result to a callback. show() stores the launcher, the consumer and the callback;
 * pick() and colorPanelChanged() act on them later and deliver nothing before that. A swatch click
 * delivers once and hides the popup, while the dialog delivers on each change and also saves the
 * colour in Settings. setPalette() reads that saved colour back into the fourth swatch.
 */
#include "editor/ColorPicker.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/ObjectRegistry.h"
#include "ui/CtrlColorButton.h"

#include <QColorDialog>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// kPitch is a swatch plus its gap, 24 + 8. buildSwatches() repeats the gap as 8 and the width of
// four swatches as 120 (4 * 24 + 3 * 8), so a change here has to be carried there.
constexpr int kMargin = 14, kRowOffset = 24, kSwatch = 24, kPitch = 32;

QColor swatchColor(const QString& text) {
    const QColor c = PixelMagic::colorFromHex(text, 1);
    return c.isValid() ? c : QColor::fromRgbF(0.96f, 0.28f, 0.14f, 1);
}

} // namespace

ColorPicker::ColorPicker(QWidget* window) : window_(window) {
    // A popup closes when the user clicks elsewhere.
    popover = new QWidget(window, Qt::Popup);
    popover->setObjectName("colorPicker");
    // Provisional: buildSwatches() fixes the final size, 148 by 118 for the eight presets.
    popover->resize(136, 72);
    buildSwatches();
}

ColorPicker::~ColorPicker() {
    delete popover;
    delete dialog_;
}

const QStringList& ColorPicker::presets() {
    static const QStringList colors{"#00A490", "#00AFEE", "#1C2B41", "#F7F4E7",
                                    "#FF0C01", "#7758EF", "#FFDC2C", "#FA3C63"};
    return colors;
}

// The highlighter keeps a custom colour of its own; every other kind shares one.
QString ColorPicker::customColor(const QString& consumer) {
    Settings& s = Settings::shared();
    return ObjectRegistry::kindOf(consumer) == ObjectKind::Highlighter ? s.customHighlighterColor()
                                                                       : s.customDrawingColor();
}

void ColorPicker::setCustomColor(const QString& consumer, const QString& hex) {
    Settings& s = Settings::shared();
    ObjectRegistry::kindOf(consumer) == ObjectKind::Highlighter ? s.setCustomHighlighterColor(hex)
                                                                : s.setCustomDrawingColor(hex);
}

void ColorPicker::buildSwatches() {
    const QStringList& colors = presets();
    // Rounds up to whole rows: 8 colours give 11 / 4 = 2, a ninth would start a third row.
    const int rows = int((colors.size() + 3) / 4);
    const int width = 2 * kMargin + 120;
    // For two rows: 48 + 8 + 28 + 24 + 10 = 118. The last two terms are the room for the Custom
    // button, and the swatches are raised by the same amount below.
    const int height = kSwatch * rows + 8 * (rows - 1) + 2 * kMargin + kRowOffset + 10;
    popover->setFixedSize(width, height);
    // Frames are laid out y up from the bottom edge, as the rows read: swatches 0-3 just above the button.
    const auto place = [height](QWidget* w, int x, int yUp, int wd, int ht) {
        w->setGeometry(x, height - yUp - ht, wd, ht);
    };
    btnCustom = new QPushButton(tr("Custom"), popover);
    place(btnCustom, 14, 15, 120, 22);
    connect(btnCustom, &QPushButton::clicked, this, [this] { openCustomColor(); });
    for (int i = 0; i < colors.size(); ++i) {
        auto* b = new CtrlColorButton(popover);
        b->togglable = true;
        b->radius = 8;
        b->setCheckable(true);
        b->setProperty("tag", i);
        b->backgroundColor = swatchColor(colors[i]);
        // Swatch 5 gets x = 14 + 32 = 46 and yUp = 14 + 32 + 34 = 80, which place() turns into y =
        // 118 - 80 - 24 = 14, the upper row.
        place(b, kMargin + kPitch * (i % 4), kMargin + kPitch * (i / 4) + kRowOffset + 10, kSwatch, kSwatch);
        connect(b, &CtrlColorButton::clicked, this, [this, b] { pick(b); });
        swatches.append(b);
    }
}

void ColorPicker::setPalette(const QStringList& palette, const QString& consumer) {
    colorConsumer = consumer;
    const int n = int(std::min(swatches.size(), palette.size()));
    for (int i = 0; i < n; ++i) {
        // The palette's own fourth entry is passed over for the consumer's saved colour; a palette
        // with fewer than four entries leaves that swatch as it was.
        const QString text =
            i == 3 ? customColor(consumer) : palette[i];
        swatches[i]->backgroundColor = swatchColor(text);
        swatches[i]->repaint();
    }
}

void ColorPicker::show(CtrlColorButton* launcher, const QString& consumer, bool direct, Callback callback) {
    callback_ = std::move(callback);
    launcher_ = launcher;
    colorConsumer = consumer;
    if (direct) {
        openCustomColor();
        return;
    }
    // Clicks toggle the checkable swatches, so the marks are set afresh at each showing, by equal
    // colour and not by the last pick.
    for (CtrlColorButton* s : swatches) {
        s->setChecked(launcher && s->backgroundColor == launcher->backgroundColor);
        s->repaint();
    }
    if (launcher)
        popover->move(
            launcher->mapToGlobal(QPoint(launcher->width() / 2 - popover->width() / 2, launcher->height())));
    popover->show();
    popover->raise();
    popover->activateWindow();
}

void ColorPicker::pick(CtrlColorButton* swatch) {
    // The launcher is a QPointer and turns null when its button is destroyed; a late click then
    // does nothing.
    if (!launcher_) return;
    launcher_->backgroundColor = swatch->backgroundColor;
    launcher_->repaint();
    popover->hide();
    if (callback_) callback_(launcher_->backgroundColor, false);
}

QColorDialog* ColorPicker::colorDialog() {
    // Created on first use and kept, so the signal is connected just once. Having no buttons, it
    // has no accept or cancel step.
    if (!dialog_) {
        dialog_ = new QColorDialog(window_);
        dialog_->setOptions(QColorDialog::NoButtons);
        dialog_->setWindowTitle(tr("Colors"));
        // Continuous: every change while the user drags in the dialog comes through.
        connect(dialog_, &QColorDialog::currentColorChanged, this,
                [this](const QColor& c) { colorPanelChanged(c); });
    }
    return dialog_;
}

void ColorPicker::openCustomColor() {
    popover->hide();
    Telemetry::shared().event("customColor", {{"object", colorConsumer}});
    QColorDialog* dialog = colorDialog();
    if (launcher_) {
        // Starting at the launcher's colour is no pick.
        const QSignalBlocker quiet(dialog);
        dialog->setCurrentColor(launcher_->backgroundColor);
    }
    if (window_) {
        const QRect w = window_->window()->frameGeometry();
        const QSize s = dialog->sizeHint().expandedTo(dialog->size());
        dialog->move(w.right() - s.width() - 10, w.top() + 115);
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void ColorPicker::colorPanelChanged(const QColor& color) {
    if (!callback_) return;
    if (launcher_) {
        launcher_->backgroundColor = color;
        launcher_->repaint();
    }
    // The dialog may hand over a colour in another model such as HSV; the setting and the callback
    // get it as RGB.
    const QColor rgb = color.toRgb();
    if (!rgb.isValid()) return;
    setCustomColor(colorConsumer, PixelMagic::hexString(rgb));
    callback_(rgb, true);
}
