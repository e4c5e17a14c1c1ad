// The recognition module: every call into Tesseract, zxing-cpp and OpenCV, reached through the table of
// VisionApi.h. Built as glimra-vision.so and loaded on first use; it links nothing of the program's own.
#include "platform/ForegroundMask.h"
#include "platform/vision/VisionApi.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <dlfcn.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// --- Tesseract ------------------------------------------------------------------------------------------

// Tesseract splits its network maths over OpenMP threads of its own; with several engines reading at once
// (and other programs busy) they only fight over the cores and spin. Parallel regions of the calling
// thread are made inactive instead: the engines run in parallel, each on one thread. libgomp reads its
// thread limit only at load, so this is done per thread through the run-time call.
void oneOpenMPThreadHere() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    using SetInt = void (*)(int);
    if (auto levels = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) levels(0);
    if (auto threads = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) threads(1);
}

tesseract::TessBaseAPI* api(vision::OcrEngine* engine) {
    return reinterpret_cast<tesseract::TessBaseAPI*>(engine);
}

vision::OcrEngine* ocrOpen(const QByteArray& dataPath, const QByteArray& languages) {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    api->SetVariable("debug_file", "/dev/null"); // no resolution guesses on stderr
    if (api->Init(dataPath.constData(), languages.constData(), tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
    return reinterpret_cast<vision::OcrEngine*>(api.release());
}

void ocrClose(vision::OcrEngine* engine) {
    delete api(engine);
}

void ocrClear(vision::OcrEngine* engine) {
    api(engine)->Clear();
}

std::optional<QString> ocrPageText(vision::OcrEngine* engine, const QImage& gray) {
    oneOpenMPThreadHere();
    tesseract::TessBaseAPI& a = *api(engine);
    a.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    a.SetPageSegMode(tesseract::PSM_AUTO);
    std::unique_ptr<char[]> text(a.GetUTF8Text());
    if (!text) return std::nullopt;
    return QString::fromUtf8(text.get());
}

std::optional<QList<vision::OcrBox>> ocrBlock(vision::OcrEngine* engine, const QImage& gray, int dpi,
                                              bool words) {
    oneOpenMPThreadHere();
    tesseract::TessBaseAPI& a = *api(engine);
    a.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    a.SetSourceResolution(dpi);
    a.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    if (a.Recognize(nullptr) != 0) return std::nullopt;
    QList<vision::OcrBox> out;
    std::unique_ptr<tesseract::ResultIterator> it(a.GetIterator());
    if (!it) return out;
    const auto level = words ? tesseract::RIL_WORD : tesseract::RIL_TEXTLINE;
    do {
        int l, t, r, b;
        if (!it->BoundingBox(level, &l, &t, &r, &b)) continue;
        std::unique_ptr<char[]> text(it->GetUTF8Text(level));
        const QString s = text ? QString::fromUtf8(text.get()).trimmed() : QString();
        if (s.isEmpty()) continue;
        // Tesseract's right and bottom lie one past the box.
        out.append({QRect(l, t, r - l, b - t), s, it->Confidence(level)});
    } while (it->Next(level));
    return out;
}

// --- zxing-cpp ------------------------------------------------------------------------------------------

QStringList qrMessages(const QImage& image) {
    QStringList out;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()), 1);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        if (!r.isValid()) continue;
        const QString text = QString::fromStdString(r.text());
        if (!text.isEmpty()) out << text;
    }
    return out;
}

// --- OpenCV: phase correlation --------------------------------------------------------------------------

cv::Mat toGrey32(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat bytes(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                  size_t(grey.bytesPerLine()));
    cv::Mat out;
    bytes.convertTo(out, CV_32F); // copies, so the QImage may go
    return out;
}

std::optional<ImageRegistration::Translation> translation(const QImage& reference, const QImage& moving) {
    try {
        const cv::Mat a = toGrey32(reference);
        const cv::Mat b = toGrey32(moving);
        cv::Mat window;
        cv::createHanningWindow(window, a.size(), CV_32F);
        double response = 0;
        const cv::Point2d shift = cv::phaseCorrelate(a, b, window, &response);
        // OpenCV gives the displacement of b against a in image rows (y down); the caller's dy is upward.
        ImageRegistration::Translation t;
        t.dx = shift.x;
        t.dy = -shift.y;
        t.confidence = response;
        return t;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

// --- OpenCV: grabCut ------------------------------------------------------------------------------------

constexpr int grabCutIterations = 4;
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

std::optional<QImage> foregroundMask(const QImage& image) {
    constexpr int minSide = ForegroundMask::minSide;
    const int w = image.width(), h = image.height();
    try {
        cv::Mat bgr = toBgr(image);
        const double scale = std::min(1.0, std::sqrt(maxModelPixels / (double(w) * double(h))));
        const int mw = std::max(minSide, int(std::lround(w * scale)));
        const int mh = std::max(minSide, int(std::lround(h * scale)));
        if (mw != w || mh != h) cv::resize(bgr, bgr, cv::Size(mw, mh), 0, 0, cv::INTER_AREA);
        cv::Mat labels(mh, mw, CV_8UC1, cv::Scalar(cv::GC_BGD));
        cv::Mat bgModel, fgModel;
        // grabCut reports a model it cannot build (a degenerate sample set) by throwing; here that is only
        // "no mask".
        cv::grabCut(bgr, labels, cv::Rect(1, 1, mw - 2, mh - 2), bgModel, fgModel, grabCutIterations,
                    cv::GC_INIT_WITH_RECT);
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
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

const vision::Api table = [] {
    vision::Api t;
    t.ocrOpen = ocrOpen;
    t.ocrClose = ocrClose;
    t.ocrClear = ocrClear;
    t.ocrPageText = ocrPageText;
    t.ocrBlock = ocrBlock;
    t.qrMessages = qrMessages;
    t.translation = translation;
    t.foregroundMask = foregroundMask;
    return t;
}();

} // namespace

extern "C" __attribute__((visibility("default"))) const vision::Api* glimra_vision_api() {
    return &table;
}
