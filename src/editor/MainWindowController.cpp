#include "editor/MainWindowController.h"
#include "editor/SharedTextEditor.h"
#include "render/Transaction.h"

#include "analysis/PixelMagic.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "editor/EditCommands.h"
#include "editor/OptionsBar.h"
#include "editor/ShotView.h"
#include "editor/ToolCommands.h"
#include "editor/ViewController.h"
#include "platform/Appearance.h"
#include "platform/LaunchAtLogin.h"
#include "ui/Alerts.h"
#include "ui/Animator.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlDragOut.h"
#include "ui/CtrlHelper.h"
#include "ui/CtrlLogoSnake.h"
#include "ui/CtrlToolbar.h"
#include "ui/CtrlTooltippedSegments.h"
#include "ui/ImageResource.h"

#include <QApplication>
#include <QBackingStore>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The editor window never gets smaller than this (points).
constexpr int kMinWidth = 640, kMinHeight = 360;

QPushButton* infoBox(QWidget* parent, QLabel*& label) {
    auto* box = new QPushButton(parent);
    box->setFlat(true);
    box->setCursor(Qt::PointingHandCursor);
    box->setFocusPolicy(Qt::NoFocus); // the keys stay with the editor (Space pans)
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 2, 8, 2);
    label = new QLabel(box);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label);
    return box;
}

} // namespace

const QList<MainWindowController::Instrument>& MainWindowController::instruments() {
    static const QList<Instrument> table{
        {"arrow", "Arrow (A)", "20-arrow-sf"},
        {"text", "Text (T)", "20-text-sf"},
        {"ruler", "Ruler (1 or 2)", "20-measure-lite-sf"},
        {"rectangle", "Rectangle (R)", "20-rectangle-sf"},
        {"backdrop", "Backdrop (K)", "20-backdrop"},
        {"freehand", "Freehand Drawing (D)", "20-pen"},
        {"magnifier", "Magnifier (M)", "20-lens-sf"},
        {"append", "Add Capture (Ctrl+A)", "20-appendcapture"},
        {"blur", "Blur/Erase (B)", "20-blur-lite-sf"},
        {"highlighter", "Highlighter (H)", "20-highlighter"},
        {"spotlight", "Spotlight (S)", "20-spotlight"},
        {"counter", "Counter (C)", "20-counter-lite-sf"},
        {"oval", "Oval (O)", "20-oval-sf"},
        {"line", "Line (L)", "20-line-sf"},
        {"image", "Paste Image (Ctrl+V)", "20-image"},
    };
    return table;
}

const QList<QPair<QString, QString>>& MainWindowController::exportTools() {
    static const QList<QPair<QString, QString>> table{
        {"20-copy-lite", "Copy (Esc or Ctrl+Shift+C)"},
        {"20-save-lite", "Save (Ctrl+S)"},
        {"20-pin-lite-sf", "Floating Pin (Ctrl+P)"},
        {"20-upload-lite", "Upload and Get Link (Ctrl+E)"},
    };
    return table;
}

QList<MainWindowController::Instrument> MainWindowController::orderedInstruments(const QString& order) {
    QStringList wanted;
    for (const QString& piece : order.split(',', Qt::SkipEmptyParts)) {
        const QString id = piece.trimmed().toLower();
        if (!id.isEmpty()) wanted << id;
    }
    QList<Instrument> remaining = instruments(), ordered;
    for (const QString& id : wanted)
        for (int i = 0; i < remaining.size(); ++i)
            if (remaining[i].id == id) {
                ordered << remaining.takeAt(i);
                break;
            }
    QList<Instrument> items{{"crop", "Crop/Select (V)", "20-crop-lite"}};
    return items + ordered + remaining;
}

std::optional<KeyEvt> MainWindowController::keyEvt(const QKeyEvent& event) {
    const std::optional<int> code = VirtualKeys::fromEvent(event);
    if (!code) return std::nullopt;
    return keyEvt(*code, event.type() == QEvent::KeyPress, KeyEvt::pack(VirtualKeys::modifiers(event.modifiers())),
                  event.text());
}

