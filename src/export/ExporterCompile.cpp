// Compiling a document into one image: the working image, the annotation objects over it and
// the backdrop under it, drawn by the same layer renderer that paints the editor's canvas.
#include "export/Exporter.h"

#include "core/Settings.h"
#include "core/Telemetry.h"
#include "core/TimingProbes.h"
#include "document/Document.h"
#include "platform/Dispatch.h"
#include "render/LayerCopy.h"
#include "render/Transaction.h"

#include <QDateTime>
#include <QColorSpace>
#include <QPainter>

#include <cmath>

namespace {

const QString kCompile = QStringLiteral("compileImage(ignoreBg:)");

void reportCompileTime(const Exporter::CompileJob& job) {
    const double ms = double(QDateTime::currentMSecsSinceEpoch() - job.startedMs);
    if (ms <= 40) return;
    QVariantMap data = job.telemetry;
    data.insert("timername", "compileImage");
    data.insert("timer", ms);
    Telemetry::shared().event("timer", data);
}

} // namespace

std::optional<Exporter::CompileJob> Exporter::prepareCompile(Document& doc, bool ignoreBg) {
    Transaction transaction;
    transaction.setDisableActions(true);
    timerStart("Precompile Image");
    timerStart("Precompile Main Layers");

    if (!doc.imgPrecompiled || doc.imgPrecompiled->isNull()) {
        Telemetry::shared().oops(kCompile, "No image to compile");
        return std::nullopt;
    }
    // A QImage without a colour space is sRGB by Qt's convention, so there is no "no colour space" case.
    CompileJob job;
    job.working = *doc.imgPrecompiled;
    job.startedMs = QDateTime::currentMSecsSinceEpoch();
    job.telemetry = imageTelemetryProperties(doc);

    ObjectHandlers& objects = doc.objects;
    Backdrop& backdrop = doc.backdrop;
    const bool drawBackdrop = backdrop.c.isOn == 1 && !ignoreBg;
    if (objects.objects.empty() && !drawBackdrop) return job;

    // The frame is laid out for the picture as it is now; its paddings are counted even when the
    // backdrop is left out, so a copy without it keeps the screenshot where it sits in the frame.
    if (drawBackdrop) backdrop.layoutLayers();
    const int padX = int(backdrop.padBL + backdrop.padCL + backdrop.padBR + backdrop.padCR);
    const int padY = int(backdrop.padBT + backdrop.padCT + backdrop.padBB + backdrop.padCB);
    job.canvas = QSize(job.working.width() + padX, job.working.height() + padY);
    job.origin = QPointF(backdrop.padBL + backdrop.padCL, backdrop.padBB + backdrop.padCB);

    objects.deselectAll();
    // The document's half of the hub's selectCropTool(): no tool stays armed. The tool strip follows the
    // container's creation mode when the editor shows it.
    objects.createOnClick.clear();
    objects.clearHighlights();
    objects.layers.sortLayersByZ();
    for (const auto& o : objects.objects) o->prepareForCompile();
    objects.layers.layoutAll();
    objects.layers.lcanvas->setBorderWidth(0);

    job.objects = LayerCopy::deepCopy(*objects.layers.layer);
    if (drawBackdrop) {
        backdrop.blurMeshLayer();
        job.backdrop = LayerCopy::deepCopy(*backdrop.lbackdrop);
    }
    if (!job.objects || (drawBackdrop && !job.backdrop)) {
        // A layer kind that cannot be copied: render the editor's own trees, on this thread.
        job.objects = objects.layers.layer;
        job.backdrop = drawBackdrop ? backdrop.lbackdrop : nullptr;
        job.live = true;
    }
    return job;
}

