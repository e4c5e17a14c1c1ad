#include "platform/ImageRegistration.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

cv::Mat toGrey32(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat bytes(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                  size_t(grey.bytesPerLine()));
    cv::Mat out;
    bytes.convertTo(out, CV_32F); // copies, so the QImage may go
    return out;
}

} // namespace

std::optional<ImageRegistration::Translation> ImageRegistration::translation(const QImage& reference,
                                                                             const QImage& moving) {
    if (reference.isNull() || moving.isNull() || reference.size() != moving.size()) return std::nullopt;
    if (reference.width() < minSide || reference.height() < minSide) return std::nullopt;
    try {
        const cv::Mat a = toGrey32(reference);
        const cv::Mat b = toGrey32(moving);
        cv::Mat window;
        cv::createHanningWindow(window, a.size(), CV_32F);
        double response = 0;
        const cv::Point2d shift = cv::phaseCorrelate(a, b, window, &response);
        // OpenCV gives the displacement of b against a in image rows (y down); the caller's dy is upward.
        Translation t;
        t.dx = shift.x;
        t.dy = -shift.y;
        t.confidence = response;
        return t;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}
