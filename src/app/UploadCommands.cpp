/*
 * Sends the current document's image to the place the upload mode selects: the token service, S3
 * storage or the companion program. Each path emits progressStarted, exports the image with that
 * target's size limit, starts the upload and ends in its own finish method, which emits failed or
 * succeeded and tells the user. Missing credentials are reported before progressStarted, so they
 * produce a notice but neither end signal. The work runs through callbacks that may outlive this
 * object, so the export and upload callbacks hold it by QPointer. The rest opens the uploads
 * gallery and handles the companion's commands, whose replies settle a pending hand-off.
 */
#include "app/UploadCommands.h"

#include "app/App.h"
#include "app/AppDelegate.h"
#include "app/AppLogic.h"
#include "app/HubParts.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "core/Trace.h"
#include "document/Document.h"
#include "export/Exporter.h"
#include "ui/Notifier.h"
#include "upload/CompanionUploader.h"
#include "upload/S3Uploader.h"
#include "upload/ServiceUploader.h"
#include "upload/UploadsGallery.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include <cstdio>

namespace {

// Only web links leave through the browser: a link text from a server or the companion may say anything.
std::optional<QUrl> webLink(const QString& text) {
    // Strict mode rejects malformed text instead of mending it. The scheme and host tests then
    // drop what still parses: a file link fails on its scheme, and a bare "http:" fails on its
    // empty host.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return std::nullopt;
    return url;
}

void putOnClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void traceNetworkError(const QString& error) {
    // Printed only while tracing. The flush makes the line appear at once even when the output
    // goes to a pipe or a file.
    if (!tracing()) return;
    std::printf("NOTE: Unknown Network Error %s\n", qPrintable(error));
    std::fflush(stdout);
}

} // namespace

UploadCommands::UploadCommands(App& app) : app_(app) {
    // An expired hand-off is passed straight on as failed. It does not go through
    // companionFinished, so no notice is shown from here.
    connect(&app_.parts().companion(), &CompanionUploader::handOffExpired, this, &UploadCommands::failed);
}

// For notices only; the clipboard and the open action use the full link. A link of 100 characters
// stays whole, one of 101 becomes its first 100 and three dots.
QString UploadCommands::displayedLink(const QString& link) {
    return link.size() > 100 ? link.left(100) + QStringLiteral("...") : link;
}

void UploadCommands::errorNotice(const QString& title, const QString& message) {
    Notifier::shared().show(title, message, std::nullopt, QString(), true, 5);
    QApplication::beep();
}

// For failures the user can mend in the settings: upload turned off, a missing or refused token,
// an incomplete S3 setup. The other failures use errorNotice or an alert and leave the preferences
// closed.
void UploadCommands::settingsNotice(const QString& title, const QString& message) {
    errorNotice(title, message);
    app_.delegate().openPreferences("upload");
}

// --- The command ----------------------------------------------------------------------------------------

void UploadCommands::uploadImage() {
    // Checked before the mode, so without an image the user hears about that first, even when
    // upload is off.
    if (!app_.logic().document().imgPrecompiled) {
        errorNotice("No Image to Upload", "Take a screenshot first");
        return;
    }
    // There is no default case: a new mode needs its own case here, or the command would end
    // without doing or saying anything.
    switch (Settings::shared().uploadMode()) {
    case Choice::UploadMode::None:
        settingsNotice("Image Upload is Off", "Enable Image Upload in app settings first");
        return;
    case Choice::UploadMode::Quib:
        handOff();
        return;
    case Choice::UploadMode::S3:
        uploadToS3();
        return;
    case Choice::UploadMode::Cloud:
        uploadToService();
        return;
    }
}

