// The image on the clipboard: PNG only, encoded off the main thread; the copy asked for last is the one
// that stays.
#include "export/Exporter.h"

#include "core/Telemetry.h"
#include "document/Document.h"
#include "platform/Dispatch.h"
#include "platform/ImageIO.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

QString rectText(const Rect& r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x1).arg(r.y1).arg(r.width).arg(r.height);
}

// The selection as a rectangle of pixels (y down) of an image whose screenshot's bottom-left corner lies
// at origin (y up) of a canvas canvasHeight tall; none when the selection is empty.
std::optional<QRect> selectionPixels(const CropTool& selection, const QPointF& origin, int canvasHeight) {
    const Rect s = selection.selection.normalized();
    if (s.width <= 0 || s.height <= 0) {
        Telemetry::shared().oops("preCrop(image:)", "Selection is empty: " + rectText(s));
        return std::nullopt;
    }
    const double bottom = origin.y() + s.y1 + s.height;
    return QRect(int(std::lround(origin.x() + s.x1)), int(std::lround(canvasHeight - bottom)),
                 int(std::lround(s.width)), int(std::lround(s.height)));
}

void putOnClipboard(quint64 tag, const QByteArray& png, const std::function<void()>& completion,
                    const std::atomic<quint64>& latest) {
    // A later copy was asked for meanwhile: it owns the clipboard.
    if (tag != latest.load()) return;
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    if (completion) completion();
}

void encodeAndPut(quint64 tag, const QImage& image, double dpr, std::function<void()> completion,
                  std::atomic<quint64>& latest) {
    const double dpi = Exporter::resolutionDpi(image, dpr);
    ImageIO::Options o;
    o.dpi = dpi;
    const auto png = ImageIO::encode(image, o);
    if (!png) {
        Telemetry::shared().oops("copyToClipboard(image:completion:)", "Can't encode PNG");
        return;
    }
    Dispatch::main([tag, data = *png, completion, &latest] { putOnClipboard(tag, data, completion, latest); });
}

} // namespace

std::atomic<quint64>& Exporter::copyTag() {
    static std::atomic<quint64> tag{0};
    return tag;
}

quint64 Exporter::copyToClipboard(const QImage& image, double dpr, std::function<void()> completion) {
    const quint64 tag = ++copyTag();
    Dispatch::background(
        [tag, image, dpr, completion] { encodeAndPut(tag, image, dpr, completion, copyTag()); },
        Dispatch::Priority::UserInitiated);
    return tag;
}

std::optional<QImage> Exporter::preCrop(const Document& doc, const std::optional<QImage>& compiled) {
    const CropTool& selection = doc.selection;
    if (!selection.on) return compiled ? compiled : doc.imgPrecompiled;
    const Backdrop& b = doc.backdrop;
    if (compiled) {
        const auto r =
            selectionPixels(selection, QPointF(b.padCL + b.padBL, b.padCB + b.padBB), compiled->height());
        if (!r) return std::nullopt;
        const QImage part = compiled->copy(*r & compiled->rect());
        return part.isNull() ? std::nullopt : std::optional<QImage>(part);
    }
    if (!doc.imgSource) {
        Telemetry::shared().oops("preCrop(image:)",
                                 "No image to crop, selection: " + rectText(selection.selection));
        return std::nullopt;
    }
    const Rect s = selection.selection.normalized();
    if (s.width <= 0 || s.height <= 0) {
        Telemetry::shared().oops("preCrop(image:)", "Selection is empty: " + rectText(s));
        return std::nullopt;
    }
    const QRect r(int(std::lround(doc.crop.x1 + s.x1)),
                  int(std::lround(doc.crop.y1 + (doc.source.height - (s.y1 + s.height)))),
                  int(std::lround(s.width)), int(std::lround(s.height)));
    const QImage part = doc.imgSource->copy(r & doc.imgSource->rect());
    return part.isNull() ? std::nullopt : std::optional<QImage>(part);
}

bool Exporter::copyCompiled(Document& doc, bool selection, std::function<void()> completion) {
    doc.objects.deselectAll();
    doc.objects.createOnClick.clear();
    auto job = prepareCompile(doc, selection);
    if (!job) {
        // Nothing to put there: what the clipboard holds stays.
        Telemetry::shared().oops("copyImage(selection:dontHide:)", "No image to copy");
        return false;
    }
    // Emptied at once, so that a paste before the new image arrives never gives the old one.
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    const quint64 tag = ++copyTag();
    // Where the selection lies on the compiled canvas is fixed now; the editor may change meanwhile.
    std::optional<QRect> part;
    if (selection && doc.selection.on) {
        const QSize canvas = job->objects ? job->canvas : job->working.size();
        const QPointF origin = job->objects ? job->origin : QPointF();
        part = selectionPixels(doc.selection, origin, canvas.height());
    }
    if (selection) {
        doc.selection.reset();
        doc.view().repaintNow(false);
    }
    const double dpr = doc.view().dpr();
    std::optional<QImage> flattened;
    if (job->live) flattened = flatten(*job);
    Dispatch::background(
        [tag, job = std::move(*job), flattened, part, dpr, completion] {
            QImage image = flattened ? *flattened : flatten(job);
            if (part) {
                const QImage piece = image.copy(*part & image.rect());
                if (!piece.isNull()) image = piece;
            }
            encodeAndPut(tag, image, dpr, completion, copyTag());
        },
        Dispatch::Priority::UserInitiated);
    return true;
}
