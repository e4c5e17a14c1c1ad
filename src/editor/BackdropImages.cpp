/*
 * Imports pictures, keeps them on disk and shows them as swatches. loadNewFile() checks the file
 * and queues importFile(), which writes the pair; finishImport() then updates imageLib, the
 * backdrop and the undo history on the GUI thread. scanAndLoadCustomImages() takes its list from
 * the folder and rebuildImageSwatches() from imageLib; both load the pictures in the background
 * and end in showSwatches(). Each of these runs takes a new rebuildGeneration_, and a result that
 * comes back with an older number is not shown. Work in the background reaches the object again
 * through a QPointer, tested on the GUI thread.
 */
#include "editor/BackdropImages.h"

#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Document.h"
#include "editor/BackdropSwatches.h"
#include "platform/Dispatch.h"
#include "platform/ImageFileLoader.h"
#include "platform/ImageIO.h"
#include "ui/CtrlRadioImage.h"
#include "ui/CtrlWrappedStack.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace {

// Stands in imageLib where a path would be and means the desktop picture; it has no files, so code
// that treats entries as paths must test for it first.
const QString kWallpaper = QStringLiteral("wallpaper");
const QString kFull = QStringLiteral("backdrop-fs-");
const QString kThumb = QStringLiteral("backdrop-th-");
const QString kJpeg = QStringLiteral(".jpeg");
// The image grid's swatches and their gap, in points.
constexpr int kSwatchW = 57, kSwatchH = 38, kSwatchGap = 10;

// The two files of a pair differ in the prefix alone, so swapping it gives the thumbnail's path.
// The argument is a copy because replace() changes the string in place.
QString thumbPathOf(QString fullPath) {
    return fullPath.replace(kFull, kThumb);
}

// Visible files of the folder starting with prefix, by name; none when the folder cannot be listed.
std::optional<QStringList> namesWithPrefix(const QString& folder, const QString& prefix) {
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable()) return std::nullopt;
    QStringList names = dir.entryList(QDir::Files, QDir::Name);
    names.removeIf([&prefix](const QString& n) { return !n.startsWith(prefix); });
    // Plain character order, which for time stamps with the same number of digits is also order of
    // age, oldest first. Pruning and scanning both count on the newest being last.
    names.sort();
    return names;
}

// The desktop picture, 114 pixels wide, unsmoothed. Off the GUI thread: the window server's picture is
// taken before, on it.
QImage wallpaperSwatchImage(const QImage& fromScreen) {
    QImage picture = fromScreen;
    // Without a picture from the screen, the source's picture file is the second choice; if that
    // gives nothing either, the null image returned means no swatch.
    if (picture.isNull()) {
        const auto source = BackdropBackground::wallpaperSource();
        if (source.pictureFile) picture = source.pictureFile(0);
    }
    if (picture.isNull() || picture.width() <= 0) return {};
    timerStart(QStringLiteral("Resize Wallpaper"));
    // The height follows the picture's aspect, fraction dropped: 2560 x 1440 gives 114 x 64. At
    // least 1, since a very wide picture would otherwise come out with height 0 and scale to
    // nothing.
    const int h = std::max(1, int(double(BackdropImages::thumbWidth) * picture.height() / picture.width()));
    QImage small =
        picture.scaled(BackdropImages::thumbWidth, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    timerEnd(QStringLiteral("Resize Wallpaper"));
    return small;
}

} // namespace

// How an import ended, as finishImport() reads it: a null image means nothing is to change, an
// image with noFolder means show it without keeping it, and an image with fullPath means it is
// shown and kept.
struct BackdropImages::Saved {
    QImage image;     // null when the file could not be read
    QString fullPath; // empty when nothing was saved
    bool noFolder = false;
};

BackdropImages::BackdropImages(Document& doc, CtrlWrappedStack* grid, QStringList& lib, QObject* parent)
    : QObject(parent), imageLib(lib), doc_(doc), grid_(grid),
      imports_(std::make_unique<SerialQueue>(QStringLiteral("QueueBackdropImages"))) {
    if (grid_) {
        grid_->subWidth = kSwatchW;
        grid_->subHeight = kSwatchH;
        grid_->gap = kSwatchGap;
    }
}