void UploadCommands::uploadToService() {
    // The keyring answers on its own worker; the command goes on when it has.
    Settings::shared().readToken(this, [this](const QString& token) {
        // Until the token is known nothing has changed: a missing one leaves the window, the
        // clipboard and the progress display as they were.
        if (token.isEmpty()) {
            settingsNotice("Token is Missing", "Enter Token in the settings");
            return;
        }
        Document& doc = app_.logic().document();
        app_.logic().hideApp();
        // uploadFinished reads this timer by the same name for its event. The S3 path uses the
        // name too, so it must match in four places.
        timerStart("uploadImage");
        // Emptied at the start, so that a paste during the upload does not bring back something
        // older in place of the link.
        QGuiApplication::clipboard()->clear();
        Q_EMIT progressStarted();
        // The token is copied into the callback because the reference it came in by may be gone
        // when the export ends.
        Exporter::uploadDataAsync(
            doc, ServiceUploader::limitMB,
            [self = QPointer(this), token](std::optional<Exporter::UploadData> data, const QString& error) {
                // The QPointer turns null when this object is destroyed; the export's outcome is
                // then dropped.
                if (!self) return;
                // No data means the export failed. Telemetry gets the exact text only for the one
                // known message and a general one otherwise.
                if (!data) {
                    Telemetry::shared().oops("uploadImage(token:callback:)",
                                             error == "No image to save" ? error : "Can't get image data");
                    // Goes through the normal finish so that failed follows the progressStarted
                    // already sent. The text does not contain "token", so it leads to the alert
                    // and not to the settings.
                    self->uploadFinished({QString(), QStringLiteral("Can't save the image")});
                    return;
                }
                self->app_.parts().service().upload(token, data->bytes, data->fileName,
                                                    [self](const UploadResult& r) {
                                                        if (self) self->uploadFinished(r);
                                                    });
            });
    });
}

void UploadCommands::uploadToS3() {
    // The keys come from the keyring's worker; the settings are checked in the order the user fills them.
    S3Uploader::readConfig(
        Settings::shared(), Secrets::shared(), this, [this](const S3Uploader::Config& config) {
            // Reports one missing setting at a time; the user meets the next one on the next try.
            if (const std::optional<S3Uploader::Missing> missing = S3Uploader::missingSetting(config)) {
                settingsNotice(missing->title, missing->message);
                return;
            }
            // With sharing off no link will be copied at the end, so the clipboard keeps its
            // content. uploadS3Finished makes the same test before it writes there.
            if (Settings::shared().uploadS3SharingMode() != Choice::UploadS3SharingMode::None)
                QGuiApplication::clipboard()->clear();
            Q_EMIT progressStarted();
            timerStart("uploadImage");
            Exporter::uploadDataAsync(
                app_.logic().document(), S3Uploader::limitMB,
                [self = QPointer(this), config](std::optional<Exporter::UploadData> data,
                                                const QString& error) {
                    if (!self) return;
                    if (!data) {
                        Telemetry::shared().oops(
                            "uploadImageS3(accessKey:secretKey:region:endpoint:bucket:path:"
                            "sharingMode:expiration:publicURL:callback:)",
                            error == "No image to save" ? error : "Can't get image data");
                        // As in the service path, the failure goes through the finish method, so
                        // the progress begun above is ended by failed.
                        self->uploadS3Finished({QString(), QStringLiteral("Can't save the image")});
                        return;
                    }
                    // The target keeps what its upload needs; it may go once the upload has started.
                    S3Uploader(config).upload(data->bytes, data->fileName, [self](const UploadResult& r) {
                        if (self) self->uploadS3Finished(r);
                    });
                });
            app_.logic().hideApp();
        });
}

// A non-empty error means failure and the url is then ignored; an empty error means the url is the
// result. The other two finish methods read the result the same way.
void UploadCommands::uploadFinished(const UploadResult& result) {
    if (!result.error.isEmpty()) {
        Q_EMIT failed();
        // The service's failures are told apart by their text alone. The match is case-sensitive:
        // an error containing "token" leads to the settings, and any other is shown as it came.
        if (result.error.contains(QLatin1String("token"))) {
            settingsNotice("Upload Failed", "Invalid Token. Please check your settings.");
        } else {
            showAlert("Upload Failed", result.error, {}, this);
            traceNetworkError(result.error);
        }
        return;
    }
    // The document is read now, not as it was when exported, so the figures describe its present
    // state. The event carries the object count, their signature and the elapsed time, but not the
    // link.
    const Document& doc = app_.logic().document();
    Telemetry::shared().event("uploadImage", {{"objectsCount", int(doc.objects.objects.size())},
                                              {"objects", doc.objects.drawingsSignature()},
                                              {"timer", timerText("uploadImage")}});
    // Copied before the notice that says so.
    putOnClipboard(result.url);
    Notifier::shared().showResult("URL copied to the clipboard", displayedLink(result.url), std::nullopt,
                                  "Manage", [self = QPointer(this)] {
                                      if (self) self->openUploadsGallery();
                                  });
    Q_EMIT succeeded();
}