std::optional<KeyEvt> MainWindowController::keyEvt(int code, bool down, quint32 modifiers, const QString& text) {
    KeyEvt k{code, modifiers, text};
    if (text.isEmpty()) k.chars = std::nullopt;
    if (code == 56 || code == 60) {
        k.code = 56;
        k.modifiers = down ? k.modifiers | KeyEvt::kShift : k.modifiers & ~KeyEvt::kShift;
        k.chars = QString();
    } else if (code == 54 || code == 55) {
        k.code = 54;
        k.modifiers = down ? k.modifiers | KeyEvt::kCommand : k.modifiers & ~KeyEvt::kCommand;
        k.chars = QString();
    } else if (code == 57 || code == 58 || code == 59 || code == 61 || code == 62 || code == 63) {
        return std::nullopt; // Option, Control, Caps Lock and Fn changes are not forwarded
    }
    return k;
}

MainWindowController::MainWindowController(Document& doc, QWidget* parent, bool canAutoupdate)
    : QWidget(parent), session_(doc) {
    doc.setView(&session_);
    setObjectName("winMain");
    setWindowTitle("Glimra");
    setMinimumSize(kMinWidth, kMinHeight);
    setFocusPolicy(Qt::StrongFocus);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    buildToolbarRow();
    col->addWidget(svToolbar);
    viewController = new ViewController(session_, this);
    session_.handlers.setPanels(viewController);
    col->addWidget(viewController, 1);
    session_.setTextEditor(new SharedTextEditor(session_, viewController->shotView, this));

    if (Settings::shared().alwaysOnTop()) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    updateColorBoxWidth();
    scSelectionButtons->hide();
    btnCrop->hide();
    setupExportButtons();
    setupToolbar();
    connectStatus();
    qApp->installEventFilter(this);
    toolbarInstruments->callback = [this](QObject*, const QString& title) { selectTool(title); };
    connect(viewController->shotView, &ShotView::resized, this, &MainWindowController::fitWindow);
    btnUpdate->setVisible(canAutoupdate);
    launchVisibility(canAutoupdate);
    resize(1024, 640);
    // The window's pixel buffer is as large as the window (20 MiB at 0.8 of a 4K screen). A hidden window
    // paints nothing, but a buffer made anew costs a capture shown a moment later a quarter of its time
    // at 4K (the pages of a fresh one are slow to fault in): kept for a quick next capture, then let go.
    releaseStoreTimer_.setSingleShot(true);
    releaseStoreTimer_.setInterval(releaseStoreAfterMs);
    connect(&releaseStoreTimer_, &QTimer::timeout, this, &MainWindowController::releaseStore);
}

MainWindowController::~MainWindowController() {
    qApp->removeEventFilter(this);
    // The canvas widgets hold on to the session, which goes before QWidget deletes the children.
    delete viewController;
    viewController = nullptr;
    if (&session_.doc.view() == &session_) session_.doc.setView(nullptr);
}

bool MainWindowController::loadImage(const QImage& image, bool soft, const std::function<void()>& sizeWindow) {
    if (viewController->backdropView) viewController->backdropView->hideNow();
    viewController->hideHelpers();
    if (!session_.doc.reset(image, soft)) return false;
    Transaction t;
    t.setDisableActions(true);
    viewController->imgLoaded(image);
    if (sizeWindow) sizeWindow();
    takeCanvasArea();
    session_.imageLoaded(soft, Settings::shared().preferLargeWindow());
    return true;
}

void MainWindowController::takeCanvasArea() {
    // The fit reads the canvas area: the part of the window below the menu bar and the tool strip, as the
    // layout places it for the window's size now, before any resize event reached the canvas. A hidden
    // window that was resized keeps its last layout until it is shown: lay it out afresh.
    if (layout()) {
        layout()->invalidate();
        layout()->activate();
    }
    Framer& f = session_.framer;
    f.dpr.set(viewController->shotView->devicePixelRatioF());
    const double d = f.dpr.get();
    f.area = Rect(0, 0, viewController->width() * d, viewController->height() * d);
}

