// Saving images to files: encoding by the setting (with the automatic PNG/JPEG choice), naming without
// overwriting, writing atomically and marking the file as a screen capture.
#include "export/Exporter.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "core/Trace.h"
#include "document/Document.h"
#include "platform/Dispatch.h"
#include "platform/ImageIO.h"
#include "platform/Xattr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kWriter = QStringLiteral("saveImgToFolder(image:name:url:overwrite:)");

// An image without transparent pixels read as RGB32, sharing its pixels: the JPEG encoder then lays no
// white-backed full-size copy under it (33 MiB and a 4K composite for a 4K screenshot). Every alpha is
// 255, so the premultiplied and the plain pixels are the same bytes.
QImage opaqueView(const QImage& image) {
    const QImage::Format f = image.format();
    if (f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_ARGB32) return image;
    QImage view(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32);
    view.setColorSpace(image.colorSpace());
    view.setDotsPerMeterX(image.dotsPerMeterX());
    view.setDotsPerMeterY(image.dotsPerMeterY());
    return view;
}

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The permissions a newly created file gets from this process's umask (read without changing it).
mode_t newFileMode() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return mode_t(0666 & ~mask);
        }
    }
    return 0644;
}

bool writeAll(int fd, const QByteArray& data, int* err) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            *err = errno;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

enum class Placed { Done, Taken, Failed };

// Moves tmp to target; never replaces an existing target unless overwrite.
Placed place(const QByteArray& tmp, const QByteArray& target, bool overwrite, int* err) {
    if (overwrite) {
        if (::rename(tmp.constData(), target.constData()) == 0) return Placed::Done;
        *err = errno;
        return Placed::Failed;
    }
    if (::renameat2(AT_FDCWD, tmp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Placed::Done;
    if (errno == EEXIST) return Placed::Taken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        *err = errno;
        return Placed::Failed;
    }
    // File systems without the no-replace rename: a hard link fails on an existing name just as well.
    if (::link(tmp.constData(), target.constData()) == 0) {
        ::unlink(tmp.constData());
        return Placed::Done;
    }
    if (errno == EEXIST) return Placed::Taken;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
        *err = errno;
        return Placed::Failed;
    }
    // Neither (some foreign file systems): check, then rename.
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0) return Placed::Taken;
    if (::rename(tmp.constData(), target.constData()) == 0) return Placed::Done;
    *err = errno;
    return Placed::Failed;
}

} // namespace

QByteArray Exporter::screenCaptureAttributeValue() {
    static const unsigned char bytes[42] = {
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0x09, 0x08, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09,
    };
    return QByteArray(reinterpret_cast<const char*>(bytes), 42);
}

bool Exporter::setXattr(const QString& file) {
    QString why;
    if (Xattr::set(file, screenCaptureAttribute, screenCaptureAttributeValue(), &why)) return true;
    Telemetry::shared().oops("setXattr(file:)", "Result < 0");
    if (tracing()) std::printf("setXattr: %s\n", qPrintable(why));
    std::fflush(stdout);
    return false;
}

std::optional<QByteArray> Exporter::imageData(const QImage& image, bool png, std::optional<double> dpi,
                                              std::optional<double> quality) {
    ImageIO::Options o;
    o.format = png ? ImageIO::Format::Png : ImageIO::Format::Jpeg;
    o.dpi = dpi;
    if (quality) o.quality = *quality;
    return ImageIO::encode(image, o);
}

Exporter::EncodeTraits Exporter::encodeTraits(const Document& doc) {
    const Backdrop& b = doc.backdrop;
    // The outer corners are square while the backdrop has no radii of its own.
    const double outerRadius = 0;
    EncodeTraits traits;
    traits.dpr = doc.view().dpr();
    traits.jpegCorners = outerRadius <= 0 && !(b.innerRadiusEffective() > 0 &&
                                               (b.padBT + b.padBB == 0 || b.padBL + b.padBR == 0));
    return traits;
}

bool Exporter::jpegAllowed(const EncodeTraits& traits, int imageHeight) {
    return imageHeight < 65534 && traits.jpegCorners;
}

