/*
 * Connects the backdrop's configuration in the session's document with the panel's controls, in
 * both directions. A control's handler writes the configuration, has the backdrop rebuilt, refits
 * the canvas where the frame's size may change, and records an undo step; refreshControls carries
 * the configuration back to the controls. Sliders run on scales of their own, so each value passes
 * through a pair of conversions. Swatches are marked by whoever answers swatchesNeedFilling, and
 * pictures are left to BackdropImages. Refits caused by resizing are queued and merged, while
 * those caused by a control run at once.
 */
#include "editor/BackdropViewController.h"

#include "core/Telemetry.h"
#include "document/Document.h"
#include "editor/BackdropImages.h"
#include "editor/EditorSession.h"
#include "ui/CtrlFineSlider.h"
#include "ui/CtrlTooltippedSegments.h"
#include "ui/CtrlWrappedStack.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Halves away from zero.
double roundAway(double v) {
    return std::round(v);
}

// Property name under which build() puts the aspect's id on its menu action.
const char* const kAspectId = "aspectId";

} // namespace

// build() comes before refreshControls(), which uses the controls without null checks, and before
// the timer, whose context is the images object made there. If that object goes within the half
// second, the call is dropped.
BackdropViewController::BackdropViewController(EditorSession& session, QWidget* parent)
    : CtrlHelper(parent), session_(session) {
    // Clicking the canvas must not close it: the user drags a slider and looks at the result.
    transient = false;
    removeMonitor();
    jump = 0.06;
    build();
    refreshControls();
    // The panel covers the editor's right side: a window that grows or shrinks changes the canvas's room.
    if (parent) parent->installEventFilter(this);
    // The saved pictures are listed a moment after the panel is made, off the GUI thread.
    QTimer::singleShot(500, images, [this] { images->scanAndLoadCustomImages(); });
}

bool BackdropViewController::loadNewFile(const QString& file, const QString& method) {
    return images->loadNewFile(file, method);
}

// The "reset" entry must stay first: refreshControls checks the menu's action 0 when there is no
// ratio. The ids go to Backdrop::setAspect through pickAspect, while titles and tips are only
// shown. The list is built on first use, so its texts are translated once.
const QList<BackdropViewController::AspectPreset>& BackdropViewController::aspectPresets() {
    static const QList<AspectPreset> presets{
        {"reset", tr("Reset"), tr("No aspect: the frame follows the padding")},
        {"youtube", tr("YouTube"), tr("16:9, at least 1280 pixels wide")},
        {"twitter", tr("Twitter"), tr("16:9, at least 1200 pixels wide")},
        {"facebook", tr("Facebook"), tr("1.91:1, at least 1200 pixels wide")},
        {"linkedin", tr("LinkedIn"), tr("1.91:1, at least 1200 pixels wide")},
        {"pinterest", tr("Pinterest"), tr("2:3, at least 1000 pixels wide")},
        {"16:9", "16:9", tr("Widescreen")},
        {"3:2", "3:2", tr("Landscape photo")},
        {"4:3", "4:3", tr("Landscape")},
        {"1:1", "1:1", tr("Square")},
        {"3:4", "3:4", tr("Portrait")},
        {"9:16", "9:16", tr("Tall, for phones")},
    };
    return presets;
}

// "0", the id for no aspect, shows as three bullets, and the share sizes get two letters. An id
// outside the table, such as "16:9", is its own label.
QString BackdropViewController::aspectLabel(const QString& id) {
    static const QHash<QString, QString> shortNames{{"0", QString(3, QChar(0x2022))},
                                                    {"facebook", "Fb"},
                                                    {"twitter", "Tw"},
                                                    {"linkedin", "Ln"},
                                                    {"pinterest", "Pi"},
                                                    {"youtube", "Yt"}};
    return shortNames.value(id, id);
}

// The square root gives small paddings more of the slider's travel: padding 50 sits at 10, and the
// slider's end at 30 means 450. A negative padding counts as 0, as the root would otherwise be
// NaN.
double BackdropViewController::paddingToSlider(double padding) {
    return std::sqrt(2 * std::max(padding, 0.0));
}

// Inverse of paddingToSlider, rounded to whole units: 7.3 gives 26.645 and so 27. Converting 27
// back gives about 7.35, so a refresh can shift the handle slightly.
double BackdropViewController::sliderToPadding(double v) {
    return roundAway(v * v / 2);
}