void MainWindowController::buildToolbarRow() {
    svToolbar = new QWidget(this);
    auto* row = new QHBoxLayout(svToolbar);
    row->setContentsMargins(8, 4, 8, 4);
    toolbarInstruments = new CtrlToolbar(svToolbar);
    scSelectionButtons = new CtrlTooltippedSegments(svToolbar);
    scSelectionButtons->setSegments({"Adjust", "Expand", "Text", "Size", "Erase", "Cut Out", "Reset"});
    // In segment order; the tooltip panel shows a key in parentheses as the key hint.
    const QStringList selectionTips{tr("Adjust to Content (A)"),   tr("Expand by 10 Points"),
                                    tr("Recognize Text (Ctrl+O)"), tr("Measure Width and Height"),
                                    tr("Erase (Delete)"),          tr("Cut Out the Foreground"),
                                    tr("Clear Selection (Esc)")};
    for (int i = 0; i < selectionTips.size(); ++i)
        scSelectionButtons->setSegmentToolTip(i, selectionTips[i]);
    btnCrop = new CtrlButton(tr("Crop"), svToolbar);
    btnCrop->setToolTip(tr("Crop to Selection (Return)"));
    btnCrop->backgroundColor = QColor(Qt::transparent);
    btnCrop->borderColor = DynColor([](const QWidget* w) {
        return Appearance::isDark(w) ? QColor(255, 255, 255, qRound(0.1 * 255)) : QColor(0, 0, 0, qRound(0.1 * 255));
    });
    btnCrop->updateLook();
    scExportButtons = new CtrlTooltippedSegments(svToolbar);
    btnDragOut = new CtrlDragOut(svToolbar);
    btnDragOut->setToolTip(tr("Drag and drop to other apps"));
    clickableZoomBox = infoBox(svToolbar, labelZoom);
    sizeBox = infoBox(svToolbar, labelSize);
    labelSizeDescription = new QLabel(sizeBox);
    labelSizeDescription->hide();
    clickableColorBox = infoBox(svToolbar, labelColor);
    boxColor = new QWidget(clickableColorBox);
    boxColor->setFixedSize(12, 12);
    clickableColorBox->layout()->addWidget(boxColor);
    row->addWidget(toolbarInstruments, 1);
    row->addWidget(scSelectionButtons);
    row->addWidget(btnCrop);
    row->addStretch();
    // The handle sits against the export segments, taking as little of the tool strip's room as it can.
    auto* exportGroup = new QHBoxLayout;
    exportGroup->setSpacing(0);
    exportGroup->addWidget(scExportButtons);
    exportGroup->addWidget(btnDragOut);
    row->addLayout(exportGroup);
    for (QWidget* w : std::initializer_list<QWidget*>{clickableZoomBox, sizeBox, clickableColorBox})
        row->addWidget(w);
    btnUpdate = new CtrlButton(tr("Update"), svToolbar);
    btnUpdate->setObjectName("btnUpdate");
    btnUpdate->setToolTip(tr("Update the app"));
    btnUpdate->hide();
    row->addWidget(btnUpdate);
    connect(btnUpdate, &QAbstractButton::clicked, this, &MainWindowController::clickBtnUpdate);
    logoSnake = new CtrlLogoSnake(svToolbar);
    logoSnake->setImage(ImageResource::named("24-notification-logo"));
    row->addWidget(logoSnake);
    svToolbar->installEventFilter(this);
    connect(scExportButtons, &CtrlTooltippedSegments::segmentClicked, this, [this](int i) { exportSegmentClicked(i); });
    connect(scSelectionButtons, &CtrlTooltippedSegments::segmentClicked, this,
            [this](int i) { selectionSegmentClicked(i); });
    connect(btnCrop, &QAbstractButton::clicked, this, [this] {
        Telemetry::shared().preset("crop", {{"method", "toolbar"}});
        EditCommands::cropToSelection(session_, false);
    });
    connect(clickableZoomBox, &QPushButton::clicked, this, [this] { zoomBoxClicked(); });
    connect(sizeBox, &QPushButton::clicked, this, [this] { sizeBoxClicked(); });
    connect(clickableColorBox, &QPushButton::clicked, this, [this] { colorBoxClicked(); });
    const auto tooltip = [this](const QString& text, int x) {
        if (viewController) viewController->showTooltip(text, x);
    };
    const auto hideTooltip = [this] {
        if (viewController) viewController->ctrlHelperTooltip->hide();
    };
    toolbarInstruments->tooltipCallback = scExportButtons->tooltipCallback = scSelectionButtons->tooltipCallback =
        btnDragOut->tooltipCallback = tooltip;
    toolbarInstruments->tooltipCallbackHide = scExportButtons->tooltipCallbackHide =
        scSelectionButtons->tooltipCallbackHide = btnDragOut->tooltipCallbackHide = hideTooltip;
}

