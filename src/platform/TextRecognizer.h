#pragma once
// Text recognition on Tesseract with the system's language data.
#include <QImage>
#include <QString>

#include <optional>

class TextRecognizer {
public:
    static inline const QString dataPath = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");

    // The text in the image, recognised with the given Tesseract languages ("eng", "eng+deu"); none when
    // the recogniser cannot start or the image is empty. Safe to call from any thread.
    static std::optional<QString> recognize(const QImage& image, const QString& languages = "eng");

    // Recognitions running now, on any thread.
    static int activeCount();
    // Waits until no recognition runs, at most timeoutMs; false when one still runs. The recogniser's
    // shared data is torn down with the process, so quitting waits for the running ones first.
    static bool waitUntilIdle(int timeoutMs);
};
