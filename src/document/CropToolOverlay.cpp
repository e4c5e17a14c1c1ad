// The selection's overlay (shade, two-tone border, size and contrast labels, hint, suggestion) and the
// contrast readout measured off the main thread.
#include "document/CropTool.h"

#include "analysis/Contrast.h"
#include "core/Settings.h"
#include "core/TimingProbes.h"
#include "document/Document.h"
#include "render/ShapeLayer.h"
#include "render/TextLayer.h"
#include "render/Transaction.h"

#include <QFont>
#include <QFontDatabase>
#include <QMetaObject>
#include <QPointer>

#include <cmath>

namespace {

// The dark label background; onMouseMoved raises its opacity from 0.5 to 0.9 while the pointer is
// over the label.
QColor pill(double alpha) {
    QColor c = QColor::fromRgbF(0.04f, 0.07f, 0.08f);
    c.setAlphaF(float(alpha));
    return c;
}

std::shared_ptr<TextLayer> label(const QString& text = QString()) {
    auto l = std::make_shared<TextLayer>();
    l->setForegroundColor(QColor::fromRgbF(0.95f, 0.95f, 0.95f, 1));
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setWeight(QFont::Medium);
    l->setFont(f);
    l->setFontSize(11);
    l->setAlignmentMode(TextLayer::Alignment::Center);
    l->setString(text);
    return l;
}

} // namespace

// Builds the layers once; redraw later only moves, fills and hides them. The container starts
// hidden, as no selection exists yet.
void CropTool::buildLayers() {
    layer = Layer::create();
    lshade = std::make_shared<ShapeLayer>();
    lshade->setFillColor(QColor::fromRgbF(0, 0.01f, 0.01f, 0.25f));
    // Even-odd makes the selection a hole: redraw adds the canvas rectangle and the selection to
    // one path, and the area inside both stays unfilled.
    lshade->setFillRule(ShapeLayer::FillRule::EvenOdd);
    lwhite = Layer::create();
    lwhite->setBorderWidth(1);
    lwhite->setBorderColor(QColor::fromRgbF(1, 1, 1, 0.4f));
    lblack = Layer::create();
    lblack->setBorderWidth(1);
    lblack->setBorderColor(QColor::fromRgbF(0, 0, 0, 0.6f));
    lsuggestion = Layer::create();
    lsuggestion->setBorderWidth(1);
    lsuggestion->setBorderColor(QColor::fromRgbF(0.07f, 0.65f, 1, 1));
    lsuggestion->setBackgroundColor(QColor::fromRgbF(0.07f, 0.65f, 1, 0.1f));
    lsuggestion->setHidden(true);
    ltext = label();
    ltextContrast = label();
    ltcrop = label("Hit Enter to crop");
    ltextbg = Layer::create();
    ltextbg->setBackgroundColor(pill(0.5));
    ltextbgContrast = Layer::create();
    ltextbgContrast->setBackgroundColor(pill(0.5));
    // The element type is spelled out because the list mixes shape, text and plain layers, which
    // must all convert to LayerPtr. The texts come after their backgrounds so that they lie on
    // top.
    for (const LayerPtr& l : std::initializer_list<LayerPtr>{lshade, lblack, lwhite, lsuggestion, ltextbg,
                                                             ltextbgContrast, ltext, ltextContrast, ltcrop})
        layer->addSublayer(l);
    layer->setHidden(true);
}

QString CropTool::numberText(double v) {
    QString t = QString::number(v, 'g', 17);
    // The shortest text that reads back as the same double.
    for (int p = 1; p <= 17; ++p) {
        // Tries ever more digits until the text reads back equal: 4.5 needs two, 0.05 one. A NaN
        // never compares equal and keeps the text set before the loop.
        const QString c = QString::number(v, 'g', p);
        if (c.toDouble() == v) {
            t = c;
            break;
        }
    }
    // A whole number gets a fraction, so "21" becomes "21.0"; text with an exponent, inf or nan is
    // left alone.
    if (!t.contains('.') && !t.contains('e') && !t.contains("inf") && !t.contains("nan")) t += ".0";
    return t;
}