// An inset of 45 sits at 9, since 1.8 times 45 is 81.
double BackdropViewController::insetToSlider(double inset) {
    // An automatic (negative) inset sits at the slider's zero.
    return inset >= 0 ? std::sqrt(1.8 * inset) : 0;
}

// Inverse of insetToSlider: 9 gives 81 / 1.8 = 45, and the slider's end at 20 gives 222.
double BackdropViewController::sliderToInset(double v) {
    return roundAway(v * v / 1.8);
}

// The scale is shifted by two: a blur of 12 sits at 10, and 2 or less sits at zero.
double BackdropViewController::blurToSlider(double blur) {
    return std::max(blur - 2, 0.0);
}

// Runs once, from the constructor, and makes every control before refreshControls first uses them.
// The column holds the tabs, the three groups of which refreshControls shows one, the frame's
// sliders and the buttons.
void BackdropViewController::build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);
    // The panel follows its layout's size hint, so it grows and shrinks as groups are shown and
    // hidden.
    col->setSizeConstraint(QLayout::SetFixedSize);

    tabMode = new CtrlTooltippedSegments(this);
    tabMode->setSegments({tr("Solid"), tr("Gradient"), tr("Image")});
    tabMode->setSegmentToolTip(0, tr("A solid colour behind the screenshot"));
    tabMode->setSegmentToolTip(1, tr("A gradient or a mesh of colours"));
    tabMode->setSegmentToolTip(2, tr("A picture: the desktop's or your own"));
    tabMode->tooltipCallback = [this](const QString& text, int) {
        // An empty text would make QToolTip hide the current tip, so only a real one is passed on.
        if (!text.isEmpty()) QToolTip::showText(QCursor::pos(), text, tabMode);
    };
    tabMode->tooltipCallbackHide = [] { QToolTip::hideText(); };
    col->addWidget(tabMode);
    connect(tabMode, &CtrlTooltippedSegments::segmentClicked, this, [this](int i) { tabPickMode(i); });

    // The three swatch grids share one cell size.
    const auto swatchGrid = [](QWidget* parent) {
        auto* grid = new CtrlWrappedStack(parent);
        grid->subWidth = 37;
        grid->subHeight = 36;
        grid->gap = 7;
        return grid;
    };

    // Solid colours.
    groupSolid = new QWidget(this);
    {
        auto* box = new QVBoxLayout(groupSolid);
        box->setContentsMargins(0, 0, 0, 0);
        wsSolids = swatchGrid(groupSolid);
        box->addWidget(wsSolids);
    }
    col->addWidget(groupSolid);

    // Gradients and meshes.
    groupColormix = new QWidget(this);
    {
        auto* box = new QVBoxLayout(groupColormix);
        box->setContentsMargins(0, 0, 0, 0);
        auto* row = new QHBoxLayout;
        ddlGradientType = new QComboBox(groupColormix);
        // The order matters: refreshControls selects these by index, 0 for mesh, 1 vertical, 2
        // diagonal, 3 radial. The id travels as item data, so pickGradientType does not depend on
        // the translated title.
        const struct {
            const char* id;
            QString title;
        } types[] = {{"mesh", tr("Mesh")}, {"vertical", tr("Vertical")}, {"diagonal", tr("Diagonal")},
                     {"radial", tr("Radial")}};
        for (const auto& t : types)
            ddlGradientType->addItem(t.title, QString::fromLatin1(t.id));
        ddlGradientType->setToolTip(tr("How the colours run: a mesh, or a vertical, diagonal or radial gradient"));
        row->addWidget(ddlGradientType, 1);
        btnRandomize = new QPushButton(tr("Randomize"), groupColormix);
        btnRandomize->setToolTip(tr("A new pattern for the mesh (')"));
        row->addWidget(btnRandomize);
        btnReverse = new QPushButton(tr("Reverse"), groupColormix);
        btnReverse->setToolTip(tr("Run the colours the other way"));
        row->addWidget(btnReverse);
        box->addLayout(row);
        wsGradients = swatchGrid(groupColormix);
        box->addWidget(wsGradients);
        boxCustomGrad = new QGroupBox(tr("Custom gradient"), groupColormix);
        {
            auto* wells = new QHBoxLayout(boxCustomGrad);
            btnGradFrom = new QPushButton(tr("From"), boxCustomGrad);
            btnGradFrom->setToolTip(tr("The gradient's first colour"));
            btnGradTo = new QPushButton(tr("To"), boxCustomGrad);
            btnGradTo->setToolTip(tr("The gradient's last colour"));
            wells->addWidget(btnGradFrom);
            wells->addWidget(btnGradTo);
        }
        boxCustomGrad->hide(); // opened by the custom gradient's swatch
        box->addWidget(boxCustomGrad);
    }
    col->addWidget(groupColormix);
    // activated reports only a choice by the user; an index set from code does not come through
    // here.
    connect(ddlGradientType, &QComboBox::activated, this, [this](int i) { pickGradientType(i); });
    connect(btnRandomize, &QPushButton::clicked, this, [this] { clickRandomize(); });
    connect(btnReverse, &QPushButton::clicked, this, [this] { clickReverse(); });

    // Pictures.
    groupImage = new QWidget(this);
    auto* imageBox = new QVBoxLayout(groupImage);
    imageBox->setContentsMargins(0, 0, 0, 0);
    wsImages = swatchGrid(groupImage);
    imageBox->addWidget(wsImages);
    // Made after the picture grid, which it is given, and before the constructor starts its timer
    // on it.
    images = new BackdropImages(session_.doc, wsImages, imageLib, this);
    connect(images, &BackdropImages::backdropChanged, this, [this] { refreshControls(); });
    col->addWidget(groupImage);

    // The frame.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    int row = 0;
    // Adds a label and a slider as one row, with the same tip on both, and sends movedTo to the
    // handler. The maximum is on the slider's scale, not in the configuration's units: 30 for
    // padding stands for 450.
    const auto addSlider = [&](QGridLayout* into, int at, const QString& label, const QString& tip, double max,
                               void (BackdropViewController::*handler)(double)) {
        auto* l = new QLabel(label, this);
        auto* s = new CtrlFineSlider(0, max, this);
        s->setMinimumWidth(160);
        l->setToolTip(tip);
        s->setToolTip(tip);
        into->addWidget(l, at, 0);
        into->addWidget(s, at, 1);
        connect(s, &CtrlFineSlider::movedTo, this, [this, handler](double v) { (this->*handler)(v); });
        return s;
    };
    auto* aspectLabelText = new QLabel(tr("Aspect"), this);
    ddlAspect = new QPushButton(this);
    aspectMenu = new QMenu(ddlAspect);
    // The group is exclusive, so checking one aspect unchecks the one before.
    auto* aspects = new QActionGroup(aspectMenu);
    for (const AspectPreset& p : aspectPresets()) {
        QAction* a = aspectMenu->addAction(p.title);
        a->setData(p.id);
        a->setToolTip(p.tip);
        a->setCheckable(true);
        a->setProperty(kAspectId, p.id);
        aspects->addAction(a);
    }
    aspectMenu->setToolTipsVisible(true);
    ddlAspect->setMenu(aspectMenu);
    const QString aspectTip = tr("The frame's shape: a share size or a ratio");
    ddlAspect->setToolTip(aspectTip);
    aspectLabelText->setToolTip(aspectTip);
    grid->addWidget(aspectLabelText, row, 0);
    grid->addWidget(ddlAspect, row++, 1, Qt::AlignLeft);
    // The id comes from the action's data, so titles can be translated freely.
    connect(aspectMenu, &QMenu::triggered, this, [this](QAction* a) { pickAspect(a->data().toString()); });

    sliderPadding = addSlider(grid, row++, tr("Padding"), tr("Space around the screenshot"), 30,
                              &BackdropViewController::slidePadding);
    sliderShadow = addSlider(grid, row++, tr("Shadow"), tr("Strength of the shadow under the screenshot ([ and ])"),
                             20, &BackdropViewController::slideShadow);
    sliderInset = addSlider(grid, row++, tr("Inset"), tr("Space between the screenshot and its canvas"), 20,
                            &BackdropViewController::slideInset);
    sliderOuterRadius = addSlider(grid, row++, tr("Outer radius"), tr("Rounding of the frame's corners"), 25,
                                  &BackdropViewController::slideOuterRadius);
    sliderInnerRadius = addSlider(grid, row++, tr("Inner radius"), tr("Rounding of the screenshot's corners"), 25,
                                  &BackdropViewController::slideInnerRadius);
    // Only a picture has a blur: its row shows with the image kind.
    sliderBlur = addSlider(grid, row, tr("Blur"), tr("How much the picture is blurred"), 20,
                           &BackdropViewController::slideBlur);
    // addSlider returns only the slider, so the label is fetched from the grid. The row number is
    // advanced here, not in the call above, because it is still needed for the lookup.
    labelBlur_ = qobject_cast<QLabel*>(grid->itemAtPosition(row++, 0)->widget());
    col->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    btnAutocrop = new QPushButton(tr("Auto-crop"), this);
    btnAutocrop->setToolTip(tr("Crop the screenshot to its content and give it a fixed margin"));
    btnReset = new QPushButton(tr("Reset"), this);
    btnReset->setToolTip(tr("Switch the backdrop off"));
    btnOk = new QPushButton(tr("OK"), this);
    btnOk->setToolTip(tr("Close the panel and keep the backdrop"));
    btnOk->setDefault(true);
    buttons->addWidget(btnAutocrop);
    buttons->addStretch();
    buttons->addWidget(btnReset);
    buttons->addWidget(btnOk);
    col->addLayout(buttons);
    connect(btnAutocrop, &QPushButton::clicked, this, [this] { clickAutocrop(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { clickReset(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { clickOk(); });

    // Keys stay with the canvas (its shortcuts, Escape); the panel is worked with the pointer.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->focusPolicy() != Qt::NoFocus) w->setFocusPolicy(Qt::NoFocus);
}

// The backdrop may have changed while the panel was hidden, so the controls are read anew; the
// canvas also has less room now that the panel covers part of the window.
void BackdropViewController::showEvent(QShowEvent* event) {
    CtrlHelper::showEvent(event);
    refreshControls();
    refitSoon();
}

// Switching tabs can change the panel's own size, and with it the room left for the canvas.
void BackdropViewController::resizeEvent(QResizeEvent* event) {
    CtrlHelper::resizeEvent(event);
    refitSoon();
}

// Only watches the parent's resizing; the event goes on to the base class and is not swallowed
// here.
bool BackdropViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) refitSoon();
    return CtrlHelper::eventFilter(watched, event);
}

void BackdropViewController::refitSoon() {
    // After the window has taken its new size (the editor keeps the canvas's centre first), once for a
    // burst of resizes.
    if (refitPending_) return;
    // Set before queuing and cleared as the queued call starts, so further resizes join the
    // waiting call, while one caused by the refit itself can queue the next.
    refitPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refitPending_ = false;
            // Checked when the call runs, not when it was queued: the panel may have been hidden
            // or the backdrop switched off in between.
            if (isVisible() && session_.doc.backdrop.c.isOn == 1) refitNow();
        },
        Qt::QueuedConnection);
}

