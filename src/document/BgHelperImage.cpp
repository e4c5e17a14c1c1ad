// Blur, redraw and the colours derived from a colour list.
#include "document/BgHelper.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// boxLine averages the four channels independently. That needs premultiplied colour, or the hidden
// colour of transparent pixels would bleed into their neighbours.
constexpr QImage::Format kFormat = QImage::Format_RGBA8888_Premultiplied;

// Widths of three box blurs whose sequence approximates a Gaussian of standard deviation sigma.
std::array<int, 3> boxWidths(double sigma) {
    // Three boxes of width w have the variance 3 * (w * w - 1) / 12; solving for sigma squared
    // gives this ideal, usually fractional width.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    // Widths must be odd so that a box has a centre pixel and does not move the image.
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3 * lower * lower - 4 * 3 * lower - 3 * 3) / (-4.0 * lower - 4);
    // This many boxes take the lower width and the rest the upper one. For sigma 3 the ideal is
    // 6.08, lower is 5, upper is 7 and m is 1.5, which rounds to 2: the widths are 5, 5, 7.
    const int count = int(std::lround(m));
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[size_t(i)] = std::max(1, i < count ? lower : upper);
    return out;
}

// A box blur of one line of 4-byte pixels, the edge pixels repeated outwards.
void boxLine(const uchar* src, uchar* dst, int n, qsizetype stride, int radius) {
    const int width = 2 * radius + 1;
    for (int ch = 0; ch < 4; ++ch) {
        auto at = [&](int i) { return int(src[qsizetype(std::clamp(i, 0, n - 1)) * stride + ch]); };
        // A running sum slides along the line, so the cost per pixel does not grow with the
        // radius.
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += at(i);
        for (int i = 0; i < n; ++i) {
            dst[qsizetype(i) * stride + ch] = uchar((sum + width / 2) / width);
            // The pixel leaving the window is read again from src after dst has been written, so
            // the two must not be the same line.
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}

QImage gaussian(const QImage& image, double sigma) {
    QImage a = image.convertToFormat(kFormat);
    // At so small a sigma all three box widths come out as 1 and the blur would change nothing. A
    // negative sigma also ends here, unblurred.
    if (a.isNull() || sigma < 0.3) return a;
    QImage b(a.size(), kFormat);
    if (b.isNull()) return {};
    const int w = a.width(), h = a.height();
    // Each round blurs the rows from a into b and the columns from b back into a, so the result is
    // in a after every round. Writing to a detaches it, which leaves the caller's image untouched
    // even when the conversion shared its pixels.
    for (const int boxWidth : boxWidths(sigma)) {
        const int r = (boxWidth - 1) / 2;
        for (int y = 0; y < h; ++y)
            boxLine(a.constScanLine(y), b.scanLine(y), w, 4, r);
        const qsizetype row = a.bytesPerLine();
        for (int x = 0; x < w; ++x)
            boxLine(b.constBits() + qsizetype(x) * 4, a.bits() + qsizetype(x) * 4, h, row, r);
    }
    return a;
}

} // namespace

std::optional<QImage> BgHelper::blurCrop(const QImage& image, double radius) {
    if (image.isNull() || !std::isfinite(radius)) return std::nullopt;
    // A negative radius counts as 0, or the rectangle would grow beyond the image. Radius 3 takes
    // 6 pixels off every side.
    const int inset = int(std::lround(2 * std::max(0.0, radius)));
    const QRect keep = image.rect().adjusted(inset, inset, -inset, -inset);
    // Tested before the blur, so no work is spent on an image that the crop would use up.
    if (keep.width() <= 0 || keep.height() <= 0) return std::nullopt;
    const QImage blurred = gaussian(image, radius);
    if (blurred.isNull()) return std::nullopt;
    return blurred.copy(keep);
}

std::optional<QImage> BgHelper::blurredBackground(const QImage& image, double radius) {
    if (image.isNull() || !std::isfinite(radius)) return std::nullopt;
    QImage out = image.convertToFormat(kFormat);
    const QImage blurred = gaussian(image, radius);
    if (out.isNull() || blurred.isNull()) return std::nullopt;
    QPainter painter(&out);
    // Drawn with the painter's default source-over mode: where the blur is partly transparent the
    // sharp image shows through, and over an opaque image the blur replaces it.
    painter.drawImage(0, 0, blurred);
    // The painter has to let go of the image before it is handed to the caller.
    painter.end();
    return out;
}

std::optional<QImage> BgHelper::resize(const QImage& image, double width, double height) {
    if (image.isNull() || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    const int w = int(width), h = int(height);
    // Sizes are tested after truncation, so a width of 0.9 counts as empty.
    if (w <= 0 || h <= 0) return std::nullopt;
    QImage out = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (out.isNull()) return std::nullopt;
    return out;
}

QColor BgHelper::middleColor(const QList<QColor>& colors, const QList<double>& stops) {
    if (colors.isEmpty()) return QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    // A single colour is returned as it is, alpha included, whereas the gradient's colour below is
    // opaque.
    if (colors.size() == 1) return colors.first();
    const quint32 entry = gradientMap(colors, stops)[128];
    return QColor(int(entry & 255), int(entry >> 8 & 255), int(entry >> 16 & 255));
}

QColor BgHelper::darkestColor(const QList<QColor>& colors) {
    QColor result(Qt::black);
    double limit = 1;
    for (const QColor& color : colors) {
        if (!color.isValid()) continue;
        const double brightness = color.toHsv().valueF();
        // The strict comparison keeps the earlier of two equally dark colours. Pure red and white
        // both have brightness 1, so a list of just these gives black.
        if (brightness < limit) {
            result = color;
            limit = brightness;
        }
    }
    return result;
}

std::array<double, 4> BgHelper::oklab(const QColor& color) {
    if (!color.isValid()) return {0, 0, 0, 0};
    const QColor c = color.toRgb();
    // Undoes the sRGB transfer curve, since the matrix below applies to linear light.
    auto linear = [](double v) { return v >= 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92; };
    const double r = linear(c.redF()), g = linear(c.greenF()), b = linear(c.blueF());
    // The weights of each of these three rows add up to 1, so a grey gives equal l, m and s; A and
    // B then come out near 0, and with them the chroma.
    const double l = 0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b;
    const double m = 0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b;
    const double s = 0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b;
    const double l_ = std::cbrt(float(l)), m_ = std::cbrt(float(m)), s_ = std::cbrt(float(s));
    const double L = 0.2104542553 * l_ + 0.7936177850 * m_ - 0.0040720468 * s_;
    const double A = 1.9779984951 * l_ - 2.4285922050 * m_ + 0.4505937099 * s_;
    const double B = 0.0259040371 * l_ + 0.7827717662 * m_ - 0.8086757660 * s_;
    return {L, A, B, std::sqrt(A * A + B * B)};
}