void MainWindowController::connectStatus() {
    const EditorStatus* status = &session_.status;
    connect(status, &EditorStatus::applyEditorMode, this, &MainWindowController::applyEditorMode);
    connect(status, &EditorStatus::selectTool, this,
            [this](const QString& name) { toolbarInstruments->select(name); });
    connect(status, &EditorStatus::showLabels, this,
            [this](const EditorStatus::Labels& labels) { showLabels(labels); });
    connect(status, &EditorStatus::showCursor, this,
            [this](const QCursor& c) { viewController->shotView->setCursor(c); });
    connect(status, &EditorStatus::muteOptionsBarSoon, this,
            [this] { viewController->muteOptionsBarSoon(); });
    connect(status, &EditorStatus::unmuteOptionsBar, this, [this] { viewController->svEditor->unmute(); });
}

void MainWindowController::showLabels() {
    showLabels(session_.status.infoLabels());
}

void MainWindowController::showLabels(const EditorStatus::Labels& l) {
    labelZoom->setText(l.zoom);
    if (viewController && viewController->labelZoom) viewController->labelZoom->setText(l.zoom);
    labelSize->setText(l.size);
    labelSizeDescription->setText(l.sizeDescription);
    sizeBox->setToolTip(l.sizeDescription);
    labelColor->setText(l.color);
    boxColor->setStyleSheet(QString("background:%1;border:1px solid rgba(0,0,0,36);").arg(l.colorValue.name()));
    // A button does not size itself by its layout: make room for the new texts.
    for (QWidget* box : std::initializer_list<QWidget*>{clickableZoomBox, sizeBox, clickableColorBox})
        box->setMinimumWidth(box->layout()->sizeHint().width());
    placeLogo();
}

void MainWindowController::launchVisibility(bool canAutoupdate) {
    Settings& s = Settings::shared();
    if (s.showIntro() != 1 && s.everVisitedHotkeys() && !canAutoupdate) {
        // The welcome screen is skipped: the window starts hidden.
        QTimer::singleShot(0, this, [this] { Q_EMIT hideRequested(HideReason::StartHidden); });
    } else if (LaunchAtLogin::isEnabled() && s.everVisitedHotkeys() && !canAutoupdate) {
        QTimer::singleShot(750, this, [this] { Q_EMIT hideRequested(HideReason::StartAtLogin); });
    }
}

void MainWindowController::clickBtnUpdate() {
    Q_EMIT updateRequested();
}

// --- Export and selection segments ------------------------------------------------------------------------

