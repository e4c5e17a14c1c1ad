#include "app/AppDelegate.h"

#include "app/App.h"
#include "app/AppLogic.h"
#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "app/DeepLink.h"
#include "app/DeepLinkHandler.h"
#include "app/HotkeyManager.h"
#include "app/OcrCommands.h"
#include "app/StatusMenu.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "export/Exporter.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "platform/TextRecognizer.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QUrl>

#include <malloc.h>

AppDelegate::AppDelegate(App& app) : app_(app) {}

void AppDelegate::applicationWillFinishLaunching() {
    // Deep links arrive as arguments (the desktop entry handles x-scheme-handler/glimra), from our own
    // command line or handed over by a later start: handleArguments() takes both.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { reportActivation(state == Qt::ApplicationActive); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { applicationWillTerminate(); });
}

void AppDelegate::applicationDidFinishLaunching() {
    if (launched_) return;
    launched_ = true;

    // Launch at login: its one-time migration runs here once the launch-at-login toggle exists.

    // Status item: the library popover when libEnabled is on, else the menu.
    if (Settings::shared().libEnabled())
        app_.statusMenu().setupLibraryMode();
    else
        app_.statusMenu().buildMenu();

    // Global hotkeys, in this order: fullscreen, window, anyWindow, area, repeatArea, scrolling, reopen,
    // ocr, loadClipboard, library.
    app_.hotkeys().registerAll();
    app_.capture().prepareCaptures();

    app_.logic().warmupOCR();
    // What the launch built and let go (menus, icons, the settings read) goes back to the system once the
    // tray has settled, rather than staying with the idle process.
    Dispatch::after(5.0, [] { Dispatch::background([] { malloc_trim(0); }, Dispatch::Priority::Utility); });
}

void AppDelegate::handleArguments(const QStringList& arguments) {
    static const QRegularExpression urlScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    for (const QString& arg : arguments) {
        if (arg.isEmpty()) continue;
        if (arg.startsWith("file:", Qt::CaseInsensitive))
            openFile(QUrl(arg).toLocalFile());
        else if (arg.startsWith("glimra:", Qt::CaseInsensitive) || urlScheme.match(arg).hasMatch())
            handleGetURLEvent(arg);
        else
            openFile(arg);
    }
}

void AppDelegate::handleGetURLEvent(const QString& urlText) {
    const DeepLinkParse parsed = DeepLink::parse(urlText);
    switch (parsed.outcome) {
    case DeepLinkParse::Outcome::OtherScheme:
        return;
    case DeepLinkParse::Outcome::Failed:
        Telemetry::shared().oops("handleGetURLEvent(_:withReplyEvent:)", parsed.error);
        return;
    case DeepLinkParse::Outcome::Parsed: {
        const DeepLink& link = *parsed.link;
        app_.deepLinks().handleURLCommand(link.url, link.host, link.path, link.command, link.value,
                                          link.params);
        return;
    }
    }
}

bool AppDelegate::openFile(const QString& path) {
    Telemetry::shared().preset("openImage", {{"method", "SendTo"}});
    return app_.capture().openImage(path, [this](bool opened) {
        if (!opened) return;
        forbidAutohide_ = true;
        app_.logic().activate(true);
    });
}

void AppDelegate::reportActivation(bool active) {
    if (active)
        Telemetry::shared().eventIfLastDiffers("show", "active");
    else
        Telemetry::shared().eventIfLastDiffers("hide", "inactive");
}

void AppDelegate::applicationWillTerminate() {
    app_.hotkeys().releaseAll();
    Exporter::cleanTempFolder();
    Telemetry::shared().event("quit");
    // A change of the secure settings made just before quitting must reach the keyring, but a keyring
    // prompt left open must not keep the quit waiting.
    Secrets::shared().waitForWrites(3000);
    Telemetry::shared().storeQueue();
    Defaults::standard().sync();
    // A recognition still running (the warm-up at launch) would find the recogniser's data torn down
    // under it as the process ends.
    TextRecognizer::waitUntilIdle(5000);
}

void AppDelegate::openPreferences() {
    app_.menu().openPreferences();
}

void AppDelegate::openPreferences(const QString& tab) {
    app_.menu().openPreferences(tab);
}
