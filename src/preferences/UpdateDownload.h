#pragma once
// Fetching a newer build the version checker knows of: the prompt, the download with its progress in a
// notice, and the outcome. The package is checked (see FileDownloader.h) and then shown in the file
// manager with a notice that says how to install it; nothing downloaded is opened or run by us. With no
// public key in the settings (updatePublicKey) a newer build is offered as its web page only.
// Everything runs on the main thread.
#include "preferences/FileDownloader.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class Settings;
class Telemetry;
class Updater;

class UpdateDownload : public QObject {
    Q_OBJECT
public:
    // The program's: the shared settings and telemetry, the package kept in FileDownloader::defaultFolder().
    explicit UpdateDownload(Updater& updater);
    // Tests: their own settings, telemetry and folder.
    UpdateDownload(Updater& updater, Settings& settings, Telemetry& telemetry, const QString& folder);

    // The prompt. method names the trigger: "toolbar", "menu".
    void suggestAutoupdate(const QString& method);
    // Starts the download; true when it started.
    bool autoupdate();
    // Where each progress step and the outcome of the download arrive.
    void handleDownload(int percentage, const std::optional<QString>& path,
                        const std::optional<QString>& error);

    FileDownloader& downloader() { return downloader_; }

    // The notice's progress line for size bytes at percentage (-1: the length is unknown).
    static QString progressText(qint64 size, int percentage);

signals:
    // The editor and its panels should leave the screen before the download starts.
    void hideAppRequested();

private:
    bool packageAllowed(const QString& function);
    // Opens the release's web page instead of fetching: no key to check a package with.
    void offerLink();
    QVariantMap versionData() const;

    Updater& updater_;
    Settings& settings_;
    Telemetry& telemetry_;
    const QString folder_;
    FileDownloader downloader_;
};