// Defined here because the header only declares SerialQueue, and the unique_ptr needs the complete
// type to delete it.
BackdropImages::~BackdropImages() = default;

QString BackdropImages::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QSize BackdropImages::thumbnailSize(QSize image) {
    if (image.width() <= 0 || image.height() <= 0) return {};
    const double r = double(image.width()) / image.height();
    // Picks the side that must be met exactly so that the other is not too short. 1920 x 1080 at
    // width 114 would be only 64 high, so the height is set to 76 and the width becomes 135; 1000
    // x 2000 keeps width 114 and becomes 228 high.
    if (thumbWidth / r < thumbHeight) return QSize(int(thumbHeight * r), thumbHeight);
    return QSize(thumbWidth, int(thumbWidth / r));
}

std::optional<QString> BackdropImages::saveImageAsJPEG(const QImage& image, const QString& name,
                                                       const QString& folder, double quality) {
    const QString function = QStringLiteral("saveImageAsJPEG(image:name:folder:quality:)");
    if (!QFileInfo(folder).isDir()) {
        Telemetry::shared().oops(function, QStringLiteral("Folder doesn't exist"));
        return std::nullopt;
    }
    ImageIO::Options options;
    options.format = ImageIO::Format::Jpeg;
    options.quality = quality;
    const std::optional<QByteArray> data = ImageIO::encodeJpeg(image, options);
    if (!data || data->isEmpty()) return std::nullopt;
    const QString path = QDir(folder).filePath(name);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place on commit(). A failed open or a
    // short write ends the chain before commit(), so a file already at this path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit()) {
        Telemetry::shared().oops(function, QStringLiteral("Save error ") + file.errorString());
        return std::nullopt;
    }
    return path;
}

void BackdropImages::deleteOlderBdrFiles(const QString& folder, const QString& prefix, int limit) {
    const QString function = QStringLiteral("deleteOlderBdrFiles(folder:prefix:limit:)");
    const QString message = QStringLiteral("Error while removing older files");
    const std::optional<QStringList> names = namesWithPrefix(folder, prefix);
    if (!names) {
        Telemetry::shared().oops(function, message);
        return;
    }
    const QDir dir(folder);
    // Names come oldest first, so the loop removes from the front: with 8 names and a limit of 6
    // it deletes indexes 0 and 1, and with 6 or fewer none. The first file that cannot be removed
    // ends the run.
    for (qsizetype i = 0; i + limit < names->size(); ++i) {
        if (!QFile::remove(dir.filePath(names->at(i)))) {
            Telemetry::shared().oops(function, message);
            return;
        }
    }
}

QStringList BackdropImages::scanCustomImages(const QString& folder) {
    QStringList lib{kWallpaper};
    if (folder.isEmpty()) return lib;
    const std::optional<QStringList> thumbs = namesWithPrefix(folder, kThumb);
    if (!thumbs) {
        // A folder not made yet holds no pictures; only one that exists and cannot be read is a fault.
        if (QFileInfo::exists(folder))
            Telemetry::shared().oops(QStringLiteral("scanCustomImages()"),
                                     QStringLiteral("Error while scanning app support folder for backdrops"));
        return lib;
    }
    const QDir dir(folder);
    // Starts at the newest six: with 8 thumbnails at index 2. Those whose full-size file is gone
    // are skipped without an older one moving up, so the list can be shorter than the limit.
    for (qsizetype i = std::max<qsizetype>(0, thumbs->size() - customImagesLimit); i < thumbs->size(); ++i) {
        QString full = dir.filePath(thumbs->at(i));
        full.replace(kThumb, kFull);
        if (QFileInfo::exists(full)) lib << full;
    }
    return lib;
}