void UploadCommands::uploadS3Finished(const UploadResult& result) {
    // Unlike in uploadFinished, an error here is always shown as it came and never opens the
    // settings.
    if (!result.error.isEmpty()) {
        Q_EMIT failed();
        errorNotice("Upload Failed", result.error);
        traceNetworkError(result.error);
        return;
    }
    const Document& doc = app_.logic().document();
    Telemetry::shared().event("uploadS3", {{"objectsCount", int(doc.objects.objects.size())},
                                           {"objects", doc.objects.drawingsSignature()},
                                           {"timer", timerText("uploadImage")}});
    // With a sharing mode the link is copied and the notice can open it. Without one the notice
    // only shows the address and has no button.
    if (Settings::shared().uploadS3SharingMode() != Choice::UploadS3SharingMode::None) {
        putOnClipboard(result.url);
        Notifier::shared().showResult("URL copied to the clipboard", displayedLink(result.url), std::nullopt,
                                      "Open", [self = QPointer(this), url = result.url] {
                                          if (self) self->openUploadedURL(url);
                                      });
    } else {
        Notifier::shared().showResult("Upload Complete", displayedLink(result.url));
    }
    Q_EMIT succeeded();
}

void UploadCommands::openUploadedURL(const QString& text) {
    Telemetry::shared().preset("goto:uploads", {{"method", "notificationClick"}});
    // The link came from outside, so it is checked before the desktop gets it. If it fails,
    // nothing is opened, and the user gets a notice.
    if (const std::optional<QUrl> url = webLink(text)) {
        QDesktopServices::openUrl(*url);
        return;
    }
    Telemetry::shared().oops("uploadImage()", "Failed to parse the uploaded URL: " + text);
    errorNotice("Failed to open URL", "Something went wrong");
}

// --- The uploads gallery --------------------------------------------------------------------------------

void UploadCommands::gotoUploads(const QString& method, std::function<void(bool)> done) {
    // method and done are captured by value because the token arrives after this method has
    // returned.
    Settings::shared().readToken(this, [method, done](const QString& token) {
        // done is optional. It is answered once on each way out: false without a token or a page
        // address, true once the page was passed to the desktop.
        const auto answer = [&done](bool opened) {
            if (done) done(opened);
        };
        if (token.isEmpty()) {
            Telemetry::shared().oops("gotoUploads(method:)", "User without token executed goToUploads()");
            answer(false);
            return;
        }
        Telemetry::shared().event("goto:uploads", {{"method", method}});
        const std::optional<QString> page = UploadsGallery::urlNow(token);
        if (!page) {
            answer(false);
            return;
        }
        QDesktopServices::openUrl(QUrl(*page, QUrl::StrictMode));
        answer(true);
    });
}

void UploadCommands::openUploadsGallery() {
    Telemetry::shared().preset("goto:uploads", {{"method", "notificationClick"}});
    gotoUploads("notification");
}

// --- The companion uploader -----------------------------------------------------------------------------

void UploadCommands::handOff() {
    // No settings are checked on this path, so progress starts at once. The companion's reply
    // comes back later as a command to handleUploaderCallback, which gives it to the companion
    // uploader.
    Q_EMIT progressStarted();
    Exporter::uploadDataAsync(
        app_.logic().document(), CompanionUploader::limitMB,
        [self = QPointer(this)](std::optional<Exporter::UploadData> data, const QString& error) {
            if (!self) return;
            if (!data) {
                Telemetry::shared().oops("quibImage(callback:)",
                                         error == "No image to save" ? error : "Can't get image data");
                self->companionFinished({QString(), QStringLiteral("Can't save the image")});
                return;
            }
            self->app_.parts().companion().upload(data->bytes, data->fileName, [self](const UploadResult& r) {
                if (self) self->companionFinished(r);
            });
        });
    app_.logic().hideApp();
}

