// The backdrop's layer tree laid out for the current geometry and zoom: the frame, the grain over it and
// the soft shadow under the screenshot area.
#include "document/Backdrop.h"

#include "core/TimingProbes.h"
#include "document/BgHelper.h"
#include "document/Document.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>


void Backdrop::layoutLayers() {
    if (c.isOn != 1) {
        lbackdrop->setHidden(true);
        return;
    }
    // Both tiles are made at the first layout that is switched on; shadowDither alone tells
    // whether that has happened.
    if (shadowDither.isNull()) {
        lnoise->setBackgroundPattern(grainTile(grainSeed_));
        shadowDither = shadowGrainTile(grainSeed_);
    }
    // Without a frame there is nothing to show, but the tree keeps its layout.
    lbackdrop->setHidden(c.padding == 0 && c.ratio == 0 && c.minWidth == 0);
    const CanvasView& view = doc_.view();
    const double s = view.dpr(), zoom = view.zoom();
    // Must come before the frame, the radii and the shadows are worked out, since all of them read
    // the paddings set here.
    applyPaddings(c.ratio, s * c.padding);

    lbackdrop->setAnchorPoint(QPointF(0, 0));
    // The scale applies first, so the translation is not scaled by the zoom. Rounding before the
    // division by s keeps it on whole device pixels: at s = 2 an offset of 11.4 becomes 11 / 2 =
    // 5.5.
    lbackdrop->setTransform(QTransform::fromScale(zoom / s, zoom / s) *
                            QTransform::fromTranslate(std::round(view.bx()) / s, std::round(view.by()) / s));
    const Rect frame = doc_.canvasFrameWithBackdrop();
    const QRectF bounds(0, 0, frame.width, frame.height);
    lbackdrop->setBounds(bounds);
    lbackdrop->setPosition(QPointF(-(padBL + padCL) * zoom / s, -(padBB + padCB) * zoom / s));
    lbackdrop->setMasksToBounds(true);
    lbackdrop->setCornerRadius(std::min({outerRadiusEffective(), bounds.width() / 2, bounds.height() / 2}));
    lbackdrop->setBackgroundColor(QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1));
    // Reads the bounds of lbackdrop, so it has to follow setBounds.
    layoutShadows();
    lnoise->setFrame(bounds);
    lnoise->setOpacity(float(c.noise));
    lgradient->setFrame(bounds);
}

// Works from its input alone, with y pointing up. Entries it does not fill keep the defaults of
// ShadowSpec, and layoutShadows hides the group when none is shown.
std::array<Backdrop::ShadowSpec, 5> Backdrop::shadowSpecs(const ShadowInput& in) {
    std::array<ShadowSpec, 5> out;
    const double k = in.intensity, mp = in.megapixels;
    if (k <= 0 || mp > 20) return out;
    // The smallest of the three limits how far the shadow spreads. An image 600 high with padBB =
    // 50 gives m = 40; at k = 0.5 that makes L = 40 and R0 = 4.5.
    const double m = std::min({2 * in.imageHeight, 0.8 * in.padBB, 80.0});
    const double L = 2 * m * k;
    const double R0 = 5 * k + 2;
    // One pixel inside the canvas on each side; the max keeps a tiny canvas from giving a negative
    // size.
    const QRectF area(in.padBL + 1, in.padBB + 1, std::max(0.0, in.canvasW - 2), std::max(0.0, in.canvasH - 2));
    if (mp >= 10) {
        // One cheaper shadow for a large canvas.
        ShadowSpec& s = out[0];
        s.hidden = false;
        s.frame = area;
        s.cornerRadius = in.innerRadius;
        s.offset = QPointF(0, 3 - k * L / 3);
        s.radius = R0 + std::round((0.5 * k + 0.5) * L * 0.5);
        s.opacity = float(0.8 * k + 0.2);
        return out;
    }
    // Largest at k = 0.5, where it is 0.6, and 0 at k = 0 and k = 1, so the narrowing below is
    // strongest at medium intensity.
    const double A = (k - 0.5) * (k - 0.5) * -2.4 + 0.6;
    // The 0.001 avoids a division by zero. For k up to 1 the result stays above 3.99, so B - 1
    // below cannot be 0.
    const double B = 4 / (0.001 + k);
    const int n = int(out.size());
    for (int j = 1; j <= n; ++j) {
        ShadowSpec& s = out[size_t(j - 1)];
        s.hidden = false;
        // Grows exponentially and ends at exactly 1. For k = 0.5 the first step is about 0.07, the
        // third 0.35, so the shadows crowd near the canvas and the last ones reach far.
        const double t = (std::pow(B, double(j) / n) - 1) / (B - 1);
        // With A = 0.6 and L = 40 the last shadow is cut by 24 on each side, moved down by 28 and
        // given radius 24.5.
        const double d = std::round(t * t * A * L);
        s.frame = QRectF(in.padBL + 1 + d, in.padBB + 1, std::max(0.0, in.canvasW - 2 - 2 * d),
                         std::max(0.0, in.canvasH - 2));
        // The narrowed frame may no longer have room for the full inner radius.
        s.cornerRadius = std::min({s.frame.height() / 2, s.frame.width() / 2, in.innerRadius});
        s.offset = QPointF(0, -0.7 * L * t);
        s.radius = std::round(0.5 * L * t) + R0;
        // Fades as t grows. Early shadows can exceed 1 here; shadowImage clamps the value.
        s.opacity = float((std::sqrt(1 - t) * k + 0.5) * 1.5 * in.targetOpacity);
    }
    return out;
}

