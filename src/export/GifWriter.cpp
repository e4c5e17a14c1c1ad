/*
 * Turns two images into an endlessly looping two-frame GIF and saves it, with the messages and
 * retries around that. saveGIF asks for a folder if it has none, reads what it needs from the
 * document on the main thread, then encodes and writes in the background. The outcome returns to
 * the main thread: success is announced, while a failure goes to failed, which can offer another
 * folder and start saveGIF again. The count of failed saves kept by commands ends that cycle. The
 * host and commands are captured by reference and must outlive the pending work.
 */
#include "export/GifWriter.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "document/Document.h"
#include "export/ExportCommands.h"
#include "export/ExportHost.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "platform/Workspace.h"
#include "ui/Alerts.h"
#include "ui/Notifier.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace {

// The two vectors run in parallel: counts[i] is the number of pixels with colours[i], so entries
// must be added and moved in pairs.
struct Box {
    std::vector<quint32> colours; // 0xRRGGBB, one entry per distinct colour
    std::vector<quint32> counts;
};

// k is 0 for red, 1 for green and 2 for blue: for 0x336699, k = 1 shifts by 8 and gives 0x66.
int channel(quint32 c, int k) {
    return int((c >> (16 - 8 * k)) & 0xFF);
}

// Splits the box with the widest channel range at the weighted median of that channel.
void medianCut(std::vector<Box>& boxes) {
    // A GIF palette holds at most 256 colours, and quantize stores the box number in one byte.
    while (boxes.size() < 256) {
        int best = -1, bestRange = 0, bestChannel = 0;
        for (int i = 0; i < int(boxes.size()); ++i) {
            // A box with a single colour cannot be split.
            if (boxes[i].colours.size() < 2) continue;
            for (int k = 0; k < 3; ++k) {
                int lo = 255, hi = 0;
                for (quint32 c : boxes[i].colours)
                    lo = std::min(lo, channel(c, k)), hi = std::max(hi, channel(c, k));
                // The strict comparison lets the first box and channel win a tie, and a range of 0
                // is never chosen.
                if (hi - lo > bestRange) bestRange = hi - lo, best = i, bestChannel = k;
            }
        }
        // Distinct colours differ in at least one channel, so finding nothing means that no box
        // has two colours left. An image with up to 256 colours therefore keeps them exactly.
        if (best < 0) return;
        Box& b = boxes[size_t(best)];
        // Indices are sorted instead of the colours, which keeps colours and counts paired.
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
        // Stops one short of the end, so both halves get at least one colour. With counts 8, 1, 1
        // the first colour already holds half of the 10 pixels and cut is 1; with 1, 1, 8 the loop
        // runs out at cut 2 and the last colour stands alone.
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
        // The lower half must be stored before push_back, which may reallocate the vector and
        // leave b dangling.
        b = std::move(low);
        boxes.push_back(std::move(high));
    }
}

} // namespace

// Counts the distinct colours, groups them with medianCut, and makes one palette entry of each
// box. The indices come out row by row without padding, w to a row, as encodeTwoFrames reads them.
GifWriter::Indexed GifWriter::quantize(const QImage& source) {
    // One known pixel layout for the loops below; alpha is not kept, and the top byte is masked
    // off when colours are compared.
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
        // 64 bits, because 255 times the pixel count passes the 32-bit range at about 16.8 million
        // pixels.
        quint64 sum[3] = {0, 0, 0}, total = 0;
        for (size_t j = 0; j < boxes[i].colours.size(); ++j) {
            for (int k = 0; k < 3; ++k)
                sum[k] += quint64(channel(boxes[i].colours[j], k)) * boxes[i].counts[j];
            total += boxes[i].counts[j];
        }
        // The total is zero just for an image without pixels, whose single box is empty; this
        // avoids dividing by zero and gives black.
        if (total == 0) total = 1;
        // The mean weighted by pixel count, rounded down: three pixels of 16 and one of 32 give 80
        // / 4 = 20.
        out.palette.push_back(qRgb(int(sum[0] / total), int(sum[1] / total), int(sum[2] / total)));
        for (quint32 c : boxes[i].colours)
            lookup[c] = (unsigned char)i;
    }
    if (out.palette.empty()) out.palette.push_back(qRgb(0, 0, 0));
    // Multiplied as size_t, so that a large image does not overflow int.
    out.indices.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            out.indices[size_t(y) * size_t(w) + size_t(x)] = lookup[row[x] & 0xFFFFFF];
    }
    return out;
}

namespace {

// giflib's output function: appends to the QByteArray in the file's user data.
int appendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    // UserData is the pointer given to EGifOpen. Returning the full length reports success; giflib
    // takes a shorter count as a write error.
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

} // namespace

