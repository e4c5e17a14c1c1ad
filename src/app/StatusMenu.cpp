/*
 * Runs the tray icon in one of two modes: a context menu, or a popover holding the library window.
 * buildMenu and setupLibraryMode switch between them, each creating the icon first if needed, and
 * libraryMode_ tells onActivated what a click does. Menu items lead to small slots that pass the
 * work to the application's command objects with "menu" as the method. The icon also shows the
 * progress and success of exports, through named images drawn in code and one shared timer,
 * tmrStatus_, that each new state replaces.
 */
#include "app/StatusMenu.h"

#include "app/App.h"
#include "app/AppLibraryHost.h"
#include "app/AppLogic.h"
#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "app/HotkeyManager.h"
#include "app/HubParts.h"
#include "app/OcrCommands.h"
#include "app/ToolIcons.h"
#include "app/UploadCommands.h"
#include "app/WebService.h"
#include "core/Settings.h"
#include "core/Str.h"
#include "core/Telemetry.h"
#include "export/ExportCommands.h"
#include "library/IndexMachine.h"
#include "library/LibViewController.h"
#include "library/LibraryShell.h"
#include "library/ScreenLib.h"
#include "platform/Appearance.h"
#include "platform/Hotkeys.h"
#include "platform/LaunchAtLogin.h"
#include "preferences/Updater.h"
#include "ui/ConfettiBurst.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const twitterPage = "https://twitter.com/glimra_app";

// The shortcut bound to a hotkey name now, with the name's default.
std::optional<Shortcut> shortcutOf(const QString& name) {
    // A name that is not in the list gives nullopt, and callers then show the item's title with no
    // shortcut beside it.
    for (const Hotkeys::Name& n : HotkeyName::all())
        if (n.name == name) return Hotkeys::shared().shortcut(n);
    return std::nullopt;
}

// What the library window reaches through the tray: the hub's library and the application's commands.
class TrayLibraryShell : public LibraryShell {
public:
    // Keeps references only. The status item creates the shell in its own constructor and owns it,
    // so nothing may be called through menu_ until that constructor has finished.
    TrayLibraryShell(App& app, StatusMenu& menu) : app_(app), menu_(menu) {}
    ScreenLib* screenLib() override { return app_.parts().library(); }
    IndexMachine* indexMachine() override { return app_.parts().indexer(); }
    ThumbnailCache& thumbnailCache() override { return app_.parts().thumbnails(); }
    void selectDefaultFolder(std::function<void(const QUrl&)> whenReady) override {
        // The folder arrives as a plain path and the library expects a URL. whenReady may be
        // empty, so it is tested before the call.
        app_.logic().selectDefaultFolder([whenReady = std::move(whenReady)](const QString& folder) {
            if (whenReady) whenReady(QUrl::fromLocalFile(folder));
        });
    }
    void openPreferences() override { app_.menu().openPreferences(); }
    void showLibraryPopover() override { menu_.showPopover(); }
    QMenu* makeSecondaryMenu() override { return menu_.makeSecondaryMenu(); }

private:
    App& app_;
    StatusMenu& menu_;
};

// A frameless window under the tray icon, closed by a click elsewhere, except a click on the library's
// preview or its curtain: that one closes only the preview.
class LibraryPopover : public QWidget {
public:
    LibraryPopover() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {}
    QPointer<LibViewController> library;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // A Qt::Popup window also receives presses made outside it, with a position beyond its own
        // rectangle. Handing such a press to QWidget closes the popover, so a click that the
        // library takes for itself must return before that.
        if (!rect().contains(event->position().toPoint()) && library &&
            library->takeClickOutside(event->globalPosition().toPoint())) {
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
};

} // namespace

StatusMenu::StatusMenu(App& app) : app_(app), libShell_(std::make_unique<TrayLibraryShell>(app, *this)) {
    connect(&Hotkeys::shared(), &Hotkeys::shortcutChanged, this, &StatusMenu::refreshShortcutTexts);
}

