// The soft shadow under the screenshot area as one image: each graded shadow a rounded rectangle,
// blurred by three box passes (close to a Gaussian), the five laid over each other.
#include "document/Backdrop.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Widths of three boxes whose passes together blur like a Gaussian of sigma.
std::array<int, 3> boxWidths(double sigma) {
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const int m = int(std::round((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4)));
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) out[size_t(i)] = std::max(1, i < m ? lower : upper);
    return out;
}

// One box pass along a line of n values `step` apart; outside the line counts as 0.
void boxLine(float* line, int n, qsizetype step, int radius, std::vector<float>& scratch) {
    if (radius <= 0) return;
    scratch.resize(size_t(n));
    for (int i = 0; i < n; ++i) scratch[size_t(i)] = line[i * step];
    const float width = float(2 * radius + 1);
    float sum = 0;
    for (int i = 0; i <= std::min(radius, n - 1); ++i) sum += scratch[size_t(i)];
    for (int i = 0; i < n; ++i) {
        line[i * step] = sum / width;
        if (i + radius + 1 < n) sum += scratch[size_t(i + radius + 1)];
        if (i - radius >= 0) sum -= scratch[size_t(i - radius)];
    }
}

void blur(std::vector<float>& a, int w, int h, double sigma) {
    if (sigma < 0.3) return;
    std::vector<float> scratch;
    for (int box : boxWidths(sigma)) {
        const int r = (box - 1) / 2;
        for (int y = 0; y < h; ++y) boxLine(a.data() + size_t(y) * w, w, 1, r, scratch);
        for (int x = 0; x < w; ++x) boxLine(a.data() + x, h, w, r, scratch);
    }
}

} // namespace

QImage Backdrop::shadowImage(const std::array<ShadowSpec, 5>& specs, const QSizeF& size, const QColor& color,
                             int factor) {
    const double f = std::max(1, factor);
    const int W = std::max(1, int(std::ceil(size.width() / f))), H = std::max(1, int(std::ceil(size.height() / f)));
    std::vector<float> total(size_t(W) * H, 0.f);
    for (const ShadowSpec& s : specs) {
        if (s.hidden || s.opacity <= 0 || s.frame.isEmpty()) continue;
        const double sigma = s.radius / 2;
        // The shape in image rows (top down), moved by the offset, at the reduced size.
        const QRectF shape(s.frame.x() + s.offset.x(), size.height() - (s.frame.y() + s.offset.y() + s.frame.height()),
                           s.frame.width(), s.frame.height());
        const double margin = 3 * sigma + 2;
        const QRect region = QRectF((shape.x() - margin) / f, (shape.y() - margin) / f, (shape.width() + 2 * margin) / f,
                                    (shape.height() + 2 * margin) / f)
                                 .toAlignedRect()
                                 .intersected(QRect(0, 0, W, H));
        if (region.isEmpty()) continue;
        QImage mask(region.size(), QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(1 / f, 1 / f);
            p.translate(-region.x() * f, -region.y() * f);
            QPainterPath path;
            path.addRoundedRect(shape, s.cornerRadius, s.cornerRadius);
            p.fillPath(path, Qt::black);
        }
        const int w = region.width(), h = region.height();
        std::vector<float> a(size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            const uchar* row = mask.constScanLine(y);
            for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = row[x] / 255.f;
        }
        blur(a, w, h, sigma / f);
        const float op = float(std::clamp(s.opacity, 0.0, 1.0));
        for (int y = 0; y < h; ++y) {
            float* out = total.data() + size_t(y + region.y()) * W + region.x();
            const float* in = a.data() + size_t(y) * w;
            for (int x = 0; x < w; ++x) out[x] += in[x] * op * (1 - out[x]);
        }
    }
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    const QColor c = color.toRgb();
    const float r = float(c.redF()), g = float(c.greenF()), b = float(c.blueF()), ca = float(c.alphaF());
    for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float* in = total.data() + size_t(y) * W;
        for (int x = 0; x < W; ++x) {
            const float a = std::clamp(in[x] * ca, 0.f, 1.f);
            row[x] = qRgba(int(r * a * 255 + 0.5f), int(g * a * 255 + 0.5f), int(b * a * 255 + 0.5f), int(a * 255 + 0.5f));
        }
    }
    return image;
}

QImage Backdrop::shadowStrip(const QImage& mask, int factor, const QRect& strip, int frameHeight,
                             const QImage& dither) {
    QImage out(strip.size(), QImage::Format_ARGB32_Premultiplied);
    const double f = std::max(1, factor);
    const int mw = mask.width(), mh = mask.height();
    const bool dithered = !dither.isNull();
    for (int y = 0; y < strip.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int fy = strip.y() + y;
        const double sy = std::clamp((fy + 0.5) / f - 0.5, 0.0, double(mh - 1));
        const int y0 = int(sy), y1 = std::min(y0 + 1, mh - 1);
        const double ty = sy - y0;
        const QRgb* r0 = reinterpret_cast<const QRgb*>(mask.constScanLine(y0));
        const QRgb* r1 = reinterpret_cast<const QRgb*>(mask.constScanLine(y1));
        // The tile is laid from the frame's bottom-left, as a tiled background is.
        const QRgb* d = dithered ? reinterpret_cast<const QRgb*>(
                                       dither.constScanLine(dither.height() - 1 - (frameHeight - 1 - fy) % dither.height()))
                                 : nullptr;
        for (int x = 0; x < strip.width(); ++x) {
            const int fx = strip.x() + x;
            const double sx = std::clamp((fx + 0.5) / f - 0.5, 0.0, double(mw - 1));
            const int x0 = int(sx), x1 = std::min(x0 + 1, mw - 1);
            const double tx = sx - x0;
            const auto mix = [&](int shift) {
                const auto ch = [&](QRgb p) { return double((p >> shift) & 0xff); };
                return (ch(r0[x0]) * (1 - tx) + ch(r0[x1]) * tx) * (1 - ty) + (ch(r1[x0]) * (1 - tx) + ch(r1[x1]) * tx) * ty;
            };
            const double k = d ? qAlpha(d[fx % dither.width()]) / 255.0 : 1.0;
            row[x] = qRgba(int(mix(16) * k + 0.5), int(mix(8) * k + 0.5), int(mix(0) * k + 0.5), int(mix(24) * k + 0.5));
        }
    }
    return out;
}
