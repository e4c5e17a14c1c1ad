#pragma once
// A gallery in a window of its own, showing real screenshot files: each a solid colour of its own, so a
// tile's picture tells which file it came from.
#include "library/GalleryDelegate.h"
#include "library/GalleryItemView.h"
#include "library/ThumbnailCache.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace gallerytest {

// A colour per file that no neighbour shares.
inline QColor colourOf(int i) {
    return QColor::fromHsv((i * 47) % 360, 200, 80 + (i * 31) % 160);
}

// count PNG files of size w × h in dir, newest first; records carry a grey base colour, so a tile
// showing its base colour is told apart from one showing its picture.
inline QList<LibObject> writeShots(const QTemporaryDir& dir, int count, QSize size = QSize(400, 300)) {
    QList<LibObject> records;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(dir.path()).filePath(QString("shot-%1.png").arg(i, 3, 10, QChar('0')));
        QImage img(size, QImage::Format_RGB32);
        img.fill(colourOf(i));
        img.save(path, "PNG");
        records << LibObject{QUrl::fromLocalFile(path), size.width(), size.height(), QColor(128, 128, 128)};
    }
    return records;
}

class GalleryWindow {
public:
    explicit GalleryWindow(QSize size = QSize(380, 580)) {
        window = std::make_unique<QWidget>();
        window->setWindowTitle("gallery");
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        gallery = new GalleryDelegate(window.get(), &thumbnails);
        layout->addWidget(gallery->collection());
        window->resize(size);
    }
    GalleryCollectionView* grid() const { return gallery->collection(); }

    ThumbnailCache thumbnails;
    std::unique_ptr<QWidget> window;
    GalleryDelegate* gallery = nullptr;
};

} // namespace gallerytest
