/*
 * Builds the gradient and solid grids from copies of the preset lists and keeps the mark on the
 * swatch that matches the backdrop's configuration. Each swatch carries a "tag" equal to its
 * preset's index; click handlers use it to find the preset, and fillSwatches uses it to find the
 * swatch. buildSwatches therefore has to run before fillSwatches, as the constructor does. Later
 * the panel's signals drive the marking, and a restored history step also updates the user's own
 * colours.
 */
#include "editor/BackdropSwatches.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "document/Document.h"
#include "editor/BackdropPresets.h"
#include "editor/BackdropViewController.h"
#include "ui/CtrlRadioImage.h"
#include "ui/CtrlTooltippedSegments.h"
#include "ui/CtrlWrappedStack.h"
#include "ui/ImageResource.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QWidget>

namespace {

constexpr double kGradHeight = 36;

QColor colorOf(const QString& text) { return BackdropSwatches::colorOf(text); }

// Empty pieces are dropped, so "a,,b" yields two entries, while an unreadable piece still yields
// one because colorOf has a fallback.
QList<QColor> colorsOf(const QString& list) {
    QList<QColor> out;
    for (const QString& piece : list.split(',', Qt::SkipEmptyParts)) out.append(colorOf(piece));
    return out;
}

// Text that is no number becomes 0, and an empty list gives no stops at all.
QList<double> stopsOf(const QString& list) {
    QList<double> out;
    for (const QString& piece : list.split(',', Qt::SkipEmptyParts)) out.append(piece.trimmed().toDouble());
    return out;
}

// Null gives -1, which no swatch built here carries; an object without the property reads as 0,
// the first preset's tag.
qint64 tagOf(const QObject* o) { return o ? o->property("tag").toLongLong() : -1; }

void setTag(QObject* o, qint64 tag) { o->setProperty("tag", tag); }

} // namespace

// Should the parser return an invalid colour, a fixed orange-red takes its place, so callers can
// use the result without a check.
QColor BackdropSwatches::colorOf(const QString& text) {
    QColor c = PixelMagic::colorFromHex(text, 1);
    return c.isValid() ? c : QColor::fromRgbF(0.96f, 0.28f, 0.14f, 1);
}

// The panel is the QObject parent and so deletes this object. The preset lists are copies because
// buildSwatches writes tags into them.
BackdropSwatches::BackdropSwatches(Document& doc, BackdropViewController& panel)
    : QObject(&panel), gradTemplates(BackdropPresets::gradTemplates()),
      solidTemplates(BackdropPresets::solidTemplates()), doc_(doc), panel_(panel) {
    buildSwatches();
    connect(&panel, &BackdropViewController::swatchesNeedFilling, this, &BackdropSwatches::fillSwatches);
    connect(&panel, &BackdropViewController::colorPanelCloseRequested, this, &BackdropSwatches::closeColorPanel);
    // After the panel's own refresh (connected before this one).
    connect(&doc, &Document::historyRestored, this, [this] {
        // A hidden panel or a backdrop that is switched off leaves the saved colours untouched by
        // undo and redo.
        if (doc_.backdrop.c.isOn != 0 && panel_.isVisible()) updateCustomGradSwatch();
    });
    // The panel's constructor emitted swatchesNeedFilling before this object could connect to it,
    // so the first marking is done by hand.
    fillSwatches();
}

BackdropSwatches::~BackdropSwatches() {
    // The colour panel reports to whoever opened it last; it must not report to a panel that is gone.
    if (QColorDialog* p = colorPanel(); p && p->property("owner").value<QObject*>() == this) {
        QObject::disconnect(p, nullptr, this, nullptr);
        // A stale pointer left here could match a later object made at the same address.
        p->setProperty("owner", QVariant());
    }
}

// "s-deep-blue" becomes "Deep blue". The empty check is needed because t[0] requires at least one
// character.
QString BackdropSwatches::swatchTip(const QString& name) {
    QString t = name;
    if (t.startsWith("s-")) t = t.mid(2);
    t.replace('-', ' ');
    if (!t.isEmpty()) t[0] = t[0].toUpper();
    return t;
}

