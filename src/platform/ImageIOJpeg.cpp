// JPEG with its EXIF comment, apart from the PNG encoder: what links only the PNG encoder (the capture tool)
// does not load libexif.
#include "platform/ImageIO.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QPainter>

#include <libexif/exif-data.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kInchesPerMetre = 1 / 0.0254;

std::optional<QByteArray> app1Exif(const QString& comment) {
    ExifData* ed = exif_data_new();
    if (!ed) return std::nullopt;
    // Only the comment: the mandatory entries the library would add carry a resolution of their own.
    exif_data_unset_option(ed, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_byte_order(ed, EXIF_BYTE_ORDER_INTEL);
    ExifMem* mem = exif_mem_new_default();
    ExifEntry* e = exif_entry_new_mem(mem);
    const QByteArray text = comment.toLatin1();
    static const char ascii[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
    e->tag = EXIF_TAG_USER_COMMENT;
    e->format = EXIF_FORMAT_UNDEFINED;
    e->components = 8 + ulong(text.size());
    e->size = uint(e->components);
    e->data = static_cast<uchar*>(exif_mem_alloc(mem, e->size));
    std::optional<QByteArray> result;
    if (e->data) {
        std::memcpy(e->data, ascii, 8);
        std::memcpy(e->data + 8, text.constData(), size_t(text.size()));
        exif_content_add_entry(ed->ifd[EXIF_IFD_EXIF], e);
        uchar* buf = nullptr;
        uint len = 0;
        exif_data_save_data(ed, &buf, &len);
        if (buf && len > 0 && len < 65530) {
            QByteArray seg;
            seg.append(char(0xFF)).append(char(0xE1));
            seg.append(char((len + 2) >> 8)).append(char((len + 2) & 0xFF));
            seg.append(reinterpret_cast<const char*>(buf), qsizetype(len));
            result = seg;
        }
        std::free(buf);
    }
    exif_entry_unref(e);
    exif_mem_unref(mem);
    exif_data_unref(ed);
    return result;
}

// Walks the JPEG markers before the image data; fn(marker, payload, payloadLength) returns true to stop.
template <class Fn> void walkJpeg(const QByteArray& jpeg, Fn fn) {
    const auto* p = reinterpret_cast<const uchar*>(jpeg.constData());
    const qsizetype n = jpeg.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return;
    qsizetype i = 2;
    while (i + 4 <= n && p[i] == 0xFF) {
        const uchar marker = p[i + 1];
        const qsizetype len = (qsizetype(p[i + 2]) << 8) | p[i + 3];
        if (marker == 0xDA || len < 2 || i + 2 + len > n) return;
        if (fn(marker, p + i + 4, len - 2, i)) return;
        i += 2 + len;
    }
}

} // namespace

std::optional<QByteArray> ImageIO::encode(const QImage& image, const Options& options) {
    return options.format == Format::Png ? encodePng(image, options) : encodeJpeg(image, options);
}

std::optional<QByteArray> ImageIO::encodeJpeg(const QImage& source, const Options& options) {
    if (source.isNull()) return std::nullopt;
    // JPEG has no alpha. Transparent pixels (the canvas ring around a picture with annotations beyond it,
    // a window's clear corners) lie on white: dropped alpha would leave them black.
    QImage img;
    if (source.hasAlphaChannel()) {
        img = QImage(source.size(), QImage::Format_RGB32);
        if (img.isNull()) return std::nullopt;
        img.fill(Qt::white);
        QPainter(&img).drawImage(0, 0, source);
        img.setColorSpace(source.colorSpace());
    } else if (source.format() == QImage::Format_RGB32) {
        // A view of the same pixels, held by this function alone: the resolution set on it below changes
        // its own header instead of copying the pixels (a 4K screenshot is 33 MB). The source outlives
        // the write.
        img = QImage(source.constBits(), source.width(), source.height(), source.bytesPerLine(),
                     QImage::Format_RGB32);
        img.setColorSpace(source.colorSpace());
        img.setDotsPerMeterX(source.dotsPerMeterX());
        img.setDotsPerMeterY(source.dotsPerMeterY());
    } else {
        img = source.convertToFormat(QImage::Format_RGB32);
    }
    if (options.dpi && *options.dpi > 0) {
        const int dpm = int(std::lround(*options.dpi * kInchesPerMetre));
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
    }
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(std::clamp(int(std::lround(options.quality * 100)), 0, 100));
        if (!writer.write(img)) return std::nullopt;
    }
    if (options.exifUserComment.isEmpty()) return data;
    const auto app1 = app1Exif(options.exifUserComment);
    if (!app1) return data;
    // After SOI and the JFIF segment, where readers look for EXIF.
    qsizetype at = 2;
    walkJpeg(data, [&](uchar marker, const uchar*, qsizetype, qsizetype offset) {
        if (marker == 0xE0) {
            at = offset + 2 + ((qsizetype(uchar(data[offset + 2])) << 8) | uchar(data[offset + 3]));
            return false;
        }
        return true;
    });
    data.insert(at, *app1);
    return data;
}

std::optional<std::pair<int, int>> ImageIO::jpegDensityDpi(const QByteArray& jpeg) {
    std::optional<std::pair<int, int>> result;
    walkJpeg(jpeg, [&](uchar marker, const uchar* d, qsizetype len, qsizetype) {
        if (marker != 0xE0 || len < 12 || std::memcmp(d, "JFIF\0", 5) != 0) return false;
        const int x = d[8] << 8 | d[9], y = d[10] << 8 | d[11];
        if (d[7] == 1) result = std::make_pair(x, y);
        else if (d[7] == 2) result = std::make_pair(int(std::lround(x * 2.54)), int(std::lround(y * 2.54)));
        return true;
    });
    return result;
}

std::optional<QString> ImageIO::jpegUserComment(const QByteArray& jpeg) {
    std::optional<QString> result;
    walkJpeg(jpeg, [&](uchar marker, const uchar* d, qsizetype len, qsizetype) {
        if (marker != 0xE1 || len < 6 || std::memcmp(d, "Exif\0\0", 6) != 0) return false;
        ExifData* ed = exif_data_new_from_data(d, uint(len));
        if (!ed) return true;
        if (ExifEntry* e = exif_content_get_entry(ed->ifd[EXIF_IFD_EXIF], EXIF_TAG_USER_COMMENT);
            e && e->size >= 8)
            result = QString::fromLatin1(reinterpret_cast<const char*>(e->data + 8), qsizetype(e->size - 8));
        exif_data_unref(ed);
        return true;
    });
    return result;
}