// The slider is usable only with some padding or a fixed ratio. Code that changes either value has
// to call this again, as slidePadding and pickAspect do.
void BackdropViewController::enableInnerRadius() {
    const Backdrop::Config& c = session_.doc.backdrop.c;
    sliderInnerRadius->setEnabled(c.padding > 0 || c.ratio > 0);
}

// Reads the whole configuration into the controls without changing it. Call it after anything that
// alters the backdrop other than through a control that already shows the new value.
void BackdropViewController::refreshControls() {
    const Backdrop::Config& c = session_.doc.backdrop.c;
    sliderPadding->setValueF(paddingToSlider(c.padding));
    sliderShadow->setValueF(shadowToSlider(c.shadowIntensity));
    sliderInset->setValueF(insetToSlider(c.inset));
    sliderOuterRadius->setValueF(radiusToSlider(c.outerRadius));
    sliderInnerRadius->setValueF(radiusToSlider(c.innerRadius));
    sliderBlur->setValueF(blurToSlider(c.blur));
    enableInnerRadius();
    if (c.ratio == 0) {
        // Action 0 is the "reset" entry; value(0) gives null instead of failing if the menu is
        // empty.
        if (QAction* none = aspectMenu->actions().value(0)) none->setChecked(true);
        ddlAspect->setText(aspectLabel("0"));
    }
    // Mesh and gradient belong to the second tab, wallpaper and image to the third; any other
    // mode, "flat" included, falls to the first.
    const int segment = c.mode == "mesh" || c.mode == "gradient" ? 1 : c.mode == "wallpaper" || c.mode == "image" ? 2 : 0;
    tabMode->setSelectedSegment(segment);
    groupSolid->setVisible(segment == 0);
    groupColormix->setVisible(segment == 1);
    groupImage->setVisible(segment == 2);
    sliderBlur->setVisible(segment == 2);
    labelBlur_->setVisible(segment == 2);
    // The type is recognised by its start point, compared as text, so these strings must match
    // those written by pickGradientType to the letter. With "0.0,1.0" the result is 2, diagonal. A
    // start point not listed here leaves 0.
    int type = 0;
    if (c.mode == "gradient") {
        if (c.gradStart == "0.5,1.0")
            type = 1;
        else if (c.gradStart == "0.0,1.0")
            type = 2;
        else if (c.gradStart == "0.5,1.1")
            type = 3;
    }
    {
        const QSignalBlocker block(ddlGradientType);
        // Blocked because this only shows the state; it is no choice by the user.
        ddlGradientType->setCurrentIndex(type);
    }
    btnRandomize->setEnabled(c.mode == "mesh");
    // Emitted after the tab and the gradient type are set, because fillSwatches reads both.
    Q_EMIT swatchesNeedFilling();
    // Lays out at once instead of on a later event, so the panel's size already fits the group now
    // shown.
    if (layout()) layout()->activate();
}