// Both frames fill one canvas of the larger width and the larger height, stretched if need be: 800
// × 600 and 640 × 700 both become 800 × 700. delayCs is in hundredths of a second, so 50 shows a
// frame for half a second. A null image or a giflib failure gives nullopt and no partial data.
std::optional<QByteArray> GifWriter::encodeTwoFrames(const QImage& first, const QImage& second, int delayCs) {
    if (first.isNull() || second.isNull()) return std::nullopt;
    const int W = std::max(first.width(), second.width()), H = std::max(first.height(), second.height());
    const auto fit = [W, H](const QImage& img) {
        return img.size() == QSize(W, H) ? img
                                         : img.scaled(W, H, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    };
    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, appendBytes, &error);
    if (!gif) return std::nullopt;
    // Set before the screen descriptor, as the version is written in the header with it; the loop
    // and delay extensions belong to GIF89.
    EGifSetGifVersion(gif, true);
    // No global palette: each frame brings its own, so the two images do not have to share 256
    // colours.
    bool ok = EGifPutScreenDesc(gif, W, H, 8, 0, nullptr) == GIF_OK;
    // NETSCAPE2.0 with a loop count of 0: endless.
    const unsigned char app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // The sub-block's id 1, then the loop count as low and high byte.
    const unsigned char loop[] = {1, 0, 0};
    // Once a step has failed, ok skips the remaining writes, but control still reaches
    // EGifCloseFile.
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    for (const QImage& frame : {fit(first), fit(second)}) {
        if (!ok) break;
        const Indexed q = quantize(frame);
        GraphicsControlBlock gcb{};
        // The first frame may stay in place, because the second is opaque and covers the whole
        // canvas.
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.DelayTime = delayCs;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        // GIF colour tables have a power of two entries, and GifMakeMapObject refuses other sizes.
        // 200 colours need a table of 256, a single colour one of 2; the spare entries are filled
        // with black and no pixel refers to them.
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
        // The graphics control extension applies to the image that follows it, so it has to come
        // first.
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, W, H, false, map) == GIF_OK;
        for (int y = 0; ok && y < H; ++y)
            ok = EGifPutLine(gif, const_cast<GifPixelType*>(q.indices.data() + size_t(y) * size_t(W)), W) ==
                 GIF_OK;
        // giflib keeps its own copy of the map from EGifPutImageDesc, so this one is still ours to
        // free.
        GifFreeMapObject(map);
    }
    // Called after a failure too, because it releases the giflib handle. It also writes the
    // trailer, so the bytes are complete only if closing succeeds.
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
    if (!ok || !closed) return std::nullopt;
    return bytes;
}

// Replaces an existing file at path. Unlike saveToFolder it does not create the folder, so a
// missing one is a failed write.
SaveResult GifWriter::writeTwoFrames(const QImage& first, const QImage& second, int delayCs,
                                     const QString& path) {
    const std::optional<QByteArray> data = encodeTwoFrames(first, second, delayCs);
    if (!data) return SaveResult::failed("Error creating gif file");
    const QFileInfo target(path);
    return Exporter::writeAtomically(*data, target.absolutePath(), target.completeBaseName(),
                                     "." + target.suffix(), true, false);
}

// Reads the document for its name, so it belongs on the thread that owns the document; the
// overload taking a base name does not touch one.
SaveResult GifWriter::saveToFolder(const Document& doc, const QImage& first, const QImage& second,
                                   int delayCs, const QString& folder) {
    return saveToFolder(Exporter::fileName(doc), first, second, delayCs, folder);
}

// Works from values alone, which lets saveGIF run it in the background. A taken "shot.gif" is left
// alone and the new file becomes "shot-2.gif".
SaveResult GifWriter::saveToFolder(const QString& base, const QImage& first, const QImage& second, int delayCs,
                                   const QString& folder) {
    static const QString function = QStringLiteral("saveGIFToFolder(img1:img2:delay:url:)");
    if (!QDir().mkpath(folder)) {
        Telemetry::shared().oops(function, "Can't create the default directory");
        return SaveResult::failed("Can't create the default directory");
    }
    const std::optional<QByteArray> data = encodeTwoFrames(first, second, delayCs);
    if (!data) {
        Telemetry::shared().oops(function, "Error creating gif file");
        return SaveResult::failed("Error creating gif file");
    }
    // As screenshots are saved: aside first, under the free name once complete, with the usual mode.
    const SaveResult written = Exporter::writeAtomically(*data, folder, base, ".gif", false, false);
    if (!written) Telemetry::shared().oops(function, written.error);
    return written;
}

