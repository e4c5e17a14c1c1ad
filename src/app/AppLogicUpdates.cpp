// The hub's side of the version check: the launch timer, the new-version event and the update entries.
#include "app/AppLogic.h"

#include "app/App.h"
#include "app/HubParts.h"
#include "app/StatusMenu.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimerSource.h"
#include "editor/MainWindowController.h"
#include "preferences/UpdateDownload.h"
#include "preferences/Updater.h"
#include "ui/CtrlButton.h"

#include <QPointer>

void AppLogic::connectUpdates() {
    Updater& updater = app_.parts().updater();
    // lastVersionCheck starts at 0, so this first check always goes out.
    QPointer<Updater> checker(&updater);
    TimerSource::system()->after(double(updater.recheckDelay()), [checker] {
        if (checker) checker->timerCheckVersion();
    });
    QObject::connect(&updater, &Updater::newVersionFound, this,
                     [this](const QString& version) { newVersionNotice(version); });
    QObject::connect(&updater, &Updater::revealUpdateButtons, this, &AppLogic::revealUpdateButtons,
                     Qt::QueuedConnection);
}

void AppLogic::newVersionNotice(const std::optional<QString>& version) {
    if (version) {
        if (*version != latestVersion_)
            Telemetry::shared().event("newVersionFound", {{"latestVersion", *version}});
        latestVersion_ = *version;
    }
    QMetaObject::invokeMethod(this, &AppLogic::revealUpdateButtons, Qt::QueuedConnection);
}

void AppLogic::revealUpdateButtons() {
    const bool can = app_.parts().updater().canAutoupdate();
    app_.statusMenu().setNewVersionVisible(can);
    if (MainWindowController* window = mainWindow())
        if (window->btnUpdate) window->btnUpdate->setVisible(can);
}

void AppLogic::startUpdate(const QString& method) {
    // The signed download, or the release's page while no key to check packages with is set.
    app_.parts().updateDownload().suggestAutoupdate(method);
}
