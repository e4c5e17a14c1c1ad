#pragma once
// The functions of the recognition module (glimra-vision.so), the one place that calls Tesseract,
// Leptonica, OpenCV and zxing-cpp. The program loads it the first time it recognises text, reads a QR code,
// aligns scrolled frames or cuts out a foreground (VisionModule), so a tray that does none of these never
// maps those libraries and what they pull in.
//
// Both sides are built from this header; the version, first in the table, turns away a module left from
// another build. Every function is safe from any thread; none throws. An engine is used by one thread at a
// time.
#include "platform/ImageRegistration.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace vision {

inline constexpr int apiVersion = 1;

struct OcrEngine; // a loaded Tesseract engine, owned by the module

// A line or word read, in the pixels of the image given.
struct OcrBox {
    QRect box;
    QString text;
    float confidence = 0; // 0...100
};

struct Api {
    int version = apiVersion;

    // An engine for the languages ("eng+deu") from the data folder; null when the data cannot be loaded.
    OcrEngine* (*ocrOpen)(const QByteArray& dataPath, const QByteArray& languages) = nullptr;
    void (*ocrClose)(OcrEngine* engine) = nullptr;
    // Drops the last image and its results; the loaded data stays.
    void (*ocrClear)(OcrEngine* engine) = nullptr;
    // All the text of a Format_Grayscale8 image, laid out by Tesseract's own page analysis.
    std::optional<QString> (*ocrPageText)(OcrEngine* engine, const QImage& gray) = nullptr;
    // The lines (or words) of a Format_Grayscale8 image read as one block of text at the given resolution;
    // none when recognition fails.
    std::optional<QList<OcrBox>> (*ocrBlock)(OcrEngine* engine, const QImage& gray, int dpi,
                                             bool words) = nullptr;

    // The messages of the QR codes in the image, as QrDetector::messages.
    QStringList (*qrMessages)(const QImage& image) = nullptr;
    // Phase correlation of two frames of one size, as ImageRegistration::translation.
    std::optional<ImageRegistration::Translation> (*translation)(const QImage& reference,
                                                                 const QImage& moving) = nullptr;
    // The grabCut foreground of an image at least ForegroundMask::minSide on each side, as
    // ForegroundMask::mask.
    std::optional<QImage> (*foregroundMask)(const QImage& image) = nullptr;
};

} // namespace vision

// The module's one exported symbol.
extern "C" const vision::Api* glimra_vision_api();
inline constexpr const char* glimraVisionEntry = "glimra_vision_api";