void MainWindowController::setupExportButtons() {
    Settings& s = Settings::shared();
    const bool copy = s.showExportCopy(), save = s.showExportSave(),
               pin = s.showExportPin();
    const bool upload = s.showExportUpload() && s.uploadMode() != Choice::UploadMode::None;
    const auto word = [](bool b) { return b ? QString("true") : QString("false"); };
    const QString stamp = QStringList{word(copy), word(save), word(pin), word(upload)}.join(' ');
    if (stamp == exportToolbarStamp) return;
    exportToolbarStamp = stamp;
    exportIcons.clear();
    QStringList labels, tips;
    for (const auto& [icon, title] : exportTools()) {
        const QString n = icon.toLower();
        if ((n.contains("copy") && !copy) || (n.contains("save") && !save) || (n.contains("pin") && !pin) ||
            (n.contains("upload") && !upload))
            continue;
        exportIcons << icon;
        labels << title.section(' ', 0, 0);
        tips << title;
    }
    scExportButtons->setSegments(labels);
    for (int i = 0; i < tips.size(); ++i)
        scExportButtons->setSegmentToolTip(i, tips[i]);
    scExportButtons->tooltipsCache.clear();
    scExportButtons->adjustSize();
    scExportButtons->updateGeometry();
}

void MainWindowController::exportSegmentClicked(int segment) {
    const QString icon = exportIcons.value(segment).toLower();
    Telemetry& t = Telemetry::shared();
    struct Word {
        QString word;
        QString event;
        ExportAction action;
    };
    static const QList<Word> words{{"copy", "copyImage", ExportAction::Copy},
                                   {"save", "saveImage", ExportAction::Save},
                                   {"pin", "pin", ExportAction::Pin},
                                   {"upload", "uploadImage", ExportAction::Upload}};
    for (const Word& w : words) {
        if (!icon.contains(w.word)) continue;
        t.preset("hide", {{"method", "toolbar:" + w.event}});
        t.preset(w.event, {{"method", "toolbar"}});
        Q_EMIT exportRequested(w.action);
    }
}

void MainWindowController::selectionSegmentClicked(int tag) {
    if (tag == 6) {
        Telemetry::shared().event("resetCutter", {{"method", "toolbar"}});
        session_.doc.selection.reset();
        session_.painter.repaint(false);
        return;
    }
    if (EditCommands::selectionSegment(session_, tag)) return;
    if (tag >= 0 && tag <= 5) Q_EMIT selectionActionRequested(tag);
}

// --- Modes ------------------------------------------------------------------------------------------------

void MainWindowController::applyEditorMode(const QString& m) {
    CtrlHelper* options = viewController->svEditor;
    if (m == "selection") {
        Animator::animatedHide(toolbarInstruments, 0);
        options->hide();
        Animator::show(btnCrop, 0.1);
        Animator::animatedShow(scSelectionButtons, false, 0.1);
    } else if (ObjectRegistry::kindOf(m)) {
        Animator::show(toolbarInstruments, 0);
        btnCrop->hide();
        scSelectionButtons->hide();
        viewController->optionsBar->updateToolOptions(m);
        options->show();
    } else {
        Animator::animatedShow(toolbarInstruments, false, 0.1);
        Animator::animatedHide(btnCrop, 0);
        options->hide();
        Animator::animatedHide(scSelectionButtons, 0);
    }
    viewController->ctrlHelperTooltip->hide();
    placeLogo();
}

void MainWindowController::fitWindow() {
    Framer& f = session_.framer;
    const QPointF c(f.area.x1 + f.area.width / 2, f.area.y1 + f.area.height / 2);
    const QPointF p = f.viewToImage(c);
    const ShotView* view = viewController->shotView;
    f.dpr.set(view->devicePixelRatioF());
    const double d = f.dpr.get();
    f.area = Rect(0, 0, view->width() * d, view->height() * d);
    const QPointF c2(f.area.width / 2, f.area.height / 2);
    const double z = f.zoom.get();
    f.bpx = c2.x() - p.x() * z;
    f.bpy = c2.y() - p.y() * z;
    f.bx.set(Framer::round(f.bpx));
    f.by.set(Framer::round(f.bpy));
    f.updateDestFull();
    f.constrainPan(false);
    Painter& painter = session_.painter;
    painter.updateFrame();
    painter.repaintRequested = 1;
    painter.repaint(false);
    painter.repaintRequested = 0;
}

