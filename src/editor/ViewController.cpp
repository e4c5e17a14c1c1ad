/*
 * Stacks the canvas, the intro page and the floating panels in one view and turns their controls
 * into calls on the session. The constructor builds the canvas first and the panels after it, then
 * connects to every panel found. Sizes are set by hand in resizeEvent, since no layout manages the
 * top level. The resize panel keeps its two fields and its preset segments in step, measuring them
 * against the canvas with its backdrop, and emits a request only after the size has been checked.
 * An application-wide filter closes the ruler help on unrelated keys.
 */
#include "editor/ViewController.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Str.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Document.h"
#include "editor/BackdropViewController.h"
#include "editor/EditorSession.h"
#include "editor/OptionsBar.h"
#include "editor/ShotView.h"
#include "platform/LaunchAtLogin.h"
#include "ui/CtrlHelper.h"
#include "ui/CtrlTooltippedSegments.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double roundAway(double v) {
    return std::round(v);
}

qint64 digits(const QString& text) {
    return Str::digitsOnly(text);
}


void notifyError(const QString& title, const QString& message) {
    Notifier::shared().show(title, message, std::nullopt, QString(), true, 5);
    QApplication::beep();
}

} // namespace

ViewController::ViewController(EditorSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    // Created first because later siblings stack above earlier ones; the intro and the panels must
    // lie over the canvas.
    shotView = new ShotView(session, this);
    buildIntro();
    buildHelpers();
    // The backdrop panel has to exist before the loop below, which connects only the panels it
    // finds at that moment.
    embedBackdropController();
    // While the pointer is over a panel the canvas leaves the cursor alone.
    for (CtrlHelper* h : findChildren<CtrlHelper*>())
        connect(h, &CtrlHelper::pointerInside, this,
                [this](bool inside) { session_.status.cursorUpdating = !inside; });
    // A tool chosen by key or menu leaves the ruler too.
    connect(&session_.status, &EditorStatus::selectTool, this, [this] { ctrlHelperHelp->hide(); });
    // Key events go to whichever widget has the focus, so the filter sits on the application and
    // eventFilter narrows them to this window.
    qApp->installEventFilter(this);
}

ViewController::~ViewController() {
    // Taken off first, so that no event reaches eventFilter once teardown has begun.
    qApp->removeEventFilter(this);
}

// Only watches: each path returns false, so the key still reaches its target whether or not the
// help was closed.
bool ViewController::eventFilter(QObject* watched, QEvent* event) {
    // Menu shortcuts (undo, redo) are seen as the override request before their key press.
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) ||
        ctrlHelperHelp->isHidden())
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Keys also pass through objects that are not widgets, and through other windows of the
    // application; neither concerns this ruler.
    if (!w || w->window() != window()) return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    // Modifiers arrive as key presses of their own, so holding one together with an arrow must not
    // close the help.
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        break; // measuring, as the help says
    default:
        ctrlHelperHelp->hide();
    }
    return false;
}

void ViewController::buildIntro() {
    introView = new QWidget(this);
    introView->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(introView);
    layout->addStretch();
    auto* title = new QLabel(tr("Take a screenshot to start editing"), introView);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    btnStartup = new QPushButton(tr("Launch at Login"), introView);
    btnSetupHotkeys = new QPushButton(tr("Set Up Keyboard Shortcuts"), introView);
    for (QPushButton* b : {btnStartup, btnSetupHotkeys})
        layout->addWidget(b, 0, Qt::AlignCenter);
    layout->addStretch();
    // Each button is offered only while its step is still to be done.
    btnStartup->setHidden(LaunchAtLogin::isEnabled());
    btnSetupHotkeys->setHidden(Settings::shared().everVisitedHotkeys());
    connect(btnStartup, &QPushButton::clicked, this, [this] {
        QString why;
        if (!LaunchAtLogin::setEnabled(true, &why))
            Notifier::shared().show("Launch at Login failed", why, std::nullopt, QString(), true);
        // Hidden at once whatever the result; the delayed check below decides whether it comes
        // back.
        btnStartup->hide();
        Telemetry::shared().event("setting-autostart",
                                  {{"method", "welcome:button"}, {"setting", LaunchAtLogin::isEnabled()}});
        // The state is read again after 100 ms. If launching at login is still off, the failure is
        // logged and the button reappears. With this view as context, the call is dropped if the
        // view is gone by then.
        QTimer::singleShot(100, this, [this] {
            if (!LaunchAtLogin::isEnabled()) Telemetry::shared().oops("runAtStartup(_:)", "Launch At Login failed");
            btnStartup->setHidden(LaunchAtLogin::isEnabled());
        });
    });
}