// Numbers the run twice: rebuildGeneration_ is shared with rebuildImageSwatches(), scanGeneration_
// counts scans alone. Together they tell on return whether the result was overtaken, and by which
// of the two.
void BackdropImages::scanAndLoadCustomImages() {
    ++pendingRebuilds_;
    const quint64 generation = ++rebuildGeneration_;
    const quint64 scan = ++scanGeneration_;
    const auto source = BackdropBackground::wallpaperSource();
    const QImage screen = source.screenPicture ? source.screenPicture(0) : QImage();
    QPointer<BackdropImages> self(this);
    const QString where = folder();
    Dispatch::background(
        [self, generation, scan, screen, where] {
            timerStart(QStringLiteral("Scan + Load custom backdrops"));
            const QStringList lib = scanCustomImages(where);
            QList<QImage> images;
            for (const QString& entry : lib) {
                if (entry == kWallpaper) {
                    images << wallpaperSwatchImage(screen);
                } else {
                    images << QImage(thumbPathOf(entry));
                }
            }
            timerEnd(QStringLiteral("Scan + Load custom backdrops"));
            Dispatch::main([self, generation, scan, lib, images] {
                if (!self) return;
                --self->pendingRebuilds_;
                // Example: this scan took generation 1, then an import's rebuild took 2. The
                // result is dropped, and as no newer scan is under way the folder is read again as
                // generation 3. Had a newer scan overtaken this one, that scan would bring the
                // list, and nothing is started here.
                if (generation != self->rebuildGeneration_) {
                    // An import finished meanwhile and listed only itself: the folder now holds it too.
                    if (scan == self->scanGeneration_) self->scanAndLoadCustomImages();
                    return;
                }
                // List and swatches change in the same step, because a swatch's tag is an index
                // into imageLib.
                self->imageLib = lib;
                self->showSwatches(lib, images);
            });
        },
        Dispatch::Priority::Utility);
}

void BackdropImages::rebuildImageSwatches() {
    ++pendingRebuilds_;
    const quint64 generation = ++rebuildGeneration_;
    const auto source = BackdropBackground::wallpaperSource();
    const QImage screen = source.screenPicture ? source.screenPicture(0) : QImage();
    // A copy, since the background thread must not read the list that the GUI thread may change
    // meanwhile.
    const QStringList lib = imageLib;
    QPointer<BackdropImages> self(this);
    Dispatch::background(
        [self, generation, screen, lib] {
            QList<QImage> images;
            for (const QString& entry : lib)
                images << (entry == kWallpaper ? wallpaperSwatchImage(screen) : QImage(thumbPathOf(entry)));
            Dispatch::main([self, generation, lib, images] {
                if (!self) return;
                --self->pendingRebuilds_;
                // Dropped without a retry: the run that took the newer number shows its own list.
                if (generation != self->rebuildGeneration_) return;
                self->showSwatches(lib, images);
            });
        },
        Dispatch::Priority::UserInitiated);
}

void BackdropImages::showSwatches(const QStringList& lib, const QList<QImage>& images) {
    // Out of the grid at once (it lays out its children), deleted once their events are done.
    buttons_ << more_;
    for (const QPointer<QAbstractButton>& b : std::as_const(buttons_)) {
        // Null for a button that was already deleted, and for more_ before the first run.
        if (!b) continue;
        b->hide();
        b->setParent(nullptr);
        b->deleteLater();
    }
    buttons_.clear();
    if (!grid_) return;
    const auto place = [this](QWidget* w) {
        w->setParent(grid_);
        w->show();
    };
    for (qsizetype i = 0; i < lib.size() && i < images.size(); ++i) {
        if (images[i].isNull()) continue; // no picture: that entry has no swatch
        auto* swatch = new CtrlRadioImage;
        // The index in lib, not the count of swatches made: if entry 1 has no picture, the tags
        // run 0, 2, 3 and still point at the right entries.
        const int tag = int(i);
        swatch->setProperty("tag", tag);
        swatch->setCheckable(true);
        swatch->setFocusPolicy(Qt::NoFocus);
        swatch->setFixedSize(kSwatchW, kSwatchH);
        swatch->setIcon(QIcon(QPixmap::fromImage(images[i])));
        // Half the pixels in whole points: a 135 x 76 thumbnail is drawn 67 x 38, filling the
        // swatch's height and passing its width of 57.
        swatch->setIconSize(QSize(images[i].width() / 2, images[i].height() / 2));
        connect(swatch, &QAbstractButton::clicked, this, [this, tag] { onImageClick(tag); });
        if (lib[i] != kWallpaper) {
            swatch->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(swatch, &QWidget::customContextMenuRequested, this,
                    [this, swatch, tag](const QPoint& at) {
                        // popup() returns at once, so the menu has to outlive this handler; it
                        // deletes itself when it closes, or goes with its swatch.
                        auto* menu = new QMenu(swatch);
                        menu->setAttribute(Qt::WA_DeleteOnClose);
                        menu->addAction(tr("Forget"), this, [this, tag] { deleteCustomImage(tag); });
                        menu->popup(swatch->mapToGlobal(at));
                    });
        }
        buttons_ << swatch;
        place(swatch);
    }
    CtrlRadioImage* more = BackdropSwatches::moreButton();
    more->setToolTip(tr("Import an image"));
    more->setFixedSize(kSwatchW, kSwatchH);
    connect(more, &QAbstractButton::clicked, this, [this] { onImageClick(moreTag); });
    // Kept apart from buttons_, whose entries are found by list index; the next run adds it to
    // them just to remove it.
    more_ = more;
    place(more);
    grid_->layoutSubviewsInRows();
    emit swatchesShown();
}