void MainWindowController::updateColorBoxWidth() {
    const QString id = Settings::shared().colorFormat();
    const auto& formats = PixelMagic::colorFormats();
    QStringList row = formats.value(0);
    for (const QStringList& r : formats)
        if (r.value(0) == id) row = r;
    bool ok = false;
    const int w = row.value(4).toInt(&ok);
    colorBoxWidth_ = ok ? w : 102;
    clickableColorBox->setFixedWidth(colorBoxWidth_);
}

// --- Information boxes ------------------------------------------------------------------------------------

void MainWindowController::colorBoxClicked() {
    if (viewController->backdropView) viewController->backdropView->hide();
    viewController->ctrlHelperColor->show();
    const QString id = Settings::shared().colorFormat();
    const auto& formats = PixelMagic::colorFormats();
    int index = 0;
    for (int i = 0; i < formats.size(); ++i)
        if (formats[i].value(0) == id) index = i;
    viewController->ddlColorFormat->setCurrentIndex(index);
    Telemetry::shared().event("helperColor", {{"method", "toolbar"}});
}

void MainWindowController::sizeBoxClicked() {
    if (viewController->backdropView) viewController->backdropView->hide();
    viewController->ctrlHelperPixels->show();
    Telemetry::shared().event("helperPixels", {{"method", "toolbar"}});
    viewController->swPixelsPoints->setChecked(!Settings::shared().realPixels());
    viewController->fillResizeFields();
}

void MainWindowController::zoomBoxClicked() {
    if (viewController->backdropView) viewController->backdropView->hide();
    viewController->ctrlHelperZoom->show();
    Telemetry::shared().event("helperZoom", {{"method", "toolbar"}});
}

// --- Tool strip -------------------------------------------------------------------------------------------

void MainWindowController::setupToolbar() {
    QList<CtrlToolbar::Tool> tools;
    for (const Instrument& i : orderedInstruments(Settings::shared().toolbarOrder()))
        tools.append({i.id, i.name, i.img});
    toolbarInstruments->rebuildMoreMenu(tools);
    toolbarInstruments->maxCapacity = Settings::shared().growingToolbar() ? 999 : 20;
    toolbarInstruments->layoutButtons();
    placeLogo();
}

void MainWindowController::selectTool(const QString& title) {
    const QString n = title.toLower();
    ObjectHandlers& objects = session_.doc.objects;
    const QString prev = objects.createOnClick;
    objects.createOnClick.clear();
    objects.deselectAll();
    session_.painter.flushRepaint();
    if (session_.doc.selection.on) return;
    if (n.contains("crop")) {
        Telemetry::shared().event("DefaultTool", {{"method", "toolbar"}});
        toolbarInstruments->select("Crop");
    }
    std::optional<ObjectKind> tool;
    if (n.contains("arrow")) tool = ObjectKind::Arrow;
    if (n.contains("text")) tool = ObjectKind::Text;
    if (n.contains("ruler")) {
        tool.reset();
        toolbarInstruments->select("crop");
        viewController->ctrlHelperHelp->show();
        Telemetry::shared().event("helperHelp", {{"method", "toolbar"}});
    }
    // The tool a title's words name; a later match wins, as before.
    static const std::pair<const char*, ObjectKind> titles[] = {
        {"rectangle", ObjectKind::Rectangle}, {"freehand", ObjectKind::Freehand},
        {"highlighter", ObjectKind::Highlighter}, {"counter", ObjectKind::Counter},
        {"blur", ObjectKind::Conceal},       {"oval", ObjectKind::Oval},
        {"spotlight", ObjectKind::Spotlight}, {"line", ObjectKind::Line},
        {"magnifier", ObjectKind::Magnifier}};
    for (const auto& [word, kind] : titles)
        if (n.contains(QLatin1String(word))) tool = kind;
    if (n.contains("image")) {
        // What Ctrl+V does with an image on the clipboard.
        Telemetry::shared().preset("draw", {{"method", "toolbar"}});
        if (!objects.keys.pasteImage()) {
            viewController->ctrlHelperTooltip->hide();
            showAlert("Copy image first", "Image overlay takes the image from the clipboard. Your clipboard "
                                          "doesn't seem to contain an image at this moment.");
        }
        toolbarInstruments->select("crop");
    } else if (n.contains("capture") || n.contains("backdrop")) {
        // Adding a capture and the backdrop are commands of other rooms. Neither arms a drawing tool, so
        // the strip goes back to the crop tool rather than keeping the clicked button lit.
        Q_EMIT toolCommandRequested(n.contains("capture") ? ToolCommand::AddCapture : ToolCommand::Backdrop);
        toolbarInstruments->select("crop");
    }
    if (!tool) return;
    if (kindName(*tool) == prev) {
        toolbarInstruments->select("crop");
        return;
    }
    ToolCommands::selectTool(session_, *tool, "toolbar");
}

