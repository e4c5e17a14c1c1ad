#pragma once
// The upload command and what comes of it: the target the setting uploadMode names gets the compiled
// screenshot (flattened and encoded off the GUI thread), the link goes to the clipboard with a notice,
// failures come back as a notice or an alert. Also the uploads gallery and the companion uploader's
// callbacks. Made and owned by App; the uploaders themselves are parts of the hub (HubParts).
#include "upload/Uploader.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class App;

class UploadCommands : public QObject {
    Q_OBJECT
public:
    explicit UploadCommands(App& app);

    // Uploads the current screenshot as uploadMode says. Main thread.
    void uploadImage();
    // The outcome of a web-service upload and of an S3 upload.
    void uploadFinished(const UploadResult& result);
    void uploadS3Finished(const UploadResult& result);
    // The S3 notice's action: opens the link when it is an http(s) URL.
    void openUploadedURL(const QString& text);

    // Opens the uploads gallery in the browser; done (optional) hears whether it was opened. The token is
    // read from the secure settings, so the answer comes later.
    void gotoUploads(const QString& method, std::function<void(bool)> done = {});
    void openUploadsGallery();

    // A glimra://quib/... callback of the companion uploader (command lower-cased, value decoded).
    void handleUploaderCallback(const QString& command, const std::optional<QString>& value);
    // Whether the callback may act now: connect and disconnect always (they ask the user first), the
    // others only while a hand-off waits for an answer.
    bool acceptsUploaderCallback(const QString& command) const;

    // A link longer than 100 characters as its first 100 and "...".
    static QString displayedLink(const QString& link);

    static inline const QString connectTitle = QStringLiteral("Upload with Vandrelo?");
    static inline const QString connectMessage =
        QStringLiteral("Vandrelo asks to receive the screenshots you upload. Uploads will go to Vandrelo "
                       "instead of the upload you set up in the settings.");
    static inline const QString disconnectTitle = QStringLiteral("Stop uploading with Vandrelo?");
    static inline const QString disconnectMessage =
        QStringLiteral("Vandrelo asks to stop receiving your uploads. Uploads will go to the web service "
                       "with your token.");

Q_SIGNALS:
    // The tray icon's busy animation starts, ends in success, or stops on a failure.
    void progressStarted();
    void succeeded();
    void failed();

private:
    void uploadToService();
    void uploadToS3();
    void handOff();
    void companionFinished(const UploadResult& result);
    void errorNotice(const QString& title, const QString& message);
    void settingsNotice(const QString& title, const QString& message);
    void connectUploader(bool connect);

    App& app_;
};
