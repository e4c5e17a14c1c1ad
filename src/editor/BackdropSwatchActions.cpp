// What the swatches do: a preset click applies it, the "more" buttons open the user's own gradient and
// colour, and the shared colour panel reports each change of colour at once.
#include "editor/BackdropSwatches.h"

#include "analysis/ColorMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "editor/BackdropViewController.h"
#include "ui/CtrlRadioImage.h"
#include "ui/CtrlWrappedStack.h"

#include <QColorDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// Joins the two saved colours into the comma list that a backdrop's colors field holds: "#FF0000"
// and "#0000FF" give "#FF0000,#0000FF". updateCustomGradSwatch splits the same form again, so both
// must keep to one separator.
QString customGradient() {
    Settings& s = Settings::shared();
    return s.customGradFrom() + "," + s.customGradTo();
}

// Returns a reference so that openColorPanel can fill the pointer on first use. Being a QPointer,
// it turns null if the dialog is destroyed, and the next opening then makes a new one.
QPointer<QColorDialog>& sharedPanel() {
    static QPointer<QColorDialog> panel;
    return panel;
}

} // namespace

// Both wells are painted from the settings, so a new colour must be stored there before this runs.
void BackdropSwatches::paintWells() {
    Settings& s = Settings::shared();
    const QColor border = panel_.palette().color(QPalette::Mid);
    const auto paint = [&border](QPushButton* well, const QString& color) {
        if (!well) return;
        well->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid %2; "
                                           "border-radius: 4px; }")
                                .arg(colorOf(color).name(), border.name()));
    };
    paint(panel_.btnGradFrom, s.customGradFrom());
    paint(panel_.btnGradTo, s.customGradTo());
}

// The tag decides: 0 up to the list's size minus one is a preset, kMoreTag opens or closes the
// custom box, and another value changes nothing beyond the marks. A null sender counts as -1.
void BackdropSwatches::onGradientClick(QAbstractButton* sender) {
    Backdrop& b = doc_.backdrop;
    const qint64 t = sender ? sender->property("tag").toLongLong() : -1;
    selectSwatch("gradients", t, false);
    if (t >= 0 && t < gradTemplates.size()) {
        b.applyPreset(gradTemplates[int(t)]);
        // For the custom preset the settings decide the colours, whatever the preset itself
        // carries; this has to follow applyPreset.
        if (b.c.name.contains("custom")) b.c.colors = customGradient();
        b.randomize("gradientPicker");
        closeCustomGradBox();
        Telemetry::shared().eventDedup("backdrop:template", {{"method", "gradientPicker"}, {"backdrop", b.c.name}});
        doc_.undo.record("");
        return;
    }
    if (t != kMoreTag) return;
    // Without a preset named "custom" the index stays 0 and the first preset serves as the base.
    // Its colours are replaced just below either way, and an empty list skips applyPreset.
    int custom = 0;
    for (int i = 0; i < gradTemplates.size(); ++i) {
        if (gradTemplates[i].value("name").toString().contains("custom")) {
            custom = i;
            break;
        }
    }
    if (!gradTemplates.isEmpty()) b.applyPreset(gradTemplates[custom]);
    b.c.colors = customGradient();
    b.randomize("gradientPicker");
    // A second click on the "more" button closes the box again. isHidden asks about the box's own
    // state, so the answer holds even while the whole panel is not on screen.
    if (!panel_.boxCustomGrad->isHidden()) {
        closeCustomGradBox();
        return;
    }
    paintWells();
    panel_.boxCustomGrad->show();
    // Swatch rows are 26 high while the box is open; closeCustomGradBox puts back 36.
    setSubHeight(panel_.wsGradients, 26);
    // With ignoreTag set, the 0 matches nothing: the mark moves from the "more" button, set at the
    // top by its tag, to the custom swatch alone.
    selectSwatch("gradients", 0, true, customGradSwatch);
}