// Any name other than "solids" and "images" falls to the gradient grid.
CtrlWrappedStack* BackdropSwatches::grid(const QString& name) const {
    if (name == QLatin1String("solids")) return panel_.wsSolids;
    if (name == QLatin1String("images")) return panel_.wsImages;
    return panel_.wsGradients;
}

void BackdropSwatches::setSubHeight(CtrlWrappedStack* grid, double h) {
    grid->subHeight = h;
    grid->layoutSubviewsInRows();
    // The rows' height changed: the panel's layout asks again.
    grid->updateGeometry();
}

// kMoreTag lies far above the preset indices, so the handlers' range test fails for this button
// and they go on to their "more" branch.
CtrlRadioImage* BackdropSwatches::moreButton(QWidget* parent) {
    auto* b = new CtrlRadioImage(parent);
    b->setIcon(QIcon(ImageResource::named("16-menu-more")));
    b->setIconSize(QSize(16, 16));
    setTag(b, kMoreTag);
    return b;
}

CtrlRadioImage* BackdropSwatches::makeMoreButton(void (BackdropSwatches::*action)(QAbstractButton*)) {
    CtrlRadioImage* b = moreButton(&panel_);
    connect(b, &QAbstractButton::clicked, this, [this, b, action] { (this->*action)(b); });
    return b;
}

// Meant to run once, from the constructor: each call adds a full set of swatches and one more OK
// button. The panel's widgets must exist already.
void BackdropSwatches::buildSwatches() {
    Settings& s = Settings::shared();
    BackdropViewController& p = panel_;

    p.boxCustomGrad->hide();
    for (QPushButton* well : {p.btnGradFrom, p.btnGradTo}) {
        // A well shows its colour, not a title.
        well->setText(QString());
        well->setFixedSize(36, 22);
        well->setFocusPolicy(Qt::NoFocus);
        connect(well, &QPushButton::clicked, this,
                well == p.btnGradFrom ? &BackdropSwatches::clickGradFrom : &BackdropSwatches::clickGradTo);
    }
    btnCustomGradOk = new QPushButton(tr("OK"), p.boxCustomGrad);
    btnCustomGradOk->setToolTip(tr("Close the gradient editor"));
    if (auto* box = qobject_cast<QBoxLayout*>(p.boxCustomGrad->layout())) {
        box->addStretch(1);
        box->addWidget(btnCustomGradOk);
    }
    connect(btnCustomGradOk, &QPushButton::clicked, this, &BackdropSwatches::clickCustomGradOk);
    paintWells();

    CtrlWrappedStack* grads = p.wsGradients;
    // These cell sizes replace the common ones set in the panel's build(); solids and pictures get
    // their own further down.
    grads->subWidth = 37;
    grads->subHeight = kGradHeight;
    grads->gap = 7;
    for (QJsonObject& preset : gradTemplates) {
        auto* b = new CtrlRadioImage(grads);
        const QString name = preset.value("name").toString();
        b->gradColors = colorsOf(preset.value("colors").toString());
        b->gradStops = stopsOf(preset.value("stops").toString());
        if (name.contains("custom")) {
            b->gradColors = {colorOf(s.customGradFrom()), colorOf(s.customGradTo())};
            customGradSwatch = b;
            b->setToolTip(tr("Your gradient"));
        } else {
            b->setToolTip(swatchTip(name));
        }
        // onGradientClick indexes gradTemplates with this number, so it must equal the preset's
        // position. That holds because the grid starts empty and the new swatch, already its
        // child, is the last subview.
        const qint64 tag = grads->subviews().size() - 1;
        setTag(b, tag);
        connect(b, &QAbstractButton::clicked, this, [this, b] { onGradientClick(b); });
        b->show();
        // Lets fillSwatches go from a matching preset to its swatch.
        preset.insert("tag", tag);
    }
    // Added after the loop, so that it takes no index from a preset.
    CtrlRadioImage* moreGrad = makeMoreButton(&BackdropSwatches::onGradientClick);
    moreGrad->setToolTip(tr("Make your own gradient"));
    moreGrad->setParent(grads);
    // setParent hides a widget, so it has to be shown again.
    moreGrad->show();
    grads->layoutSubviewsInRows();
    grads->updateGeometry();

    CtrlWrappedStack* solids = p.wsSolids;
    solids->subWidth = 30;
    solids->subHeight = 30;
    solids->gap = 8;
    for (QJsonObject& preset : solidTemplates) {
        auto* b = new CtrlRadioImage(solids);
        const QString name = preset.value("name").toString();
        b->backgroundColor = colorOf(preset.value("colors").toString());
        if (name.contains("custom")) {
            b->backgroundColor = colorOf(s.customBackdropColor());
            customColorSwatch = b;
            b->setToolTip(tr("Your colour"));
        } else {
            b->setToolTip(swatchTip(name));
        }
        // Same rule as for the gradients: the tag is the index into solidTemplates.
        const qint64 tag = solids->subviews().size() - 1;
        setTag(b, tag);
        connect(b, &QAbstractButton::clicked, this, [this, b] { onSolidClick(b); });
        b->show();
        preset.insert("tag", tag);
    }
    CtrlRadioImage* moreSolid = makeMoreButton(&BackdropSwatches::onSolidClick);
    moreSolid->setToolTip(tr("Pick your own colour"));
    moreSolid->setParent(solids);
    moreSolid->show();
    solids->layoutSubviewsInRows();
    solids->updateGeometry();

    // Only the cell size is set here; no picture swatch is made.
    p.wsImages->subWidth = 57;
    p.wsImages->subHeight = 38;
    p.wsImages->gap = 10;
    p.wsImages->layoutSubviewsInRows();
    p.wsImages->updateGeometry();
}