// The canvas is fitted before it is painted, so the repaint shows the new fit.
void BackdropViewController::refitNow() {
    session_.refitCanvas(true);
    session_.repaintNow(false);
}

void BackdropViewController::sliderEvent(const QString& name, double value) {
    Telemetry::shared().eventDedup(name, {{"method", "slider"}, {"value", value}});
}

void BackdropViewController::recordDebounced() {
    session_.doc.undo.recordDebounced();
}

// Shared path of all sliders: the field is chosen by a member pointer and gets a value already
// converted to the configuration's units. beforeRebuild runs between storing the value and setup,
// so it sees the new value and the rebuild sees its result. A slider at 10 for padding stores 50,
// rebuilds, refits and then records. The record is debounced because a drag calls this for many
// values in a row.
void BackdropViewController::slide(double Backdrop::Config::*field, double value, const QString& event,
                                   Refit refit, const std::function<void()>& beforeRebuild) {
    Backdrop& b = session_.doc.backdrop;
    b.c.*field = value;
    if (beforeRebuild) beforeRebuild();
    b.setup(true);
    if (refit == Refit::Yes) refitNow();
    sliderEvent(event, value);
    recordDebounced();
}

void BackdropViewController::slidePadding(double v) {
    slide(&Backdrop::Config::padding, sliderToPadding(v), "backdrop:padding", Refit::Yes);
    // Follows the stored value: leaving or reaching zero padding switches the inner radius slider,
    // unless a ratio keeps it enabled.
    enableInnerRadius();
}