// --- Window and keys --------------------------------------------------------------------------------------

void MainWindowController::closeEvent(QCloseEvent* event) {
    Telemetry::shared().preset("hide", {{"method", "close"}});
    Q_EMIT hideRequested(HideReason::Closed);
    event->ignore();
}

void MainWindowController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!isVisible()) releaseStoreTimer_.start();
}

void MainWindowController::showEvent(QShowEvent* event) {
    releaseStoreTimer_.stop();
    QWidget::showEvent(event);
}

void MainWindowController::releaseStore() {
    // Shown again, the window finds its buffer smaller than itself: Qt makes one anew and paints all of it.
    if (QBackingStore* store = backingStore(); store && !isVisible()) store->resize(QSize(1, 1));
}

void MainWindowController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (!(change->oldState() & Qt::WindowFullScreen) || isFullScreen()) return;
    // showNormal() shows the window again after the state change: a hide must come after it.
    QTimer::singleShot(0, this, [this] {
        if (!isFullScreen()) Q_EMIT exitedFullScreen();
    });
}

void MainWindowController::handleKeyDown(const KeyEvt& key) {
    // Tab and I copy the colour under the pointer; a pointer resting where a new screenshot appeared has
    // sent no move yet, so the readout would still hold what was there before.
    if (key.code == 48 || key.code == 34) readPointer();
    session_.handlers.keyDown(key);
}

void MainWindowController::readPointer() {
    ShotView* view = viewController->shotView;
    const QPoint at = view->mapFromGlobal(QCursor::pos());
    if (!view->isVisible() || !view->rect().contains(at) || QApplication::mouseButtons() != Qt::NoButton) return;
    CanvasEvent e;
    e.modifiers = KeyEvt::pack(VirtualKeys::modifiers(QApplication::keyboardModifiers()));
    session_.handlers.mouseMoved(e, view->viewPoint(at));
}

void MainWindowController::keyPressEvent(QKeyEvent* event) {
    if (gameTakesKey(event)) return;
    if (const auto k = keyEvt(*event)) handleKeyDown(*k);
}

bool MainWindowController::gameTakesKey(QKeyEvent* event) {
    if (!logoSnake || !logoSnake->isOn()) return false;
    if (const auto code = VirtualKeys::fromEvent(*event))
        logoSnake->handleKey(*code, KeyEvt::pack(VirtualKeys::modifiers(event->modifiers())), event->text());
    return true;
}

void MainWindowController::keyUpEvent(QKeyEvent* event) {
    if (event->isAutoRepeat()) return;
    if (const auto k = keyEvt(*event)) session_.handlers.keyUp(*k);
}