// Names containing "custom" match each other even when they differ, since applyCustomColor and
// applyCustomGradient write names of their own. A custom solid thus also matches a custom
// gradient; fillSwatches avoids mixing them by searching one list only.
bool BackdropSwatches::isCurrentTemplate(const QJsonObject& preset) const {
    const QJsonValue v = preset.value("name");
    if (!v.isString()) return false;
    const QString name = v.toString(), current = doc_.backdrop.c.name;
    return name == current || (name.contains("custom") && current.contains("custom"));
}

// The selected segment, not the configuration's mode, decides which group shows, so the segment
// must be set before this runs.
void BackdropSwatches::fillSwatches() {
    const Backdrop::Config& c = doc_.backdrop.c;
    BackdropViewController& p = panel_;
    const QString tab = p.tabMode->label(p.tabMode->selectedSegment()).toLower();
    const auto show = [&p](QWidget* shown) {
        for (QWidget* g : {p.groupSolid, p.groupColormix, p.groupImage}) g->setVisible(g == shown);
    };
    const auto markFirst = [this](const QList<QJsonObject>& presets, const QString& gridName) {
        for (const QJsonObject& p : presets) {
            if (!isCurrentTemplate(p)) continue;
            const QJsonValue tag = p.value("tag");
            // JSON numbers count as doubles; the test skips a preset that buildSwatches has not
            // tagged.
            if (tag.isDouble()) selectSwatch(gridName, tag.toInteger(), false);
            return;
        }
    };
    if (tab.contains("solid")) {
        show(p.groupSolid);
        markFirst(solidTemplates, "solids");
    } else if (tab.contains("image")) {
        show(p.groupImage);
        for (int i = 0; i < p.imageLib.size(); ++i)
            if (p.imageLib[i] == c.filepath) selectSwatch("images", i, false);
    } else {
        show(p.groupColormix);
        markFirst(gradTemplates, "gradients");
    }
    p.btnRandomize->setEnabled(p.ddlGradientType->currentText().toLower().contains("mesh"));
}

void BackdropSwatches::selectSwatch(const QString& name, qint64 tag, bool ignoreTag, QAbstractButton* swatch) {
    markSwatches(grid(name), tag, ignoreTag, swatch);
}

// Every swatch gets a fresh state, so marking one unmarks the rest. Tag 3 without ignoreTag checks
// the swatch tagged 3; with ignoreTag only the given swatch is checked, and with no swatch either,
// none is.
void BackdropSwatches::markSwatches(CtrlWrappedStack* g, qint64 tag, bool ignoreTag, QAbstractButton* swatch) {
    if (!g) return;
    for (QObject* child : g->children()) {
        auto* b = qobject_cast<CtrlRadioImage*>(child);
        if (!b) continue;
        b->setChecked((!ignoreTag && tagOf(b) == tag) || (swatch && b == swatch));
        b->update();
    }
}