// No refit here or for the two radii: they change how the frame is drawn, not the room it takes.
void BackdropViewController::slideShadow(double v) {
    slide(&Backdrop::Config::shadowIntensity, sliderToShadow(v), "backdrop:shadow", Refit::No);
}

void BackdropViewController::slideInset(double v) {
    // The slider's zero keeps an automatic inset automatic.
    if (session_.doc.backdrop.c.inset <= 0 && v == 0) return;
    slide(&Backdrop::Config::inset, sliderToInset(v), "backdrop:inset", Refit::Yes);
}

void BackdropViewController::slideOuterRadius(double v) {
    slide(&Backdrop::Config::outerRadius, sliderToRadius(v), "backdrop:outer-radius", Refit::No);
}

void BackdropViewController::slideInnerRadius(double v) {
    slide(&Backdrop::Config::innerRadius, sliderToRadius(v), "backdrop:inner-radius", Refit::No);
}

void BackdropViewController::slideBlur(double v) {
    Backdrop& b = session_.doc.backdrop;
    // Only a picture is blurred: drawing one would turn a colour backdrop into the desktop picture.
    slide(&Backdrop::Config::blur, sliderToBlur(v), "backdrop:blur", Refit::No, [&b] {
        // The picture is redrawn after the new blur is stored and before setup. Capturing b by
        // reference is fine since slide calls this before it returns.
        if (b.c.mode == "image") b.background.drawImage();
    });
}

