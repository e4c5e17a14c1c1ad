#include "editor/BackdropSwatches.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "document/Document.h"
#include "editor/BackdropPresets.h"
#include "editor/SwatchRows.h"
#include "ui/CtrlRadioImage.h"
#include "ui/ImageResource.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

namespace {

constexpr double kGradHeight = 36;

QColor colorOf(const QString& text) { return BackdropSwatches::colorOf(text); }

QList<QColor> colorsOf(const QString& list) {
    QList<QColor> out;
    for (const QString& piece : list.split(',', Qt::SkipEmptyParts)) out.append(colorOf(piece));
    return out;
}

QList<double> stopsOf(const QString& list) {
    QList<double> out;
    for (const QString& piece : list.split(',', Qt::SkipEmptyParts)) out.append(piece.trimmed().toDouble());
    return out;
}

qint64 tagOf(const QObject* o) { return o ? o->property("tag").toLongLong() : -1; }

void setTag(QObject* o, qint64 tag) { o->setProperty("tag", tag); }

} // namespace

QColor BackdropSwatches::colorOf(const QString& text) {
    QColor c = PixelMagic::colorFromHex(text, 1);
    return c.isValid() ? c : QColor::fromRgbF(0.96f, 0.28f, 0.14f, 1);
}

BackdropSwatches::BackdropSwatches(Document& doc, QWidget* panel)
    : QObject(panel), gradTemplates(BackdropPresets::gradTemplates()),
      solidTemplates(BackdropPresets::solidTemplates()), doc_(doc), panel_(panel) {}

BackdropSwatches::~BackdropSwatches() {
    // The colour panel reports to whoever opened it last; it must not report to a panel that is gone.
    if (QColorDialog* p = colorPanel(); p && p->property("owner").value<QObject*>() == this) {
        QObject::disconnect(p, nullptr, this, nullptr);
        p->setProperty("owner", QVariant());
    }
}

QString BackdropSwatches::swatchTip(const QString& name) {
    QString t = name;
    if (t.startsWith("s-")) t = t.mid(2);
    t.replace('-', ' ');
    if (!t.isEmpty()) t[0] = t[0].toUpper();
    return t;
}

SwatchRows* BackdropSwatches::grid(const QString& name) const {
    if (name == QLatin1String("solids")) return wsSolids;
    if (name == QLatin1String("images")) return wsImages;
    return wsGradients;
}

CtrlRadioImage* BackdropSwatches::makeMoreButton(void (BackdropSwatches::*action)(QAbstractButton*)) {
    auto* b = new CtrlRadioImage(panel_);
    b->setIcon(QIcon(ImageResource::named("16-menu-more")));
    b->setIconSize(QSize(16, 16));
    setTag(b, kMoreTag);
    connect(b, &QAbstractButton::clicked, this, [this, b, action] { (this->*action)(b); });
    return b;
}

