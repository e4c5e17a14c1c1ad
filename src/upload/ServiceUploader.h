#pragma once
// Uploads to the program's web service: one multipart POST of the image with the user's token, answered
// by one line ("SUCCESS: <link>" or "ERR: <message>"). The token is read from the secure settings only,
// and never leaves this class but in the request's "token" part.
#include "upload/Uploader.h"

#include <QObject>
#include <QUrl>

#include <optional>

class ServiceUploader : public QObject, public Uploader {
    Q_OBJECT
public:
    static constexpr double limitMB = 2;
    static inline const QString uploadPath = QStringLiteral("/api/upload.php");

    explicit ServiceUploader(QObject* parent = nullptr) : QObject(parent) {}

    // Reads the token from the secure settings, then as below.
    void upload(const QByteArray& bytes, const QString& fileName,
                std::function<void(const UploadResult&)> done) override;
    // Bytes above the limit end with "Image is too large"; a refused endpoint with "Upload Failed".
    void upload(const QString& token, const QByteArray& bytes, const QString& fileName,
                std::function<void(const UploadResult&)> done);

    // Where uploads go: the setting uploadEndpoint when it holds a text, else the web service's upload
    // page (none when the service is not set up). overridden: the first case.
    static std::optional<QString> endpoint(bool* overridden = nullptr);
    // An endpoint the token may be sent to: https, or http to this machine only.
    static bool endpointAllowed(const QUrl& url);

    // The request body without its closing line: the file part, the token and, unless the endpoint was
    // overridden, the installation's uid and version code.
    static QByteArray requestBody(const QByteArray& bytes, const QString& fileName, const QString& token,
                                  bool withClientFields);
    // The service's reply (or the transport's error) as the link or the error text.
    static UploadResult handleUploadResponse(const std::optional<QByteArray>& data,
                                             const std::optional<QString>& error);
};
