#include "app/AppDelegate.h"
#include "app/AppLogic.h"
#include "app/AppMenu.h"
#include "app/CaptureCommands.h"
#include "app/SingleInstance.h"
#include "app/ToolIcons.h"
#include "ui/CtrlHelper.h"
#include "ui/Notifier.h"
#include "ui/ReporterDisplay.h"
#include "core/Reporter.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "editor/Framer.h"
#include "editor/MainWindowController.h"
#include "editor/ViewController.h"
#include "export/ExportCommands.h"
#include "library/ThumbnailCache.h"
#include "platform/TerminationSignals.h"
#include "preferences/Updater.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QMenuBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Glimra");
    QApplication::setApplicationName("Glimra");
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments().mid(1);
    TerminationSignals::quitApplicationOnSignal();

    // One copy per user: a later start hands its arguments over and ends before touching any state.
    SingleInstance instance(SingleInstance::defaultSocketPath());
    switch (instance.start(SingleInstance::handOverArguments(arguments, QDir::currentPath()))) {
    case SingleInstance::Role::Secondary:
        return 0;
    case SingleInstance::Role::HandOverFailed:
        qWarning("Glimra is already running but did not answer.");
        return 1;
    case SingleInstance::Role::Failed:
        qWarning("Glimra could not check for another running copy; starting anyway.");
        break;
    case SingleInstance::Role::Primary:
        break;
    }

    Settings::shared();
    ReporterDisplay::attach(Reporter::shared(), &app, Notifier::shared());
    // Creating the client restores the queue kept from the last run; restoring again would drop the
    // events queued since.
    Telemetry::shared();
    // Read on whichever thread builds an event: the zoom and scale boxes are safe from any thread.
    Telemetry::shared().setContextProvider(&app, [] {
        const Framer& framer = Framer::shared();
        return Telemetry::Context{framer.zoom.get(), framer.dpr.get(), Updater::shared().isBeta};
    });
    ThumbnailCache::attachToSettings();

    AppDelegate& delegate = AppDelegate::shared();
    delegate.applicationWillFinishLaunching();
    // The editor window; it makes itself the hub's winMain. Its resize replaces the screenshot through
    // the hub's loader.
    ToolIcons::registerAll();
    auto* editor = new MainWindowController;
    editor->viewController->loadImage = [](const QImage& image, bool soft) {
        return CaptureCommands::loadImage(image, soft);
    };
    // The title bar's export segment: copy and save the whole composed image; the rest come with their
    // own commands.
    editor->exportAction = [](const QString& word) {
        if (word == "copy") ExportCommands::copyImage(false, false);
        else if (word == "save") ExportCommands::saveImage(false, false);
        else qInfo("Not available in this version: %s", qPrintable(word));
    };
    CtrlHelper::setCursorUpdating = [](bool on) { AppLogic::shared().cursorUpdating = on; };
    // The application menu lives in the editor window's menu bar.
    auto* menuBar = new QMenuBar(editor);
    AppMenu::install(menuBar);
    if (editor->layout()) editor->layout()->setMenuBar(menuBar);
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &delegate, &AppDelegate::handleArguments);
    delegate.applicationDidFinishLaunching();
    delegate.handleArguments(arguments);
    return app.exec();
}
