// The backdrop's layer tree laid out for the current geometry and zoom: the frame, the grain over it and
// the soft shadow under the screenshot area.
#include "document/Backdrop.h"

#include "core/TimingProbes.h"
#include "document/BgHelper.h"
#include "document/Document.h"

#include <algorithm>
#include <cmath>


void Backdrop::layoutLayers() {
    if (c.isOn != 1) {
        lbackdrop->setHidden(true);
        return;
    }
    // Without a frame there is nothing to show, but the tree keeps its layout.
    lbackdrop->setHidden(c.padding == 0 && c.ratio == 0 && c.minWidth == 0);
    const CanvasView& view = doc_.view();
    const double s = view.dpr(), zoom = view.zoom();
    applyPaddings(c.ratio, s * c.padding);

    lbackdrop->setAnchorPoint(QPointF(0, 0));
    lbackdrop->setTransform(QTransform::fromScale(zoom / s, zoom / s) *
                            QTransform::fromTranslate(std::round(view.bx()) / s, std::round(view.by()) / s));
    const Rect frame = doc_.canvasFrameWithBackdrop();
    const QRectF bounds(0, 0, frame.width, frame.height);
    lbackdrop->setBounds(bounds);
    lbackdrop->setPosition(QPointF(-(padBL + padCL) * zoom / s, -(padBB + padCB) * zoom / s));
    lbackdrop->setMasksToBounds(true);
    lbackdrop->setCornerRadius(std::min({outerRadiusEffective(), bounds.width() / 2, bounds.height() / 2}));
    lbackdrop->setBackgroundColor(QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1));
    layoutShadows();
    lnoise->setFrame(bounds);
    lnoise->setOpacity(float(c.noise));
    lgradient->setFrame(bounds);
}

std::array<Backdrop::ShadowSpec, 5> Backdrop::shadowSpecs(const ShadowInput& in) {
    std::array<ShadowSpec, 5> out;
    const double k = in.intensity, mp = in.megapixels;
    if (k <= 0 || mp > 20) return out;
    const double m = std::min({2 * in.imageHeight, 0.8 * in.padBB, 80.0});
    const double L = 2 * m * k;
    const double R0 = 5 * k + 2;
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
    const double A = (k - 0.5) * (k - 0.5) * -2.4 + 0.6;
    const double B = 4 / (0.001 + k);
    const int n = int(out.size());
    for (int j = 1; j <= n; ++j) {
        ShadowSpec& s = out[size_t(j - 1)];
        s.hidden = false;
        const double t = (std::pow(B, double(j) / n) - 1) / (B - 1);
        const double d = std::round(t * t * A * L);
        s.frame = QRectF(in.padBL + 1 + d, in.padBB + 1, std::max(0.0, in.canvasW - 2 - 2 * d),
                         std::max(0.0, in.canvasH - 2));
        s.cornerRadius = std::min({s.frame.height() / 2, s.frame.width() / 2, in.innerRadius});
        s.offset = QPointF(0, -0.7 * L * t);
        s.radius = std::round(0.5 * L * t) + R0;
        s.opacity = float((std::sqrt(1 - t) * k + 0.5) * 1.5 * in.targetOpacity);
    }
    return out;
}

void Backdrop::layoutShadows() {
    ShadowInput in;
    const QColor canvasColor = bestCanvasColor();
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
    lshadowGroup->mask()->setFrame(bounds);
    const auto specs = shadowSpecs(in);
    for (size_t i = 0; i < lshadows.size(); ++i) {
        Layer& l = *lshadows[i];
        const ShadowSpec& s = specs[i];
        l.setHidden(s.hidden);
        if (s.hidden) continue;
        l.setFrame(s.frame);
        l.setCornerRadius(s.cornerRadius);
        l.setShadowOffset(s.offset);
        l.setShadowRadius(s.radius);
        l.setShadowOpacity(s.opacity);
    }
}

void Backdrop::blurMeshLayer() {
    timerStart("blurMeshLayer");
    const QImage contents = lbackdrop->contents();
    if (c.mode == "mesh" && !contents.isNull()) {
        const QRectF f = lbackdrop->bounds();
        double s = std::max(f.width(), f.height());
        if (s > 3000)
            s *= 0.125;
        else if (s > 2000)
            s *= 0.25;
        else if (s > 1000)
            s *= 0.5;
        if (const auto square = BgHelper::resize(contents, s, s))
            if (const auto smooth = BgHelper::blurredBackground(*square, s / 40)) lbackdrop->setContents(*smooth);
    }
    timerEnd("blurMeshLayer");
}
