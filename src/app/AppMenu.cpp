/*
 * Builds the File, Edit, Draw, Zoom and Help menus and routes their entries to the hub, the
 * document, the settings and the application's other command objects. Each entry carries a
 * selector text as its object name, and when a menu is about to open, that name and the titles
 * decide against a fresh state snapshot whether the entry is enabled. An application-wide event
 * filter keeps one shared flag that tells a key equivalent from a click, and the actions read it
 * for telemetry. Telemetry presets are set before the command they describe runs. The menus'
 * actions hold a pointer to the AppMenu, so it has to outlive them.
 */
#include "app/AppMenu.h"

#include "app/App.h"
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"
#include "app/HubParts.h"
#include "app/ImageCommands.h"
#include "app/UploadCommands.h"
#include "app/WebService.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "editor/EditorSession.h"
#include "editor/MainWindowController.h"
#include "editor/ToolCommands.h"
#include "export/ExportCommands.h"
#include "export/Exporter.h"
#include "export/PinCommands.h"
#include "platform/ActivationPolicy.h"
#include "preferences/PrefWindowController.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImageReader>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

// Set while a key equivalent is being delivered: an item's action then knows it came from the keyboard.
bool deliveringShortcut = false;

// Sees shortcut events on their way through the application and raises the flag before the action
// they trigger runs.
class ShortcutWatch : public QObject {
public:
    // The action runs within the delivery of the event, so the flag is still set when its handler
    // starts. The zero timer clears it once control is back in an event loop. That can be a nested
    // one, such as a dialog's, so a handler should read the flag before it opens anything.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Shortcut && !deliveringShortcut) {
            deliveringShortcut = true;
            QTimer::singleShot(0, qApp, [] { deliveringShortcut = false; });
        }
        // False lets the event travel on; returning true would swallow every shortcut.
        return false;
    }
};

// The static local installs one filter per run, however many times menus are built. The filter has
// no parent and stays until the process ends. The application object must exist before the first
// call.
void watchShortcuts() {
    static ShortcutWatch* watch = [] {
        auto* w = new ShortcutWatch;
        qApp->installEventFilter(w);
        return w;
    }();
    (void)watch;
}

// Adds one entry to the menu. The selector becomes the object name that validate() later hands to
// isEnabled(), so changing it here without changing it there silently drops the entry's rule. An
// empty key leaves the entry without a shortcut.
QAction* item(QMenu* menu, const QString& title, const char* selector, std::function<void()> action,
              const QKeySequence& key = {}) {
    QAction* a = menu->addAction(title);
    a->setObjectName(QString::fromLatin1(selector));
    if (!key.isEmpty()) a->setShortcut(key);
    // The action is also the connection's context, so the handler goes with it. The lambda drops
    // the checked argument of the signal.
    QObject::connect(a, &QAction::triggered, a, [action] { action(); });
    return a;
}

// Sets the method for both the hide and the export event. Save from the keyboard gives
// "shortcut:keyEquivalent" to both; from the menu, hide gets "menu:saveImage" and saveImage gets
// "menu".
void exportPresets(const QString& event, const QString& menuHide) {
    // Read once, so both presets agree.
    const bool key = deliveringShortcut;
    Telemetry::shared().preset("hide", {{"method", key ? "shortcut:keyEquivalent" : menuHide}});
    Telemetry::shared().preset(event, {{"method", key ? "shortcut:keyEquivalent" : "menu"}});
}

// The method is preset first and the command runs after it, even when there is no editor session
// and the command then does nothing.
void zoom(const QString& method, const std::function<void()>& command) {
    Telemetry::shared().preset("zoom", {{"method", method}});
    command();
}

} // namespace

AppMenu::AppMenu(App& app) : app_(app) {}

// Null while there is no editor session. The pointer leads into the session, so callers ask for it
// at each use and do not keep it.
FrameHandlers* AppMenu::mainZoom() const {
    EditorSession* editor = app_.logic().session();
    return editor ? &editor->frameHandlers : nullptr;
}

