#pragma once
// One kind of upload target: the web service, S3-compatible storage or the companion uploader. A target
// takes the compiled bytes and a file name, not a document (the app hands them in), so this room stands on
// core alone and is tested without an editor.
#include <QByteArray>
#include <QString>

#include <functional>

struct UploadResult {
    QString url;   // the link, or the text the target reports in its place
    QString error; // not empty: the upload failed, whatever url holds
};

class Uploader {
public:
    virtual ~Uploader() = default;
    // Starts the upload and returns at once; done runs on the GUI thread with the outcome.
    virtual void upload(const QByteArray& bytes, const QString& fileName,
                        std::function<void(const UploadResult&)> done) = 0;
};
