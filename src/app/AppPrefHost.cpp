/*
 * Passes each request of the preferences window to the hub's logic, the status menu or the web
 * service, and keeps nothing itself.
 */
#include "app/AppPrefHost.h"

#include "app/App.h"
#include "app/AppLogic.h"
#include "app/StatusMenu.h"
#include "app/WebService.h"
#include "editor/MainWindowController.h"

#include <QAction>

void AppPrefHost::selectDefaultFolder(std::function<void(const QString& folder)> whenReady) {
    app_.logic().selectDefaultFolder(std::move(whenReady));
}

void AppPrefHost::launchAtStartup() {
    app_.statusMenu().launchAtStartup();
}

void AppPrefHost::warmupOCR() {
    app_.logic().warmupOCR();
}

QWidget* AppPrefHost::editorWindow() {
    return app_.logic().mainWindow();
}

void AppPrefHost::setupExportButtons() {
    // The editor window may not exist, and then there are no buttons to set up; the uploads item
    // below is guarded likewise.
    if (MainWindowController* w = app_.logic().mainWindow()) w->setupExportButtons();
}

void AppPrefHost::setUploadsItemVisible(bool visible) {
    if (QAction* item = app_.statusMenu().uploadsItem()) item->setVisible(visible);
}

void AppPrefHost::openWebPage(const QString& path) {
    WebService::openPage(path);
}