AppMenu::State AppMenu::currentState() const {
    State s;
    const Document& doc = app_.logic().document();
    // Only the sizes are compared: a crop counts once its width or height differs from the
    // original's.
    s.cropped = doc.crop.width != doc.original.width || doc.crop.height != doc.original.height;
    // The clipboard may offer no data object at all; the flag then keeps its default.
    if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData())
        s.clipboardHasImage = mime->hasImage();
    s.canUndo = doc.undo.canUndo();
    s.canRedo = doc.undo.canRedo();
    s.editorVisible = app_.logic().editorShown();
    return s;
}

// Exact selectors are tested first, then the menu's title. "Rectangle" in Draw follows the
// editor's visibility, while "Snap to Edges" is exempt by its first word and falls through to
// true. Whatever no rule names stays enabled, so renaming the Draw or Zoom menu, or a snap entry,
// changes the outcome.
bool AppMenu::isEnabled(const QString& action, const QString& parentTitle, const QString& title,
                        const State& s) {
    if (action == "menuUncrop:") return s.cropped;
    if (action == "menuUndo:") return s.canUndo;
    if (action == "menuRedo:") return s.canRedo;
    if (action == "menuOpenFromClipboard:") return s.clipboardHasImage;
    if (action == "menuSave:" || action == "menuSaveAs:" || action == "menuUpload:" || action == "menuPin:")
        return s.editorVisible;
    if (parentTitle.contains("Draw") && !title.toLower().startsWith("snap")) return s.editorVisible;
    if (parentTitle.contains("Zoom")) return s.editorVisible;
    return true;
}

// One snapshot serves the whole menu, so its entries are judged by the same state.
void AppMenu::validate(QMenu* menu) const {
    const State s = currentState();
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->menu()) continue;
        a->setEnabled(isEnabled(a->objectName(), menu->title(), a->text(), s));
    }
}

// Without a key the answer is "menu", whatever the second argument. With a key, a drawing tool
// gives "hotkey:keyEquivalent" and other entries "shortcut:keyEquivalent".
QString AppMenu::triggerText(bool fromKey, bool toolItem) {
    if (!fromKey) return "menu";
    return toolItem ? "hotkey:keyEquivalent" : "shortcut:keyEquivalent";
}

