/*
 * Encodes a document's image for upload, trying smaller encodings until one fits a size limit, and
 * hands the bytes to a callback with a file name. The compile job, scale and name are taken from
 * the document on the caller's thread; flattening and encoding then run in the background, or on
 * the spot when the job still refers to the live document. Either way the outcome is posted
 * through Dispatch::main. The limit is a goal and not a guarantee: the last attempt is returned
 * even when it is too large.
 */
#include "core/Telemetry.h"
#include "core/Trace.h"
#include "document/Document.h"
#include "export/Exporter.h"
#include "platform/Dispatch.h"

#include <cmath>
#include <cstdio>

namespace {

// Binary megabytes, so limitMB is measured in them too: 5242880 bytes give 5.0.
double megabytes(qsizetype bytes) {
    return double(bytes) / 1024 / 1024;
}

void traceAttempt(const char* label, double mb) {
    if (!tracing()) return;
    // The rounding is for the printout; the limit is compared with the exact size.
    std::printf("%s %.1f mb\n", label, std::round(mb * 10) / 10);
    std::fflush(stdout);
}

} // namespace

// Goes from PNG to JPEG at full size, then PNG to JPEG at half size, stopping at the first that
// fits. A failed encoding ends the sequence with an empty result instead of moving on to the next
// attempt.
Exporter::ImgDataBelow Exporter::getImgDataBelow(const QImage& image, double limitMB, double dpr) {
    static const QString function = QStringLiteral("getImgDataBelow(image:limitMB:)");
    const double dpi = 72 * dpr;
    const auto failed = [](const char* message) {
        Telemetry::shared().oops(function, message);
        return ImgDataBelow{};
    };
    ImgDataBelow out;
    out.data = imageData(image, true, dpi, std::nullopt);
    if (!out.data) return failed("Can't get image file data");
    out.ext = QStringLiteral(".png");
    out.sizeMB = megabytes(out.data->size());
    traceAttempt("Attempt 1, PNG  fullsize", out.sizeMB);
    // A size equal to the limit fits.
    if (out.sizeMB > limitMB) {
        out.data = imageData(image, false, dpi, 0.85);
        if (!out.data) return failed("Can't get image file data");
        out.ext = QStringLiteral(".jpeg");
        out.sizeMB = megabytes(out.data->size());
        traceAttempt("Attempt 2, JPEG fullsize", out.sizeMB);
    }
    // Below a scale of 2 the image is not halved, so the result goes out here even if it is over
    // the limit. ".jpeg" becomes "p.jpeg", the same ending the halved images get.
    if (dpr < 2) {
        out.ext.prepend(u'p');
        return out;
    }
    if (out.sizeMB <= limitMB) return out;
    const QImage half = resize(image, image.width() / 2, 0);
    out.data = imageData(half, true, dpi, std::nullopt);
    if (!out.data) return failed("Can't downscale the image");
    out.ext = QStringLiteral("p.png");
    out.sizeMB = megabytes(out.data->size());
    traceAttempt("Attempt 3, PNG  reduced ", out.sizeMB);
    if (out.sizeMB <= limitMB) return out;
    // The last attempt is not checked against the limit; sizeMB tells the caller how large it came
    // out.
    out.data = imageData(half, false, dpi, 0.85);
    if (!out.data) return failed("Can't downscale the image");
    out.ext = QStringLiteral("p.jpeg");
    out.sizeMB = megabytes(out.data->size());
    traceAttempt("Attempt 4, JPEG reduced ", out.sizeMB);
    return out;
}

void Exporter::uploadDataAsync(Document& doc, double limitMB,
                               std::function<void(std::optional<UploadData>, QString error)> done) {
    std::optional<CompileJob> job = prepareCompile(doc, false);
    if (!job) {
        // Posted and not called directly, so this failure arrives the same way as the other
        // outcomes.
        Dispatch::main([done] { done(std::nullopt, QStringLiteral("No image to save")); });
        return;
    }
    const double dpr = encodeTraits(doc).dpr;
    const QString base = fileName(doc, uploadNameTemplate);
    // Flattening and up to four encodings of a 4K image take far too long for the GUI thread.
    auto work = [done, dpr, base, limitMB](const CompileJob& j) {
        const QImage image = flatten(j);
        const ImgDataBelow encoded = getImgDataBelow(image, limitMB, dpr);
        std::optional<UploadData> data;
        // Without encoded bytes data stays empty, which deliver turns into the error text.
        if (encoded.data) data = UploadData{*encoded.data, base + encoded.ext, encoded.sizeMB};
        return data;
    };
    const auto deliver = [done](std::optional<UploadData> data) {
        if (data)
            done(std::move(data), QString());
        else
            done(std::nullopt, QStringLiteral("Can't save the image"));
    };
    if (job->live) {
        // The trees could not be copied: they are the document's and must be read here.
        std::optional<UploadData> data = work(*job);
        Dispatch::main([deliver, data] { deliver(data); });
        return;
    }
    Dispatch::background(
        [job = std::move(*job), work, deliver] {
            std::optional<UploadData> data = work(job);
            Dispatch::main([deliver, data] { deliver(data); });
        },
        Dispatch::Priority::UserInitiated);
}