// A default that is not a local file counts as none, since its local path is empty.
std::optional<QString> GifWriter::defaultFolder() {
    const auto url = Settings::shared().defaultFolderURL();
    if (!url || url->toLocalFile().isEmpty()) return std::nullopt;
    return url->toLocalFile();
}

void GifWriter::saveGIF(ExportHost& host, ExportCommands& commands, Document& doc, const QImage& first,
                        const QImage& second, int delayCs, const std::optional<QString>& folder,
                        std::function<void(const SaveResult&)> done) {
    // Becomes null when the document is destroyed, so the callbacks that run later can tell
    // whether a retry is still possible.
    QPointer<Document> live(&doc);
    if (!folder) {
        host.selectDefaultFolder(
            [&host, &commands, live, first, second, delayCs, done](const QString& chosen) {
                if (live) saveGIF(host, commands, *live, first, second, delayCs, chosen, done);
            },
            QString(), {}, &commands);
        // The work continues in a second call once a folder is chosen.
        return;
    }
    // What the outcome needs of the document, read here on the main thread.
    const QString base = Exporter::fileName(doc);
    const QVariantMap telemetry{{"objectsCount", int(doc.objects.objects.size())},
                                {"objects", doc.objects.drawingsSignature()}};
    const QString target = *folder;
    // The images, name and telemetry go along as values; live is passed through here and looked at
    // again on the main thread.
    Dispatch::background([&host, &commands, live, first, second, delayCs, done, base, telemetry, target] {
        const SaveResult saved = saveToFolder(base, first, second, delayCs, target);
        Dispatch::main([&host, &commands, live, first, second, delayCs, done, telemetry, saved, target] {
            if (!saved) {
                failed(host, commands, live, first, second, delayCs, target, saved, done);
                return;
            }
            Telemetry::shared().event("saveGIF", telemetry);
            Defaults& defaults = Settings::shared().storage();
            // Tested before the key is set below: the first GIF brings up an explanation, later
            // ones hide the application.
            if (defaults.hasEntry(everCreatedKey))
                host.hideApp();
            else
                showAlert(firstTitle, firstMessage);
            defaults.setBool(true, everCreatedKey);
            const QString path = *saved.path;
            Notifier::shared().showResult(savedTitle, path, std::nullopt, savedButton, [path] { revealGIF(path); });
            if (done) done(saved);
        });
    });
}

// Reports the failure, then either gives up or asks for another folder and tries again with the
// same images and delay.
void GifWriter::failed(ExportHost& host, ExportCommands& commands, QPointer<Document> live,
                       const QImage& first, const QImage& second, int delayCs, const QString& folder,
                       const SaveResult& saved, std::function<void(const SaveResult&)> done) {
    Telemetry::shared().oops("saveGIF(img1:img2:delay:urlFolder:)", "Can't save GIF file");
    // What the system said, as failed saves of screenshots tell it.
    const QString why = ExportCommands::saveFailedText(folder, saved.error);
    Notifier::shared().show("Can't save file", why, std::nullopt, QString(), true, 5);
    QApplication::beep();
    host.activateApp();
    // Giving up clears the count, so that the next save starts with its full number of attempts.
    // Without the document there is nothing to retry with, as saveGIF needs it for the name.
    if (commands.countFailedSave() >= 2 || !live) {
        commands.resetSaveAttempts();
        if (done) done(saved);
        return;
    }
    // A folder that is gone is forgotten; a full or read-only one stays the user's choice.
    if (!QFileInfo(folder).isDir()) {
        // The setting is cleared just when the missing folder is the configured one, not one
        // picked for this save. Cleaned paths make "/a/b/" and "/a/b" compare equal.
        const std::optional<QString> configured = defaultFolder();
        if (configured && QDir::cleanPath(*configured) == QDir::cleanPath(folder))
            Settings::shared().setDefaultFolderURL(std::nullopt);
    }
    host.selectDefaultFolder(
        [&host, &commands, live, first, second, delayCs, done](const QString& chosen) {
            if (live) saveGIF(host, commands, *live, first, second, delayCs, chosen, done);
        },
        why + QStringLiteral(" \u2013 choose a folder"),
        [&commands, why, saved, done] {
            // Ends the cycle without a file: the count is cleared here as well, and done receives
            // the original failure.
            commands.resetSaveAttempts();
            Notifier::shared().show(notSavedTitle, why + QStringLiteral("."), std::nullopt, QString(), true,
                                    5);
            QApplication::beep();
            if (done) done(saved);
        },
        &commands);
}

// Takes a path and no document, so the notification can call it after the document is gone.
void GifWriter::revealGIF(const QString& file) {
    Telemetry::shared().event("notificationClick", {{"action", "openFinder"}});
    Workspace::revealFile(file);
}