void BackdropSwatches::buildSwatches() {
    Settings& s = Settings::shared();

    boxCustomGrad = new QWidget(panel_);
    auto* box = new QHBoxLayout(boxCustomGrad);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    btnGradFrom = new QPushButton(boxCustomGrad);
    btnGradTo = new QPushButton(boxCustomGrad);
    btnCustomGradOk = new QPushButton(tr("Done"), boxCustomGrad);
    btnGradFrom->setToolTip(tr("Top colour of your gradient"));
    btnGradTo->setToolTip(tr("Bottom colour of your gradient"));
    btnCustomGradOk->setToolTip(tr("Close the gradient editor"));
    for (QPushButton* well : {btnGradFrom, btnGradTo}) {
        well->setFixedSize(36, 22);
        well->setFocusPolicy(Qt::NoFocus);
        box->addWidget(well);
    }
    box->addStretch(1);
    box->addWidget(btnCustomGradOk);
    connect(btnGradFrom, &QPushButton::clicked, this, &BackdropSwatches::clickGradFrom);
    connect(btnGradTo, &QPushButton::clicked, this, &BackdropSwatches::clickGradTo);
    connect(btnCustomGradOk, &QPushButton::clicked, this, &BackdropSwatches::clickCustomGradOk);
    paintWells();
    boxCustomGrad->hide();

    wsGradients = new SwatchRows(panel_);
    wsGradients->setMetrics(37, kGradHeight, 7);
    for (QJsonObject& preset : gradTemplates) {
        auto* b = new CtrlRadioImage(wsGradients);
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
        const qint64 tag = wsGradients->swatches().size();
        setTag(b, tag);
        connect(b, &QAbstractButton::clicked, this, [this, b] { onGradientClick(b); });
        wsGradients->addSwatch(b);
        preset.insert("tag", tag);
    }
    CtrlRadioImage* moreGrad = makeMoreButton(&BackdropSwatches::onGradientClick);
    moreGrad->setToolTip(tr("Make your own gradient"));
    wsGradients->addSwatch(moreGrad);

    wsSolids = new SwatchRows(panel_);
    wsSolids->setMetrics(30, 30, 8);
    for (QJsonObject& preset : solidTemplates) {
        auto* b = new CtrlRadioImage(wsSolids);
        const QString name = preset.value("name").toString();
        b->backgroundColor = colorOf(preset.value("colors").toString());
        if (name.contains("custom")) {
            b->backgroundColor = colorOf(s.customBackdropColor());
            customColorSwatch = b;
            b->setToolTip(tr("Your colour"));
        } else {
            b->setToolTip(swatchTip(name));
        }
        const qint64 tag = wsSolids->swatches().size();
        setTag(b, tag);
        connect(b, &QAbstractButton::clicked, this, [this, b] { onSolidClick(b); });
        wsSolids->addSwatch(b);
        preset.insert("tag", tag);
    }
    CtrlRadioImage* moreSolid = makeMoreButton(&BackdropSwatches::onSolidClick);
    moreSolid->setToolTip(tr("Pick your own colour"));
    wsSolids->addSwatch(moreSolid);

    wsImages = new SwatchRows(panel_);
    wsImages->setMetrics(57, 38, 10);
}

bool BackdropSwatches::isCurrentTemplate(const QJsonObject& preset) const {
    const QJsonValue v = preset.value("name");
    if (!v.isString()) return false;
    const QString name = v.toString(), current = doc_.backdrop.c.name;
    return name == current || (name.contains("custom") && current.contains("custom"));
}

void BackdropSwatches::fillSwatches() {
    const Backdrop::Config& c = doc_.backdrop.c;
    QString tab;
    if (tabLabel) {
        tab = tabLabel().toLower();
    } else {
        tab = c.mode == "mesh" || c.mode == "gradient"   ? QStringLiteral("gradient")
              : c.mode == "wallpaper" || c.mode == "image" ? QStringLiteral("image")
                                                           : QStringLiteral("solid");
    }
    const auto show = [this](QWidget* shown) {
        for (QWidget* g : {groupSolid, groupColormix, groupImage})
            if (g) g->setVisible(g == shown);
    };
    const auto markFirst = [this](const QList<QJsonObject>& presets, const QString& gridName) {
        for (const QJsonObject& p : presets) {
            if (!isCurrentTemplate(p)) continue;
            const QJsonValue tag = p.value("tag");
            if (tag.isDouble()) selectSwatch(gridName, tag.toInteger(), false);
            return;
        }
    };
    if (tab.contains("solid")) {
        show(groupSolid);
        markFirst(solidTemplates, "solids");
    } else if (tab.contains("image")) {
        show(groupImage);
        for (int i = 0; i < imageLib.size(); ++i)
            if (imageLib[i] == c.filepath) selectSwatch("images", i, false);
    } else {
        show(groupColormix);
        markFirst(gradTemplates, "gradients");
    }
    if (btnRandomize) {
        const QString type = gradientTypeTitle ? gradientTypeTitle().toLower() : QStringLiteral("mesh");
        btnRandomize->setEnabled(type.contains("mesh"));
    }
}

void BackdropSwatches::selectSwatch(const QString& name, qint64 tag, bool ignoreTag, QAbstractButton* swatch) {
    SwatchRows* g = grid(name);
    if (!g) return;
    for (QObject* child : g->children()) {
        auto* b = qobject_cast<CtrlRadioImage*>(child);
        if (!b) continue;
        b->setChecked((!ignoreTag && tagOf(b) == tag) || (swatch && b == swatch));
        b->update();
    }
}