bool Exporter::autoPicksJpeg(qint64 pngBytes, qint64 jpegBytes) {
    const double p = double(std::max<qint64>(pngBytes, 1)) / 1024 / 1024;
    const double j = double(std::max<qint64>(jpegBytes, 1)) / 1024 / 1024;
    return (p > 0.5 && p > 4 * j) || (p > 2 && p > 2 * j);
}

bool Exporter::isSaveTempName(const QString& name) {
    // mkstemp's six letters and digits after our prefix.
    static const QRegularExpression pattern(QStringLiteral("^\\.glimra-save-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

SaveResult Exporter::writeAtomically(const QByteArray& data, const QString& folder, const QString& base,
                                     const QString& ext, bool overwrite, bool markAsCapture) {
    auto fail = [](int err) { return SaveResult::failed(systemError(err)); };
    QByteArray tmp = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".glimra-save-XXXXXX")));
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return fail(errno);
    int err = 0;
    bool ok = writeAll(fd, data, &err);
    if (ok && ::fchmod(fd, newFileMode()) != 0) ok = false, err = errno;
    // On disk before the rename, so that a crash never leaves a truncated file under the final name.
    if (ok && ::fdatasync(fd) != 0) ok = false, err = errno;
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (!ok) {
        ::unlink(tmp.constData());
        return fail(err);
    }
    if (markAsCapture) setXattr(QFile::decodeName(tmp));
    for (int n = 1; n < 1000000; ++n) {
        const QString name = n == 1 ? base + ext : base + QLatin1Char('-') + QString::number(n) + ext;
        const QString path = QDir(folder).filePath(name);
        switch (place(tmp, QFile::encodeName(path), overwrite, &err)) {
        case Placed::Done:
            return SaveResult::saved(path);
        case Placed::Taken: continue;
        case Placed::Failed: ::unlink(tmp.constData()); return fail(err);
        }
    }
    ::unlink(tmp.constData());
    return fail(EEXIST);
}

SaveResult Exporter::saveImgToFolder(const QImage& image, const QString& name, const QString& folder,
                                     bool overwrite, const EncodeTraits& traits) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), ec);
    if (ec) {
        Telemetry::shared().oops(kWriter, "Can't create the default directory");
        return SaveResult::failed(QString::fromStdString(ec.message()));
    }
    const double dpi = resolutionDpi(image, traits.dpr);
    const Choice::SaveFormat format = Settings::shared().saveFormat();
    // libjpeg stops at 65500 pixels a side, short of the limit jpegAllowed keeps: such images save as PNG.
    const bool jpegOk =
        jpegAllowed(traits, image.height()) && std::max(image.width(), image.height()) <= 65500;
    ImageIO::Options jpeg;
    jpeg.format = ImageIO::Format::Jpeg;
    jpeg.dpi = dpi;
    jpeg.quality = 0.92;
    jpeg.exifUserComment = QStringLiteral("Screenshot");

    std::optional<QByteArray> data;
    QString ext;
    if (format == Choice::SaveFormat::Jpeg && jpegOk) {
        data = ImageIO::encode(ImageIO::hasTransparency(image) ? image : opaqueView(image), jpeg);
        ext = QStringLiteral(".jpeg");
    } else {
        ImageIO::Options png;
        png.dpi = dpi;
        timerStart("PNG Data");
        data = ImageIO::encode(image, png);
        timerEnd("PNG Data");
        ext = QStringLiteral(".png");
        // The automatic choice keeps what is transparent (the canvas ring around annotations that stick
        // out) in PNG; JPEG would fill it.
        if (format == Choice::SaveFormat::Auto && jpegOk && !ImageIO::hasTransparency(image)) {
            timerStart("Jpeg Data");
            const auto jpegData = ImageIO::encode(opaqueView(image), jpeg);
            timerEnd("Jpeg Data");
            const qint64 p = data ? data->size() : 1, j = jpegData ? jpegData->size() : 1;
            if (jpegData && autoPicksJpeg(p, j)) {
                if (tracing()) std::printf("Jpeg won\n");
                data = jpegData;
                ext = QStringLiteral(".jpeg");
            }
            if (tracing()) std::printf("PNG: %.3f MB, JPEG: %.3f MB\n", double(p) / 1024 / 1024, double(j) / 1024 / 1024);
            std::fflush(stdout);
        }
    }
    // Nothing encoded is a failure, not an empty file.
    if (!data) {
        Telemetry::shared().oops(kWriter, "PNG save error Can't encode the image");
        return SaveResult::failed(QStringLiteral("The image could not be encoded."));
    }
    timerStart("Data Write");
    const SaveResult written = writeAtomically(*data, folder, name, ext, overwrite, true);
    timerEnd("Data Write");
    // A file written and renamed into place is saved, even when a sync tool or a file manager has
    // already moved it on.
    if (!written) Telemetry::shared().oops(kWriter, "PNG save error " + written.error);
    return written;
}