QImage Exporter::flatten(const CompileJob& job) {
    if (!job.objects) {
        reportCompileTime(job);
        return job.working;
    }
    // renderToImage draws the tree in its own space: the editor's zoom and pan are not applied.
    QImage objectsImage = job.objects->renderToImage(QSizeF(job.canvas), 1.0, job.origin);
    if (objectsImage.isNull()) {
        Telemetry::shared().oops(kCompile, "Can't create context");
        reportCompileTime(job);
        return job.working;
    }
    objectsImage.setDevicePixelRatio(1);
    objectsImage.setColorSpace(job.working.colorSpace());
    timerEnd("Precompile Main Layers");
    if (!job.backdrop) {
        reportCompileTime(job);
        return objectsImage;
    }
    timerStart("Render Backdrop");
    QImage final = job.backdrop->renderToImage(QSizeF(job.canvas), 1.0);
    if (final.isNull()) {
        Telemetry::shared().oops(kCompile, "Can't create context");
        reportCompileTime(job);
        return job.working;
    }
    timerEnd("Render Backdrop");
    final.setDevicePixelRatio(1);
    {
        QPainter p(&final);
        p.drawImage(0, 0, objectsImage);
    }
    final.setColorSpace(job.working.colorSpace());
    reportCompileTime(job);
    return final;
}

std::optional<QImage> Exporter::compileImage(Document& doc, bool ignoreBg) {
    const auto job = prepareCompile(doc, ignoreBg);
    if (!job) return std::nullopt;
    return flatten(*job);
}

void Exporter::compileImageAsync(Document& doc, bool ignoreBg,
                                 std::function<void(std::optional<QImage>)> done) {
    auto job = prepareCompile(doc, ignoreBg);
    if (!job) {
        Dispatch::main([done] { done(std::nullopt); });
        return;
    }
    if (job->live) {
        const QImage image = flatten(*job);
        Dispatch::main([done, image] { done(image); });
        return;
    }
    Dispatch::background(
        [job = std::move(*job), done] {
            const QImage image = flatten(job);
            Dispatch::main([done, image] { done(image); });
        },
        Dispatch::Priority::UserInitiated);
}

QImage Exporter::resize(const QImage& image, int width, int height) {
    if (image.isNull() || width < 1) {
        Telemetry::shared().oops("resize(image:width:height:)", "Can't create context");
        return image;
    }
    if (height < 1) height = std::max(1, int(double(qint64(width) * image.height()) / image.width()));
    const double ratio = double(width) / image.width();
    // Whole enlargements keep hard pixels; everything else is smoothed.
    const bool whole = ratio >= 1 && ratio == std::floor(ratio) && double(height) / image.height() == ratio;
    QImage out = image.scaled(width, height, Qt::IgnoreAspectRatio,
                              whole ? Qt::FastTransformation : Qt::SmoothTransformation);
    if (out.isNull()) {
        Telemetry::shared().oops("resize(image:width:height:)", "Can't create CGImage out of the context");
        return image;
    }
    return out;
}

double Exporter::resolutionDpi(const QImage& image, double dpr) {
    if (!(dpr > 0)) return 72;
    const double w = image.width() / dpr, h = image.height() / dpr;
    if (w == std::floor(w) && h == std::floor(h)) return 72 * dpr;
    return 72;
}

double Exporter::resolutionDpi(const Document& doc, const QImage& image) {
    return resolutionDpi(image, doc.view().dpr());
}

QVariantMap Exporter::imageTelemetryProperties(const Document& doc, const QVariantMap& extra) {
    const ObjectHandlers& objects = doc.objects;
    const Backdrop& backdrop = doc.backdrop;
    const bool has = doc.imgPrecompiled && !doc.imgPrecompiled->isNull();
    QVariantMap props{
        {"objectsCount", int(objects.objects.size())},
        {"objects", objects.drawingsSignature()},
        {"width", has ? doc.imgPrecompiled->width() : 0},
        {"height", has ? doc.imgPrecompiled->height() : 0},
        {"canvasmp", backdrop.canvasMegapixels()},
        {"backdrop", backdrop.c.isOn == 1 ? "on" : "off"},
        {"overwriteAllowed", Settings::shared().autosaveOverwrite()},
    };
    const QVariantMap own = backdrop.telemetryProps();
    for (auto it = own.begin(); it != own.end(); ++it) props.insert(it.key(), it.value());
    for (auto it = extra.begin(); it != extra.end(); ++it) props.insert(it.key(), it.value());
    return props;
}
