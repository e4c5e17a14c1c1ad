/*
 * Runs an update from the question to the user through the download to the finished package.
 * suggestAutoupdate() asks, autoupdate() starts the downloader, and the downloader reports back to
 * handleDownload(), which drives one notification through progress, success or failure. Both entry
 * points check the package address first, and both fall back to opening the version's web page
 * when no public key is stored. The steps are reported to telemetry along with the latest version
 * and build.
 */
#include "preferences/UpdateDownload.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "platform/Workspace.h"
#include "preferences/Updater.h"
#include "ui/NotificationView.h"
#include "ui/Notifier.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QLabel>
#include <QUrl>

namespace {

const QString probe = QStringLiteral("FileDownloader.downloadFile()");

} // namespace

// The ordinary set-up, with the shared settings and telemetry and the default folder; the
// constructor below takes them from its caller.
UpdateDownload::UpdateDownload(Updater& updater)
    : UpdateDownload(updater, Settings::shared(), Telemetry::shared(), FileDownloader::defaultFolder()) {}

UpdateDownload::UpdateDownload(Updater& updater, Settings& settings, Telemetry& telemetry,
                               const QString& folder)
    : updater_(updater), settings_(settings), telemetry_(telemetry), folder_(folder), downloader_(telemetry) {
}

// The fields common to the update events sent here; callers add their own to the returned map.
QVariantMap UpdateDownload::versionData() const {
    return {{QStringLiteral("latestVersion"), settings_.latestVersionCode()},
            {QStringLiteral("latestBuild"), settings_.latestBuild()}};
}

// On a refusal this has already logged the address and alerted the user, so callers just stop.
bool UpdateDownload::packageAllowed(const QString& function) {
    const QString url = updater_.packageUrl();
    if (updater_.packageAddressAllowed(url)) return true;
    telemetry_.oops(function, QStringLiteral(".canAutoupdate() = false, package url = ") + url);
    showAlert(QStringLiteral("Problem Occurred"),
              QStringLiteral("Try again later, or go to ") + updater_.baseAddress() +
                  QStringLiteral(" and install the new version manually."),
              {}, this);
    return false;
}

void UpdateDownload::offerLink() {
    // The page comes from the web service's reply: only a web address is opened, in the clear only on this
    // machine (a local test service).
    const QUrl page(settings_.latestVersionURL(), QUrl::StrictMode);
    // QHostAddress reads numeric addresses and looks up no names, so plain http to a host written
    // as a name, even localhost, is not opened.
    const bool local = page.scheme() == QLatin1String("http") && QHostAddress(page.host()).isLoopback();
    if (page.isValid() && (page.scheme() == QLatin1String("https") || local)) QDesktopServices::openUrl(page);
}

void UpdateDownload::suggestAutoupdate(const QString& method) {
    if (!packageAllowed(QStringLiteral("suggestAutoupdate(method:)"))) return;
    if (settings_.updatePublicKey().isEmpty()) return offerLink();
    showConfirm(
        QStringLiteral("Update the app?"),
        QStringLiteral("Glimra will download the new version, check its signature and show it in your "
                       "file manager, ready to install."),
        [this, method](bool confirmed) {
            // The answer is logged after the attempt to start, and it records what the user chose,
            // not whether the download began.
            if (confirmed) autoupdate();
            QVariantMap data = versionData();
            data.insert(QStringLiteral("method"), method);
            telemetry_.event(confirmed ? QStringLiteral("autoupdate:confirmed")
                                       : QStringLiteral("autoupdate:rejected"),
                             data);
        },
        this);
}

// True means that the download was handed to the downloader, not that it succeeded; the outcome
// comes through handleDownload(). The address is checked again because it is read afresh after the
// user's answer.
bool UpdateDownload::autoupdate() {
    if (!packageAllowed(QStringLiteral("autoupdate()"))) return false;
    const QString key = settings_.updatePublicKey();
    if (key.isEmpty()) {
        offerLink();
        return false;
    }
    emit hideAppRequested();
    // Shown before the download starts, since progress reports write into this notification. Its
    // Cancel button stops the downloader.
    Notifier::shared().show(QStringLiteral("Downloading New Version"), QStringLiteral("Sit tight"),
                            std::nullopt, QStringLiteral("Cancel"), false, 0.0,
                            [this] { downloader_.cancel(); });
    downloader_.downloadFile(
        updater_.packageUrl(), key, folder_,
        [this](int percentage, std::optional<QString> path, std::optional<QString> error) {
            handleDownload(percentage, path, error);
        });
    return true;
}

QString UpdateDownload::progressText(qint64 size, int percentage) {
    // The integer division cuts to tenths of a megabyte, without rounding: 5500000 bytes give
    // 55000000 / 1048576 = 52, shown as 5.2.
    const QString megabytes = QString::number(double(size * 10 / 1048576) / 10.0, 'f', 1);
    // A negative percentage means that the total isn't known, so the size is given as the amount
    // so far.
    if (percentage < 0) return QStringLiteral("Downloaded so far: ") + megabytes + QStringLiteral("mb");
    return QStringLiteral("Total size: ") + megabytes + QStringLiteral("mb, progress: ") +
           QString::number(percentage) + QStringLiteral("%");
}

void UpdateDownload::handleDownload(int percentage, const std::optional<QString>& path,
                                    const std::optional<QString>& error) {
    Notifier& notifier = Notifier::shared();
    // A path without an error means done, neither means progress, and an error ends the download
    // even if a path came with it.
    if (path && !error) {
        notifier.hideNow();
        QVariantMap data = versionData();
        data.insert(QStringLiteral("timer"), timerElapsed(probe));
        telemetry_.event(QStringLiteral("autoupdate:downloaded"), data);
        telemetry_.storeQueue();
        Workspace::revealFile(*path);
        // The Show button may be pressed long after this call, so its handler needs a copy and not
        // the reference.
        const QString file = *path;
        notifier.show(
            QStringLiteral("New Version Downloaded"),
            QStringLiteral("Its signature is valid. To install it, run in a terminal: sudo apt install ") +
                file,
            std::nullopt, QStringLiteral("Show"), false, 0.0, [file] { Workspace::revealFile(file); });
        return;
    }
    if (!error) {
        // The notification may have no view at this moment; the text is then skipped.
        if (NotificationView* view = notifier.view())
            view->message()->setText(progressText(downloader_.size(), percentage));
        notifier.reshow();
        return;
    }
    notifier.hideNow();
    QVariantMap data = versionData();
    data.insert(QStringLiteral("progress"), downloader_.percentage());
    data.insert(QStringLiteral("timer"), timerElapsed(probe));
    // Cancelling is the user's own choice, so it is logged as an event but raises no alert and no
    // error report.
    if (*error == FileDownloader::cancelledError) {
        telemetry_.event(QStringLiteral("autoupdate:canceled"), data);
        return;
    }
    data.insert(QStringLiteral("error"), *error);
    telemetry_.event(QStringLiteral("autoupdate:failed"), data);
    telemetry_.oops(QStringLiteral("autoupdate()"), *error);
    showAlert(QStringLiteral("Unable to update Glimra"),
              *error + QStringLiteral(". Try again, or download and update the app manually"), {}, this);
}
