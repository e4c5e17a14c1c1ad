#include "platform/ForegroundMask.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int iterations = 4;
// grabCut grows faster than the pixel count; larger images are segmented at this size and the mask
// scaled back up (edges then land within a pixel or two).
constexpr double maxModelPixels = 400.0 * 400.0;

// The image as 8-bit BGR rows, the input grabCut takes. Transparent pixels read as black.
cv::Mat toBgr(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_BGR888);
    cv::Mat m(rgb.height(), rgb.width(), CV_8UC3);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(m.ptr(y), rgb.constScanLine(y), size_t(rgb.width()) * 3);
    return m;
}

} // namespace

std::optional<QImage> ForegroundMask::mask(const QImage& image) {
    const int w = image.width(), h = image.height();
    if (image.isNull() || w < minSide || h < minSide) return std::nullopt;
    cv::Mat bgr = toBgr(image);
    const double scale = std::min(1.0, std::sqrt(maxModelPixels / (double(w) * double(h))));
    const int mw = std::max(minSide, int(std::lround(w * scale)));
    const int mh = std::max(minSide, int(std::lround(h * scale)));
    if (mw != w || mh != h) cv::resize(bgr, bgr, cv::Size(mw, mh), 0, 0, cv::INTER_AREA);
    cv::Mat labels(mh, mw, CV_8UC1, cv::Scalar(cv::GC_BGD));
    cv::Mat bgModel, fgModel;
    // grabCut reports a model it cannot build (a degenerate sample set) by throwing; here that is only
    // "no mask".
    try {
        cv::grabCut(bgr, labels, cv::Rect(1, 1, mw - 2, mh - 2), bgModel, fgModel, iterations,
                    cv::GC_INIT_WITH_RECT);
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
    cv::Mat fgMask = (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
    if (mw != w || mh != h) {
        cv::resize(fgMask, fgMask, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
        cv::threshold(fgMask, fgMask, 127, 255, cv::THRESH_BINARY);
    }
    QImage out(w, h, QImage::Format_Grayscale8);
    qsizetype kept = 0, innerRemoved = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* l = fgMask.ptr<uchar>(y);
        uchar* o = out.scanLine(y);
        const bool edgeRow = y == 0 || y == h - 1;
        for (int x = 0; x < w; ++x) {
            const bool fg = l[x] != 0;
            o[x] = fg ? 255 : 0;
            if (fg)
                ++kept;
            else if (!edgeRow && x != 0 && x != w - 1)
                ++innerRemoved;
        }
    }
    if (kept == 0 || innerRemoved == 0) return std::nullopt;
    return out;
}
