#include "document/Document.h"

#include "core/Settings.h"
#include "core/Telemetry.h"

#include "platform/Dispatch.h"

#include <QSysInfo>

#include <malloc.h>

Document::Document(QObject* parent) : QObject(parent), backdrop(*this), objects(*this), selection(*this), undo(*this) {}

Document::~Document() {
    // Objects reach the view while they go; the window that showed the document may be gone already.
    view_ = &plainView_;
    // A contrast scan reads the pixels below: it ends before they go.
    selection.waitForContrast();
}

void Document::setView(CanvasView* view) {
    view_ = view ? view : &plainView_;
}

namespace {

// The C library keeps freed memory for reuse; image-sized blocks freed from its heap would stay with the
// process. Handed back off the GUI thread once the views have let the old image go: after the loader's
// turn of the event loop (the editor's layers take the new image in it), and once more a little later
// for a view that lets go later.
constexpr qsizetype kTrimAfterBytes = 4 * 1024 * 1024;

void returnFreedMemory() {
    // Not at once: the editor lets the screenshot before go once the new one is shown.
    Dispatch::after(1.0, [] { Dispatch::background([] { malloc_trim(0); }); });
}

} // namespace

bool Document::reset(const QImage& image, bool soft) {
    if (image.width() < 1 || image.height() < 1) return false;
    const bool largeFreed = imgSource && imgSource->sizeInBytes() >= kTrimAfterBytes;
    {
        // A background copy of the previous image's pixels may be reading imgSource right now.
        std::lock_guard<std::mutex> lock(lockImageData);
        imgSource = image;
        imgPrecompiled = image;
        pixels = nullptr;
        bytesPerRow = 0;
        pixelImage_ = QImage();
    }
    objects.removeAllObjects();
    objects.counterCount = 0;

    const Rect full(0, 0, image.width(), image.height());
    crop = full;
    source = full;
    original = full;
    selection.reset();
    objectImages.clear();
    freehandPoints.clear();
    // Where it came from is the loader's to say; the scale was set for this image already.
    const double scale = origin.scale;
    origin = Screenshot{};
    origin.scale = scale;
    if (!soft) {
        openedURL.clear();
        metadata = {{"timestamp", QString::number(QDateTime::currentSecsSinceEpoch())}};
    }
    // A new screenshot starts plain: backdrop off, with no paddings or radii.
    backdrop.reset();
    undo.clear();
    undo.record("");
    Q_EMIT imageChanged();
    if (largeFreed) returnFreedMemory();
    return true;
}

void Document::ensurePixelData() {
    std::lock_guard<std::mutex> lock(lockImageData);
    if (pixels || !imgSource) return;
    const QImage& img = *imgSource;
    if (img.isNull() || !img.constBits()) {
        Telemetry::shared().oops("loadImage(imgSource:soft:)", "Can't get pixelData");
        return;
    }
    // The screenshot's own bits, shared, not copied: the reference kept here holds them while pixels
    // points at them, even when imgSource is replaced or written to (which detaches it).
    pixelImage_ = img;
    pixels = const_cast<uchar*>(pixelImage_.constBits());
    bytesPerRow = pixelImage_.bytesPerLine();
    // 32-bit pixels read as bytes blue, green, red, alpha: the little-endian layout of ARGB32.
    const QImage::Format f = img.format();
    const bool littleEndian32 = (f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_ARGB32 ||
                                 f == QImage::Format_RGB32) &&
                                QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if (!littleEndian32)
        Telemetry::shared().oops("loadImage(imgSource:soft:)", "Image byte order is not Little Endian");
}

Rect Document::canvasFrameWithBackdrop() const {
    const Backdrop& b = backdrop;
    const Rect& s = source;
    return Rect(s.x1 - b.padCL - b.padBL, s.y1 - b.padCB - b.padBB,
                s.width + b.padCL + b.padBL + b.padCR + b.padBR,
                s.height + b.padCB + b.padBB + b.padCT + b.padBT);
}

Rect Document::canvasFrameWithCanvasPaddings() const {
    const Backdrop& b = backdrop;
    const Rect& s = source;
    return Rect(s.x1 - b.padCL, s.y1 - b.padCB, s.width + b.padCL + b.padCR, s.height + b.padCB + b.padCT);
}

void Document::updateCanvasPaddings() {
    backdrop.updateCanvasPaddings();
}

double Document::PlainView::dpr() const {
    return doc_.origin.scale > 0 ? doc_.origin.scale : 1;
}

Rect Document::PlainView::visible() const {
    return doc_.source;
}

Rect Document::PlainView::area() const {
    return doc_.source;
}
