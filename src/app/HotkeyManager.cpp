/*
 * Binds the application's global hotkeys to capture, text recognition, clipboard and library
 * commands. Accessor functions supply the hotkey names with their default shortcuts, registerAll
 * hands a handler for each name to Hotkeys, and a key release then runs that handler. The handlers
 * build a trigger text from the current shortcut and pass it on with the command or its telemetry,
 * so the origin of a command can be told. The Hotkeys object remembered by registerAll is what
 * releaseAll, also run by the destructor, later clears.
 */
#include "app/HotkeyManager.h"

#include "app/App.h"
#include "app/AppLogic.h"
#include "app/CaptureCommands.h"
#include "app/OcrCommands.h"
#include "app/StatusMenu.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QWidget>

namespace HotkeyName {

namespace {
// An empty def gives a name without a default shortcut; fullscreen, area and ocr pass one.
Hotkeys::Name make(const char* name, std::optional<Shortcut> def = std::nullopt) {
    return Hotkeys::Name{QString::fromLatin1(name), def};
}
} // namespace

// The function-local static is built on the first call and lives until the program ends, so
// callers may hold the reference, and no order of static initialisation between source files
// matters. The accessors below work the same way.
const Hotkeys::Name& fullscreen() {
    static const Hotkeys::Name n = make("fullscreen", Shortcut{18, Shortcut::command | Shortcut::shift});
    return n;
}
const Hotkeys::Name& area() {
    static const Hotkeys::Name n = make("area", Shortcut{19, Shortcut::command | Shortcut::shift});
    return n;
}
const Hotkeys::Name& repeatArea() {
    static const Hotkeys::Name n = make("repeatArea");
    return n;
}
const Hotkeys::Name& window() {
    static const Hotkeys::Name n = make("window");
    return n;
}
const Hotkeys::Name& anyWindow() {
    static const Hotkeys::Name n = make("anyWindow");
    return n;
}
const Hotkeys::Name& scrolling() {
    static const Hotkeys::Name n = make("scrolling");
    return n;
}
const Hotkeys::Name& reopen() {
    static const Hotkeys::Name n = make("reopen");
    return n;
}
const Hotkeys::Name& ocr() {
    static const Hotkeys::Name n =
        make("ocr", Shortcut{31, Shortcut::control | Shortcut::option | Shortcut::command});
    return n;
}
const Hotkeys::Name& loadClipboard() {
    static const Hotkeys::Name n = make("loadClipboard");
    return n;
}
const Hotkeys::Name& library() {
    static const Hotkeys::Name n = make("library");
    return n;
}

// Returns copies of the names. The order repeats the table in registerAll, which is written out
// separately, so a new hotkey has to be added in both places.
QList<Hotkeys::Name> all() {
    return {fullscreen(), window(), anyWindow(), area(),          repeatArea(),
            scrolling(),  reopen(), ocr(),       loadClipboard(), library()};
}

} // namespace HotkeyName

HotkeyManager::HotkeyManager(App& app) : app_(app) {}

// The registered lambdas hold a plain this pointer, so they have to be released before the object
// goes. After an earlier releaseAll() this does nothing.
HotkeyManager::~HotkeyManager() {
    releaseAll();
}

void HotkeyManager::registerAll(Hotkeys& hotkeys) {
    // Registering again (a changed shortcut) keeps one conflict notice.
    QObject::disconnect(conflicts_);
    // Connected before the handlers are registered, so a conflict reported during the loop below
    // already reaches the notice. The connection is kept so that the next registration or
    // releaseAll() can cut it.
    conflicts_ = connect(&hotkeys, &Hotkeys::conflict, this,
                         [](const QString& name, const Shortcut& s) { showConflict(name, s); });
    using Handler = void (HotkeyManager::*)();
    // Pairs names with member function pointers, so that one loop registers them all in this
    // order.
    const std::pair<Hotkeys::Name, Handler> table[] = {
        {HotkeyName::fullscreen(), &HotkeyManager::onFullscreenHotkey},
        {HotkeyName::window(), &HotkeyManager::onWindowHotkey},
        {HotkeyName::anyWindow(), &HotkeyManager::onAnyWindowHotkey},
        {HotkeyName::area(), &HotkeyManager::onAreaHotkey},
        {HotkeyName::repeatArea(), &HotkeyManager::onRepeatAreaHotkey},
        {HotkeyName::scrolling(), &HotkeyManager::onScrollingHotkey},
        {HotkeyName::reopen(), &HotkeyManager::onReopenHotkey},
        {HotkeyName::ocr(), &HotkeyManager::onOcrHotkey},
        {HotkeyName::loadClipboard(), &HotkeyManager::onLoadClipboardHotkey},
        {HotkeyName::library(), &HotkeyManager::onLibraryHotkey},
    };
    // The init-capture copies the member pointer into the lambda, which outlives the local table;
    // a plain capture of a structured binding is not allowed in C++17.
    for (const auto& [name, handler] : table)
        hotkeys.onKeyUp(name, [this, handler = handler] { (this->*handler)(); });
    registered_ = &hotkeys;
}