// The menus and the popover are top-level: they go with the status item.
StatusMenu::~StatusMenu() {
    // Deleted in the destructor's body, while libShell_ still exists: the library controller
    // inside the popover was built on *libShell_ and must go first. Parts that were never made are
    // null, and deleting null does nothing.
    delete menu_;
    delete libPopover_.data();
    delete lconfetti_.data();
}

void StatusMenu::setScrollingManualShown(bool shown) {
    if (itemScrollingManual_) itemScrollingManual_->setVisible(shown);
}

// Paints the icon called name and returns a null image for an unknown name. The picture has 44 x
// 44 pixels at a ratio of 2, so all coordinates below are in a 22 x 22 space.
QImage StatusMenu::image(const QString& name) {
    QImage img(44, 44, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame's centre is (3 + 16 / 2, 5 + 12 / 2) = (11, 11), the same point the dot and the
    // progress arc are centred on. Move them together.
    const QRectF frame(3, 5, 16, 12);
    QPen pen(QColor(40, 40, 40), 1.6);
    p.setPen(pen);
    p.drawRoundedRect(frame, 2.5, 2.5);
    if (name == "glimra-22") {
        p.setBrush(QColor(40, 40, 40));
        p.drawEllipse(QPointF(11, 11), 2.6, 2.6);
    } else if (name == "glimra-22-ok") {
        p.setPen(QPen(QColor(20, 150, 60), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(7, 11);
        tick.lineTo(10, 14);
        tick.lineTo(15.5, 7.5);
        p.drawPath(tick);
    } else if (name.startsWith("glimra-22-animated-")) {
        // 19 is the length of the prefix "glimra-22-animated-"; what follows is the step number
        // that animateProgress appended.
        const int step = name.mid(19).toInt();
        p.setPen(QPen(QColor(40, 40, 40), 2.0, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // Step 1 starts at 90 degrees, the top, step 2 at 18 and step 5 at -198, so five steps of
        // 72 make one clockwise turn. The arc itself covers 120 degrees clockwise.
        p.drawArc(QRectF(7.5, 7.5, 7, 7), (90 - 72 * (step - 1)) * 16, -120 * 16);
    } else {
        return {};
    }
    return img;
}

void StatusMenu::setIcon(const QString& name) {
    // Remembered even when there is no tray icon yet, so the name is current whether or not
    // anything is displayed.
    iconName_ = name;
    if (!statusBarIcon_) return;
    statusBarIcon_->setIcon(QIcon(QPixmap::fromImage(image(name))));
}

void StatusMenu::setupStatusItem() {
    // buildMenu and setupLibraryMode may both get here. Returning early keeps one icon and one set
    // of connections; a second set would run each export signal twice.
    if (statusBarIcon_) return;
    statusBarIcon_ = new QSystemTrayIcon(this);
    statusBarIcon_->setToolTip("Glimra");
    setIcon("glimra-22");
    connect(statusBarIcon_, &QSystemTrayIcon::activated, this, &StatusMenu::onActivated);
    connect(&Settings::shared().changes(), &SettingsSignals::showMenubarIconChanged, this,
            [this](bool visible) {
                if (statusBarIcon_) statusBarIcon_->setVisible(visible);
            });
    statusBarIcon_->setVisible(Settings::shared().showMenubarIcon() == 1);
    // Saving shows its work on the icon.
    ExportCommands& exports = app_.logic().exportCommands();
    connect(&exports, &ExportCommands::flashSuccess, this, [this] { flashSuccess(); });
    connect(&exports, &ExportCommands::animateProgress, this, [this] { animateProgress(); });
}

// In library mode both buttons toggle the popover, which works because setupLibraryMode removed
// the context menu. In menu mode the tray opens the context menu itself, so only the plain click
// is handled.
void StatusMenu::onActivated(QSystemTrayIcon::ActivationReason reason) {
    if (libraryMode_) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) togglePopover();
        return;
    }
    // A click opens the menu (the context menu comes by itself on the other button).
    if (reason == QSystemTrayIcon::Trigger && menu_) menu_->popup(QCursor::pos());
}

// Adds an action and, for a named hotkey, records its bare title and hotkey name in shortcutItems_
// so the text can be rebuilt later. The tab in the text makes Qt put the part after it in the
// menu's shortcut column; it is display only and binds no key. Empty imageName or hotkey and a
// null slot leave out that part.
QAction* StatusMenu::addItem(QMenu* menu, const QString& title, const QString& imageName,
                             const QString& hotkey, void (StatusMenu::*slot)()) {
    QAction* a = menu->addAction(title);
    if (!imageName.isEmpty()) a->setIcon(ToolIcons::menuIcon(imageName));
    if (slot) connect(a, &QAction::triggered, this, slot);
    if (!hotkey.isEmpty()) {
        shortcutItems_.insert(a, {title, hotkey});
        if (const auto s = shortcutOf(hotkey)) a->setText(title + "\t" + s->displayText());
    }
    return a;
}

// Rebuilds the text from the stored title, not from the current text, so the old shortcut
// disappears, and an unbound hotkey leaves the title alone. The loop does not stop at the first
// match, since several items may share one hotkey name.
void StatusMenu::refreshShortcutTexts(const QString& name) {
    for (auto it = shortcutItems_.begin(); it != shortcutItems_.end(); ++it) {
        if (it.value().second != name) continue;
        const auto s = shortcutOf(name);
        it.key()->setText(it.value().first + (s ? "\t" + s->displayText() : QString()));
    }
}

// Local midnight at the start of the day, so with the strict comparison in buildMenu the day
// before is the last on which the item is added. The comparison is made while building: a menu
// that already exists keeps its item until the next build.
QDateTime StatusMenu::bugItemEnd() {
    return QDateTime(QDate(2026, 9, 27), QTime(0, 0), Qt::LocalTime);
}

void StatusMenu::buildMenu() {
    if (!statusBarIcon_) setupStatusItem();
    libraryMode_ = false;
    // The keys are actions of the menu about to be replaced. They must leave the map before that
    // menu is deleted, or refreshShortcutTexts would write to dead actions.
    shortcutItems_.clear();
    QMenu* old = menu_;
    menu_ = new QMenu();
    QMenu* m = menu_;

    addNewVersionItem(m);
    addItem(m, "Reopen Glimra", "16-menu-glimra", "reopen", &StatusMenu::show);
    m->addSeparator();
    addItem(m, "Capture Screen", "16-menu-screen", "fullscreen", &StatusMenu::grabFullscreen);
    addItem(m, "Capture Area", "16-menu-area", "area", &StatusMenu::grabArea);
    addItem(m, "Scrolling Capture", "16-menu-scrolling", "scrolling", &StatusMenu::grabScrolling);
    itemScrollingManual_ =
        addItem(m, "Manual Scrolling Capture", "16-menu-scrolling", "", &StatusMenu::grabScrollingManual);
    // The setting decides the visibility at build time; setScrollingManualShown changes it
    // afterwards without building the menu again.
    itemScrollingManual_->setVisible(Settings::shared().scrollingManualEnabled());
    addItem(m, "Recognize Text/QR", "16-menu-ocr", "ocr", &StatusMenu::instantOCR);
    QMenu* more = m->addMenu("more");
    more->menuAction()->setIcon(ToolIcons::menuIcon("16-menu-more"));
    addItem(more, "Repeat Area Capture", "16-menu-area", "", &StatusMenu::grabAreaRepeat);
    addItem(more, "Capture Active Window", "16-menu-window", "window", &StatusMenu::grabWindow);
    addItem(more, "Capture Any Window", "16-menu-window", "anyWindow", &StatusMenu::grabWindowInteractive);
    addItem(more, "Delayed Screenshot (3s)", "16-menu-timer", "", &StatusMenu::grabDelayed);
    addItem(more, "Scrolling (Up)", "16-menu-scrolling-up", "", &StatusMenu::grabScrollingUp);
    more->addSeparator();
    addItem(more, "Open File", "16-menu-file", "", &StatusMenu::openFile);
    addItem(more, "Load From Clipboard", "16-menu-clipboard", "", &StatusMenu::openFromClipboard);
    m->addSeparator();
    addClosingItems(m, QDateTime::currentDateTime() < bugItemEnd());

    // The tray gets the new menu before the old one is released, so it does not point at a deleted
    // menu in between. deleteLater lets the old menu finish any event it is still handling.
    statusBarIcon_->setContextMenu(m);
    if (old) old->deleteLater();
}

// Shown while the version checker knows of a build that can be installed.
void StatusMenu::addNewVersionItem(QMenu* m) {
    itemNewVersion_ = addItem(m, "Update the app", "16-menu-update", "", &StatusMenu::gotoNewVersion);
    itemNewVersion_->setVisible(app_.parts().updater().canAutoupdate());
}

// Acts on the menu built last, because addNewVersionItem overwrites itemNewVersion_ each time.
// Before any menu exists it does nothing, and the next build asks the updater itself.
void StatusMenu::setNewVersionVisible(bool visible) {
    if (itemNewVersion_) itemNewVersion_->setVisible(visible);
}

// Uploads, the web pages, launch at startup, settings and quit: the end of both menus.
void StatusMenu::addClosingItems(QMenu* m, bool withBugItem) {
    itemGoToUploads_ = addItem(m, "Manage Uploads", "", "", &StatusMenu::gotoUploads);
    // A flag beside the token: building the menu never asks the keyring (a locked one would prompt). An
    // install from before the flag learns it when the menu first opens, without waiting for the answer.
    const bool known = Settings::shared().storage().hasEntry("tokenStored");
    itemGoToUploads_->setVisible(known && Settings::shared().tokenStored());
    if (!known) {
        // The handlers hold this menu's own action, since the member is overwritten when another
        // menu is built. The action is also the connection's context, so the question is dropped
        // if the action is deleted first. It is asked once per menu, at the first opening.
        QAction* item = itemGoToUploads_;
        QObject::connect(
            m, &QMenu::aboutToShow, item,
            [item] {
                Settings::shared().readToken(item,
                                             [item](const QString& t) { item->setVisible(!t.isEmpty()); });
            },
            Qt::SingleShotConnection);
    }
    addItem(m, "Glimra on Twitter", "", "", &StatusMenu::gotoTwitter);
    if (withBugItem) addItem(m, "Report a Bug", "", "", &StatusMenu::gotoBug);
    m->addSeparator();
    itemAutostart_ = addItem(m, "Launch at Startup", "", "", &StatusMenu::launchAtStartup);
    itemAutostart_->setCheckable(true);
    // The state is read once, while building; launchAtStartup corrects the check mark after each
    // click.
    itemAutostart_->setChecked(LaunchAtLogin::isEnabled());
    QAction* settings = addItem(m, "Settings", "", "", &StatusMenu::showPreferences);
    // This shortcut is not one of the named hotkeys, so its text is set by hand and
    // refreshShortcutTexts leaves it alone.
    settings->setText("Settings\t" +
                      QKeySequence(Qt::CTRL | Qt::Key_Comma).toString(QKeySequence::NativeText));
    addItem(m, "Quit", "", "", &StatusMenu::quit);
}

// Builds a new menu without a parent on each call and keeps no pointer to it, so it belongs to the
// caller. The bug item is included here whatever the date.
QMenu* StatusMenu::makeSecondaryMenu() {
    auto* m = new QMenu();
    addNewVersionItem(m);
    addItem(m, "Capture Active Window", "16-menu-window", "window", &StatusMenu::grabWindow);
    addItem(m, "Delayed Capture", "16-menu-timer", "", &StatusMenu::grabDelayed);
    addItem(m, "Open File", "16-menu-file", "", &StatusMenu::openFile);
    m->addSeparator();
    addClosingItems(m, true);
    return m;
}

// Switches the icon to the popover. The context menu is taken off the tray before it is deleted,
// and with none set the other button arrives in onActivated as Context. The popover is built on
// the first call and reused later, so its controller and gallery survive a change to the menu and
// back.
void StatusMenu::setupLibraryMode() {
    if (!statusBarIcon_) setupStatusItem();
    libraryMode_ = true;
    statusBarIcon_->setContextMenu(nullptr);
    if (menu_) {
        menu_->deleteLater();
        menu_ = nullptr;
    }
    if (!libPopover_) {
        // The library window is the popover's whole content and gives it its size.
        auto* popover = new LibraryPopover;
        popover->setObjectName("libPopover");
        popover->setWindowTitle("Glimra Library");
        auto* layout = new QVBoxLayout(popover);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        ToolIcons::registerLibraryTools();
        libController_ = new LibViewController(*libShell_, &app_.libraryHost(), popover);
        // The two know each other: the popover asks the controller about clicks outside, and the
        // controller can reach the window it sits in. The popover has no parent, so the destructor
        // deletes it and the controller goes with it as its child.
        popover->library = libController_;
        layout->addWidget(libController_);
        libController_->popover = popover;
        popover->adjustSize();
        libPopover_ = popover;
    }
}

LibViewController* StatusMenu::libController() const {
    return libController_.data();
}

// Does nothing until setupLibraryMode has made the controller, so callers need not check the mode
// first. reloadLibraryGallery follows the same rule.
void StatusMenu::connectLibrary() {
    if (libController_) libController_->connectLibrary();
}

void StatusMenu::reloadLibraryGallery() {
    if (libController_) libController_->reloadGallery();
}

// Opens the library, making the popover on first use. With the library turned off in the settings
// it builds the ordinary menu instead, which also leaves library mode, and shows nothing.
void StatusMenu::showPopover() {
    if (!libPopover_ && Settings::shared().libEnabled()) setupLibraryMode();
    if (!Settings::shared().libEnabled()) {
        buildMenu();
        return;
    }
    if (!libPopover_) return;
    // Under the tray icon, kept inside the screen's free area; the top right of that area when the tray
    // tells no place.
    const QRect icon = statusBarIcon_ ? statusBarIcon_->geometry() : QRect();
    // screenAt gives null for a point on no screen, so the primary screen is tried next, and a
    // fixed 1280 x 800 area stands in when there is no screen at all.
    const QScreen* screen = icon.isEmpty() ? QGuiApplication::primaryScreen() : QGuiApplication::screenAt(icon.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    libPopover_->adjustSize();
    const QSize size = libPopover_->size();
    QPoint at = icon.isEmpty() ? QPoint(room.right() - size.width() - 8, room.top() + 4)
                               : QPoint(icon.center().x() - size.width() / 2, icon.bottom() + 4);
    // QRect::right() is the last pixel inside, hence the + 1. On a 1920 wide area starting at 0, a
    // 400 wide popover under an icon centred at 1900 would start at 1700 and is moved to 1919 + 1
    // - 400 = 1520. The inner max matters when the popover is larger than the area: std::clamp
    // needs its low bound not above its high one, and the left edge wins.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    libPopover_->move(at);
    libPopover_->show();
    libPopover_->activateWindow();
    qint64 count = 0;
    if (ScreenLib* lib = app_.parts().library()) {
        // The record list may be read only while this lock is held. The block ends before the
        // event is sent, so the library is not kept locked during that call. Without a library the
        // count is 0.
        const auto lock = lib->lockRecords();
        count = lib->recordsLocked().size();
    }
    Telemetry::shared().event("lib:show", {{"count", count}});
}

void StatusMenu::showPopover(const QString& method) {
    if (!statusBarIcon_) {
        Telemetry::shared().oops("showPopover(method:)", "No statusbar item");
        return;
    }
    // Set before the popover opens, under the same name as the event that showPopover() sends at
    // its end.
    Telemetry::shared().preset("lib:show", {{"method", method}});
    showPopover();
}

void StatusMenu::togglePopover() {
    if (libPopover_ && libPopover_->isVisible())
        libPopover_->close();
    else
        showPopover();
}

// --- Icon states -----------------------------------------------------------------------------------------

void StatusMenu::animateProgress() {
    // Draws one frame and sets a timer to call itself again after 50 ms, so it runs on until
    // stopProgress or flashSuccess replaces that timer. A second call while it runs takes over the
    // timer and does not start a second chain.
    setIcon("glimra-22-animated-" + QString::number(progressStep_));
    // Steps go 1, 2, 3, 4, 5 and back to 1, since 5 % 5 + 1 = 1. A full turn takes about 250 ms.
    // stopProgress does not reset the step, so the next animation goes on from where this one
    // ended.
    progressStep_ = progressStep_ % 5 + 1;
    if (tmrStatus_) {
        tmrStatus_->stop();
        // deleteLater, not delete: when the animation calls itself, this is the timer whose
        // timeout signal is being delivered.
        tmrStatus_->deleteLater();
    }
    tmrStatus_ = new QTimer(this);
    tmrStatus_->setSingleShot(true);
    connect(tmrStatus_, &QTimer::timeout, this, &StatusMenu::animateProgress);
    tmrStatus_->start(50);
}

void StatusMenu::stopProgress() {
    if (tmrStatus_) {
        tmrStatus_->stop();
        tmrStatus_->deleteLater();
        tmrStatus_ = nullptr;
    }
    setIcon("glimra-22");
}

// Taking over tmrStatus_ also ends a running progress animation, which would otherwise paint over
// the tick 50 ms later. The plain icon returns after 1.5 seconds unless another state replaces the
// timer first.
void StatusMenu::flashSuccess() {
    setIcon("glimra-22-ok");
    confetti();
    if (tmrStatus_) {
        tmrStatus_->stop();
        tmrStatus_->deleteLater();
    }
    tmrStatus_ = new QTimer(this);
    tmrStatus_->setSingleShot(true);
    connect(tmrStatus_, &QTimer::timeout, this, [this] { setIcon("glimra-22"); });
    tmrStatus_->start(1500);
}

void StatusMenu::confetti() {
    // One burst at a time; with no place in a tray there is nothing to burst over.
    if (lconfetti_) lconfetti_->close();
    if (!statusBarIcon_ || !statusBarIcon_->isVisible()) return;
    // White on a dark look, black on a light one.
    lconfetti_ =
        ConfettiBurst::start(statusBarIcon_->geometry(), Appearance::isDark(nullptr) ? Qt::white : Qt::black);
}

// --- Actions ---------------------------------------------------------------------------------------------

void StatusMenu::show() {
    app_.logic().activate(true);
}
void StatusMenu::quit() {
    app_.logic().terminate();
}
void StatusMenu::grabFullscreen() {
    app_.capture().grabScreenshot(CaptureMode::Fullscreen, QString("menu"), std::nullopt);
}
void StatusMenu::grabArea() {
    app_.capture().grabScreenshot(CaptureMode::Interactive, QString("menu"), std::nullopt);
}
void StatusMenu::grabAreaRepeat() {
    app_.capture().grabScreenshot(CaptureMode::InteractiveRepeat, QString("menu"), std::nullopt);
}
void StatusMenu::grabWindow() {
    app_.capture().grabScreenshot(CaptureMode::Window, QString("menu"), std::nullopt);
}
void StatusMenu::grabWindowInteractive() {
    app_.capture().grabScreenshot(CaptureMode::InteractiveWindow, QString("menu"), std::nullopt);
}
// The first argument gives the direction: -1 for the ordinary capture, 1 for the upward one in
// grabScrollingUp.
void StatusMenu::grabScrolling() {
    app_.capture().grabScrolling(-1, QString("menu"), std::nullopt);
}
void StatusMenu::grabScrollingUp() {
    app_.capture().grabScrolling(1, QString("menu"), std::nullopt);
}
void StatusMenu::grabScrollingManual() {
    app_.capture().grabScrollingManual(QString("menu"), std::nullopt);
}
void StatusMenu::grabDelayed() {
    scheduleDelayedCapture();
}

// The 3.0 seconds match the number in the menu item's title, so change both together. An open
// popover is closed so that it does not stay up during the wait.
void StatusMenu::scheduleDelayedCapture() {
    app_.capture().scheduleDelayedGrab(3.0, QString("menu"), std::nullopt);
    if (libPopover_ && libPopover_->isVisible()) libPopover_->close();
}

void StatusMenu::instantOCR() {
    app_.ocr().instantOCR("menu");
}

void StatusMenu::openFile() {
    app_.logic().activate(true);
    // The short delay returns to the event loop first, so the menu can close and the activation
    // can take effect before the dialog opens. With this as the context, the call is dropped if
    // the status item is destroyed meanwhile.
    QTimer::singleShot(100, this, [this] { app_.logic().openImageDialog(); });
}

void StatusMenu::openFromClipboard() {
    app_.capture().loadFromClipboard("menu");
}

void StatusMenu::gotoNewVersion() {
    app_.logic().startUpdate("menu");
}

void StatusMenu::gotoUploads() {
    Telemetry::shared().preset("goto:uploads", {{"method", "menu"}});
    app_.uploads().gotoUploads("menu");
}

void StatusMenu::gotoTwitter() {
    Telemetry::shared().event("goto:twitter", {{"method", "menu"}});
    openLinkText(twitterPage);
}

// Appends the version in decimal and the event counter in base 36, joined by a hyphen. Version 120
// with counter 37 adds "120-11", as 37 is 1 * 36 + 1. The path must already end where the value
// belongs, as in "&v=".
QString StatusMenu::versionedPage(const QString& path, qint64 versionCode, qint64 eventCounter) {
    return path + QString::number(versionCode) + "-" + Str::base36(eventCounter);
}

void StatusMenu::gotoBug() {
    Telemetry::shared().event("goto:bug", {{"method", "menu"}});
    WebService::openPage(versionedPage("/bugreport.html?utm_source=App&v=", Telemetry::shared().vc(),
                                       Settings::shared().localEventCounter()));
}

void StatusMenu::gotoSuggestion() {
    Telemetry::shared().event("goto:suggestion", {{"method", "menu"}});
    WebService::openPage(versionedPage("/suggestion.html?utm_source=App&v=", Telemetry::shared().vc(),
                                       Settings::shared().localEventCounter()));
}

void StatusMenu::gotoCoffee() {
    Telemetry::shared().event("goto:coffee", {{"method", "menu"}});
    WebService::openPage("/coffee.php");
}

void StatusMenu::showPreferences() {
    app_.menu().openPreferences();
}

// Turns the real state round, not the check mark, which Qt has already flipped by the time this
// slot runs. The state is then read again and written to the item, so a failed change puts the
// mark back. setChecked does not emit triggered, so the slot is not entered twice.
void StatusMenu::launchAtStartup() {
    const bool earlier = LaunchAtLogin::isEnabled();
    QString why;
    if (!LaunchAtLogin::setEnabled(!earlier, &why))
        Notifier::shared().show("Launch at Login failed", why, std::nullopt, QString(), true);
    const bool now = LaunchAtLogin::isEnabled();
    // Reported when turning it on had no effect; a failure to turn it off gives the user a notice
    // but no report here.
    if (!earlier && !now) Telemetry::shared().oops("launchAtStartup()", "Launch At Login failed");
    if (itemAutostart_) itemAutostart_->setChecked(now);
    Telemetry::shared().event("setting-autostart", {{"method", "appmenu"}, {"setting", now}});
}