void UploadCommands::companionFinished(const UploadResult& result) {
    if (!result.error.isEmpty()) {
        Q_EMIT failed();
        // The message text itself is the marker: handleUploaderCallback answers "quib/off" with
        // exactly this constant, and it only selects a different title.
        if (result.error == CompanionUploader::offMessage)
            errorNotice("Upload Integration is Off", result.error);
        else
            errorNotice("Upload Failed!", result.error);
        return;
    }
    const QString title = QStringLiteral("Upload Succeeded");
    const QString message = QStringLiteral("The image uploaded to your custom storage");
    // This quick test only decides whether the notice gets an Open button; webLink makes the full
    // check on the click. Unlike the other two paths, nothing is put on the clipboard.
    if (result.url.startsWith(QLatin1String("http"))) {
        Notifier::shared().showResult(title, message, std::nullopt, "Open", [url = result.url] {
            if (const std::optional<QUrl> link = webLink(url)) QDesktopServices::openUrl(*link);
        });
    } else {
        Notifier::shared().showResult(title, message);
    }
    Q_EMIT succeeded();
}

// Connect, disconnect and pong are accepted at any time. Everything else, such as ready, fail and
// off, counts only while a hand-off is pending, so a reply arriving after the end is ignored.
bool UploadCommands::acceptsUploaderCallback(const QString& command) const {
    if (command == "quib/connect" || command == "quib/disconnect" || command == "quib/pong") return true;
    return app_.parts().companion().handOffPending();
}

void UploadCommands::connectUploader(bool connect) {
    showConfirm(
        connect ? connectTitle : disconnectTitle, connect ? connectMessage : disconnectMessage,
        [connect](bool yes) {
            // Declining changes nothing, and no link is opened to tell the companion. On agreement
            // the mode is stored first; disconnecting selects Cloud, whatever mode was set before
            // connecting.
            if (!yes) return;
            Settings::shared().setUploadMode(connect ? Choice::UploadMode::Quib : Choice::UploadMode::Cloud);
            CompanionUploader::openLink(connect ? QStringLiteral("quib://glimra/connected")
                                                : QStringLiteral("quib://glimra/disconnected"));
        },
        this);
}

void UploadCommands::handleUploaderCallback(const QString& command, const std::optional<QString>& value) {
    // The commands can come from outside the program, so the gate comes first. A command that
    // passes it but matches no branch below has no effect.
    if (!acceptsUploaderCallback(command)) return;
    CompanionUploader& companion = app_.parts().companion();
    if (command == "quib/connect" || command == "quib/disconnect") {
        connectUploader(command == "quib/connect");
    } else if (command == "quib/pong") {
        timerEnd("VandreloPing");
    } else if (command == "quib/ready") {
        // Milliseconds turned into seconds with the fraction kept: 1500 becomes 1.5.
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        const std::optional<QString> link = CompanionUploader::openReady(
            value.value_or(QString()), now, Settings::shared().uploaderKeyString());
        // A rejected reply is recorded but not passed to answer(), so it does not settle the
        // hand-off; a later valid reply can still do so.
        if (!link) {
            // Not from the companion we handed the file to, or not about this hand-off.
            Telemetry::shared().oops("handleUploaderCallback(command:params:)",
                                     "Uploader reply not sealed with our key or out of time");
            return;
        }
        // Link first, error second: an empty error is what companionFinished takes for success,
        // while the two branches below fill only the error.
        companion.answer({*link, QString()});
    } else if (command == "quib/fail") {
        companion.answer({QString(), CompanionUploader::failMessage});
    } else if (command == "quib/off") {
        companion.answer({QString(), CompanionUploader::offMessage});
    }
}