// A tab switch applies the first swatch of its grid for solids and gradients, so the backdrop gets
// a whole preset and not just a new mode. Pictures keep the last file instead.
void BackdropViewController::tabPickMode(int segment) {
    Backdrop& b = session_.doc.backdrop;
    const auto clickFirst = [](CtrlWrappedStack* grid) {
        // value(0) and the cast both give null when there is nothing to click. click() runs the
        // swatch's handler before it returns, so the code below already works on the applied
        // preset.
        auto* first = qobject_cast<QAbstractButton*>(grid->subviews().value(0));
        if (first) first->click();
        return first != nullptr;
    };
    if (segment == 0) {
        if (!clickFirst(wsSolids)) b.c.mode = "flat";
    } else if (segment == 2) {
        b.c.mode = "image";
        // With no file chosen yet the name "wallpaper" is passed instead.
        b.background.setImage(b.c.filepath.isEmpty() ? QStringLiteral("wallpaper") : b.c.filepath);
    } else {
        // Set before the click, so the mode follows the type box even if the grid is empty.
        b.c.mode = ddlGradientType->currentData().toString() == "mesh" ? "mesh" : "gradient";
        clickFirst(wsGradients);
    }
    // Done for each tab: rebuild, show the result in the controls, then record, so the undo step
    // holds the finished state.
    b.setup(false);
    refreshControls();
    session_.doc.undo.record("");
}

// Each type but mesh is stored as start and end points in text form. Vertical keeps x at 0.5 and
// runs y from 1.0 to 0.0; diagonal runs both. Mesh sets the mode alone and leaves the points of
// the last gradient in place.
void BackdropViewController::pickGradientType(int index) {
    Backdrop::Config& c = session_.doc.backdrop.c;
    const QString id = ddlGradientType->itemData(index).toString();
    if (id == "mesh") {
        c.mode = "mesh";
    } else if (id == "vertical") {
        c.mode = "gradient";
        c.gradType = "linear";
        c.gradStart = "0.5,1.0";
        c.gradEnd = "0.5,0.0";
    } else if (id == "diagonal") {
        c.mode = "gradient";
        c.gradType = "linear";
        c.gradStart = "0.0,1.0";
        c.gradEnd = "1.0,0.0";
    } else if (id == "radial") {
        c.mode = "gradient";
        c.gradType = "radial";
        // The 1.1 also sets radial apart from vertical, whose start is "0.5,1.0"; refreshControls
        // tells the two apart by this text.
        c.gradStart = "0.5,1.1";
        c.gradEnd = "-0.45,-0.15";
    }
    btnRandomize->setEnabled(id == "mesh");
    session_.doc.backdrop.setup(false);
    Telemetry::shared().eventDedup("backdrop:gradient-type", {{"method", "ddl"}, {"value", id}});
    session_.doc.undo.record("");
}

// The menu's "reset" becomes "0", the name for no aspect that aspectLabel also knows. The button's
// text is set here, because refreshControls touches it only when the ratio is 0.
void BackdropViewController::pickAspect(const QString& id) {
    Backdrop& b = session_.doc.backdrop;
    const QString name = id == "reset" ? QStringLiteral("0") : id;
    b.setAspect(name);
    ddlAspect->setText(aspectLabel(name));
    enableInnerRadius();
    Telemetry::shared().eventDedup("backdrop:aspect", {{"method", "ddl"}, {"value", name}});
    session_.doc.undo.record("");
    refitNow();
}

// smartAdjust changes the configuration behind the controls' back, so they are refreshed before
// the step is recorded and the canvas refitted.
void BackdropViewController::clickAutocrop() {
    Backdrop& b = session_.doc.backdrop;
    b.smartAdjust();
    refreshControls();
    session_.status.updateInfoLabels();
    Telemetry::shared().eventDedup("backdrop:autocrop", {{"method", "button"}});
    session_.doc.undo.record("");
    refitNow();
}

void BackdropViewController::clickRandomize() {
    session_.doc.backdrop.randomize("button");
    session_.doc.undo.record("");
}

void BackdropViewController::clickReverse() {
    session_.doc.backdrop.reverseColors();
    Telemetry::shared().eventDedup("backdrop:reverse", {{"method", "button"}});
    session_.doc.undo.record("");
}

// The colour panel is a window of its own and would stay open when this one hides, hence the
// request to close it.
void BackdropViewController::clickOk() {
    hide();
    Q_EMIT colorPanelCloseRequested();
    Telemetry::shared().event("backdrop:ok", {{"method", "button"}});
    session_.doc.undo.record("");
}

// The session is told after the backdrop is reset, so that it finds the new state. refitNow is
// called directly, because a queued refit would find the panel hidden and do nothing. The undo
// step comes last, which makes the reset itself undoable.
void BackdropViewController::clickReset() {
    session_.doc.backdrop.reset();
    session_.backdropRestored();
    refitNow();
    hide();
    Q_EMIT colorPanelCloseRequested();
    Telemetry::shared().event("backdrop:reset", {{"method", "button"}});
    session_.doc.undo.record("");
}
