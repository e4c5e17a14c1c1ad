// The soft shadow under the screenshot area as one image: each graded shadow a rounded rectangle,
// blurred by three box passes (close to a Gaussian), the five laid over each other.
#include "document/Backdrop.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <thread>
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

// Four floats at once, loaded and stored at any address; Lanes the same kept in arrays of their own.
typedef float Float4 __attribute__((vector_size(16), aligned(4)));
typedef float Lanes __attribute__((vector_size(16)));

// dst[x] op= src[x] for x < w: four lanes at a time, then the rest one by one.
template <class Op> void eachColumn(float* __restrict dst, const float* __restrict src, int w, Op op) {
    int x = 0;
    for (; x + 4 <= w; x += 4) {
        Float4 d = *reinterpret_cast<const Float4*>(dst + x);
        op(d, *reinterpret_cast<const Float4*>(src + x));
        *reinterpret_cast<Float4*>(dst + x) = d;
    }
    for (; x < w; ++x) op(dst[x], src[x]);
}

// One box pass down every column of src (w columns, n rows) into dst; outside counts as 0. The columns
// advance together, a running sum each, so the rows are read in order and four columns share each step;
// each column sees the same additions in the same order as a pass along it alone would.
void boxColumns(const float* __restrict src, float* __restrict dst, int w, int n, int radius,
                std::vector<float>& sums) {
    const float width = float(2 * radius + 1);
    sums.assign(size_t(w), 0.f);
    float* s = sums.data();
    const auto add = [](auto& a, auto b) { a += b; };
    const auto sub = [](auto& a, auto b) { a -= b; };
    const auto divided = [width](auto& out, auto sum) { out = sum / width; };
    for (int i = 0; i <= std::min(radius, n - 1); ++i) eachColumn(s, src + size_t(i) * w, w, add);
    for (int i = 0; i < n; ++i) {
        eachColumn(dst + size_t(i) * w, s, w, divided);
        if (i + radius + 1 < n) eachColumn(s, src + size_t(i + radius + 1) * w, w, add);
        if (i - radius >= 0) eachColumn(s, src + size_t(i - radius) * w, w, sub);
    }
}

// One box pass along every row of a (w columns, h rows), in place. Four rows go together: laid side by
// side in `lanes`, one running sum of four, each row summed in the same order as alone.
void boxRows(float* a, int w, int h, int radius, std::vector<Lanes>& lanes) {
    const float width = float(2 * radius + 1);
    const int far = std::min(radius, w - 1);
    lanes.resize(size_t(w));
    int y = 0;
    for (; y + 4 <= h; y += 4) {
        float* r[4] = {a + size_t(y) * w, a + size_t(y + 1) * w, a + size_t(y + 2) * w, a + size_t(y + 3) * w};
        Lanes* in = lanes.data();
        for (int x = 0; x < w; ++x) in[x] = Lanes{r[0][x], r[1][x], r[2][x], r[3][x]};
        Lanes sum{0, 0, 0, 0};
        for (int i = 0; i <= far; ++i) sum += in[i];
        for (int i = 0; i < w; ++i) {
            const Lanes out = sum / width;
            r[0][i] = out[0];
            r[1][i] = out[1];
            r[2][i] = out[2];
            r[3][i] = out[3];
            if (i + radius + 1 < w) sum += in[i + radius + 1];
            if (i - radius >= 0) sum -= in[i - radius];
        }
    }
    for (; y < h; ++y) {
        float* row = a + size_t(y) * w;
        std::vector<float> in(row, row + w);
        float sum = 0;
        for (int i = 0; i <= far; ++i) sum += in[size_t(i)];
        for (int i = 0; i < w; ++i) {
            row[i] = sum / width;
            if (i + radius + 1 < w) sum += in[size_t(i + radius + 1)];
            if (i - radius >= 0) sum -= in[size_t(i - radius)];
        }
    }
}

// Three box passes each way, rows first, into a; `spare` is working room of a's size.
void blur(std::vector<float>& a, std::vector<float>& spare, int w, int h, double sigma) {
    if (sigma < 0.3) return;
    std::vector<float> sums;
    std::vector<Lanes> lanes;
    spare.resize(a.size());
    for (int box : boxWidths(sigma)) {
        const int r = (box - 1) / 2;
        if (r <= 0) continue;
        boxRows(a.data(), w, h, r, lanes);
        boxColumns(a.data(), spare.data(), w, h, r, sums);
        a.swap(spare);
    }
}

} // namespace