void HotkeyManager::releaseAll() {
    // A null registered_ means nothing is registered, which makes a second call harmless.
    if (!registered_) return;
    QObject::disconnect(conflicts_);
    registered_->unregisterAll();
    registered_ = nullptr;
}

// Looks the shortcut up at each call rather than at registration, so a shortcut changed in between
// shows up in the next trigger text.
QString HotkeyManager::triggerText(const Hotkeys::Name& name, Hotkeys& hotkeys) {
    const auto s = hotkeys.shortcut(name);
    return "hotkey:" + (s ? s->displayText() : QString());
}

// Needs no manager state, which is why the conflict lambda can call it without capturing this.
void HotkeyManager::showConflict(const QString& name, const Shortcut& shortcut) {
    Telemetry::shared().oops("registerHotkey(name:)", "Hotkey is taken by another app: " + name);
    Notifier::shared().show("Shortcut is taken",
                            "Another program already uses " + shortcut.displayText() +
                                ". Choose another shortcut for \"" + name + "\" in the settings.",
                            std::nullopt, QString(), true, 8.0);
}

void HotkeyManager::onFullscreenHotkey() {
    AppLogic& appl = app_.logic();
    // The timer starts just for a grab that is going to bring up the editor: the window exists,
    // the editor is not yet shown and the settings show it after a grab. It starts before the grab
    // so that the capture itself counts.
    if (appl.mainWindow() && !appl.editorShown() && Settings::shared().afterGrabShow())
        timerStart("KeyToRenderFullscreen");
    app_.capture().grabScreenshot(CaptureMode::Fullscreen, triggerText(HotkeyName::fullscreen()),
                                  std::nullopt);
}

void HotkeyManager::onWindowHotkey() {
    app_.capture().grabScreenshot(CaptureMode::Window, triggerText(HotkeyName::window()), std::nullopt);
}

void HotkeyManager::onAnyWindowHotkey() {
    app_.capture().grabScreenshot(CaptureMode::InteractiveWindow, triggerText(HotkeyName::anyWindow()),
                                  std::nullopt);
}

void HotkeyManager::onAreaHotkey() {
    app_.capture().grabScreenshot(CaptureMode::Interactive, triggerText(HotkeyName::area()), std::nullopt);
}

void HotkeyManager::onRepeatAreaHotkey() {
    app_.capture().grabScreenshot(CaptureMode::InteractiveRepeat, triggerText(HotkeyName::repeatArea()),
                                  std::nullopt);
}

void HotkeyManager::onScrollingHotkey() {
    app_.capture().grabScrolling(-1, triggerText(HotkeyName::scrolling()), std::nullopt);
}

void HotkeyManager::onReopenHotkey() {
    Telemetry::shared().preset("show", {{"method", triggerText(HotkeyName::reopen())}});
    app_.logic().activate(true);
}

void HotkeyManager::onOcrHotkey() {
    const QString m = triggerText(HotkeyName::ocr());
    app_.ocr().instantOCR(m);
}

void HotkeyManager::onLoadClipboardHotkey() {
    app_.capture().loadFromClipboard(triggerText(HotkeyName::loadClipboard()));
}

void HotkeyManager::onLibraryHotkey() {
    // Checked first, so a disabled library gives a notice and a beep and the tray is not touched.
    if (!Settings::shared().libEnabled()) {
        Notifier::shared().show("Screenshot Library is disabled", "Enable it in the app settings",
                                std::nullopt, QString(), true, 5.0);
        QApplication::beep();
        return;
    }
    const QString m = triggerText(HotkeyName::library());
    StatusMenu& menu = app_.statusMenu();
    // The popover belongs to the status menu, so without a tray icon the press ends in a telemetry
    // report.
    if (!menu.trayIcon()) {
        Telemetry::shared().oops("applicationDidFinishLaunching(_:)", "No statusbar item");
        return;
    }
    Telemetry::shared().preset("lib:show", {{"method", m}});
    // The key works as a toggle: a visible popover is closed, while a hidden one or one not yet
    // made is shown through the menu.
    if (menu.popover() && menu.popover()->isVisible())
        menu.popover()->close();
    else
        menu.showPopover();
}
