#include "app/App.h"
#include "app/HubParts.h"
#include "app/SingleInstance.h"
#include "core/Reporter.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TrustedCa.h"
#include "library/ThumbnailCache.h"
#include "platform/PlatformBackends.h"
#include "platform/TerminationSignals.h"
#include "ui/Notifier.h"
#include "ui/ReporterDisplay.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Glimra");
    QApplication::setApplicationName("Glimra");
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QApplication::arguments().mid(1);
    TerminationSignals::quitApplicationOnSignal();
    // The desktop backends follow the session Qt came up on (or GLIMRA_PLATFORM).
    PlatformBackends::select();

    // One copy per user: a later start hands its arguments over and ends before touching any state.
    SingleInstance instance(SingleInstance::defaultSocketPath());
    switch (instance.start(SingleInstance::handOverArguments(arguments, QDir::currentPath()))) {
    case SingleInstance::Role::Secondary:
        return 0;
    case SingleInstance::Role::TooLarge:
        std::fprintf(stderr,
                     "Glimra: the arguments are too long to hand to the running copy (more than %lld "
                     "bytes); nothing was sent.\n",
                     static_cast<long long>(SingleInstance::maxMessageBytes));
        return 2;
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
    if (!TrustedCa::addFromSettings(Settings::shared()))
        qWarning("Glimra: the certificate file in the setting extraCaFile holds no certificate; ignored.");
    ReporterDisplay::attach(Reporter::shared(), &app, Notifier::shared());
    // Creating the client restores the queue kept from the last run; restoring again would drop the
    // events queued since.
    Telemetry::shared();

    // The application object owns the hub's parts; it goes before the QApplication, after the event loop
    // has ended (the termination steps ran from aboutToQuit).
    App glimra;
    glimra.parts().thumbnails().attachToSettings(Settings::shared(), &app);
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &glimra, &App::handleArguments);
    glimra.launch(arguments);
    return app.exec();
}