void CropTool::redraw(bool animated) {
    if (!on) {
        layer->setHidden(true);
        return;
    }
    layer->setHidden(false);
    const CanvasView& v = doc_.view();
    const double d = v.dpr(), zoom = v.zoom();
    const Rect area = v.area();
    // The view reports canvas pixels, layers use points: an area 1600 wide at a scale of 2 gives a
    // frame 800 wide.
    const QRectF areaPt(area.x1 / d, area.y1 / d, area.width / d, area.height / d);
    // Sublayers are placed relative to the container, which covers the canvas area.
    const QPointF o = areaPt.topLeft();
    layer->setFrame(areaPt);
    lshade->setFrame(QRectF(QPointF(0, 0), areaPt.size()));

    const QPointF a = v.imageToView(QPointF(selection.x1, selection.y1)) / d;
    const QPointF b =
        v.imageToView(QPointF(selection.x1 + selection.width, selection.y1 + selection.height)) / d;
    // Each edge is rounded to a whole point on its own, and the size is taken from the rounded
    // edges. The corners are sorted first because a drag can leave a negative size.
    const double sx = std::round(std::min(a.x(), b.x())), sy = std::round(std::min(a.y(), b.y()));
    const QRectF sr(sx, sy, std::round(std::max(a.x(), b.x())) - sx, std::round(std::max(a.y(), b.y())) - sy);
    const QRectF srLocal = sr.translated(-o);

    QPainterPath shade;
    shade.addRect(QRectF(QPointF(0, 0), areaPt.size()));
    shade.addRect(srLocal);
    const QPainterPath old = lshade->path();
    // The animation needs the old path, so it is read before setPath replaces it. The first
    // drawing has none and appears at once.
    if (!old.isEmpty() && animated) lshade->animatePath(old, shade, 0.15);
    lshade->setPath(shade);
    // The dark border lies one point outside the light one, so the outline shows on both light and
    // dark content.
    lblack->setFrame(srLocal.adjusted(-1, -1, 1, 1));
    lwhite->setFrame(srLocal);

    const double sw = selection.width * zoom / d, sh = selection.height * zoom / d;
    // Sorted like the edges above, so the labels stay below and above the box even while its size
    // is negative.
    const double left = std::min(a.x(), a.x() + sw) - o.x(), bottom = std::min(a.y(), a.y() + sh) - o.y();
    const double cx = left + std::abs(sw) / 2, top = bottom + std::abs(sh);
    double th = 0;
    {
        // The braces end the transaction after the two labels; the hint below is set outside it.
        Transaction t;
        t.setDisableActions(true);
        const bool real = realPixels();
        // The label counts real pixels or points: a width of 200 at a scale of 2 reads 200 px or
        // 100 pt.
        const double u = real ? 1 : d;
        const int w = int(std::ceil(std::abs(selection.width) / u)),
                  h = int(std::ceil(std::abs(selection.height) / u));
        ltext->setContentsScale(d);
        ltext->setString(QString::number(w) + QChar(0x00D7) + QString::number(h) + QChar(0x200A) +
                         (real ? "px" : "pt"));
        const QSizeF ts = ltext->preferredFrameSize();
        th = ts.height();
        ltext->setFrame(
            QRectF(std::round(cx - ts.width() / 2 - 2), std::round(bottom - th - 8), ts.width() + 4, th));
        // Three points larger than the text on each side. mouseDown and onMouseMoved test against
        // this frame, so its size is also the click area.
        ltextbg->setFrame(QRectF(std::round(cx - ts.width() / 2 - 5), std::round(bottom - th - 11),
                                 ts.width() + 10, th + 6));
        ltextbg->setCornerRadius(3);

        ltextContrast->setContentsScale(d);
        if (contrast) {
            const bool apca = Settings::shared().contrastType() == Choice::ContrastType::Apca;
            ltextContrast->setString(apca ? "A: " + numberText(contrast->second)
                                          : "W: " + numberText(contrast->first));
        }
        const QSizeF cs = ltextContrast->preferredFrameSize();
        const QRectF cf(std::round(cx - cs.width() / 2), std::round(top + 8), cs.width(), cs.height());
        ltextContrast->setFrame(cf);
        ltextbgContrast->setFrame(
            QRectF(std::round(cf.x() - 5), std::round(top + 5), cs.width() + 10, cs.height() + 6));
        ltextbgContrast->setCornerRadius(3);
        ltextContrast->setHidden(!contrast);
        ltextbgContrast->setHidden(!contrast);
    }

    // The hint disappears while the button is held; redraw has to run after a press or release for
    // this to show.
    ltcrop->setOpacity(mousePressed ? 0 : 1);
    ltcrop->setContentsScale(d);
    const QSizeF hs = ltcrop->preferredFrameSize();
    // Its upper edge is 14 points plus the label height below the box, which leaves 3 points under
    // the size label's background.
    ltcrop->setFrame(QRectF(std::round(cx - hs.width() / 2 - 2), std::round(bottom - th - hs.height() - 14),
                            hs.width() + 4, hs.height()));

    if (!suggestion) {
        lsuggestion->setHidden(true);
    } else {
        const QPointF p = v.imageToView(QPointF(suggestion->x1, suggestion->y1)) / d - o;
        // normalized turns a negative size into a proper frame before it is widened by one point
        // for the border.
        const QRectF r =
            QRectF(p.x(), p.y(), suggestion->width * zoom / d, suggestion->height * zoom / d).normalized();
        lsuggestion->setFrame(r.adjusted(-1, -1, 1, 1));
        lsuggestion->setHidden(false);
    }
}