// Makes a new set of menus at each call, owned by parent. Handlers capture appl by reference,
// which binds to the hub itself and not to the local name, so they stay valid after this returns.
QList<QMenu*> AppMenu::buildMenus(QWidget* parent) {
    watchShortcuts();
    AppLogic& appl = app_.logic();

    auto* file = new QMenu("File", parent);
    item(
        file, "Open File…", "menuOpenFile:",
        [this] {
            app_.logic().activate(true);
            // The dialog follows 100 ms after the activation. With the hub as the timer's context,
            // the call is dropped if the hub is destroyed in between.
            QTimer::singleShot(100, &app_.logic(), [this] { app_.logic().openImageDialog(); });
        },
        QKeySequence::Open);
    item(file, "Open from Clipboard",
         "menuOpenFromClipboard:", [this] { app_.capture().loadFromClipboard("menu"); });
    file->addSeparator();
    item(
        file, "Save", "menuSave:",
        [this] {
            exportPresets("saveImage", "menu:saveImage");
            app_.logic().exportCommands().saveImage(app_.logic().document(), false, false);
        },
        QKeySequence::Save);
    item(
        file, "Save As…", "menuSaveAs:",
        [this] {
            exportPresets("saveImageAs", "menu:saveImage");
            app_.logic().exportCommands().saveImageAs(app_.logic().document(), std::nullopt,
                                                      Exporter::fileName(app_.logic().document()));
        },
        QKeySequence::SaveAs);
    item(
        file, "Upload", "menuUpload:",
        [this] {
            exportPresets("uploadImage", "menu:uploadImage");
            app_.uploads().uploadImage();
        },
        QKeySequence(Qt::CTRL | Qt::Key_E));
    item(file, "Pin", "menuPin:", [this] {
        Telemetry::shared().preset("pin", {{"method", triggerText(deliveringShortcut, false)}});
        app_.parts().pins().pinImage();
    });
    item(file, "Set Default Folder…", "setDefaultFolder", [this, &appl] { appl.selectDefaultFolder(); });
    item(file, "Print…", "menuPrint:", [this, &appl] {
        const std::optional<QImage> image = Exporter::compileImage(appl.document(), false);
        // Without a composed image nothing is printed and no event is sent.
        if (!image || image->isNull()) return;
        Telemetry::shared().event("print", Exporter::imageTelemetryProperties(appl.document()));
        Exporter::printImage(*image);
    });
    file->addSeparator();
    item(
        file, "Settings…", "showPreferences:", [this] { openPreferences(); },
        QKeySequence(Qt::CTRL | Qt::Key_Comma));

    auto* edit = new QMenu("Edit", parent);
    // Undo and redo walk the document's history; a text being typed keeps its keys.
    const auto historyStep = [this](bool back) {
        Document& doc = app_.logic().document();
        if (doc.objects.isEditing()) return;
        if (back)
            doc.undo.undo();
        else
            doc.undo.redo();
    };
    QAction* undoItem = item(
        edit, "Undo", "menuUndo:", [this, historyStep] { historyStep(true); },
        QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redoItem = item(
        edit, "Redo", "menuRedo:", [this, historyStep] { historyStep(false); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // Their key equivalents work while the menu is closed: the enable state follows the history itself.
    const auto followHistory = [this, undoItem, redoItem] {
        const Undo& undo = app_.logic().document().undo;
        undoItem->setEnabled(undo.canUndo());
        redoItem->setEnabled(undo.canRedo());
    };
    // Sets the first state by hand, since the signal reports only later changes.
    followHistory();
    QObject::connect(&appl.document(), &Document::historyChanged, undoItem, followHistory);
    edit->addSeparator();
    item(
        edit, "Copy", "menuCopy:",
        [this] {
            // Tested before the presets, so a copy during text editing leaves no telemetry method
            // behind.
            if (app_.logic().document().objects.isEditing()) return;
            exportPresets("copyImage", "menu:copyImage");
            app_.logic().exportCommands().copyImage(app_.logic().document(), false, false);
        },
        QKeySequence::Copy);
    item(edit, "Add Capture", "menuAddCapture:", [this] { app_.capture().addCapture(); });
    item(edit, "Uncrop", "menuUncrop:", [this] { app_.images().uncrop(deliveringShortcut); });
    item(edit, "Rasterize", "menuRasterize:", [this] { app_.images().rasterize(); });
    item(edit, "Show Real Pixels", "changeRealPixels", [this, &appl] {
        Telemetry::shared().preset("setting-realPixels", {{"method", "menu"}});
        appl.setRealPixels(!Settings::shared().realPixels());
    });
    item(edit, "Alternative Zoom Direction", "changeAltZoom", [this] {
        Telemetry::shared().preset("setting-altZoomDirection", {{"method", "menu"}});
        Settings::shared().setAltZoomDirection(!Settings::shared().altZoomDirection());
    });

    auto* draw = new QMenu("Draw", parent);
    const std::pair<const char*, ObjectKind> tools[] = {
        {"menuRectangle:", ObjectKind::Rectangle}, {"menuOval:", ObjectKind::Oval},
        {"menuText:", ObjectKind::Text},           {"menuLine:", ObjectKind::Line},
        {"menuArrow:", ObjectKind::Arrow},         {"menuFreehand:", ObjectKind::Freehand},
        {"menuMagnifier:", ObjectKind::Magnifier}, {"menuHighlighter:", ObjectKind::Highlighter},
        {"menuBlur:", ObjectKind::Conceal},        {"menuSpotlight:", ObjectKind::Spotlight},
        {"menuCounter:", ObjectKind::Counter},
    };
    // The title is the kind's name without its first three characters. The capture "kind = kind"
    // makes a real variable, because C++17 lambdas cannot capture a structured binding directly.
    for (const auto& [selector, kind] : tools)
        item(draw, kindName(kind).mid(3), selector,
             [this, kind = kind] { selectTool(kind, triggerText(deliveringShortcut, true)); });
    draw->addSeparator();
    // The empty handlers are placeholders: the connections item() makes are removed below. That
    // has to happen before the real handlers are connected, or the disconnect would remove those
    // too.
    QAction* snap = item(draw, "Snap to Edges", "menuSnap:", [this] {});
    QAction* snapSimilar = item(draw, "Snap to Similar Objects", "menuSnapSimilar:", [this] {});
    snap->setCheckable(true);
    snapSimilar->setCheckable(true);
    // The check marks follow the action, not Qt's own toggling.
    QObject::disconnect(snap, &QAction::triggered, nullptr, nullptr);
    QObject::disconnect(snapSimilar, &QAction::triggered, nullptr, nullptr);
    QObject::connect(snap, &QAction::triggered, snap, [snap, snapSimilar] {
        // Qt has already toggled a checkable action when triggered arrives, so this flips it back.
        // From mode 0, a click checks the entry, this line unchecks it, and menuSnap() then sees
        // the old state, checks it and stores 1. A second click ends unchecked with 0.
        snap->setChecked(!snap->isChecked());
        menuSnap(snap, snapSimilar);
    });
    QObject::connect(snapSimilar, &QAction::triggered, snapSimilar, [snap, snapSimilar] {
        snapSimilar->setChecked(!snapSimilar->isChecked());
        menuSnapSimilar(snap, snapSimilar);
    });
    // 1 marks the edges entry, 2 the similar-objects entry; with another value neither is marked.
    const qint64 mode = Settings::shared().snappingMode();
    snap->setChecked(mode == 1);
    snapSimilar->setChecked(mode == 2);

    auto* zoomMenu = new QMenu("Zoom", parent);
    item(
        zoomMenu, "Zoom In", "menuZoomIn:",
        [this] {
            zoom("menu:ZoomIn", [this] {
                if (FrameHandlers* fh = mainZoom()) fh->zoomStep(true);
            });
        },
        QKeySequence::ZoomIn);
    item(
        zoomMenu, "Zoom Out", "menuZoomOut:",
        [this] {
            zoom("menu:ZoomOut", [this] {
                if (FrameHandlers* fh = mainZoom()) fh->zoomStep(false);
            });
        },
        QKeySequence::ZoomOut);
    item(zoomMenu, "Zoom to Fit", "menuZoomToFit:", [this] {
        zoom("menu:ZoomToFit", [this] {
            if (FrameHandlers* fh = mainZoom()) fh->zoomToFit(false);
        });
    });
    item(zoomMenu, "Actual Size", "menuZoomTo100:", [this] {
        zoom("menu:ZoomTo100", [this] {
            if (FrameHandlers* fh = mainZoom()) fh->zoomTo100();
        });
    });
    item(zoomMenu, "Zoom to Selection", "menuZoomToSelection:", [this] {
        zoom("menu:ZoomToSelection", [this] {
            if (FrameHandlers* fh = mainZoom()) fh->zoomToSelection();
        });
    });
    item(zoomMenu, "Selection Top Left", "menuSelectionTopLeft:", [this] {
        zoom("menu:ZoomTopLeft", [this] {
            if (FrameHandlers* fh = mainZoom()) fh->zoomToSelectionTopLeft();
        });
    });
    item(zoomMenu, "Selection Bottom Right", "menuSelectionBottomRight:", [this] {
        zoom("menu:ZoomBottomRight", [this] {
            if (FrameHandlers* fh = mainZoom()) fh->zoomToSelectionBottomRight();
        });
    });

    auto* help = new QMenu("Help", parent);
    item(help, "Release Notes",
         "menuHelpReleases:", [this] { openHelpPage("Releases", "/newversion.html"); });
    item(help, "Precision", "menuHelpPrecision:", [this] { openHelpPage("Precision", "/kb/precision"); });
    item(help, "Upload", "menuHelpUpload:", [this] { openHelpPage("Upload", "/kb/upload"); });
    item(help, "FAQ", "menuHelpFAQ:", [this] { openHelpPage("FAQ", "/kb/faq"); });

    const QList<QMenu*> menus{file, edit, draw, zoomMenu, help};
    for (QMenu* m : menus)
        QObject::connect(m, &QMenu::aboutToShow, m, [this, m] { validate(m); });
    return menus;
}

// The bar is passed as the parent because addMenu() does not take ownership of a menu; this way
// the menus are deleted with the bar.
void AppMenu::install(QMenuBar* bar) {
    for (QMenu* m : buildMenus(bar))
        bar->addMenu(m);
}

QMenuBar* AppMenu::attach(QWidget* window) {
    auto* bar = new QMenuBar(window);
    install(bar);
    // A layout reserves room for the bar above its content. Without one, the bar is simply a child
    // of the window.
    if (window->layout()) window->layout()->setMenuBar(bar);
    return bar;
}

// The two snapping modes exclude each other: switching this one on clears the other mark, and
// switching it off stores 0. The other mark needs no change then, as it is already clear.
void AppMenu::menuSnap(QAction* snap, QAction* snapSimilar) {
    // snap's check mark is the state before the choice.
    if (!snap->isChecked()) {
        snap->setChecked(true);
        snapSimilar->setChecked(false);
        Settings::shared().setSnappingMode(1);
    } else {
        snap->setChecked(false);
        Settings::shared().setSnappingMode(0);
    }
}

void AppMenu::menuSnapSimilar(QAction* snap, QAction* snapSimilar) {
    if (!snapSimilar->isChecked()) {
        snap->setChecked(false);
        snapSimilar->setChecked(true);
        Settings::shared().setSnappingMode(2);
    } else {
        snapSimilar->setChecked(false);
        Settings::shared().setSnappingMode(0);
    }
}

// Does nothing without a source image or while the left mouse button is held. Otherwise the
// document gets the kind's name before the editor is told, so receivers of the signal find the new
// tool already set. The document and the telemetry are served even when there is no session.
void AppMenu::selectTool(ObjectKind kind, const QString& method) {
    AppLogic& appl = app_.logic();
    if (!appl.document().imgSource || (QApplication::mouseButtons() & Qt::LeftButton)) return;
    appl.document().objects.createOnClick = kindName(kind);
    if (EditorSession* editor = appl.session()) Q_EMIT editor->status.selectTool(ToolCommands::stripName(kind));
    Telemetry::shared().event("draw", {{"method", method}});
}

void AppMenu::openHelpPage(const QString& topic, const QString& path) {
    WebService::openPage(path);
    Telemetry::shared().event("help:" + topic, {{"method", "menu"}});
}

void AppMenu::openImageFromDialog(const QString& path) {
    Telemetry::shared().preset("openImage", {{"method", "OpenFileDialog"}});
    app_.capture().openImage(path);
}

// The hub is given the window before it is shown, and the activation policy is switched before
// that too.
void AppMenu::openPreferences() {
    AppLogic& appl = app_.logic();
    PrefWindowController& prefs = app_.preferences();
    appl.setPreferencesWindow(&prefs);
    ActivationPolicy::set(ActivationPolicy::Policy::Regular);
    prefs.show();
    prefs.raise();
    prefs.activateWindow();
    // The main window is looked up now, not when the timer fires. The QPointer turns null if that
    // window is deleted within the 10 ms, and the timer is dropped if the preferences window goes
    // first.
    QTimer::singleShot(
        10, &prefs, [editor = QPointer<QWidget>(appl.mainWindow())] { scheduleFrontmostFallback(editor); });
    Telemetry::shared().event("preferences");
}

void AppMenu::openPreferences(const QString& tab) {
    openPreferences();
    app_.preferences().selectTab(tab);
}