void MainWindowController::keyReleaseEvent(QKeyEvent* event) {
    keyUpEvent(event);
}

bool MainWindowController::focusNextPrevChild(bool) {
    return false; // Tab belongs to the editor
}

bool MainWindowController::event(QEvent* event) {
    // The editor's keys come before menu shortcuts of the same keys (Ctrl+C, Ctrl+O, ...): a key the editor
    // takes now arrives as a key press instead of triggering the menu item. A field of the window that
    // wants the key (a text being typed) claims it before it gets here.
    if (event->type() == QEvent::ShortcutOverride) {
        if (logoSnake && logoSnake->isOn()) { // while the game is on, every key goes to it
            event->accept();
            return true;
        }
        if (const auto k = keyEvt(*static_cast<QKeyEvent*>(event)); k && session_.handlers.takesShortcut(*k)) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        passActivation(this, event);
        return true;
    }
    return QWidget::event(event);
}

void MainWindowController::passActivation(QWidget* widget, QEvent* event) {
    // Qt repaints a widget whose palette differs between active and inactive when its window becomes
    // active, and the window and the canvas view around the screenshot cover all of it: a repaint of the
    // whole 4K canvas just after its first frame. They draw nothing that differs; the controls in them
    // take the event as usual.
    const QWidget* canvas = viewController ? viewController->shotView : nullptr;
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || !w->isVisible() || w->isWindow()) continue;
        if (canvas && (w == canvas || w->isAncestorOf(canvas)))
            passActivation(w, event);
        else
            QCoreApplication::sendEvent(w, event);
    }
}

void MainWindowController::placeLogo() {
    // The logo takes room only where the tool strip still shows every tool beside it; the row's other
    // controls keep their widths either way, so the choice does not feed back into itself.
    if (!logoSnake || logoSnake->isOn()) return;
    auto* row = qobject_cast<QBoxLayout*>(svToolbar->layout());
    if (!row) return;
    const QMargins m = row->contentsMargins();
    const int spacing = std::max(0, row->spacing());
    int others = m.left() + m.right();
    for (QWidget* w : std::initializer_list<QWidget*>{scSelectionButtons, btnCrop, scExportButtons, btnDragOut,
                                                      clickableZoomBox, sizeBox, clickableColorBox})
        if (!w->isHidden()) others += std::max(w->sizeHint().width(), w->minimumWidth()) + spacing;
    const int tools = std::min(int(toolbarInstruments->toolButtons().size()), toolbarInstruments->maxCapacity);
    const double need = tools * (toolbarInstruments->padding + toolbarInstruments->itemWidth) -
                        toolbarInstruments->padding;
    logoSnake->setVisible(svToolbar->width() - others - logoSnake->width() - spacing >= need);
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == svToolbar && event->type() == QEvent::Resize) {
        placeLogo();
        return false;
    }
    if (event->type() == QEvent::Hide) {
        // A panel that closes with the keyboard inside it hands the keys back to the editor.
        auto* panel = qobject_cast<CtrlHelper*>(watched);
        QWidget* focus = focusWidget();
        if (panel && panel->window() == this && focus && panel->isAncestorOf(focus)) setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Escape and Tab reach the editor even while a field of the window has the focus, unless a modal
    // window runs; while the logo's game is on, every key does, and goes to the game.
    const bool shortcut = event->type() == QEvent::ShortcutOverride;
    if ((event->type() != QEvent::KeyPress && !shortcut) || !isActiveWindow() || QApplication::activeModalWidget())
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w == this || w->window() != this) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (logoSnake && logoSnake->isOn()) {
        if (shortcut)
            event->accept(); // the key comes as a key press instead of triggering a shortcut
        else
            gameTakesKey(key);
        return true;
    }
    if (shortcut) return false;
    if (key->key() != Qt::Key_Escape && key->key() != Qt::Key_Tab) return false;
    if (const auto k = keyEvt(*key)) handleKeyDown(*k);
    return true;
}