void ViewController::buildHelpers() {
    // Holds the options bar. It is absent from the lists in isAnyHelperVisible and hideHelpers, so
    // closing the helpers leaves it alone.
    svEditor = new CtrlHelper(this);
    svEditor->transient = false;
    svEditor->removeMonitor();
    svEditor->hideNow();
    optionsBar = new OptionsBar(session_, svEditor);
    connect(&session_.status, &EditorStatus::updateToolOptions, optionsBar,
            [this](const QString& type) { optionsBar->updateToolOptions(type); });

    ctrlHelperZoom = new CtrlHelper(this);
    {
        auto* row = new QHBoxLayout(ctrlHelperZoom);
        auto* out = new QPushButton("−", ctrlHelperZoom);
        labelZoom = new QLabel(ctrlHelperZoom);
        auto* in = new QPushButton("+", ctrlHelperZoom);
        auto* hundred = new QPushButton("100%", ctrlHelperZoom);
        for (QWidget* w : std::initializer_list<QWidget*>{out, labelZoom, in, hundred})
            row->addWidget(w);
        // A clicked button must not keep the keyboard: Space (pan) would press it again.
        for (QWidget* w : std::initializer_list<QWidget*>{out, in, hundred})
            w->setFocusPolicy(Qt::NoFocus);
        connect(out, &QPushButton::clicked, this, [this] { clickZoomOut(); });
        connect(in, &QPushButton::clicked, this, [this] { clickZoomIn(); });
        connect(hundred, &QPushButton::clicked, this, [this] { clickZoomPercentage(); });
    }

    ctrlHelperPixels = new CtrlHelper(this);
    {
        auto* col = new QVBoxLayout(ctrlHelperPixels);
        swPixelsPoints = new QCheckBox(tr("Points"), ctrlHelperPixels);
        col->addWidget(swPixelsPoints);
        auto* fields = new QHBoxLayout();
        txtWidth = new QLineEdit(ctrlHelperPixels);
        txtHeight = new QLineEdit(ctrlHelperPixels);
        fields->addWidget(txtWidth);
        fields->addWidget(new QLabel(QString(QChar(0x00D7)), ctrlHelperPixels));
        fields->addWidget(txtHeight);
        col->addLayout(fields);
        scSizes = new CtrlTooltippedSegments(ctrlHelperPixels);
        scSizes->setSegments({"¼", "⅓", "½", "1×", "2×", "4×"});
        col->addWidget(scSizes);
        btnResize = new QPushButton(tr("Resize"), ctrlHelperPixels);
        col->addWidget(btnResize);
        // textEdited comes from typing and not from setText, so when one field rewrites the other
        // the change does not bounce back.
        connect(txtWidth, &QLineEdit::textEdited, this, [this] { syncResizeFields(txtWidth); });
        connect(txtHeight, &QLineEdit::textEdited, this, [this] { syncResizeFields(txtHeight); });
        // Leaving a field or pressing Return replaces its text with the number read from it, so
        // what is shown is what clickResize will read.
        for (QLineEdit* f : {txtWidth, txtHeight})
            connect(f, &QLineEdit::editingFinished, this, [f] { f->setText(QString::number(digits(f->text()))); });
        connect(scSizes, &CtrlTooltippedSegments::segmentClicked, this, [this](int i) { selectSize(i); });
        connect(btnResize, &QPushButton::clicked, this, [this] { clickResize(); });
        // clicked, unlike toggled, stays silent when code sets the box, so showing the current
        // setting does not write it again.
        connect(swPixelsPoints, &QCheckBox::clicked, this, [this] { changeRealPixels(); });
        for (QWidget* w : std::initializer_list<QWidget*>{swPixelsPoints, btnResize})
            w->setFocusPolicy(Qt::NoFocus);
    }

    ctrlHelperColor = new CtrlHelper(this);
    {
        auto* row = new QHBoxLayout(ctrlHelperColor);
        ddlColorFormat = new QComboBox(ctrlHelperColor);
        // Items keep the order of colorFormats(), because changeColorFormat uses the item's index
        // in that same list. The entry's second string is the label.
        for (const QStringList& f : PixelMagic::colorFormats())
            ddlColorFormat->addItem(f.value(1));
        row->addWidget(ddlColorFormat);
        // A choice leaves the keys with the editor: a letter would otherwise pick a notation.
        ddlColorFormat->setFocusPolicy(Qt::NoFocus);
        // activated is emitted for the user's choice only; selecting an item from code does not
        // store a setting.
        connect(ddlColorFormat, &QComboBox::activated, this, [this](int i) { changeColorFormat(i); });
    }

    ctrlHelperHelp = new CtrlHelper(this);
    {
        auto* row = new QHBoxLayout(ctrlHelperHelp);
        row->addWidget(new QLabel(tr("Hold 1 or 2 to measure; arrows adjust"), ctrlHelperHelp));
    }

    ctrlHelperTooltip = new CtrlHelper(this);
    {
        auto* row = new QHBoxLayout(ctrlHelperTooltip);
        labelTooltip = new QLabel(ctrlHelperTooltip);
        labelTooltipKey = new QLabel(ctrlHelperTooltip);
        row->addWidget(labelTooltip);
        row->addWidget(labelTooltipKey);
    }
    // Panels start hidden and sized to their content, so the first placement has a real width to
    // work with.
    for (CtrlHelper* h : {ctrlHelperZoom, ctrlHelperPixels, ctrlHelperColor, ctrlHelperHelp, ctrlHelperTooltip}) {
        h->hideNow();
        h->adjustSize();
    }
    session_.status.refreshColorStrings();
}

