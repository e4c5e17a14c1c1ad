#include "export/GifWriter.h"

#include "core/Reporter.h"
#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "export/ExportCommands.h"
#include "ui/Alerts.h"
#include "ui/Notifier.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace {

struct Box {
    std::vector<quint32> colours; // 0xRRGGBB, one entry per distinct colour
    std::vector<quint32> counts;
};

int channel(quint32 c, int k) {
    return int((c >> (16 - 8 * k)) & 0xFF);
}

// Splits the box with the widest channel range at the weighted median of that channel.
void medianCut(std::vector<Box>& boxes) {
    while (boxes.size() < 256) {
        int best = -1, bestRange = 0, bestChannel = 0;
        for (int i = 0; i < int(boxes.size()); ++i) {
            if (boxes[i].colours.size() < 2) continue;
            for (int k = 0; k < 3; ++k) {
                int lo = 255, hi = 0;
                for (quint32 c : boxes[i].colours)
                    lo = std::min(lo, channel(c, k)), hi = std::max(hi, channel(c, k));
                if (hi - lo > bestRange) bestRange = hi - lo, best = i, bestChannel = k;
            }
        }
        if (best < 0) return;
        Box& b = boxes[size_t(best)];
        std::vector<size_t> order(b.colours.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            return channel(b.colours[x], bestChannel) < channel(b.colours[y], bestChannel);
        });
        quint64 total = 0;
        for (quint32 n : b.counts)
            total += n;
        quint64 run = 0;
        size_t cut = 1;
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            run += b.counts[order[i]];
            cut = i + 1;
            if (run * 2 >= total) break;
        }
        Box low, high;
        for (size_t i = 0; i < order.size(); ++i) {
            Box& to = i < cut ? low : high;
            to.colours.push_back(b.colours[order[i]]);
            to.counts.push_back(b.counts[order[i]]);
        }
        b = std::move(low);
        boxes.push_back(std::move(high));
    }
}

} // namespace

GifWriter::Indexed GifWriter::quantize(const QImage& source) {
    const QImage img = source.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    // Distinct colours with their counts.
    std::unordered_map<quint32, quint32> hist;
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            ++hist[row[x] & 0xFFFFFF];
    }
    Indexed out;
    Box all;
    for (const auto& [c, n] : hist)
        all.colours.push_back(c), all.counts.push_back(n);
    std::vector<Box> boxes{std::move(all)};
    medianCut(boxes);
    std::unordered_map<quint32, unsigned char> lookup;
    for (size_t i = 0; i < boxes.size(); ++i) {
        quint64 sum[3] = {0, 0, 0}, total = 0;
        for (size_t j = 0; j < boxes[i].colours.size(); ++j) {
            for (int k = 0; k < 3; ++k)
                sum[k] += quint64(channel(boxes[i].colours[j], k)) * boxes[i].counts[j];
            total += boxes[i].counts[j];
        }
        if (total == 0) total = 1;
        out.palette.push_back(qRgb(int(sum[0] / total), int(sum[1] / total), int(sum[2] / total)));
        for (quint32 c : boxes[i].colours)
            lookup[c] = (unsigned char)i;
    }
    if (out.palette.empty()) out.palette.push_back(qRgb(0, 0, 0));
    out.indices.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            out.indices[size_t(y) * size_t(w) + size_t(x)] = lookup[row[x] & 0xFFFFFF];
    }
    return out;
}

SaveResult GifWriter::writeTwoFrames(const QImage& first, const QImage& second, int delayCs,
                                     const QString& path) {
    if (first.isNull() || second.isNull()) return SaveResult::failed("Error creating gif file");
    const int W = std::max(first.width(), second.width()), H = std::max(first.height(), second.height());
    const auto fit = [W, H](const QImage& img) {
        return img.size() == QSize(W, H) ? img
                                         : img.scaled(W, H, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    };
    int error = 0;
    GifFileType* gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif) return SaveResult::failed("Error creating gif file");
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, W, H, 8, 0, nullptr) == GIF_OK;
    // NETSCAPE2.0 with a loop count of 0: endless.
    const unsigned char app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const unsigned char loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    for (const QImage& frame : {fit(first), fit(second)}) {
        if (!ok) break;
        const Indexed q = quantize(frame);
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = delayCs;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        int colours = 2;
        while (colours < int(q.palette.size()))
            colours *= 2;
        ColorMapObject* map = GifMakeMapObject(colours, nullptr);
        if (!map) {
            ok = false;
            break;
        }
        for (int i = 0; i < colours; ++i) {
            const QRgb c = i < int(q.palette.size()) ? q.palette[size_t(i)] : qRgb(0, 0, 0);
            map->Colors[i] =
                GifColorType{GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
        }
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, W, H, false, map) == GIF_OK;
        for (int y = 0; ok && y < H; ++y)
            ok = EGifPutLine(gif, const_cast<GifPixelType*>(q.indices.data() + size_t(y) * size_t(W)), W) ==
                 GIF_OK;
        GifFreeMapObject(map);
    }
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
    if (!ok || !closed) {
        QFile::remove(path);
        return SaveResult::failed("Error creating gif file");
    }
    return SaveResult::saved(path);
}

SaveResult GifWriter::saveToFolder(const Document& doc, const QImage& first, const QImage& second,
                                   int delayCs, const QString& folder) {
    if (!QDir().mkpath(folder)) return SaveResult::failed("Can't create the default directory");
    const QString base = Exporter::fileName(doc);
    QString path = QDir(folder).filePath(base + ".gif");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(base + "-" + QString::number(n) + ".gif");
    return writeTwoFrames(first, second, delayCs, path);
}

SaveResult GifWriter::saveBeforeAfter(const Document& doc, const QImage& overlay, const QImage& screenshot) {
    const auto url = Settings::shared().defaultFolderURL();
    const QString folder =
        url ? url->toLocalFile() : QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    SaveResult saved = saveToFolder(doc, overlay, screenshot, 40, folder);
    // One more attempt after a failure.
    if (!saved) saved = saveToFolder(doc, overlay, screenshot, 40, folder);
    if (!saved) {
        Telemetry::shared().oops("saveGIF(img1:img2:delay:urlFolder:)",
                                 "Can't save GIF file: " + saved.error);
        Notifier::shared().show("Can't save file", "Something's wronger", std::nullopt, QString(), true);
        Q_EMIT Reporter::shared().beepRequested();
        return saved;
    }
    QStringList kinds;
    for (const auto& o : doc.objects.objects)
        kinds << o->typeName();
    Telemetry::shared().event(
        "saveGIF", {{"objectsCount", int(doc.objects.objects.size())}, {"objects", kinds.join(",")}});
    if (Settings::shared().getString("everCreatedGIF", "false") != "true") {
        showAlert(
            "\"Before/After\" Gif generation",
            "This feature creates an animation of two alternating frames: the image overlay, and the "
            "screenshot under the overlay. \n\nFor better result, align overlay and the background using "
            "the transparency mode.");
        Settings::shared().setString("true", "everCreatedGIF");
    }
    const QString path = *saved.path;
    Notifier::shared().showResult(
        ExportCommands::savedTitle, path, std::nullopt, ExportCommands::savedButton,
        [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())); });
    return saved;
}
