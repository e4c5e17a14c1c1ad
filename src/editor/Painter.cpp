/*
 * Builds the canvas's layer stack and redraws it as a whole. setScreenshot takes a new image,
 * creating the layers on its first call, then fits the checkerboard and calls repaint, which
 * places the screenshot and has objects, backdrop, selection and ruler lay themselves out inside
 * one transaction. Code that only raises repaintRequested gets its redraw from flushRepaint. A
 * null lscr means the layers are not built yet, and parent must be set before they are, since
 * initLayers attaches them only then.
 */
#include "editor/Painter.h"

#include "core/Trace.h"
#include "document/Document.h"
#include "editor/EditorSession.h"
#include "platform/Appearance.h"
#include "platform/Dispatch.h"
#include "render/Transaction.h"

#include <QPainter>
#include <QTimer>

#include <malloc.h>

#include <cstdio>

Painter::Painter(EditorSession& session) : session_(session) {}

QImage Painter::checkerTile(bool dark) {
    QImage tile(16, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&tile);
    const QColor base = dark ? QColor::fromRgbF(0.165f, 0.165f, 0.165f) : QColor(Qt::white);
    const QColor square = dark ? QColor::fromRgbF(0.2f, 0.2f, 0.2f) : QColor::fromRgbF(0.95f, 0.95f, 0.95f);
    p.fillRect(0, 0, 16, 16, base);
    // The squares sit at the tile's lower left and upper right as shown (the image's rows run top-down).
    p.fillRect(0, 8, 8, 8, square);
    p.fillRect(8, 0, 8, 8, square);
    return tile;
}

QImage Painter::checkerTile(bool dark, double dpr) {
    QImage tile = checkerTile(dark);
    const int k = int(dpr);
    // int() drops the fraction: 1.5 gives k = 1 and 2.5 gives k = 2, which differs from dpr, so
    // both keep the plain tile. At 2 the tile becomes 32 × 32 pixels with ratio 2, still 16 points
    // wide.
    if (k < 2 || k != dpr) return tile;
    tile = tile.scaled(16 * k, 16 * k, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    tile.setDevicePixelRatio(k);
    return tile;
}

void Painter::setCheckers(bool dark) {
    checkersDark_ = dark;
    if (lcheckers) lcheckers->setBackgroundPattern(checkerTile(dark, session_.framer.dpr.get()));
}

void Painter::initCheckers() {
    lcheckers = Layer::create();
    lcheckers->setFrame(QRectF(0, 0, 100, 200));
    checkersDark_ = Appearance::isDark(static_cast<const QWidget*>(nullptr));
    setCheckers(checkersDark_);
    if (parent) parent->addSublayer(lcheckers);
}

void Painter::initLayers() {
    initCheckers();
    lscr = Layer::create();
    lscr->setMagnificationFilter(Layer::Filter::Nearest);

    Document& doc = session_.doc;
    ObjectHandlers& objects = doc.objects;
    lbackdrop = doc.backdrop.lbackdrop;
    lobjects = objects.layers.layer;
    lobjectsControl = objects.layers.lcontrol;
    lcrop = doc.selection.layer;
    lzmarquee = session_.frameHandlers.lmarquee;
    lruler = session_.ruler.layer;
    // Sublayers stack in the order they are added, so reordering these calls changes what covers
    // what.
    if (parent) parent->addSublayer(lbackdrop);
    if (parent) parent->addSublayer(lobjects);
    objects.layers.lcanvas->addSublayer(lscr);
    objects.layers.layer->addSublayer(objects.layers.lcurtain);
    // Added last, the curtain would cover its siblings; the negative z puts it beneath those left
    // at 0.
    objects.layers.lcurtain->setZPosition(-10);
    for (const LayerPtr& l : {lobjectsControl, lcrop, lzmarquee, lruler})
        if (parent) parent->addSublayer(l);
    if (tracing()) std::printf("Layers Initialised\n");
    std::fflush(stdout);
}

void Painter::updateFrame() {
    if (!lcheckers) return;
    const double tileScale = checkerTile(checkersDark_, session_.framer.dpr.get()).devicePixelRatio();
    if (lcheckers->backgroundPattern().devicePixelRatio() != tileScale) setCheckers(checkersDark_); // new display scale
    const Rect& a = session_.framer.area;
    const double k = 2 / session_.framer.dpr.get();
    lcheckers->setFrame(QRectF(a.x1 * k, a.y1 * k, a.width * k, a.height * k));
}

void Painter::setScreenshot(const QImage& image) {
    if (!lscr) initLayers();
    // Letting a screenshot's pages go takes milliseconds (a 4K one 5 ms): the one before is kept until
    // the new one's first frame is on the screen, and let go off the GUI thread then; or soon, when the
    // editor is not shown.
    if (screenshot && retired_.isNull() && screenshot->cacheKey() != image.cacheKey()) {
        // Only one image is held back. While retired_ is occupied, a further replacement skips
        // this block and the assignment below drops the image in between. An equal cacheKey means
        // the same pixels, so nothing would be freed.
        retired_ = *screenshot;
        QTimer::singleShot(retireTimeoutMs, &retireGuard_, [this] { dropRetired(); });
    }
    screenshot = image;
    {
        Transaction t;
        t.setDisableActions(true);
        updateFrame();
        if (lscr) lscr->setContents(image);
    }
    repaint(false);
}

void Painter::frameShown() {
    // Called as the frame is painted: what follows the paint in the same event puts it on the screen.
    if (!retired_.isNull()) QTimer::singleShot(0, &retireGuard_, [this] { dropRetired(); });
}

void Painter::dropRetired() {
    // Both the shown frame and the timeout lead here; whichever comes second finds nothing left to
    // do.
    if (retired_.isNull()) return;
    Dispatch::background(
        [image = std::move(retired_)]() mutable {
            image = QImage();
            malloc_trim(0);
        },
        Dispatch::Priority::Default);
    // The move alone does not promise a null image, and the isNull tests depend on one.
    retired_ = QImage();
}

void Painter::repaint(bool animated) {
    if (!lscr) return;
    const bool a = animated && !animationForbidden;
    Transaction t;
    if (a)
        t.setAnimationDuration(0.15);
    else
        t.setDisableActions(true);

    const Framer& f = session_.framer;
    // Hard pixels from 100 % up, smooth below.
    lscr->setMagnificationFilter(f.zoom.get() < 1 ? Layer::Filter::Linear : Layer::Filter::Nearest);
    const Backdrop& b = session_.doc.backdrop;
    // The source rectangle is shifted by the backdrop's padding: x1 = 0 with padCL = 40 puts the
    // screenshot's left edge at 40.
    lscr->setFrame(QRectF(f.source.x1 + b.padCL, f.source.y1 + b.padCB, f.source.width, f.source.height));

    session_.doc.objects.layers.layoutAll();
    session_.doc.backdrop.layoutLayers();
    session_.doc.selection.redraw(a);
    session_.ruler.repaint();
}

void Painter::flushRepaint() {
    if (repaintRequested <= 0) return;
    repaint(repaintRequested == 2);
    // Cleared after the repaint, so a request raised while it runs is dropped along with the one
    // served.
    repaintRequested = 0;
}