// Works like onGradientClick, except that kMoreTag opens the colour panel directly, as a solid
// colour needs no box with wells.
void BackdropSwatches::onSolidClick(QAbstractButton* sender) {
    Backdrop& b = doc_.backdrop;
    const qint64 t = sender ? sender->property("tag").toLongLong() : -1;
    selectSwatch("solids", t, false);
    if (t >= 0 && t < solidTemplates.size()) {
        b.applyPreset(solidTemplates[int(t)]);
        if (b.c.name.contains("custom")) b.c.colors = Settings::shared().customBackdropColor();
        b.setup(false);
        Telemetry::shared().eventDedup("backdrop:template", {{"method", "solidPicker"}, {"backdrop", b.c.name}});
        doc_.undo.record("");
        return;
    }
    if (t != kMoreTag) return;
    // macColorPicked reads this text to decide where a picked colour goes, so it is set before the
    // panel can report anything.
    panel_.macPickerType = "solid";
    openColorPanel(Settings::shared().customBackdropColor());
    selectSwatch("solids", 0, true, customColorSwatch);
}

void BackdropSwatches::clickGradFrom() {
    panel_.macPickerType = "gradFrom";
    openColorPanel(Settings::shared().customGradFrom());
}

void BackdropSwatches::clickGradTo() {
    panel_.macPickerType = "gradTo";
    openColorPanel(Settings::shared().customGradTo());
}

void BackdropSwatches::clickCustomGradOk() { closeCustomGradBox(); }

// Each gradient preset click calls this, so a box that is already closed returns early and spares
// the grid a new layout.
void BackdropSwatches::closeCustomGradBox() {
    if (!panel_.boxCustomGrad || panel_.boxCustomGrad->isHidden()) return;
    panel_.boxCustomGrad->hide();
    setSubHeight(panel_.wsGradients, 36);
}

QColorDialog* BackdropSwatches::colorPanel() { return sharedPanel(); }

// Closing only hides the dialog, which has no delete-on-close attribute; the same object is shown
// again by the next openColorPanel.
void BackdropSwatches::closeColorPanel() {
    if (QColorDialog* p = sharedPanel()) p->close();
}

// A window at (100, 100), 800 wide, asks for (910, 173). On a 1280 by 800 screen at the origin a
// panel of 500 by 400 may start at x 780 at most, so it lands at (780, 173). QRect::right() is
// left plus width minus one, hence the + 1. The outer max wins for a panel larger than the screen,
// keeping its left and top edges visible. An invalid screen rectangle means no clamping.
QPoint BackdropSwatches::colorPanelPosition(const QRect& window, const QSize& panel, const QRect& screen) {
    QPoint at(window.x() + window.width() + 10, window.y() + 73);
    // Beside the window when it fits; otherwise as far right as the screen allows, never off it.
    if (screen.isValid()) {
        at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - panel.width())));
        at.setY(std::max(screen.top(), std::min(at.y(), screen.bottom() + 1 - panel.height())));
    }
    return at;
}