void ViewController::embedBackdropController() {
    backdropViewController = new BackdropViewController(session_, this);
    // Two pointers to one object: the first for the panel's own calls, the second for handling it
    // like any other helper.
    backdropView = backdropViewController;
    backdropView->targetOpacity = 0.85;
    backdropView->hideNow();
    backdropView->adjustSize();
    // The canvas fits into what the panel leaves of the view.
    session_.framer.backdropPanel = [this]() -> const QWidget* { return backdropView; };
    // The same call that enlarges the window also shows the panel.
    connect(&session_, &EditorSession::backdropPanelWanted, this, [this] { ensureMinimumWindowSize(); });
    // Undo and redo can switch the backdrop on or off without the panel's controls being touched.
    connect(&session_.doc, &Document::historyRestored, this, [this] { refreshBackdropPanel(); });
}

void ViewController::refreshBackdropPanel() {
    if (!backdropViewController) return;
    if (session_.doc.backdrop.c.isOn != 0) {
        // A closed panel is not opened by a history step; an open one gets its controls refreshed.
        if (backdropView->isVisible()) backdropViewController->refreshControls();
        return;
    }
    backdropView->hide();
    Q_EMIT backdropViewController->colorPanelCloseRequested();
}

void ViewController::placeHelpers() {
    for (CtrlHelper* h : {ctrlHelperZoom, ctrlHelperPixels, ctrlHelperColor, backdropView}) {
        if (!h) continue;
        // The size must be settled before the move, since the x position depends on the width: a
        // panel 200 wide in a view of 1024 goes to 804. These panels share the one corner.
        h->adjustSize();
        h->move(width() - 20 - h->width(), 20);
    }
    ctrlHelperHelp->adjustSize();
    ctrlHelperHelp->move((width() - ctrlHelperHelp->width()) / 2, 20);
    optionsBar->relayout();
}

void ViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    viewDidAppear();
}

void ViewController::viewDidAppear() {
    const double elapsed = timerTake(QStringLiteral("KeyToRenderFullscreen"));
    // Without a positive time there is no measurement to report.
    if (elapsed > 0)
        Telemetry::shared().event("timer", {{"timername", "grab:fullscreen"}, {"timer", elapsed}});
}

void ViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    shotView->setGeometry(rect());
    introView->setGeometry(rect());
    placeHelpers();
}

void ViewController::imgLoaded(const QImage& image) {
    Painter& painter = session_.painter;
    // The painter is attached to the host's root layer with the first image and keeps that parent
    // for later ones.
    if (!painter.parent) painter.parent = shotView->host.rootLayer();
    introView->hide();
    // The loader fits the image into the canvas next: give it the canvas as it is now.
    Framer& f = session_.framer;
    // The ratio comes first because the area below is in device pixels: 800 points at a ratio of
    // 1.5 make 1200.
    f.dpr.set(shotView->devicePixelRatioF());
    f.area = Rect(0, 0, shotView->width() * f.dpr.get(), shotView->height() * f.dpr.get());
    Q_UNUSED(image);
    shotView->update();
}

// --- Tooltip ----------------------------------------------------------------------------------------------

