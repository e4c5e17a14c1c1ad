#include "platform/TextRecognizer.h"

#include <tesseract/baseapi.h>

#include <memory>

std::optional<QString> TextRecognizer::recognize(const QImage& image, const QString& languages) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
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
