#include "platform/TextRecognizer.h"

#include <tesseract/baseapi.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

std::mutex activeMutex;
std::condition_variable becameIdle;
int active = 0;

struct Running {
    Running() {
        std::lock_guard lock(activeMutex);
        ++active;
    }
    ~Running() {
        std::lock_guard lock(activeMutex);
        if (--active == 0) becameIdle.notify_all();
    }
};

} // namespace

int TextRecognizer::activeCount() {
    std::lock_guard lock(activeMutex);
    return active;
}

bool TextRecognizer::waitUntilIdle(int timeoutMs) {
    std::unique_lock lock(activeMutex);
    return becameIdle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return active == 0; });
}

std::optional<QString> TextRecognizer::recognize(const QImage& image, const QString& languages) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    const Running running;
    // A recogniser per call: one instance must never be shared between threads.
    tesseract::TessBaseAPI api;
    if (api.Init(dataPath.toLocal8Bit().constData(), languages.toLatin1().constData()) != 0)
        return std::nullopt;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    api.End();
    if (!text) return std::nullopt;
    return QString::fromUtf8(text.get());
}