void ViewController::showTooltip(const QString& text, int x) {
    if (text.trimmed().isEmpty()) {
        // A control without a tooltip shows none, not an empty panel.
        ctrlHelperTooltip->hide();
        return;
    }
    // "Crop (C)" splits into "Crop " and "C)". The first part is trimmed, and the bracket lost in
    // the split is put back for the key label. Text without a bracket stays whole.
    QStringList pieces = text.contains('(') ? text.split('(', Qt::SkipEmptyParts) : QStringList{text};
    labelTooltip->setText(pieces.value(0).trimmed());
    int extra = 32;
    if (pieces.size() > 1) {
        labelTooltipKey->setText("(" + pieces[1]);
        labelTooltipKey->show();
        extra = 40;
    } else {
        labelTooltipKey->clear();
        labelTooltipKey->hide();
    }
    // Shown before measuring: isVisible() is false for a label in a hidden panel, so the key's
    // width would be left out of the sum.
    ctrlHelperTooltip->show();
    const int w = labelTooltip->sizeHint().width() + (labelTooltipKey->isVisible() ? labelTooltipKey->sizeHint().width() : 0) + extra;
    // Qt's y runs down: 5 points below the top edge. Centred under the control, but kept inside the view:
    // under a control at the window's edge it would be cut.
    const int left = std::clamp(x - int(roundAway(w / 2.0)), 4, std::max(4, width() - w - 4));
    // In a view 300 wide, a tooltip of 120 centred on x = 290 would start at 230; the limit of 300
    // - 120 - 4 moves it to 176. For one wider than the view the limit becomes 4, which keeps the
    // clamp's bounds in order.
    ctrlHelperTooltip->setGeometry(left, 5, w, ctrlHelperTooltip->height());
}

// The tooltip and the options bar don't count as helpers here.
bool ViewController::isAnyHelperVisible() const {
    for (const CtrlHelper* h : {ctrlHelperZoom, ctrlHelperColor, ctrlHelperPixels, ctrlHelperHelp, backdropView})
        if (h && h->isVisible()) return true;
    return false;
}

// The result tells the caller whether anything was open, so one call can both close the panels and
// report that it did.
bool ViewController::hideHelpers() {
    bool any = false;
    for (CtrlHelper* h : {ctrlHelperZoom, ctrlHelperColor, ctrlHelperPixels, ctrlHelperHelp, backdropView})
        if (h && h->isVisible()) {
            h->hide();
            // The colour dialog of the backdrop's swatches goes with its panel.
            if (h == backdropView) Q_EMIT backdropViewController->colorPanelCloseRequested();
            any = true;
        }
    return any;
}

void ViewController::ensureMinimumWindowSize() {
    QWidget* win = window();
    const QSize s = win->size();
    // Only grows the window: 900 by 600 becomes 1024 by 600, and a larger window keeps its size.
    win->resize(std::max(1024, s.width()), int(std::floor(std::max(472, s.height()))));
    if (QScreen* screen = win->screen()) {
        const QRect sf = screen->geometry();
        // The frame includes the title bar and borders, and move() places a window by its frame,
        // so the corner can be passed on as it is. It is shifted only when it passes the screen's
        // right or bottom edge.
        QRect fr = win->frameGeometry();
        if (fr.right() > sf.right()) fr.moveRight(sf.right());
        if (fr.bottom() > sf.bottom()) fr.moveBottom(sf.bottom());
        win->move(fr.topLeft());
    }
    if (backdropView) backdropView->show();
}

// --- Zoom panel -------------------------------------------------------------------------------------------

void ViewController::clickZoomIn() {
    Telemetry::shared().preset("zoom", {{"method", "helper:ZoomIn"}});
    session_.frameHandlers.zoomIn();
}

void ViewController::clickZoomOut() {
    Telemetry::shared().preset("zoom", {{"method", "helper:ZoomOut"}});
    session_.frameHandlers.zoomOut();
}

void ViewController::clickZoomPercentage() {
    Telemetry::shared().preset("zoom", {{"method", "helper:ZoomTo100"}});
    session_.frameHandlers.zoomTo100();
}

void ViewController::changeRealPixels() {
    Telemetry::shared().preset("setting-realPixels", {{"method", "helper"}});
    // The box is labelled Points, so ticking it means real pixels are off.
    session_.setRealPixels(!swPixelsPoints->isChecked());
}