// Searches by tag instead of indexing buttons_, because entries without a picture leave no button
// and the positions then differ from the tags.
CtrlRadioImage* BackdropImages::swatch(int tag) const {
    for (const QPointer<QAbstractButton>& b : buttons_)
        if (b && b->property("tag").toInt() == tag) return qobject_cast<CtrlRadioImage*>(b.data());
    return nullptr;
}

void BackdropImages::selectSwatch(int tag) {
    BackdropSwatches::markSwatches(grid_, tag, false);
}

void BackdropImages::onImageClick(int tag) {
    selectSwatch(tag);
    // The range test comes before any access to the list. For the desktop picture the word
    // "wallpaper" itself is stored as the file path and handed to setImage().
    if (tag >= 0 && tag < imageLib.size()) {
        Backdrop& backdrop = doc_.backdrop;
        backdrop.c.filepath = imageLib[tag];
        backdrop.c.name = QStringLiteral("custom-saved-image");
        backdrop.background.setImage(imageLib[tag]);
        Telemetry::shared().eventDedup(QStringLiteral("backdrop:image"), {{"method", "imagePicker"}});
    } else if (tag == moreTag) {
        emit chooseImageRequested();
    }
}

// Tag 0 is refused along with tags outside the list, so the desktop picture's entry cannot be
// forgotten. The entry leaves the list only when both files were removed. The grid is rebuilt
// either way: after removing tag 2 of four entries, the picture with tag 3 needs tag 2.
void BackdropImages::deleteCustomImage(int tag) {
    if (tag <= 0 || tag >= imageLib.size() || imageLib[tag] == kWallpaper) return;
    const QString full = imageLib[tag];
    if (QFile::remove(full) && QFile::remove(thumbPathOf(full))) {
        imageLib.removeAt(tag);
    } else {
        Telemetry::shared().oops(QStringLiteral("deleteCustomImage(_:)"),
                                 QStringLiteral("Can't delete files from App Support"));
    }
    Telemetry::shared().event(QStringLiteral("backdrop:forget-image"));
    rebuildImageSwatches();
}

