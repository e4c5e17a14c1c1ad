#include "platform/ImageFileLoader.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

ImageFileLoader::ImageFileLoader(QObject* parent) : QObject(parent) {}

bool ImageFileLoader::canRead(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) return false;
    QImageReader reader(path);
    return reader.canRead();
}

ImageFileLoader::Result ImageFileLoader::read(const QString& path) {
    Result r;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        r.failure = Failure::NoFile;
        r.error = QStringLiteral("There is no file ") + path;
        return r;
    }
    // The reader's default limit (128 MB of pixels) refuses a picture of a large screen at 2x; the limit
    // here still refuses a file that claims absurd dimensions.
    static const bool limited = [] {
        QImageReader::setAllocationLimit(maxDecodedMB);
        return true;
    }();
    (void)limited;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        r.failure = Failure::NotAnImage;
        r.error = reader.errorString();
        return r;
    }
    // In place where the layouts allow (an opaque file reads as RGB32): no second image-sized buffer.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        r.failure = Failure::NoMemory;
        r.error = QStringLiteral("Can't create context");
        return r;
    }
    r.image = std::move(image);
    return r;
}

void ImageFileLoader::load(const QString& path, std::function<void(const Result&)> done) {
    const quint64 ticket = ++latest_;
    pending_ = ticket;
    // The watcher is this loader's child: with the loader gone, the result finds no one and is dropped.
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket, done = std::move(done)] {
        const Result result = watcher->result();
        watcher->deleteLater();
        if (ticket != latest_) return; // a newer load replaced this one
        pending_ = 0;
        if (done) done(result);
    });
    watcher->setFuture(QtConcurrent::run(&ImageFileLoader::read, path));
}
