#pragma once
// Text and QR codes read from an image: the text for the clipboard, and where the text lines lie.
// Every function is synchronous and runs the recogniser on the calling thread, which must not be the GUI
// thread.
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class PixelMagicOcr {
public:
    // One recognised line: its rectangle in image pixels with the origin at the bottom left, and its text.
    struct TextRect {
        double x = 0, y = 0, width = 0, height = 0;
        QString text;
    };

    // The message of the QR codes in the image if there are any, else the recognised text cleaned for
    // pasting (possibly empty; never trimmed). onReady is called exactly once, before this returns. An
    // accurate pass that finds nothing is retried once at the fast level. dpr is the editor's
    // device-pixel ratio: lines lower than 6 × dpr pixels are ignored.
    static void ocr(const QImage& image, bool fast, const std::function<void(const QString&)>& onReady,
                    double dpr = 2);

    // One rectangle per recognised line. onReady is called once before this returns, with an empty list
    // for an image without text; it is not called at all when the recogniser cannot run.
    static void textRects(const QImage& image, const std::function<void(const QList<TextRect>&)>& onReady,
                          double dpr = 2);

    // The trimmed messages of all QR codes, one per line; none when there is no code.
    static std::optional<QString> detectQRCode(const QImage& image);

    // The recognition-language codes for the setting primaryOCRLang: empty for "en-US" (the recogniser's
    // own choice), the Chinese or Cantonese list, else the code and "en-US".
    static QStringList recognitionLanguages(const QString& primary);

    // Lines joined by line feeds with the full-width punctuation replaced and double spaces halved.
    static QString assembleText(const QStringList& lines);
};