// Highlights the label under the pointer and lets the crop hint explain it. Leaving both labels
// must restore the colours and the hint text, hence the last branch.
void CropTool::onMouseMoved(QPointF point) {
    const QPointF q = point / dpr() - layer->frame().topLeft();
    if (ltextbg->frame().contains(q)) {
        ltextbg->setBackgroundColor(pill(0.9));
        ltextbgContrast->setBackgroundColor(pill(0.5));
        ltcrop->setString("Click to switch PX/PT");
    } else if (ltextbgContrast->frame().contains(q)) {
        ltextbg->setBackgroundColor(pill(0.5));
        ltextbgContrast->setBackgroundColor(pill(0.9));
        const bool apca = Settings::shared().contrastType() == Choice::ContrastType::Apca;
        ltcrop->setString(apca ? "APCA Contrast Ratio" : "WCAG 2.0 Contrast Ratio");
    } else {
        ltextbg->setBackgroundColor(pill(0.5));
        ltextbgContrast->setBackgroundColor(pill(0.5));
        ltcrop->setString("Hit Enter to crop");
    }
}

// --- Contrast
// -----------------------------------------------------------------------------------------------

std::optional<CropTool::ContrastPair> CropTool::getContrast(const PixelMagic::PixelView& px, const Rect& crop,
                                                            const Rect& sel) {
    if (!px.bits) return std::nullopt;
    Rect r = sel;
    // The selection is relative to the crop, so it is cut to the crop's size and not to its
    // position.
    r.intersect(Rect(0, 0, crop.width, crop.height));
    // The start values are the opposite extremes, so darker and lighter pixels replace them. A
    // white pixel does not count as darker than 1, but the start colour is already white.
    int darkest[3] = {255, 255, 255}, lightest[3] = {0, 0, 0};
    double lmin = 1, lmax = 0;
    if (r.width > 0) {
        // Limits the work to about 640000 samples: 1600 by 1600 gives a step of 2, so every second
        // pixel in both directions. Smaller areas are read in full, with a step of 1.
        const double step = std::max(1.0, std::sqrt(r.width * r.height / 640000));
        const qsizetype stride = px.bytesPerRow / 4;
        const int cx = int(crop.x1), cy = int(crop.y1), ch = int(crop.height);
        for (double x = r.minX(); x < r.maxX(); x += step) {
            const int column = int(x) + cx;
            if (column < 0 || column >= px.width) continue;
            for (double y = r.minY(); y < r.maxY(); y += step) {
                // Rows count from the top but y from the bottom: in a crop 100 high that starts at
                // row 20, y 0 is row 119 and y 99 is row 20.
                const int row = ch - int(y) - 1 + cy;
                // The crop may be older than the pixels: nothing outside them is read.
                if (row < 0 || row >= px.height) continue;
                const uchar* p = px.bits + 4 * (column + row * stride);
                // Four bytes per pixel, with blue first and red third.
                const int R = p[2], G = p[1], B = p[0];
                const double l = Contrast::relativeLuminance(R, G, B);
                if (l < lmin) {
                    darkest[0] = R, darkest[1] = G, darkest[2] = B;
                    lmin = l;
                }
                if (l > lmax) {
                    lightest[0] = R, lightest[1] = G, lightest[2] = B;
                    lmax = l;
                }
            }
        }
    }
    // The search compares the stored values; only the two colours found are converted from the
    // image's colour space, and the ratios come from the converted ones.
    const quint32 dk =
        PixelMagic::convertColorSpaces(darkest[0], darkest[1], darkest[2], px.colorSpace).first;
    const quint32 lt =
        PixelMagic::convertColorSpaces(lightest[0], lightest[1], lightest[2], px.colorSpace).first;
    // The converted colour holds red in its lowest byte, then green, then blue.
    const int dr = dk & 255, dg = dk >> 8 & 255, db = dk >> 16 & 255;
    const int lr = lt & 255, lg = lt >> 8 & 255, lb = lt >> 16 & 255;
    const double ld = Contrast::relativeLuminance(dr, dg, db);
    const double ll = Contrast::relativeLuminance(lr, lg, lb);
    // Lightest over darkest as they were found, not the larger over the smaller.
    const double v = (ll + 0.05) / (ld + 0.05);
    // Low ratios keep two decimals, where small differences matter: 1.234 becomes 1.23, while 4.54
    // becomes 4.5.
    const double wcag = v < 1.5 ? std::round(v * 100) / 100 : std::round(v * 10) / 10;
    // APCA depends on the order of its two colours, so the darkest has to stay first.
    const double apca =
        Contrast::apca(Contrast::screenLuminance(dr, dg, db), Contrast::screenLuminance(lr, lg, lb));
    return ContrastPair{wcag, apca};
}