QImage Backdrop::shadowImage(const std::array<ShadowSpec, 5>& specs, const QSizeF& size, const QColor& color,
                             int factor) {
    const double f = std::max(1, factor);
    const int W = std::max(1, int(std::ceil(size.width() / f))), H = std::max(1, int(std::ceil(size.height() / f)));
    // Each shadow blurred on its own (on threads of their own: the five are independent), then laid over
    // each other in order.
    struct Blurred {
        QRect region;
        std::vector<float> a;
    };
    std::array<Blurred, 5> blurred;
    const auto make = [&](size_t i) {
        const ShadowSpec& s = specs[i];
        if (s.hidden || s.opacity <= 0 || s.frame.isEmpty()) return;
        const double sigma = s.radius / 2;
        // The shape in image rows (top down), moved by the offset, at the reduced size.
        const QRectF shape(s.frame.x() + s.offset.x(), size.height() - (s.frame.y() + s.offset.y() + s.frame.height()),
                           s.frame.width(), s.frame.height());
        const double margin = 3 * sigma + 2;
        const QRect region = QRectF((shape.x() - margin) / f, (shape.y() - margin) / f, (shape.width() + 2 * margin) / f,
                                    (shape.height() + 2 * margin) / f)
                                 .toAlignedRect()
                                 .intersected(QRect(0, 0, W, H));
        if (region.isEmpty()) return;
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
        std::vector<float> a(size_t(w) * h), spare;
        for (int y = 0; y < h; ++y) {
            const uchar* row = mask.constScanLine(y);
            float* out = a.data() + size_t(y) * w;
            int x = 0;
            for (; x + 4 <= w; x += 4)
                *reinterpret_cast<Float4*>(out + x) =
                    Float4{float(row[x]), float(row[x + 1]), float(row[x + 2]), float(row[x + 3])} / 255.f;
            for (; x < w; ++x) out[x] = row[x] / 255.f;
        }
        blur(a, spare, w, h, sigma / f);
        blurred[i] = {region, std::move(a)};
    };
    {
        std::vector<std::jthread> helpers;
        for (size_t i = 1; i < specs.size(); ++i)
            if (!specs[i].hidden) helpers.emplace_back(make, i);
        make(0);
    }
    std::vector<float> total(size_t(W) * H, 0.f);
    for (size_t i = 0; i < specs.size(); ++i) {
        const Blurred& one = blurred[i];
        if (one.a.empty()) continue;
        const QRect region = one.region;
        const int w = region.width(), h = region.height();
        const float op = float(std::clamp(specs[i].opacity, 0.0, 1.0));
        for (int y = 0; y < h; ++y) {
            float* out = total.data() + size_t(y + region.y()) * W + region.x();
            const float* in = one.a.data() + size_t(y) * w;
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
    // Where each column samples the mask: the same for every row.
    const int n = strip.width();
    std::vector<int> x0s(static_cast<size_t>(n)), x1s(static_cast<size_t>(n));
    std::vector<double> txs(static_cast<size_t>(n));
    for (int x = 0; x < n; ++x) {
        const double sx = std::clamp((strip.x() + x + 0.5) / f - 0.5, 0.0, double(mw - 1));
        x0s[size_t(x)] = int(sx);
        x1s[size_t(x)] = std::min(x0s[size_t(x)] + 1, mw - 1);
        txs[size_t(x)] = sx - x0s[size_t(x)];
    }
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
        for (int x = 0; x < n; ++x) {
            const int x0 = x0s[size_t(x)], x1 = x1s[size_t(x)];
            const double tx = txs[size_t(x)];
            const QRgb a = r0[x0], b = r0[x1], c = r1[x0], e = r1[x1];
            const auto mix = [&](int shift) {
                const auto ch = [shift](QRgb p) { return double((p >> shift) & 0xff); };
                return (ch(a) * (1 - tx) + ch(b) * tx) * (1 - ty) + (ch(c) * (1 - tx) + ch(e) * tx) * ty;
            };
            const double k = d ? qAlpha(d[(strip.x() + x) % dither.width()]) / 255.0 : 1.0;
            row[x] = qRgba(int(mix(16) * k + 0.5), int(mix(8) * k + 0.5), int(mix(0) * k + 0.5), int(mix(24) * k + 0.5));
        }
    }
    return out;
}