void Backdrop::layoutShadows() {
    ShadowInput in;
    const QColor canvasColor = bestCanvasColor();
    // A fully transparent canvas casts no shadow.
    in.intensity = canvasColor.alpha() == 0 ? 0 : std::clamp(c.shadowIntensity, 0.0, 1.0);
    in.megapixels = canvasMegapixels();
    in.imageHeight = doc_.source.height;
    in.padBB = padBB;
    in.padBL = padBL;
    const Rect canvas = doc_.canvasFrameWithCanvasPaddings();
    in.canvasW = canvas.width;
    in.canvasH = canvas.height;
    in.innerRadius = innerRadiusEffective();
    in.targetOpacity = background.shadowTargetOpacity;

    const QRectF bounds = lbackdrop->bounds();
    lshadowGroup->setFrame(bounds);
    shadows = shadowSpecs(in);
    const bool any = std::any_of(shadows.begin(), shadows.end(), [](const ShadowSpec& s) { return !s.hidden; });
    lshadowGroup->setHidden(!any);
    // The key and the strips stay as they are, so if the same shadows return they can be shown
    // without being drawn again.
    if (!any) return;
    // Layout runs at every repaint: the mask is made again only when the shadows change.
    const ShadowKey key{shadows, bounds.size(), background.shadowColor};
    if (shadowKey_ == key) return;
    shadowKey_ = key;
    // About 0.6 megapixels whatever the frame's size: the blur hides the coarser grid.
    const int factor = std::clamp(int(std::ceil(std::sqrt(bounds.width() * bounds.height() / 6e5))), 1, 8);
    // A 3000 × 2000 frame gives factor 4 and a mask of 750 × 500.
    const QImage mask = shadowImage(shadows, bounds.size(), factor);
    // The strips leave out what the screenshot area covers, less its rounded corners. y up: the bottom
    // strip first.
    const int Wf = int(std::ceil(bounds.width())), Hf = int(std::ceil(bounds.height()));
    // The strips reach this far under the canvas, past the curve of its corners, so the shadow
    // also shows in the area the rounding leaves open.
    const double e = std::ceil(in.innerRadius) + 2;
    // Clamping right to at least left keeps the side strips from overlapping on a narrow canvas,
    // where the shadow would be laid twice.
    const int left = std::clamp(int(padBL + e), 0, Wf), right = std::clamp(int(padBL + in.canvasW - e), left, Wf);
    const int bottom = std::clamp(int(padBB + e), 0, Hf), top = std::clamp(int(padBB + in.canvasH - e), bottom, Hf);
    const QRect strips[4] = {QRect(0, 0, Wf, bottom), QRect(0, top, Wf, Hf - top), QRect(0, bottom, left, top - bottom),
                             QRect(right, bottom, Wf - right, top - bottom)};
    // The strips are independent: each is cut on a thread of its own, the layers are set here.
    std::array<QImage, 4> cut;
    {
        // The jthreads join when this scope ends, so each image is finished before the loop below
        // reads it. Every thread writes only its own element of cut and just reads the shared mask
        // and tile.
        std::vector<std::jthread> helpers;
        for (size_t i = 0; i < lshadowStrips.size(); ++i) {
            const QRect r = strips[i];
            if (r.isEmpty()) continue;
            // Rows top down for the image.
            helpers.emplace_back([&, i, r] {
                cut[i] = shadowStrip(mask, factor, QRect(r.x(), Hf - r.y() - r.height(), r.width(), r.height()), Hf,
                                     shadowDither, background.shadowColor);
            });
        }
    }
    for (size_t i = 0; i < lshadowStrips.size(); ++i) {
        const QRect r = strips[i];
        Layer& l = *lshadowStrips[i];
        l.setHidden(r.isEmpty());
        if (r.isEmpty()) continue;
        l.setFrame(QRectF(r));
        l.setContents(cut[i]);
    }
}

void Backdrop::blurMeshLayer() {
    timerStart("blurMeshLayer");
    const QImage contents = lbackdrop->contents();
    if (c.mode == "mesh" && !contents.isNull()) {
        const QRectF f = lbackdrop->bounds();
        // Large frames are blurred at reduced size: a longer side of 2400 becomes 600, with a blur
        // of 600 / 40 = 15.
        double s = std::max(f.width(), f.height());
        if (s > 3000)
            s *= 0.125;
        else if (s > 2000)
            s *= 0.25;
        else if (s > 1000)
            s *= 0.5;
        // The contents are squeezed into a square whatever the frame's shape. If either step
        // yields nothing, the layer keeps its unblurred contents.
        if (const auto square = BgHelper::resize(contents, s, s))
            if (const auto smooth = BgHelper::blurredBackground(*square, s / 40)) lbackdrop->setContents(*smooth);
    }
    timerEnd("blurMeshLayer");
}