void ViewController::changeColorFormat(int index) {
    Telemetry::shared().preset("setting-colorFormat", {{"method", "helper"}});
    const auto& formats = PixelMagic::colorFormats();
    // An index outside the list falls back to the first format.
    if (index < 0 || index >= formats.size()) index = 0;
    // The entry's first string is what gets stored, not the label shown in the list. It is written
    // before the colour strings are refreshed.
    Settings::shared().setString(formats.value(index).value(0), "colorFormat");
    session_.status.refreshColorStrings();
}

void ViewController::muteOptionsBarSoon() {
    optionsBar->muteOptionsBarSoon();
}

// --- Resize panel -----------------------------------------------------------------------------------------

void ViewController::fillResizeFields() {
    const Rect c = session_.doc.canvasFrameWithBackdrop();
    txtWidth->setText(QString::number(qint64(c.width)));
    txtHeight->setText(QString::number(qint64(c.height)));
    // The width equals the canvas here, so this marks 1×.
    syncSizePresets(qint64(c.width));
}

void ViewController::syncResizeFields(QLineEdit* sender) {
    const Rect c = session_.doc.canvasFrameWithBackdrop();
    // Both sides serve as divisors below, so an empty canvas leaves the fields as they are.
    if (c.width <= 0 || c.height <= 0) return;
    if (sender == txtWidth) {
        // Keeps the proportions: for 1600 by 900, a typed width of 800 gives a height of 450. A
        // number below 1 counts as 1 for the other side, while the field being typed in is left
        // untouched.
        const qint64 w = std::max<qint64>(1, digits(txtWidth->text()));
        txtHeight->setText(QString::number(std::max<qint64>(1, qint64(roundAway(c.height * w / c.width)))));
        syncSizePresets(w);
    } else if (sender == txtHeight) {
        const qint64 h = std::max<qint64>(1, digits(txtHeight->text()));
        // The presets are compared by width, so a typed height is first turned into its width.
        const qint64 w = std::max<qint64>(1, qint64(roundAway(c.width * h / c.height)));
        txtWidth->setText(QString::number(w));
        syncSizePresets(w);
    }
}

void ViewController::selectSize(int segment) {
    // The segment indexes kSizeFill directly, so it must match one of the six segments built in
    // buildHelpers.
    if (segment < 0 || segment > 5) return;
    const Rect c = session_.doc.canvasFrameWithBackdrop();
    txtWidth->setText(QString::number(qint64(roundAway(c.width * kSizeFill[segment]))));
    txtHeight->setText(QString::number(qint64(roundAway(c.height * kSizeFill[segment]))));
}

void ViewController::syncSizePresets(qint64 w) {
    const Rect c = session_.doc.canvasFrameWithBackdrop();
    // Stays -1 when no preset matches, which leaves no segment marked.
    int selected = -1;
    if (w == qint64(c.width)) {
        selected = 3;
    } else {
        // The 1× segment, index 3, was settled above by exact comparison. On a small canvas
        // several factors can round to the same width; the first one in this order wins.
        for (int i : {0, 1, 2, 4, 5})
            if (w == qint64(roundAway(c.width * kSizeRecognise[i]))) {
                selected = i;
                break;
            }
    }
    scSizes->setSelectedSegment(selected);
}

// Returns the reason for a refusal, or nothing when the size is allowed. Each side is checked
// before the product, so the multiplication only happens for sides within kMaxSide.
std::optional<QString> ViewController::resizeRefusal(qint64 w, qint64 h) {
    if (w < 1 || h < 1) return QStringLiteral("New size is too small");
    // The height and the pixel count are bounded too, so no typed size can make the allocation fail.
    if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return QStringLiteral("New size is too large");
    return std::nullopt;
}

void ViewController::clickResize() {
    const Document& doc = session_.doc;
    // A missing image and an empty one are treated alike.
    if (!doc.imgPrecompiled || doc.imgPrecompiled->isNull()) {
        notifyError("Error", "No image to resize");
        return;
    }
    // The fields are read afresh, because text can be typed freely and the limits are checked only
    // here.
    const qint64 w = digits(txtWidth->text()), h = digits(txtHeight->text());
    if (const auto refusal = resizeRefusal(w, h)) {
        notifyError("Can't resize the image", *refusal);
        return;
    }
    // The composed image is the canvas with its backdrop.
    if (w != qint64(doc.canvasFrameWithBackdrop().width)) Q_EMIT resizeRequested(QSize(int(w), int(h)));
    // Also closes when the width is unchanged and nothing was requested; after a refusal the panel
    // stays open for another try.
    ctrlHelperPixels->hide();
}