// Runs on the import queue and is static, so it touches no member; all it found goes back in
// Saved. A failed save or thumbnail clears the image again, which makes finishImport() leave the
// backdrop alone, while a missing folder keeps it.
BackdropImages::Saved BackdropImages::importFile(const QString& file, const QString& folder) {
    Saved saved;
    const QString function = QStringLiteral("loadNewFile(file:method:)");
    ImageFileLoader::Result read = ImageFileLoader::read(file);
    if (!read) {
        Telemetry::shared().oops(function, QStringLiteral("Failed to open image file"));
        return saved;
    }
    saved.image = read.image;
    if (folder.isEmpty()) {
        Telemetry::shared().oops(function, QStringLiteral("Failed to get app support folder, huh"));
        saved.noFolder = true;
        return saved;
    }
    QDir().mkpath(folder);
    // The import's second, unless a pair already has it (two imports within one second) or a later one
    // (the clock went back): then the next free second after the newest pair, so that a new pair never
    // replaces one and always sorts last.
    qint64 t = std::llround(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    // Both kinds are looked through, since a single file left of a pair also occupies its second.
    // With t at 1000 and files for 1000 and 1003, t moves to 1001 and then to 1004. A folder that
    // cannot be listed counts as empty.
    for (const QString& prefix : {kFull, kThumb}) {
        for (const QString& name : namesWithPrefix(folder, prefix).value_or(QStringList())) {
            bool ok = false;
            const qint64 used = QStringView(name).mid(prefix.size()).chopped(kJpeg.size()).toLongLong(&ok);
            if (ok && name.endsWith(kJpeg) && used >= t) t = used + 1;
        }
    }
    const QString stamp = QString::number(t);
    const std::optional<QString> full = saveImageAsJPEG(saved.image, kFull + stamp + kJpeg, folder, 0.99);
    if (!full) {
        Telemetry::shared().oops(function, QStringLiteral("Failed to save backdrop"));
        saved.image = QImage();
        return saved;
    }
    const QSize size = thumbnailSize(saved.image.size());
    const QImage thumb =
        size.isEmpty() ? QImage() : saved.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (thumb.isNull()) {
        Telemetry::shared().oops(function, QStringLiteral("Failed to create thumbnail"));
        saved.image = QImage();
        return saved;
    }
    saveImageAsJPEG(thumb, kThumb + stamp + kJpeg, folder, 0.9);
    // Pruning comes after writing, so the new pair is counted: a seventh picture pushes out the
    // oldest and six remain.
    deleteOlderBdrFiles(folder, QStringLiteral("backdrop-fs"), customImagesLimit);
    deleteOlderBdrFiles(folder, QStringLiteral("backdrop-th"), customImagesLimit);
    saved.fullPath = *full;
    return saved;
}

// The answer is given at once from the check alone; reading and writing follow on the queue. If
// the object is gone when they end, the files stay in the folder for a later scan to find.
bool BackdropImages::loadNewFile(const QString& file, const QString& method) {
    if (!ImageFileLoader::canRead(file)) {
        Telemetry::shared().oops(QStringLiteral("loadNewFile(file:method:)"),
                                 QStringLiteral("Failed to open image file"));
        return false;
    }
    ++pendingImports_;
    QPointer<BackdropImages> self(this);
    const QString where = folder();
    imports_->async([self, file, method, where] {
        timerStart(QStringLiteral("Load Custom File"));
        const Saved saved = importFile(file, where);
        timerEnd(QStringLiteral("Load Custom File"));
        Dispatch::main([self, saved, method] {
            if (!self) return;
            --self->pendingImports_;
            self->finishImport(saved, method);
        });
    });
    return true;
}

void BackdropImages::finishImport(const Saved& saved, const QString& method) {
    if (saved.image.isNull()) return;
    Backdrop& backdrop = doc_.backdrop;
    if (!saved.noFolder) {
        // A scan that ran while the files were written may have listed the pair already.
        imageLib.removeAll(saved.fullPath);
        imageLib << saved.fullPath;
        // The limit is applied to the whole list, "wallpaper" included, and that entry is put back
        // afterwards. With it and six paths, the new path makes eight; the first two go,
        // "wallpaper" and the oldest path, and the prepend brings the list to seven.
        while (imageLib.size() > customImagesLimit)
            imageLib.removeFirst();
        if (imageLib.first() != kWallpaper) imageLib.prepend(kWallpaper);
        rebuildImageSwatches();
        backdrop.c.filepath = saved.fullPath;
        backdrop.c.name = QStringLiteral("custom-image");
    }
    // Reached without a folder too: the picture is then shown, but imageLib and the stored path
    // and name stay as they were.
    backdrop.background.setImageMode(saved.image);
    emit backdropChanged();
    // Comes last because record() takes its snapshot at once; the path, the name and the image
    // mode must be set by then to belong to this undo step.
    doc_.undo.record(QString());
    Telemetry::shared().event(QStringLiteral("backdrop:loadImage"), {{"method", method}});
}
