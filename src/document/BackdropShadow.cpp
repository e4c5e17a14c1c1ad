// The soft shadow under the screenshot area as one image: each graded shadow a rounded rectangle,
// blurred by three box passes (close to a Gaussian), the five laid over each other.
#include "document/Backdrop.h"

#include "render/Bands.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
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

// One line blurred by the three box passes of blur(), outside counted as 0.
void blurLine(std::vector<float>& a, double sigma) {
    if (sigma < 0.3) return;
    std::vector<Lanes> lanes;
    for (int box : boxWidths(sigma)) {
        const int r = (box - 1) / 2;
        if (r > 0) boxRows(a.data(), int(a.size()), 1, r, lanes);
    }
}

// How far three box passes carry a value.
int blurReach(double sigma) {
    if (sigma < 0.3) return 0;
    int reach = 0;
    for (int box : boxWidths(sigma)) reach += (box - 1) / 2;
    return reach;
}

// A rounded rectangle's coverage of pixel centres, shaded over a pixel at the edges, blurred. The plain
// rectangle's coverage is a product, across[x] × down[y], and so is its blur; the corners' arcs only take
// away from it in four small squares. Blurring is linear, so the shape's blur is the blurred product less
// the blur of what the corners take away, each over a small patch.
struct BlurredShape {
    struct Patch {
        QRect at; // in the shape's region
        std::vector<float> a;
    };
    std::vector<float> across, down;
    std::vector<Patch> corners;

    // r in the region's pixels (rows top down), w × h the region.
    BlurredShape(int w, int h, const QRectF& r, double radius, double sigma) {
        const double rr = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
        const auto ramp = [](double inside) { return float(std::clamp(inside + 0.5, 0.0, 1.0)); };
        across.resize(size_t(w));
        down.resize(size_t(h));
        for (int x = 0; x < w; ++x) across[size_t(x)] = ramp(std::min(x + 0.5 - r.left(), r.right() - x - 0.5));
        for (int y = 0; y < h; ++y) down[size_t(y)] = ramp(std::min(y + 0.5 - r.top(), r.bottom() - y - 0.5));
        if (rr > 0) {
            const int x0 = std::clamp(int(std::floor(r.left())) - 1, 0, w), x1 = std::clamp(int(std::ceil(r.right())) + 1, 0, w);
            const int y0 = std::clamp(int(std::floor(r.top())) - 1, 0, h), y1 = std::clamp(int(std::ceil(r.bottom())) + 1, 0, h);
            const int cornerLeft = std::clamp(int(std::ceil(r.left() + rr - 0.5)), x0, x1);
            const int cornerRight = std::clamp(int(std::floor(r.right() - rr - 0.5)) + 1, cornerLeft, x1);
            const int cornerTop = std::clamp(int(std::ceil(r.top() + rr - 0.5)), y0, y1);
            const int cornerBottom = std::clamp(int(std::floor(r.bottom() - rr - 0.5)) + 1, cornerTop, y1);
            const int reach = blurReach(sigma) + 1;
            const QRect squares[4] = {QRect(QPoint(x0, y0), QPoint(cornerLeft - 1, cornerTop - 1)),
                                      QRect(QPoint(cornerRight, y0), QPoint(x1 - 1, cornerTop - 1)),
                                      QRect(QPoint(x0, cornerBottom), QPoint(cornerLeft - 1, y1 - 1)),
                                      QRect(QPoint(cornerRight, cornerBottom), QPoint(x1 - 1, y1 - 1))};
            const QPointF centres[4] = {{r.left() + rr, r.top() + rr}, {r.right() - rr, r.top() + rr},
                                        {r.left() + rr, r.bottom() - rr}, {r.right() - rr, r.bottom() - rr}};
            for (int i = 0; i < 4; ++i) {
                const QRect sq = squares[i];
                if (sq.isEmpty()) continue;
                Patch patch;
                patch.at = sq.adjusted(-reach, -reach, reach, reach) & QRect(0, 0, w, h);
                const int pw = patch.at.width(), ph = patch.at.height();
                patch.a.assign(size_t(pw) * ph, 0.f);
                for (int y = sq.top(); y <= sq.bottom(); ++y) {
                    if (down[size_t(y)] <= 0) continue;
                    float* row = patch.a.data() + size_t(y - patch.at.y()) * pw - patch.at.x();
                    for (int x = sq.left(); x <= sq.right(); ++x) {
                        const float arc = ramp(rr - std::hypot(x + 0.5 - centres[i].x(), y + 0.5 - centres[i].y()));
                        row[x] = across[size_t(x)] * down[size_t(y)] - arc;
                    }
                }
                std::vector<float> spare;
                blur(patch.a, spare, pw, ph, sigma);
                corners.push_back(std::move(patch));
            }
        }
        blurLine(across, sigma);
        blurLine(down, sigma);
    }

    // Row y of the blurred shape into out (w values).
    void row(int y, float* out) const {
        const float k = down[size_t(y)];
        for (size_t x = 0; x < across.size(); ++x) out[x] = across[x] * k;
        for (const Patch& p : corners) {
            if (y < p.at.top() || y > p.at.bottom()) continue;
            const float* in = p.a.data() + size_t(y - p.at.y()) * p.at.width();
            float* o = out + p.at.x();
            for (int x = 0; x < p.at.width(); ++x) o[x] -= in[x];
        }
    }
};

} // namespace