// The dialog has no parent and outlives the backdrop panel that opened it; each call takes it over
// for this object, gives it a start colour and places it anew.
void BackdropSwatches::openColorPanel(const QString& color) {
    QPointer<QColorDialog>& panel = sharedPanel();
    if (!panel) {
        panel = new QColorDialog();
        panel->setWindowFlag(Qt::Tool);
        // Without buttons there is no accept step: each change arrives through
        // currentColorChanged. The non-native form keeps it an ordinary Qt widget that can be
        // sized and moved here.
        panel->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        panel->setWindowTitle(tr("Colours"));
        panel->setAttribute(Qt::WA_QuitOnClose, false);
    }
    // It may still be open for another colour; taking it down first lets the move below again come
    // before it is shown.
    panel->close();
    // The panel reports to its latest owner only.
    QObject::disconnect(panel, &QColorDialog::currentColorChanged, nullptr, nullptr);
    // Setting the start colour would emit currentColorChanged, which must not pass for a pick by
    // the user.
    panel->blockSignals(true);
    panel->setCurrentColor(colorOf(color));
    panel->blockSignals(false);
    // The destructor compares this property with itself to learn whether the panel still reports
    // to it.
    panel->setProperty("owner", QVariant::fromValue<QObject*>(this));
    connect(panel, &QColorDialog::currentColorChanged, this, [this] { macColorPicked(sharedPanel()); });
    // The size must be settled before colorPanelPosition uses it for clamping.
    panel->adjustSize();
    // Placed before it is mapped: then the window manager puts its frame where asked.
    if (QWidget* win = panel_.window(); win && win != &panel_) {
        panel->move(colorPanelPosition(win->frameGeometry(), panel->frameGeometry().size(),
                                       win->screen() ? win->screen()->availableGeometry() : QRect()));
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
}

// Stores and applies the reported colour according to macPickerType. A sender other than the
// shared panel, an invalid colour or an unknown type leaves backdrop, settings and history alone.
void BackdropSwatches::macColorPicked(QObject* sender) {
    QColorDialog* panel = sharedPanel();
    if (!panel || sender != panel) return;
    const QColor rgb = panel->currentColor().toRgb();
    if (!rgb.isValid()) return;
    const QString hex = cg2hex(rgb);
    Settings& s = Settings::shared();
    if (panel_.macPickerType == "solid") {
        applyCustomColor(hex);
        selectSwatch("solids", 0, true, customColorSwatch);
        Telemetry::shared().eventDedup("backdrop:pickColor");
    } else if (panel_.macPickerType == "gradFrom" || panel_.macPickerType == "gradTo") {
        const bool from = panel_.macPickerType == "gradFrom";
        if (from)
            s.setCustomGradFrom(hex);
        else
            s.setCustomGradTo(hex);
        // The picked end is already in the settings, and applyCustomGradient reads both ends from
        // there; the other order would apply the old colour.
        applyCustomGradient();
        selectSwatch("gradients", 0, true, customGradSwatch);
        Telemetry::shared().eventDedup(from ? "backdrop:pickGradFrom" : "backdrop:pickGradTo");
    } else {
        return;
    }
    // Dragging in the panel reports many colours in a row, hence the debounced record instead of a
    // plain one.
    doc_.undo.recordDebounced();
}

// Keeps four places in step: the swatch, the backdrop's configuration, the setting and the custom
// preset in solidTemplates. The name must contain "custom", which isCurrentTemplate and
// updateCustomGradSwatch look for.
void BackdropSwatches::applyCustomColor(const QString& hex) {
    if (customColorSwatch) {
        customColorSwatch->backgroundColor = colorOf(hex);
        customColorSwatch->updateLayers();
        customColorSwatch->update();
    }
    Backdrop& b = doc_.backdrop;
    b.c.mode = "flat";
    b.c.name = "custom-color";
    // Grain on pure white shows as grey specks.
    b.c.noise = hex == "#FFFFFF" ? 0 : 0.06;
    b.c.colors = hex;
    b.setup(false);
    Settings::shared().setCustomBackdropColor(hex);
    for (QJsonObject& p : solidTemplates)
        if (p.value("name").toString().contains("custom")) p.insert("colors", hex);
}

// Unlike applyCustomColor this leaves the mode alone, so a mesh stays a mesh and only takes the
// new colours.
void BackdropSwatches::applyCustomGradient() {
    Settings& s = Settings::shared();
    if (customGradSwatch) {
        customGradSwatch->gradColors = {colorOf(s.customGradFrom()), colorOf(s.customGradTo())};
        customGradSwatch->updateLayers();
        customGradSwatch->update();
    }
    paintWells();
    Backdrop& b = doc_.backdrop;
    b.c.name = "custom-gradient";
    b.c.noise = 0.03;
    b.c.colors = customGradient();
    b.setup(false);
    for (QJsonObject& p : gradTemplates)
        if (p.value("name").toString().contains("custom")) p.insert("colors", b.c.colors);
}

// Runs the other way from the apply methods: the configuration is the source, settings and
// swatches follow. Otherwise, after an undo, a click on the custom swatch would bring back the
// colours just undone.
void BackdropSwatches::updateCustomGradSwatch() {
    const Backdrop::Config& c = doc_.backdrop.c;
    if (!c.name.contains("custom")) return;
    Settings& s = Settings::shared();
    if (c.mode == "flat") {
        s.setCustomBackdropColor(c.colors);
        if (customColorSwatch) {
            customColorSwatch->backgroundColor = colorOf(c.colors);
            customColorSwatch->updateLayers();
            customColorSwatch->update();
        }
    } else if (c.mode == "gradient" || c.mode == "mesh") {
        // "#112233,#445566" gives the two ends; fewer than two pieces leave the settings as they
        // were, and pieces after the second are ignored.
        const QStringList pieces = c.colors.split(',', Qt::SkipEmptyParts);
        if (pieces.size() < 2) return;
        s.setCustomGradFrom(pieces[0]);
        s.setCustomGradTo(pieces[1]);
        if (customGradSwatch) {
            customGradSwatch->gradColors = {colorOf(s.customGradFrom()), colorOf(s.customGradTo())};
            customGradSwatch->updateLayers();
            customGradSwatch->update();
        }
        paintWells();
    }
}