void CropTool::refreshContrast() {
    // Raised even when there is no selection, so that a scan still running finds its number
    // outdated and drops its result.
    const quint64 generation = ++contrastGeneration_;
    if (!on) return;
    // Copied for the job, because the main thread may change both while it runs.
    const Rect sel = selection, crop = doc_.crop;
    // A plain pointer is enough inside the job, since the destructor waits for the pool. The
    // posted lambda can run later than that, so it reaches the tool through the QPointer.
    Document* doc = &doc_;
    QPointer<CropTool> self(this);
    pool_.start([doc, sel, crop, generation, self] {
        doc->ensurePixelData();
        std::optional<ContrastPair> result;
        {
            // Held for the whole scan, because the view points straight into the document's pixels
            // and they must not be replaced meanwhile.
            std::lock_guard<std::mutex> lock(doc->lockImageData);
            timerStart("getContrast");
            // Without pixels the result stays empty and is still delivered, which hides the label.
            if (doc->pixels && doc->imgSource) {
                const PixelMagic::PixelView px =
                    PixelMagic::PixelView::of(*doc->imgSource, doc->pixels, doc->bytesPerRow);
                result = getContrast(px, crop, sel);
            }
            timerEnd("getContrast");
        }
        // Queued to the document's thread, so `contrast` and the layers are not touched from the
        // pool.
        QMetaObject::invokeMethod(
            doc,
            [self, generation, result] {
                // Drops the result if the tool is gone, if a newer scan, a press or a reset has
                // raised the number, or if the selection is off.
                if (!self || generation != self->contrastGeneration_ || !self->on) return;
                self->contrast = result;
                self->redraw(false);
                self->doc_.view().repaintNow(false);
            },
            Qt::QueuedConnection);
    });
}

// Waits for the scans only: their results are queued, so `contrast` changes once the event loop
// has run.
void CropTool::waitForContrast() {
    pool_.waitForDone();
}