QImage Backdrop::shadowImage(const std::array<ShadowSpec, 5>& specs, const QSizeF& size, int factor) {
    const double f = std::max(1, factor);
    const int W = std::max(1, int(std::ceil(size.width() / f))), H = std::max(1, int(std::ceil(size.height() / f)));
    // Each shadow made on its own, then laid over each other in order.
    struct Shadow {
        QRect region;
        std::optional<BlurredShape> shape;
    };
    std::array<Shadow, 5> made;
    for (size_t i = 0; i < specs.size(); ++i) {
        const ShadowSpec& s = specs[i];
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
        made[i].region = region;
        made[i].shape.emplace(region.width(), region.height(),
                              QRectF(shape.x() / f - region.x(), shape.y() / f - region.y(), shape.width() / f,
                                     shape.height() / f),
                              s.cornerRadius / f, sigma / f);
    }
    // Laid over each other and quantised in bands of rows, each band on a thread of its own.
    QImage image(W, H, QImage::Format_Alpha8);
    inBands(H, 4, [&](int from, int to) {
        std::vector<float> total(static_cast<size_t>(W)), one(static_cast<size_t>(W));
        for (int y = from; y < to; ++y) {
            std::fill(total.begin(), total.end(), 0.f);
            for (size_t i = 0; i < specs.size(); ++i) {
                const Shadow& s = made[i];
                const QRect region = s.region;
                if (!s.shape || y < region.top() || y > region.bottom()) continue;
                s.shape->row(y - region.y(), one.data());
                const float op = float(std::clamp(specs[i].opacity, 0.0, 1.0));
                float* out = total.data() + region.x();
                for (int x = 0; x < region.width(); ++x) out[x] += one[size_t(x)] * op * (1 - out[x]);
            }
            uchar* row = image.scanLine(y);
            for (int x = 0; x < W; ++x) row[x] = uchar(std::clamp(total[size_t(x)], 0.f, 1.f) * 255 + 0.5f);
        }
    });
    return image;
}

QImage Backdrop::shadowStrip(const QImage& mask, int factor, const QRect& strip, int frameHeight,
                             const QImage& dither, const QColor& color) {
    QImage out(strip.size(), QImage::Format_ARGB32_Premultiplied);
    const double f = std::max(1, factor);
    const int mw = mask.width(), mh = mask.height();
    const bool dithered = !dither.isNull();
    // Each coverage level's premultiplied pixel in the colour.
    const QColor c = color.toRgb();
    std::array<QRgb, 256> tint;
    for (int i = 0; i < 256; ++i) {
        const double a = i / 255.0 * c.alphaF();
        tint[size_t(i)] = qRgba(int(c.redF() * a * 255 + 0.5), int(c.greenF() * a * 255 + 0.5),
                                int(c.blueF() * a * 255 + 0.5), int(a * 255 + 0.5));
    }
    // Where each column samples the mask: the same for every row.
    const int n = strip.width();
    std::vector<int> x0s(static_cast<size_t>(n)), x1s(static_cast<size_t>(n));
    std::vector<float> txs(static_cast<size_t>(n)), ks(static_cast<size_t>(n), 1.f);
    for (int x = 0; x < n; ++x) {
        const double sx = std::clamp((strip.x() + x + 0.5) / f - 0.5, 0.0, double(mw - 1));
        x0s[size_t(x)] = int(sx);
        x1s[size_t(x)] = std::min(x0s[size_t(x)] + 1, mw - 1);
        txs[size_t(x)] = float(sx - x0s[size_t(x)]);
    }
    // Only the mask columns the strip reads are mixed.
    const int first = n > 0 ? x0s.front() : 0, last = n > 0 ? x1s.back() : -1;
    std::vector<float> column(static_cast<size_t>(mw));
    for (int y = 0; y < strip.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int fy = strip.y() + y;
        const double sy = std::clamp((fy + 0.5) / f - 0.5, 0.0, double(mh - 1));
        const int y0 = int(sy), y1 = std::min(y0 + 1, mh - 1);
        const float ty = float(sy - y0);
        // The two mask rows mixed once for the row, then sampled along it.
        const uchar* r0 = mask.constScanLine(y0);
        const uchar* r1 = mask.constScanLine(y1);
        for (int x = first; x <= last; ++x) column[size_t(x)] = r0[x] + (r1[x] - r0[x]) * ty;
        // The tile is laid from the frame's bottom-left, as a tiled background is.
        if (dithered) {
            const QRgb* d = reinterpret_cast<const QRgb*>(
                dither.constScanLine(dither.height() - 1 - (frameHeight - 1 - fy) % dither.height()));
            const int dw = dither.width();
            for (int x = 0, dx = strip.x() % dw; x < n; ++x, dx = dx + 1 == dw ? 0 : dx + 1) ks[size_t(x)] = qAlpha(d[dx]) / 255.f;
        }
        for (int x = 0; x < n; ++x) {
            const float m0 = column[size_t(x0s[size_t(x)])], m1 = column[size_t(x1s[size_t(x)])];
            const float a = (m0 + (m1 - m0) * txs[size_t(x)]) * ks[size_t(x)];
            row[x] = tint[size_t(std::clamp(int(a + 0.5f), 0, 255))];
        }
    }
    return out;
}