namespace {

struct SavePlan {
    bool downscale = false;
    std::optional<QString> autoName;
    QString name;
    bool overwrite = false;
    qint64 imageKey = 0;
    Exporter::EncodeTraits traits;
};

SavePlan planSave(const Document& doc) {
    SavePlan plan;
    plan.traits = Exporter::encodeTraits(doc);
    plan.downscale = Settings::shared().downscaleOnSave() && plan.traits.dpr >= 2;
    if (doc.metadata.contains(QStringLiteral("autoName"))) {
        plan.autoName = doc.metadata.value(QStringLiteral("autoName"));
        plan.name = *plan.autoName;
        plan.overwrite = Settings::shared().autosaveOverwrite();
    } else {
        plan.name = Exporter::fileName(doc);
    }
    plan.imageKey = doc.imgPrecompiled ? doc.imgPrecompiled->cacheKey() : 0;
    return plan;
}

SaveResult writePlanned(QImage image, const SavePlan& plan, const QString& folder) {
    if (plan.downscale) image = Exporter::resize(image, image.width() / 2, 0);
    return Exporter::saveImgToFolder(image, plan.name, folder, plan.overwrite, plan.traits);
}

// The first save of a screenshot names it; later saves reuse that name. A new screenshot loaded in the
// meantime keeps its own metadata.
void rememberName(Document& doc, const SavePlan& plan, const SaveResult& saved) {
    if (plan.autoName || !doc.imgPrecompiled || doc.imgPrecompiled->cacheKey() != plan.imageKey) return;
    if (saved)
        doc.metadata.insert(QStringLiteral("autoName"), QFileInfo(*saved.path).completeBaseName());
    else
        doc.metadata.remove(QStringLiteral("autoName"));
}

} // namespace

SaveResult Exporter::saveToFolder(Document& doc, const QString& folder) {
    const SavePlan plan = planSave(doc);
    const auto image = compileImage(doc, false);
    if (!image) {
        Telemetry::shared().oops("saveToFolder(url:)", "No image to save");
        return SaveResult::failed(QStringLiteral("No image to save"));
    }
    const SaveResult saved = writePlanned(*image, plan, folder);
    rememberName(doc, plan, saved);
    return saved;
}

void Exporter::saveInBackground(Document& doc, const char* function,
                                std::function<SaveResult(const QImage&)> work,
                                std::function<void(SaveResult)> done) {
    auto job = prepareCompile(doc, false);
    if (!job) {
        Telemetry::shared().oops(function, "No image to save");
        Dispatch::main([done] { done(SaveResult::failed(QStringLiteral("No image to save"))); });
        return;
    }
    std::optional<QImage> flattened;
    if (job->live) flattened = flatten(*job);
    Dispatch::background(
        [job = std::move(*job), flattened, work, done] {
            const auto saved = work(flattened ? *flattened : flatten(job));
            Dispatch::main([saved, done] { done(saved); });
        },
        Dispatch::Priority::UserInitiated);
}

void Exporter::saveToFolderAsync(Document& doc, const QString& folder, std::function<void(SaveResult)> done) {
    const SavePlan plan = planSave(doc);
    saveInBackground(
        doc, "saveToFolder(url:)",
        [plan, folder](const QImage& image) { return writePlanned(image, plan, folder); },
        [plan, done, live = QPointer<Document>(&doc)](const SaveResult& saved) {
            if (live) rememberName(*live, plan, saved);
            done(saved);
        });
}
